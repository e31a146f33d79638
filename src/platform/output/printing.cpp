// Destinations, the preview and the status window. What needs widgets or a
// printer is the window module's (windowmodule.h), loaded when first needed.
#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/common/hostturn.h"
#include "platform/output/output.h"
#include "platform/output/windowmodule.h"
#include "platform/settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <optional>

namespace pr::report::output {

std::function<void(QDialog *)> previewShownHook;
std::function<bool(const Document &)> deliverHook;

namespace {

bool forceOnScreen = false;
ProgressListener progressListener;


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

QString pdfFileName(const Document &doc, const QString &stamp) {
    return safeFileTitle(doc.title) + QLatin1Char('-') + stamp + QStringLiteral(".pdf");
}

void setForceOnScreenPreview(bool on) { forceOnScreen = on; }

// A QApplication asked by name: the core does not link Qt Widgets.
bool canShowWindows() {
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || !app->inherits("QApplication"))
        return false;
    return forceOnScreen || !settings::noDisplay();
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
    windowModule().preview(doc, engine);
    return QString();
}

void print(const Document &doc, const EngineSystem &engine) { windowModule().print(doc, engine); }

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
    void *dlg = nullptr; // the window module's dialog, while shown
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
        // Without a window shown or a listener no code of the host's runs
        // here, and the data layer keeps its guard on the connection.
        if (!(dlg && !hidden) && !progressListener)
            return;
        hostturn::yield(); // the window's events and the listener are the host's turn
        if (dlg && !hidden) {
            const bool redraw = !sinceDraw.isValid() || sinceDraw.elapsed() >= kPumpMs;
            if (redraw)
                sinceDraw.restart();
            if (windowModule().progressShow(dlg, engine->titleStatus, line, page, count, redraw))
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
        windowModule().progressHide(d->dlg);
}

QString StatusWindow::line() const { return d->line; }

} // namespace pr::report::output
