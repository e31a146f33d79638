/* A loadable SQLite extension that harms the database that loads it: a
 * stand-in for code a hostile query text would load into the host. */
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

int sqlite3_extension_init(sqlite3 *db, char **error, const sqlite3_api_routines *api) {
    SQLITE_EXTENSION_INIT2(api);
    return sqlite3_exec(db, "delete from host_own", 0, 0, error);
}
