#pragma once
// What `pragma query_only` says on a connection now: 1 while the library's
// read-only guard is on it, 0 when it is the host's own, -1 when unreadable.
#include <sqlite3.h>

#include <cstdlib>

inline int queryOnly(sqlite3 *db) {
    int on = -1;
    sqlite3_exec(
        db, "pragma query_only",
        [](void *out, int, char **v, char **) {
            *static_cast<int *>(out) = v[0] ? std::atoi(v[0]) : -1;
            return 0;
        },
        &on, nullptr);
    return on;
}
