#include "platform/db/odbc_loader.h"

#include "platform/common/error.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <type_traits>

namespace pr::db {

namespace {

LibOdbc load() {
    const QString name = QString::fromLatin1(kLibOdbcSoname);
    const QString hint = QStringLiteral("the Debian package libodbc2 provides it");
    void *h = dlopen(kLibOdbcSoname, RTLD_NOW | RTLD_LOCAL);
    if (!h)
        throw DbError(QStringLiteral("The ODBC driver manager %1 cannot be loaded (%2); %3")
                          .arg(name, QString::fromLocal8Bit(dlerror()), hint));
    LibOdbc lib;
    const auto resolve = [&](auto &fn, const char *symbol) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, symbol));
        if (!fn) {
            dlclose(h);
            throw DbError(QStringLiteral("The ODBC driver manager %1 has no function %2; %3")
                              .arg(name, QLatin1String(symbol), hint));
        }
    };
#define PR_ODBC_RESOLVE(name) resolve(lib.name, #name);
    PR_ODBC_FUNCTIONS(PR_ODBC_RESOLVE)
#undef PR_ODBC_RESOLVE
    return lib;
}

} // namespace

const LibOdbc &libodbc() {
    static std::atomic<const LibOdbc *> loaded{nullptr};
    if (const LibOdbc *lib = loaded.load(std::memory_order_acquire))
        return *lib;
    static std::mutex m;
    std::lock_guard lock(m);
    if (const LibOdbc *lib = loaded.load(std::memory_order_relaxed))
        return *lib;
    const LibOdbc *lib = new LibOdbc(load()); // kept, like the library
    loaded.store(lib, std::memory_order_release);
    return *lib;
}

} // namespace pr::db
