// Printing onto a printer, the preview window and the status window's dialog.
#include "platform/windows/module.h"

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>
#include <QFile>

#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/windows/printer.h"
#include "platform/windows/previewwindow.h"

namespace pr::report::output {

namespace {
// Where the painter's origin lies on the sheet: the top-left corner of the
// paper in full-page mode, else the printable area's corner.
QPointF sheetOffsetMm(QPrinter &printer) {
    const QRectF paper = printer.paperRect(QPrinter::Millimeter);
    const QRectF paint = printer.pageRect(QPrinter::Millimeter);
    return printer.fullPage() ? QPointF() : paint.topLeft() - paper.topLeft();
}

// The paper a report asks for (a code of the engine's, 256 for its own size);
// -1 is the printer's own: the destination's default medium (Qt keeps the
// size of the printer it had before unless told).
void setPaper(QPrinter &printer, int paperCode, double widthMm, double heightMm) {
    if (paperCode == -1 && printer.outputFormat() == QPrinter::NativeFormat) {
        const QPageSize medium = QPrinterInfo(printer).defaultPageSize();
        if (medium.isValid())
            printer.setPageSize(medium);
    } else if (paperCode == 256) {
        printer.setPageSize(QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QStringLiteral("Custom"),
                                      QPageSize::ExactMatch));
    } else if (paperCode != -1) {
        const QPageSize size = windows::core().standardPaper(paperCode);
        if (size.isValid())
            printer.setPageSize(size);
    }
}

// The default orientation leaves the printer's own.
void setOrientation(QPrinter &printer, Orientation orientation) {
    if (orientation == Orientation::Portrait)
        printer.setPageOrientation(QPageLayout::Portrait);
    else if (orientation == Orientation::Landscape)
        printer.setPageOrientation(QPageLayout::Landscape);
}
} // namespace

// Paper and orientation of the document on a printer.
void setUpPrinter(QPrinter &printer, const Document &doc) {
    printer.setFullPage(true);
    setPaper(printer, doc.paperCode, doc.pageWidthMm, doc.pageHeightMm);
    // The printer's own paper, but no printer behind it (a preview where
    // none is installed): the report's sheet, the system's paper.
    if (doc.paperCode == -1 && printer.outputFormat() == QPrinter::PdfFormat)
        printer.setPageSize(windows::core().sheetLayout(doc).pageSize());
    setOrientation(printer, doc.orientation);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void printTo(const Document &doc, const EngineSystem &engine, QPrinter &printer, int from, int to) {
    const int count = int(doc.pages.size());
    from = from <= 0 ? 1 : std::min(from, count);
    to = to <= 0 ? count : std::min(to, count);
    // A driver that makes the copies itself (CUPS) gets the pages once.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    const bool collate = printer.collateCopies();
    windows::Status status(engine, nullptr, true);
    QPainter painter;
    if (!painter.begin(&printer))
        throw EngineError(QStringLiteral("Cannot print to the printer \"%1\"").arg(printer.printerName()));
    const double dotsPerMm = printer.resolution() / 25.4;
    const QPointF offset = sheetOffsetMm(printer);
    bool first = true;
    auto sheet = [&](int page) {
        if (!status.update(engine.statusPrintFormat, page, count)) {
            // A spooler drops the job; Qt's PDF output cannot abort, and
            // half a file under the chosen name is removed.
            printer.abort();
            painter.end();
            if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
                QFile::remove(printer.outputFileName());
            throw CancelledError();
        }
        if (!first)
            printer.newPage();
        first = false;
        windows::core().renderPage(doc, page - 1, painter, dotsPerMm, offset);
    };
    for (int c = 0; c < (collate ? copies : 1); ++c)
        for (int page = from; page <= to; ++page)
            for (int k = 0; k < (collate ? 1 : copies); ++k)
                sheet(page);
    if (!painter.end())
        throw EngineError(QStringLiteral("Cannot print to the printer \"%1\"").arg(printer.printerName()));
}

} // namespace pr::report::output

namespace pr::windows {

using report::Document;
using report::EngineSystem;

void print(const Document &doc, const EngineSystem &engine) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        throw EngineError(QStringLiteral("No printer is installed"));
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(engine.printJobTitle);
    report::output::setUpPrinter(printer, doc);
    report::output::printTo(doc, engine, printer);
}

bool printerMargins(int paperCode, double widthMm, double heightMm, report::Orientation orientation,
                    double margins[4]) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return false;
    QPrinter printer(info, QPrinter::HighResolution);
    report::output::setPaper(printer, paperCode, widthMm, heightMm);
    report::output::setOrientation(printer, orientation);
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    const QMarginsF m = layout.minimumMargins();
    margins[0] = m.left();
    margins[1] = m.top();
    margins[2] = m.right();
    margins[3] = m.bottom();
    return true;
}

void preview(const Document &doc, const EngineSystem &engine) {
    requireWidgets();
    // The preview takes the screen; the call's status window comes back for
    // printing or writing from it.
    if (void *status = core().statusCurrent())
        core().statusHide(status);

    report::output::PreviewWindow win(doc, engine, engine.owner);
    QPointer<report::output::PreviewWindow> guard(&win);
    bool hooked = false;
    auto runHook = [guard, &hooked] {
        if (!guard || hooked)
            return;
        hooked = true;
        core().previewShown(guard.data());
    };
    // The hook looks at the window once it has painted its first page; a
    // window that is never exposed still gets it.
    win.setFirstPaintCallback([&win, runHook] { QTimer::singleShot(0, &win, runHook); });
    QTimer::singleShot(3000, &win, runHook);

    if (engine.previewMaximized) {
        // The whole screen also where no window manager honours the state.
        if (QScreen *screen = engine.owner ? engine.owner->screen() : QGuiApplication::primaryScreen())
            win.setGeometry(screen->availableGeometry());
        win.setWindowState(win.windowState() | Qt::WindowMaximized);
    }
    if (engine.previewModal)
        win.exec();
    else {
        // Still waits for the window to close: the caller's data must outlive it.
        QEventLoop loop;
        QObject::connect(&win, &QDialog::finished, &loop, &QEventLoop::quit);
        win.show();
        if (win.isVisible())
            loop.exec();
    }
}

void *progressOpen(const EngineSystem &engine, QWidget *parent) {
    requireWidgets();
    auto *dlg = new QProgressDialog(parent ? parent : engine.owner);
    dlg->setWindowTitle(engine.titleStatus);
    dlg->setCancelButtonText(QCoreApplication::translate("QProgressDialog", "Cancel"));
    dlg->setRange(0, 0);
    dlg->setMinimumDuration(0);
    dlg->setAutoClose(false);
    dlg->setAutoReset(false);
    dlg->setWindowModality(Qt::WindowModal);
    dlg->setMinimumWidth(360);
    dlg->show();
    QCoreApplication::processEvents();
    return dlg;
}

// The bar runs over what the status window counts (documents while the data
// is laid out, then pages): `done` of `total`.
bool progressShow(void *dialog, const QString &title, const QString &line, int done, int total, bool redraw) {
    auto *dlg = static_cast<QProgressDialog *>(dialog);
    if (redraw || !dlg->isVisible()) {
        dlg->setWindowTitle(title);
        dlg->setLabelText(line);
        if (total > 0) {
            dlg->setRange(0, total);
            dlg->setValue(std::min(done, total));
        } else {
            dlg->setRange(0, 0); // busy while there is nothing to count
        }
        if (!dlg->isVisible())
            dlg->show();
    }
    QCoreApplication::processEvents();
    return dlg->wasCanceled();
}

void progressHide(void *dialog) { static_cast<QProgressDialog *>(dialog)->hide(); }
void progressClose(void *dialog) { delete static_cast<QProgressDialog *>(dialog); }

} // namespace pr::windows
