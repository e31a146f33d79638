#include "platform/db/libpq_loader.h"

#include "platform/common/error.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace pr::db {

namespace {

QString packageHint() { return QStringLiteral("the Debian package libpq5 provides it"); }

} // namespace

LibPq loadLibPq(const char *soname) {
    const QString name = QString::fromLocal8Bit(soname);
    // Bound now: a symbol missing shows here, not in the middle of a print.
    void *h = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!h)
        throw DbError(QStringLiteral("The PostgreSQL client library %1 cannot be loaded (%2); %3")
                          .arg(name, QString::fromLocal8Bit(dlerror()), packageHint()));
    LibPq lib;
    const auto resolve = [&](auto &fn, const char *symbol) {
        dlerror();
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, symbol));
        if (!fn) {
            dlclose(h);
            throw DbError(QStringLiteral("The PostgreSQL client library %1 has no function %2: it is older than "
                                         "the driver needs (libpq 14 or later; %3)")
                              .arg(name, QLatin1String(symbol), packageHint()));
        }
    };
#define PR_LIBPQ_RESOLVE(name) resolve(lib.name, #name);
    PR_LIBPQ_FUNCTIONS(PR_LIBPQ_RESOLVE)
#undef PR_LIBPQ_RESOLVE
    return lib;
}

const LibPq &libpq() {
    // Read on every call of the driver: one atomic load once loaded.
    static std::atomic<const LibPq *> loaded{nullptr};
    if (const LibPq *lib = loaded.load(std::memory_order_acquire)) return *lib;
    static std::mutex m;
    std::lock_guard lock(m);
    if (const LibPq *lib = loaded.load(std::memory_order_relaxed)) return *lib;
    // Never freed, like the library: a host may still hold results of it.
    const LibPq *lib = new LibPq(loadLibPq(kLibPqSoname));
    loaded.store(lib, std::memory_order_release);
    return *lib;
}

} // namespace pr::db
