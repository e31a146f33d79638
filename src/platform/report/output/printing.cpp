// Printer, preview and the status window.
#include "platform/common/error.h"
#include "platform/report/output/output.h"
#include "platform/report/output/page_setup.h"
#include "platform/settings/settings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QTimer>
#include <cstdio>

namespace pr::report::output {

std::function<void(QDialog *)> previewShownHook;
std::function<bool(const Document &)> deliverHook;

namespace {

bool forceOnScreen = false;

// Paper and orientation of the document on a printer. Paper code -1 and the
// default orientation leave what the printer has.
void setUpPrinter(QPrinter &printer, const Document &doc) {
    printer.setFullPage(true);
    if (doc.paperCode == 256) {
        printer.setPageSize(QPageSize(QSizeF(doc.pageWidthMm, doc.pageHeightMm), QPageSize::Millimeter,
                                      QStringLiteral("Custom"), QPageSize::ExactMatch));
    } else if (doc.paperCode != -1) {
        const QPageSize size = standardPaper(doc.paperCode);
        if (size.isValid())
            printer.setPageSize(size);
    } else if (printer.outputFormat() == QPrinter::PdfFormat) {
        // The printer's own paper, but no printer behind it (a preview where
        // none is installed): the sheet the report was designed on.
        printer.setPageSize(sheetLayout(doc).pageSize());
    }
    if (doc.orientation == Orientation::Portrait)
        printer.setPageOrientation(QPageLayout::Portrait);
    else if (doc.orientation == Orientation::Landscape)
        printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Where the painter's origin lies on the sheet: the top-left corner of the
// paper in full-page mode, else the printable area's corner.
QPointF sheetOffsetMm(QPrinter &printer) {
    const QRectF paper = printer.paperRect(QPrinter::Millimeter);
    const QRectF paint = printer.pageRect(QPrinter::Millimeter);
    return printer.fullPage() ? QPointF() : paint.topLeft() - paper.topLeft();
}

// Replays every page onto the printer; stops early when `status` is cancelled.
// Returns false when the printer could not start.
bool renderAll(const Document &doc, QPrinter &printer, StatusWindow *status) {
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const double dotsPerMm = printer.resolution() / 25.4;
    const QPointF offset = sheetOffsetMm(printer);
    for (int i = 0; i < int(doc.pages.size()); ++i) {
        if (status && !status->update(i + 1)) {
            printer.abort();
            return true;
        }
        if (i > 0)
            printer.newPage();
        renderPage(doc, i, painter, dotsPerMm, offset);
    }
    painter.end();
    return true;
}

QString safeFileTitle(const QString &title) {
    QString t = title.trimmed();
    for (QChar &c : t)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 32)
            c = QLatin1Char('_');
    return t.isEmpty() ? QStringLiteral("report") : t;
}

// Preview where nothing can be shown: a PDF nobody has to click away.
QString previewToFile(const Document &doc) {
    const QString folder = settings::pdfOutputFolder();
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath()))
        throw EngineError(QStringLiteral("Cannot create the folder \"%1\"").arg(QDir::toNativeSeparators(dir.absolutePath())));
    const QString stem = safeFileTitle(doc.title) + QLatin1Char('-') +
                         settings::Clock::now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString path;
    for (int n = 1;; ++n) {
        path = dir.absoluteFilePath(QStringLiteral("%1-%2.pdf").arg(stem).arg(n));
        if (!QFileInfo::exists(path) && !isBeingWritten(path))
            break;
    }
    writePdf(doc, path, settings::current().pdfA);
    std::fprintf(stderr, "Printara: preview written to %s\n", QFile::encodeName(QDir::toNativeSeparators(path)).constData());
    std::fflush(stderr);
    return path;
}

} // namespace

void setForceOnScreenPreview(bool on) { forceOnScreen = on; }

void print(const Document &doc, const EngineSystem &engine) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        throw EngineError(QStringLiteral("No printer is installed"));
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(engine.printJobTitle);
    setUpPrinter(printer, doc);
    std::unique_ptr<StatusWindow> status;
    if (engine.showStatus)
        status = std::make_unique<StatusWindow>(engine, engine.statusPrintFormat);
    if (!renderAll(doc, printer, status.get()))
        throw EngineError(QStringLiteral("Cannot print to the printer \"%1\"").arg(info.printerName()));
}

QString preview(const Document &doc, const EngineSystem &engine) {
    // Widgets need a QApplication: a host with only a GUI application gets the file too.
    const bool canShow = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if ((settings::noDisplay() && !forceOnScreen) || !canShow) {
        // A display was asked for and is not there: a file nobody looks for would
        // not be a preview, unless a folder for them was chosen.
        const QString unreachable = settings::unreachableDisplay();
        if (!unreachable.isEmpty() && !settings::pdfFolderChosen())
            throw EngineError(QStringLiteral("Cannot show the preview: %1").arg(unreachable));
        return previewToFile(doc);
    }

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(engine.printJobTitle);
    setUpPrinter(printer, doc);

    QPrintPreviewDialog dlg(&printer, engine.owner);
    dlg.setWindowTitle(engine.titlePreview);
    // Printing from the preview goes through the same replay.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&doc, &engine](QPrinter *target) {
        target->setDocName(engine.printJobTitle);
        renderAll(doc, *target, nullptr);
    });
    if (!engine.allowPrintFromPreview) {
        const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
        const QString setupText = QCoreApplication::translate("QPrintPreviewDialog", "Page setup");
        for (QAction *a : dlg.findChildren<QAction *>())
            if (a->text() == printText || a->text() == setupText)
                a->setVisible(false);
    }

    // Zoom is applied once the dialog has laid out its pages (it fits the
    // width when shown), then the test hook may look at it.
    const double zoom = engine.previewZoomPercent > 0 ? engine.previewZoomPercent / 100.0 : 1.0;
    QPointer<QPrintPreviewDialog> guard(&dlg);
    QTimer::singleShot(0, &dlg, [guard, zoom] {
        if (!guard)
            return;
        // Through the dialog's own zoom box, as if the user typed it: the box
        // shows the figure and the fit-to-width button lets go.
        auto *box = guard->findChild<QComboBox *>();
        if (box && box->lineEdit()) {
            box->lineEdit()->setText(QString::asprintf("%.1f%%", zoom * 100));
            Q_EMIT box->lineEdit()->editingFinished();
        } else if (auto *w = guard->findChild<QPrintPreviewWidget *>()) {
            w->setZoomFactor(zoom);
        }
        if (previewShownHook)
            previewShownHook(guard.data());
    });

    if (engine.previewMaximized) {
        // The whole screen also where no window manager honours the state.
        if (QScreen *screen = engine.owner ? engine.owner->screen() : QGuiApplication::primaryScreen())
            dlg.setGeometry(screen->availableGeometry());
        dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
    }
    if (engine.previewModal)
        dlg.exec();
    else {
        // Still waits for the window to close: the caller's data must outlive it.
        QEventLoop loop;
        QObject::connect(&dlg, &QDialog::finished, &loop, &QEventLoop::quit);
        dlg.show();
        if (dlg.isVisible())
            loop.exec();
    }
    return QString();
}

QString deliver(const Document &doc, const EngineSystem &engine) {
    if (deliverHook && deliverHook(doc))
        return QString();
    switch (engine.defaultDestination) {
    case Destination::Preview:
        return preview(doc, engine);
    case Destination::Printer:
        print(doc, engine);
        return QString();
    case Destination::File:
        writePdf(doc, engine.outputFile, settings::current().pdfA);
        return engine.outputFile;
    }
    return QString();
}

struct StatusWindow::Impl {
    QString format;
    std::unique_ptr<QProgressDialog> dlg;
};

StatusWindow::StatusWindow(const EngineSystem &engine, const QString &format) : d(new Impl) {
    d->format = format;
    if (settings::noDisplay() || !engine.showStatus || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    d->dlg = std::make_unique<QProgressDialog>(engine.owner);
    d->dlg->setWindowTitle(engine.titleStatus);
    d->dlg->setCancelButtonText(QCoreApplication::translate("QProgressDialog", "Cancel"));
    d->dlg->setRange(0, 0); // the page count is not known while pages are made
    d->dlg->setMinimumDuration(0);
    d->dlg->setAutoClose(false);
    d->dlg->setAutoReset(false);
    d->dlg->setWindowModality(Qt::WindowModal);
}

StatusWindow::~StatusWindow() {
    delete d;
}

bool StatusWindow::update(int page) {
    if (!d->dlg)
        return true;
    QString text = d->format;
    text.replace(QLatin1String("%p"), QString::number(page));
    d->dlg->setLabelText(text);
    if (!d->dlg->isVisible())
        d->dlg->show();
    QCoreApplication::processEvents();
    return !d->dlg->wasCanceled();
}

} // namespace pr::report::output
