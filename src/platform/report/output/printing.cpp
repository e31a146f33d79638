// Printer, preview and the status window.
#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/common/hostturn.h"
#include "platform/report/output/output.h"
#include "platform/report/output/page_setup.h"
#include "platform/report/output/previewwindow.h"
#include "platform/settings/settings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace pr::report::output {

std::function<void(QDialog *)> previewShownHook;
std::function<bool(const Document &)> deliverHook;

namespace {

bool forceOnScreen = false;
ProgressListener progressListener;

// Whether windows can be shown: a display (or a test that asks for them) and
// a widget application.
bool canShowWindows() {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    return forceOnScreen || !settings::noDisplay();
}

// Where the painter's origin lies on the sheet: the top-left corner of the
// paper in full-page mode, else the printable area's corner.
QPointF sheetOffsetMm(QPrinter &printer) {
    const QRectF paper = printer.paperRect(QPrinter::Millimeter);
    const QRectF paint = printer.pageRect(QPrinter::Millimeter);
    return printer.fullPage() ? QPointF() : paint.topLeft() - paper.topLeft();
}

QString safeFileTitle(const QString &title) {
    QString t = title.trimmed();
    for (QChar &c : t)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 32)
            c = QLatin1Char('_');
    return t.isEmpty() ? QStringLiteral("report") : t;
}

// The status window of the running call, or one of its own for `run`.
template <class F> void withStatus(const EngineSystem &engine, F run) {
    if (StatusWindow *status = StatusWindow::current())
        return run(*status);
    StatusWindow own(engine);
    run(own);
}

void writeWithStatus(const Document &doc, const QString &path, const EngineSystem &engine) {
    withStatus(engine, [&](StatusWindow &status) {
        writePdf(doc, path, settings::current().pdfA,
                 [&](int page, int count) { return status.update(engine.statusWriteFormat, page, count); });
    });
}

// Preview where nothing can be shown: a PDF nobody has to click away.
QString previewToFile(const Document &doc, const EngineSystem &engine) {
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
    writeWithStatus(doc, path, engine);
    std::fprintf(stderr, "Printara: preview written to %s\n", QFile::encodeName(QDir::toNativeSeparators(path)).constData());
    std::fflush(stderr);
    return path;
}

} // namespace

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

QString pdfFileName(const Document &doc, const QString &stamp) {
    return safeFileTitle(doc.title) + QLatin1Char('-') + stamp + QStringLiteral(".pdf");
}

void setForceOnScreenPreview(bool on) { forceOnScreen = on; }
void setProgressListener(ProgressListener listener) { progressListener = std::move(listener); }

void printTo(const Document &doc, const EngineSystem &engine, QPrinter &printer, int from, int to) {
    const int count = int(doc.pages.size());
    from = from <= 0 ? 1 : std::min(from, count);
    to = to <= 0 ? count : std::min(to, count);
    // A driver that makes the copies itself (CUPS) gets the pages once.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    const bool collate = printer.collateCopies();
    withStatus(engine, [&](StatusWindow &status) {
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
            renderPage(doc, page - 1, painter, dotsPerMm, offset);
        };
        for (int c = 0; c < (collate ? copies : 1); ++c)
            for (int page = from; page <= to; ++page)
                for (int k = 0; k < (collate ? 1 : copies); ++k)
                    sheet(page);
        if (!painter.end())
            throw EngineError(QStringLiteral("Cannot print to the printer \"%1\"").arg(printer.printerName()));
    });
}

void print(const Document &doc, const EngineSystem &engine) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        throw EngineError(QStringLiteral("No printer is installed"));
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(engine.printJobTitle);
    setUpPrinter(printer, doc);
    printTo(doc, engine, printer);
}

QString preview(const Document &doc, const EngineSystem &engine) {
    // Widgets need a QApplication: a host with only a GUI application gets the file too.
    if (!canShowWindows()) {
        // A display was asked for and is not there: a file nobody looks for would
        // not be a preview, unless a folder for them was chosen.
        const QString unreachable = settings::unreachableDisplay();
        if (!unreachable.isEmpty() && !settings::pdfFolderChosen())
            throw EngineError(QStringLiteral("Cannot show the preview: %1").arg(unreachable));
        return previewToFile(doc, engine);
    }
    // The preview takes the screen; the call's status window comes back for
    // printing or writing from it.
    if (StatusWindow *status = StatusWindow::current())
        status->hide();

    PreviewWindow win(doc, engine, engine.owner);
    QPointer<PreviewWindow> guard(&win);
    bool hooked = false;
    auto runHook = [guard, &hooked] {
        if (!guard || hooked)
            return;
        hooked = true;
        if (previewShownHook)
            previewShownHook(guard.data());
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
    return QString();
}

QString deliver(const Document &doc, const EngineSystem &engine) {
    hostturn::yield(); // the pages are laid out; the preview and the printer's dialogs are the user's
    if (deliverHook && deliverHook(doc))
        return QString();
    switch (engine.defaultDestination) {
    case Destination::Preview:
        return preview(doc, engine);
    case Destination::Printer:
        print(doc, engine);
        return QString();
    case Destination::File:
        writeWithStatus(doc, engine.outputFile, engine);
        return engine.outputFile;
    }
    return QString();
}

namespace {
StatusWindow *currentStatus = nullptr;
constexpr qint64 kPumpMs = 50;       // between pages: events and listener at most this often
constexpr unsigned kPollStride = 16; // polls between looks at the clock
} // namespace

struct StatusWindow::Impl {
    const EngineSystem *engine;
    StatusWindow *outer = nullptr;
    std::unique_ptr<QProgressDialog> dlg;
    std::optional<cancel::Scope> scope;
    QString line;
    int page = 0, count = 0;
    bool cancelled = false;
    bool hidden = false;
    unsigned polls = 0;
    QElapsedTimer sincePump, sinceDraw;

    void install() {
        if (!scope && (dlg || progressListener))
            scope.emplace([this] { return poll(); });
    }
    // Cheap enough for every step of a query: a counter, now and then the clock.
    bool poll() {
        if (cancelled || ++polls % kPollStride != 0)
            return cancelled;
        if (!sincePump.isValid() || sincePump.elapsed() >= kPumpMs)
            pump();
        return cancelled;
    }
    // Lets the window work (its Cancel button) and tells the listener. The
    // window's own line is redrawn a few times a second: a page is laid out
    // far faster than a dialog repaints.
    void pump() {
        sincePump.restart();
        hostturn::yield(); // the window's events and the listener are the host's turn
        if (dlg && !hidden) {
            if (!sinceDraw.isValid() || sinceDraw.elapsed() >= kPumpMs || !dlg->isVisible()) {
                sinceDraw.restart();
                dlg->setWindowTitle(engine->titleStatus);
                dlg->setLabelText(line);
                if (count > 0) {
                    dlg->setRange(0, count);
                    dlg->setValue(std::min(page, count));
                } else {
                    dlg->setRange(0, 0); // busy until the page count is known
                }
                if (!dlg->isVisible())
                    dlg->show();
            }
            QCoreApplication::processEvents();
            if (dlg->wasCanceled())
                cancelled = true;
        }
        if (progressListener && !progressListener(line, page, count))
            cancelled = true;
    }
};

StatusWindow::StatusWindow(const EngineSystem &engine, QWidget *parent) : d(std::make_unique<Impl>()) {
    d->engine = &engine;
    d->outer = std::exchange(currentStatus, this);
    if (engine.showStatus && canShowWindows()) {
        d->dlg = std::make_unique<QProgressDialog>(parent ? parent : engine.owner);
        d->dlg->setWindowTitle(engine.titleStatus);
        d->dlg->setCancelButtonText(QCoreApplication::translate("QProgressDialog", "Cancel"));
        d->dlg->setRange(0, 0);
        d->dlg->setMinimumDuration(0);
        d->dlg->setAutoClose(false);
        d->dlg->setAutoReset(false);
        d->dlg->setWindowModality(Qt::WindowModal);
        d->dlg->setMinimumWidth(360);
        d->dlg->show();
        QCoreApplication::processEvents();
    }
    d->install();
}

StatusWindow::~StatusWindow() {
    d->scope.reset();
    currentStatus = d->outer;
}

StatusWindow *StatusWindow::current() { return currentStatus; }

bool StatusWindow::update(const QString &format, int page, int pageCount) {
    QString number = QString::number(page);
    if (pageCount > 0)
        number = d->engine->statusPageOfCount.arg(page).arg(pageCount);
    QString text = format;
    text.replace(QLatin1String("%p"), number);
    d->line = text;
    d->page = page;
    d->count = pageCount;
    if (d->hidden) {
        d->hidden = false;
        d->install();
    }
    // Every page: a Cancel takes effect before the next one is begun.
    d->pump();
    return !d->cancelled;
}

bool StatusWindow::cancelled() const { return d->cancelled; }

void StatusWindow::hide() {
    d->hidden = true;
    d->scope.reset();
    if (d->dlg)
        d->dlg->hide();
}

QString StatusWindow::line() const { return d->line; }

} // namespace pr::report::output
