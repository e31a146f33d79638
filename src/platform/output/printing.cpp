// Destinations, the preview and the status window. What needs widgets or a
// printer is the window module's (windowmodule.h), loaded when first needed.
#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/common/hostturn.h"
#include "platform/common/messages.h"
#include "platform/output/output.h"
#include "platform/output/sink.h"
#include "platform/output/windowmodule.h"
#include "platform/settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

namespace pr::report::output {

namespace {

ProgressListener progressListener;
Sink *currentSink = nullptr;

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

// A new PDF file in `folder` (made when missing), named by the report's title
// and the time; returns its path.
QString writeIntoFolder(const Document &doc, const QString &folder, const EngineSystem &engine) {
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath()))
        throw EngineError(QStringLiteral("Cannot create the folder \"%1\"").arg(QDir::toNativeSeparators(dir.absolutePath())));
    const QString stamp = settings::Clock::now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString path;
    for (int n = 1;; ++n) {
        path = dir.absoluteFilePath(pdfFileName(doc, QStringLiteral("%1-%2").arg(stamp).arg(n)));
        if (!QFileInfo::exists(path) && !isBeingWritten(path))
            break;
    }
    writeWithStatus(doc, path, engine);
    return path;
}

// Preview where nothing can be shown: a PDF nobody has to click away.
QString previewToFile(const Document &doc, const EngineSystem &engine) {
    const QString path = writeIntoFolder(doc, settings::pdfOutputFolder(), engine);
    const QString note = QStringLiteral("preview written to %1").arg(QDir::toNativeSeparators(path));
    if (!messages::toHost(note, false)) {
        std::fprintf(stderr, "Printara: %s\n", note.toLocal8Bit().constData());
        std::fflush(stderr);
    }
    return path;
}

// While the preview is shown, the host's progress listener is still asked a
// few times a second (with an empty line) whether the user cancelled, as
// Ctrl+C does in a terminal: then the preview and any dialog over it close
// and the call ends as cancelled.
class PreviewCancel {
public:
    PreviewCancel() {
        if (!progressListener)
            return;
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!cancelled_ && progressListener && !progressListener(QString(), 0, 0))
                cancelled_ = true;
            if (cancelled_)
                if (QWindow *w = QGuiApplication::modalWindow())
                    w->close();
        });
        timer_.start();
    }
    void throwIfCancelled() const {
        if (cancelled_)
            throw CancelledError();
    }

private:
    QTimer timer_;
    bool cancelled_ = false;
};

} // namespace

QString pdfFileName(const Document &doc, const QString &stamp) {
    return safeFileTitle(doc.title) + QLatin1Char('-') + stamp + QStringLiteral(".pdf");
}

Sink::Sink() : outer_(std::exchange(currentSink, this)) {}
Sink::~Sink() { currentSink = outer_; }
Sink *Sink::current() { return currentSink; }

// A QApplication asked by name: the core does not link Qt Widgets.
bool canShowWindows() {
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || !app->inherits("QApplication"))
        return false;
    return (currentSink && currentSink->onScreen()) || !settings::noDisplay();
}
void setProgressListener(ProgressListener listener) { progressListener = std::move(listener); }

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
    PreviewCancel cancel;
    const windows::WindowTable &module = windowModule();
    // The preview takes the screen; the call's status window comes back for
    // printing or writing from it.
    if (StatusWindow *status = StatusWindow::current())
        status->hide();
    module.preview(sheetsFor(doc, engine));
    cancel.throwIfCancelled();
    return QString();
}

void print(const Document &doc, const EngineSystem &engine) {
    const windows::WindowTable &module = windowModule();
    const windows::Sheets sheets = sheetsFor(doc, engine);
    sheets.withStatus(nullptr, engine.statusPrintFormat,
                      [&](const windows::PageProgress &progress) { module.print(sheets, progress); });
}

QString deliver(const Document &doc, const EngineSystem &engine) {
    hostturn::yield(); // the pages are laid out; the preview and the printer's dialogs are the user's
    if (currentSink && currentSink->take(doc))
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
    case Destination::Folder:
        return writeIntoFolder(doc, engine.outputFolder, engine);
    }
    return QString();
}

namespace {
StatusWindow *currentStatus = nullptr;
constexpr qint64 kPumpMs = 50; // between pages: events and listener at most this often

// The kernel's coarse clock (a read of a shared page, no system call, a few
// nanoseconds): cheap enough to look at on every poll, also those between
// steps of a query. A count of polls between looks at a finer clock left a
// poll that comes seldom (one per slice of a wait on a database server)
// pumping once in sixteen: 1.3 times a second while a PostgreSQL query ran.
qint64 coarseMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
} // namespace

int secondsLeft(qint64 elapsedMs, int done, int total) {
    constexpr qint64 kFirstLook = 2000; // the pace of the first pages says little
    if (elapsedMs < kFirstLook || done <= 0 || total <= 0 || done >= total)
        return -1;
    return int((elapsedMs * qint64(total - done) / done + 999) / 1000);
}

QString timeLeftText(const EngineSystem &engine, int seconds) {
    if (seconds < 60)
        return engine.statusSecondsLeft.arg(std::max(5, (seconds + 4) / 5 * 5));
    return engine.statusMinutesLeft.arg((seconds + 59) / 60);
}

struct StatusWindow::Impl {
    const EngineSystem *engine;
    StatusWindow *outer = nullptr;
    void *dlg = nullptr; // the window module's dialog, while shown
    std::optional<cancel::Scope> scope;
    QString line;
    Progress progress;
    bool cancelled = false;
    bool hidden = false;
    qint64 pumpedAt = -1; // coarseMs() of the last pump, -1 before the first
    QElapsedTimer sinceDraw;
    QElapsedTimer stageClock; // since the stage (or a new run of it) began: the pace

    void install() {
        if (!scope && (dlg || progressListener))
            scope.emplace([this] { return poll(); });
    }
    // Cheap enough for every step of a query: a look at the coarse clock.
    bool poll() {
        if (cancelled)
            return true;
        if (pumpedAt < 0 || coarseMs() - pumpedAt >= kPumpMs)
            pump();
        return cancelled;
    }
    // Lets the window work (its Cancel button) and tells the listener. The
    // window's own line is redrawn a few times a second: a page is laid out
    // far faster than a dialog repaints.
    void pump() {
        pumpedAt = coarseMs();
        // The window's events and the listener are the host's turn; with
        // neither, none of the host's code runs here, and giving back the
        // database guard at every page cost a PostgreSQL register a
        // rollback, an opening and a look at the session's locks per page.
        const bool shown = dlg && !hidden;
        if (shown || progressListener)
            hostturn::yield();
        if (shown) {
            const bool redraw = !sinceDraw.isValid() || sinceDraw.elapsed() >= kPumpMs;
            if (redraw)
                sinceDraw.restart();
            if (windowModule().progressShow(dlg, engine->titleStatus, line, progress.done, progress.total, redraw))
                cancelled = true;
        }
        if (progressListener && !progressListener(line, progress.page, progress.pageCount))
            cancelled = true;
    }
    // A stage begins when it changes, when its count starts again (a second
    // print from the preview) and after the window was out of sight.
    void begin(Progress::Stage stage, int done) {
        if (stage != progress.stage || done < progress.done || hidden || !stageClock.isValid())
            stageClock.restart();
        progress.stage = stage;
        if (hidden) {
            hidden = false;
            install();
        }
    }
    // The line ends with the time left once the pace tells it.
    void finish(QString text) {
        progress.secondsLeft = secondsLeft(stageClock.elapsed(), progress.done, progress.total);
        if (progress.secondsLeft >= 0)
            text += QStringLiteral(", ") + timeLeftText(*engine, progress.secondsLeft);
        line = text;
    }
};

StatusWindow::StatusWindow(const EngineSystem &engine, QWidget *parent) : d(std::make_unique<Impl>()) {
    d->engine = &engine;
    d->outer = std::exchange(currentStatus, this);
    if (engine.showStatus && canShowWindows()) {
        try {
            d->dlg = windowModule().progressOpen(engine, parent);
        } catch (...) {
            currentStatus = d->outer;
            throw;
        }
    }
    d->install();
}

StatusWindow::~StatusWindow() {
    d->scope.reset();
    if (d->dlg)
        windowModule().progressClose(d->dlg);
    currentStatus = d->outer;
}

StatusWindow *StatusWindow::current() { return currentStatus; }

bool StatusWindow::update(const QString &format, int page, int pageCount) {
    const EngineSystem &engine = *d->engine;
    d->begin(format == engine.statusPrintFormat ? Progress::Stage::Printing
             : format == engine.statusFormat    ? Progress::Stage::LayingOut
                                                : Progress::Stage::Writing,
             page);
    Progress &p = d->progress;
    p.page = p.done = page;
    p.pageCount = p.total = std::max(0, pageCount);
    p.unit = Progress::Unit::Pages;
    QString number = QString::number(page);
    if (pageCount > 0)
        number = engine.statusPageOfCount.arg(page).arg(pageCount);
    QString text = format;
    text.replace(QLatin1String("%p"), number);
    d->finish(text);
    // Every page: a Cancel takes effect before the next one is begun.
    d->pump();
    return !d->cancelled;
}

bool StatusWindow::layoutUpdate(const QString &format, int sheet, int row, int rows, bool documents) {
    d->begin(Progress::Stage::LayingOut, rows > 0 ? row : sheet);
    Progress &p = d->progress;
    const bool newSheet = sheet != p.page;
    p.page = sheet;
    p.pageCount = 0; // the page count is known when the layout is done
    p.unit = rows <= 0 ? Progress::Unit::Pages : documents ? Progress::Unit::Documents : Progress::Unit::Rows;
    p.done = rows > 0 ? row : sheet;
    p.total = std::max(0, rows);
    if (!newSheet && d->pumpedAt >= 0 && coarseMs() - d->pumpedAt < kPumpMs)
        return !d->cancelled;
    QString text = format;
    text.replace(QLatin1String("%p"), QString::number(sheet));
    if (rows > 0) {
        const QLocale &numbers = settings::current().regional.locale;
        text += QStringLiteral(", ") + (documents ? d->engine->statusDocumentOf : d->engine->statusRowOf)
                                           .arg(numbers.toString(row), numbers.toString(rows));
    }
    d->finish(text);
    d->pump();
    return !d->cancelled;
}

const Progress &StatusWindow::progress() const { return d->progress; }

bool StatusWindow::cancelled() const { return d->cancelled; }

void StatusWindow::hide() {
    d->hidden = true;
    d->scope.reset();
    if (d->dlg)
        windowModule().progressHide(d->dlg);
}

QString StatusWindow::line() const { return d->line; }

} // namespace pr::report::output
