// A host that loads, uses and unloads the module three times over one open
// connection, then keeps using that connection: exits non-zero on any fault.
#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host_api.h"

namespace {
int fail(const char *what) { return hostFailure("unload_host", what); }
} // namespace

int main(int argc, char **argv) {
    if (argc != 3)
        return fail("usage: unload_host LIBRARY OUTPUT_DIR");
    sqlite3 *db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        return fail("cannot open the host database");
    // Two rows of the host's own, counted again after the last unload to show that the connection
    // and its data survived.
    sqlite3_exec(db, "create table host_own(x); insert into host_own values (1), (2);", nullptr, nullptr, nullptr);
    for (int i = 0; i < 3; ++i) {
        const std::string out = std::string(argv[2]) + "/unload" + std::to_string(i) + ".pdf";
        setenv("PRINTARA_DESTINATION", ("file:" + out).c_str(), 1);
        // A fresh HostApi each round binds the library anew, because the addresses from the
        // previous round are void once dlclose has run.
        HostApi api;
        if (!api.load(argv[1]))
            return fail("cannot bind the module");
        if (api.initdll(0, db) != 1)
            return fail("initdll failed");
        api.printcor_repU(kConstantSheetQuery, 1);
        if (*api.lastError())
            return fail(api.lastError());
        // The module has to shut down while its code is still mapped, so freedll comes before
        // dlclose.
        api.freedll();
        if (dlclose(api.handle) != 0)
            return fail("dlclose failed");
        std::FILE *f = std::fopen(out.c_str(), "rb");
        if (!f)
            return fail("no sheet was written");
        std::fclose(f);
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "select count(*) from host_own", -1, &st, nullptr) != SQLITE_OK ||
        sqlite3_step(st) != SQLITE_ROW || sqlite3_column_int(st, 0) != 2)
        return fail("the host connection no longer works after unloading");
    // SQLite refuses to close a connection that still has unfinalized statements. The host
    // finalizes its own first, so a successful close also shows that the module left none behind.
    sqlite3_finalize(st);
    return sqlite3_close(db) == SQLITE_OK ? 0 : fail("the host connection cannot be closed");
}
