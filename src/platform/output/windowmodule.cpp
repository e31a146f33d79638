// Loading the window module and the table of the core's it is given.
#include "platform/output/windowmodule.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <dlfcn.h>

#include "platform/common/error.h"
#include "platform/common/hostturn.h"
#include "platform/output/output.h"
#include "platform/output/page_setup.h"
#include "platform/settings/settings.h"

extern "C" __attribute__((weak, visibility("hidden"))) const pr::windows::WindowTable *
printara_windows_open(const pr::windows::CoreTable *core);

namespace pr::report::output {

extern const windows::CoreTable kCore;
const windows::CoreTable kCore{
    windows::kTablesVersion,
    sizeof(windows::CoreTable),
    [](const Document &doc, int page, QPainter &painter, double dotsPerMm, QPointF offsetMm) {
        renderPage(doc, page, painter, dotsPerMm, offsetMm);
    },
    [](const Document &doc, const QString &path, bool pdfA, const std::function<bool(int, int)> &progress) {
        writePdf(doc, path, pdfA, progress);
    },
    [](const Document &doc, const Primitive &prim) { return placeText(doc, prim); },
    [](const FontSpec &font) -> const TextMetrics & { return metricsFor(font); },
    [](const Document &doc, std::size_t index) { return doc.strings[index]; },
    [](const Document &doc, const QString &stamp) { return pdfFileName(doc, stamp); },
    [](int paperCode) { return standardPaper(paperCode); },
    [](const Document &doc) { return sheetLayout(doc); },
    [] { return settings::pdfOutputFolder(); },
    [] { return settings::current().pdfA; },
    [] { return settings::Clock::now(); },
    [] { return settings::noDisplay(); },
    [](const QString &reason) { settings::setUnreachableDisplay(reason); },
    [] { hostturn::yield(); },
    [](const EngineSystem &engine, QWidget *parent) -> void * { return new StatusWindow(engine, parent); },
    [](void *status) { delete static_cast<StatusWindow *>(status); },
    []() -> void * { return StatusWindow::current(); },
    [](void *status, const QString &format, int page, int pageCount) {
        return static_cast<StatusWindow *>(status)->update(format, page, pageCount);
    },
    [](void *status) { static_cast<StatusWindow *>(status)->hide(); },
    [](QDialog *window) {
        if (previewShownHook)
            previewShownHook(window);
    },
};

namespace {

const windows::WindowTable *g_table = nullptr;

const windows::WindowTable *open(windows::Entry entry, const QString &what) {
    const windows::WindowTable *table = entry(&kCore);
    if (!table || table->version != windows::kTablesVersion || table->size != sizeof(windows::WindowTable))
        throw EngineError(QStringLiteral("Cannot load the window module \"%1\": it belongs to another build of the "
                                         "library")
                              .arg(what));
    return table;
}

} // namespace

QString windowModulePath() {
    return QDir(settings::moduleDir()).absoluteFilePath(QStringLiteral("printara/libprintara-windows.so"));
}

bool windowModuleLoaded() { return g_table != nullptr; }

const windows::WindowTable &windowModule() {
    if (g_table)
        return *g_table;
    if (&printara_windows_open) { // the window code is in this program
        g_table = open(&printara_windows_open, QStringLiteral("(built in)"));
        return *g_table;
    }
    const QString path = windowModulePath();
    // Its own copy of nothing: it is only ever reached through its table. Kept
    // for the life of the process, as the application object it may create.
    void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
        throw EngineError(QStringLiteral("Cannot load the window module \"%1\": %2")
                              .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(::dlerror())));
    auto entry = reinterpret_cast<windows::Entry>(::dlsym(handle, "printara_windows_open"));
    if (!entry) {
        const char *why = ::dlerror();
        throw EngineError(QStringLiteral("Cannot load the window module \"%1\": %2")
                              .arg(QDir::toNativeSeparators(path),
                                   why ? QString::fromLocal8Bit(why) : QStringLiteral("it has no entry point")));
    }
    g_table = open(entry, QDir::toNativeSeparators(path));
    return *g_table;
}

} // namespace pr::report::output

extern "C" const pr::windows::CoreTable *printara_core_in_process() { return &pr::report::output::kCore; }
