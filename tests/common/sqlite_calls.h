#pragma once
// Counts the calls a print makes into SQLite that cost it most when repeated:
// preparing a statement and setting the authorizer (which expires every
// prepared statement), and the re-preparations that follow. Included in one
// file of an executable with ENABLE_EXPORTS: the module, loaded later, binds
// to these, which hand each call on to SQLite.
#include <dlfcn.h>
#include <sqlite3.h>

namespace sqlite_calls {
inline long prepares = 0;
inline long authorizers = 0;

template <class F> F next(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

inline void reset() { prepares = authorizers = 0; }

// Re-preparations of the statements still open on the connection.
inline long reprepares(sqlite3 *db) {
    long n = 0;
    for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        n += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0);
    return n;
}
} // namespace sqlite_calls

#define SQLITE_CALLS_EXPORT __attribute__((visibility("default")))
extern "C" {
SQLITE_CALLS_EXPORT int sqlite3_prepare_v2(sqlite3 *db, const char *sql, int n, sqlite3_stmt **s, const char **tail) {
    static const auto f = sqlite_calls::next<decltype(&sqlite3_prepare_v2)>("sqlite3_prepare_v2");
    ++sqlite_calls::prepares;
    return f(db, sql, n, s, tail);
}
SQLITE_CALLS_EXPORT int sqlite3_prepare_v3(sqlite3 *db, const char *sql, int n, unsigned flags, sqlite3_stmt **s, const char **tail) {
    static const auto f = sqlite_calls::next<decltype(&sqlite3_prepare_v3)>("sqlite3_prepare_v3");
    ++sqlite_calls::prepares;
    return f(db, sql, n, flags, s, tail);
}
SQLITE_CALLS_EXPORT int sqlite3_set_authorizer(sqlite3 *db, int (*cb)(void *, int, const char *, const char *, const char *, const char *),
                           void *arg) {
    static const auto f = sqlite_calls::next<decltype(&sqlite3_set_authorizer)>("sqlite3_set_authorizer");
    ++sqlite_calls::authorizers;
    return f(db, cb, arg);
}
}
