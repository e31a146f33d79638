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
#include <memory>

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

// The paper and orientation a report asks for; none leaves the printer's own:
// the destination's default medium (Qt keeps the size of the printer it had
// before unless told).
void setOrientation(QPrinter &printer, Orientation orientation) {
    if (orientation == Orientation::Portrait)
        printer.setPageOrientation(QPageLayout::Portrait);
    else if (orientation == Orientation::Landscape)
        printer.setPageOrientation(QPageLayout::Landscape);
}

void setPaper(QPrinter &printer, const QPageSize &paper, Orientation orientation) {
    if (paper.isValid()) {
        printer.setPageSize(paper);
    } else if (printer.outputFormat() == QPrinter::NativeFormat) {
        const QPageSize medium = QPrinterInfo(printer).defaultPageSize();
        if (medium.isValid())
            printer.setPageSize(medium);
    }
    setOrientation(printer, orientation);
}
} // namespace

void setUpPrinter(QPrinter &printer, const windows::Sheets &sheets) {
    printer.setFullPage(true);
    setPaper(printer, sheets.paper, Orientation::Default);
    // The printer's own paper, but no printer behind it (a preview where
    // none is installed): the report's sheet, the system's paper.
    if (sheets.designed.isValid() && printer.outputFormat() == QPrinter::PdfFormat)
        printer.setPageSize(sheets.designed);
    setOrientation(printer, sheets.doc->orientation);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void printTo(const windows::Sheets &sheets, QPrinter &printer, int from, int to, const windows::PageProgress &progress) {
    const int count = int(sheets.doc->pages.size());
    from = from <= 0 ? 1 : std::min(from, count);
    to = to <= 0 ? count : std::min(to, count);
    // A driver that makes the copies itself (CUPS) gets the pages once.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    const bool collate = printer.collateCopies();
    QPainter painter;
    if (!painter.begin(&printer))
        throw EngineError(QStringLiteral("Cannot print to the printer \"%1\"").arg(printer.printerName()));
    const double dotsPerMm = printer.resolution() / 25.4;
    const QPointF offset = sheetOffsetMm(printer);
    bool first = true;
    auto sheet = [&](int page) {
        if (progress && !progress(page, count)) {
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
        sheets.render(page - 1, painter, dotsPerMm, offset);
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

namespace {
// The printer of that name; "" for the default one.
QPrinterInfo printerNamed(const QString &name) {
    return name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
}
} // namespace

void print(const Sheets &sheets, const PageProgress &progress) {
    const report::EngineSystem &engine = *sheets.engine;
    const QPrinterInfo info = printerNamed(engine.printerName);
    if (info.isNull())
        throw EngineError(engine.printerName.isEmpty()
                              ? QStringLiteral("No printer is installed")
                              : QStringLiteral("There is no printer \"%1\"").arg(engine.printerName));
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(sheets.engine->printJobTitle);
    report::output::setUpPrinter(printer, sheets);
    report::output::printTo(sheets, printer, 0, 0, progress);
}

bool printerMargins(const QString &printerName, const QPageSize &paper, report::Orientation orientation,
                    double margins[4]) {
    const QPrinterInfo info = printerNamed(printerName);
    if (info.isNull())
        return false;
    QPrinter printer(info, QPrinter::HighResolution);
    report::output::setPaper(printer, paper, orientation);
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    const QMarginsF m = layout.minimumMargins();
    margins[0] = m.left();
    margins[1] = m.top();
    margins[2] = m.right();
    margins[3] = m.bottom();
    return true;
}

void preview(const Sheets &sheets) {
    requireWidgets();
    const report::EngineSystem &engine = *sheets.engine;
    report::output::PreviewWindow win(sheets, engine.owner);
    if (sheets.shown) {
        // The look comes once the window has painted its first page; a
        // window that is never exposed still gets it.
        QPointer<report::output::PreviewWindow> guard(&win);
        auto look = [guard, shown = sheets.shown, looked = std::make_shared<bool>(false)] {
            if (!guard || *looked)
                return;
            *looked = true;
            shown(guard.data());
        };
        win.setFirstPaintCallback([&win, look] { QTimer::singleShot(0, &win, look); });
        QTimer::singleShot(3000, &win, look);
    }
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

void *progressOpen(const report::EngineSystem &engine, QWidget *parent) {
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
