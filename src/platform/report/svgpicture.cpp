// Loading the SVG module.
#include "platform/report/svgpicture.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <dlfcn.h>
#include <mutex>

#include "platform/common/error.h"
#include "platform/settings/settings.h"
#include "platform/svg/table.h"

// Weak, so a program without the SVG code still links and the symbol's address is then null, which
// is what module() tests. Hidden, so only a definition linked into this same binary counts.
extern "C" __attribute__((weak, visibility("hidden"))) const pr::svg::Table *printara_svg_open();

namespace pr::report::svg {
namespace {

std::atomic<const pr::svg::Table *> g_table{nullptr};
std::mutex g_loading;

[[noreturn]] void cannotLoad(const QString &what, const QString &why) {
    throw EngineError(QStringLiteral("Cannot load the SVG module \"%1\": %2").arg(what, why));
}

// Both ways of getting a table pass through here, so its version and size are compared before a
// function pointer in it is called. A mismatch throws and nothing is stored.
const pr::svg::Table *open(pr::svg::Entry entry, const QString &what) {
    const pr::svg::Table *table = entry();
    if (!table || table->version != pr::svg::kTableVersion || table->size != sizeof(pr::svg::Table))
        cannotLoad(what, QStringLiteral("it belongs to another build of the library"));
    return table;
}

const pr::svg::Table &module() {
    if (const pr::svg::Table *t = g_table.load(std::memory_order_acquire))
        return *t;
    const std::lock_guard lock(g_loading);
    // Another thread may have finished loading while this one waited for the lock. Relaxed is
    // enough here, since the mutex already orders the two.
    if (const pr::svg::Table *t = g_table.load(std::memory_order_relaxed))
        return *t;
    const pr::svg::Table *table = nullptr;
    if (&printara_svg_open) { // the SVG code is in this program
        table = open(&printara_svg_open, QStringLiteral("(built in)"));
    } else {
        const QString path = QDir::toNativeSeparators(modulePath());
        // Kept for the life of the process: pictures may be drawn at any time.
        void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle)
            cannotLoad(path, QString::fromLocal8Bit(::dlerror()));
        auto entry = reinterpret_cast<pr::svg::Entry>(::dlsym(handle, "printara_svg_open"));
        if (!entry) {
            // dlerror() returns null when the symbol exists but its value is null, hence the
            // reason of its own.
            const char *why = ::dlerror();
            cannotLoad(path, why ? QString::fromLocal8Bit(why) : QStringLiteral("it has no entry point"));
        }
        table = open(entry, path);
    }
    // Stored only after every check has passed: a failed load leaves g_table null, and the next
    // call tries again. The release pairs with the acquire loads, so a reader that sees the
    // pointer also sees the loaded module.
    g_table.store(table, std::memory_order_release);
    return *table;
}

} // namespace

QString modulePath() {
    return QDir(settings::moduleDir()).absoluteFilePath(QStringLiteral("printara/libprintara-svg.so"));
}

bool moduleLoaded() { return g_table.load(std::memory_order_acquire) != nullptr; }

bool isValid(const QByteArray &bytes) { return module().valid(bytes); }

QSizeF naturalSize(const QByteArray &bytes) { return module().naturalSize(bytes); }

bool render(const QByteArray &bytes, QPainter &painter, const QRectF &box) {
    return module().render(bytes, painter, box);
}

} // namespace pr::report::svg
