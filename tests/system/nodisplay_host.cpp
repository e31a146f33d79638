// A host without a Qt application of its own, on a desktop whose X server is
// gone (DISPLAY names no server): files and chosen preview folders are written,
// a preview with nowhere to go fails with the display's name, nothing aborts.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host_api.h"

namespace {
int fail(const std::string &what) { return hostFailure("nodisplay_host", what.c_str()); }
bool exists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}
} // namespace

int main(int argc, char **argv) {
    if (argc != 3)
        return fail("usage: nodisplay_host LIBRARY OUTPUT_DIR");
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        return fail("DISPLAY must name a display with no server");
    const std::string dir = argv[2];
    sqlite3 *db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        return fail("cannot open the host database");
    HostApi api;
    if (!api.load(argv[1]))
        return fail("cannot bind the module");
    if (api.initdll(0, db) != 1)
        return fail(std::string("initdll failed: ") + api.lastError());

    // A file needs no screen.
    const std::string file = dir + "/sheet.pdf";
    std::remove(file.c_str());
    setenv("PRINTARA_DESTINATION", ("file:" + file).c_str(), 1);
    api.printcor_repU(kConstantSheetQuery, 1);
    if (*api.lastError() || !exists(file))
        return fail(std::string("the file was not written: ") + api.lastError());

    // A preview with nowhere to be shown and no folder for it: the display is named.
    unsetenv("PRINTARA_DESTINATION");
    unsetenv("PRINTARA_PDF_DIR");
    api.printcor_repU(kConstantSheetQuery, 1);
    const std::string expected = std::string("the display \"") + display + "\" named in DISPLAY cannot be opened";
    if (!std::strstr(api.lastError(), expected.c_str()))
        return fail(std::string("the preview's failure does not name the display: ") + api.lastError());

    // A folder for previews without a display: the preview is written there.
    const std::string previews = dir + "/previews";
    mkdir(previews.c_str(), 0755);
    setenv("PRINTARA_PDF_DIR", previews.c_str(), 1);
    api.printcor_repU(kConstantSheetQuery, 1);
    if (*api.lastError())
        return fail(std::string("the preview was not written: ") + api.lastError());
    api.freedll();
    return sqlite3_close(db) == SQLITE_OK ? 0 : fail("the host connection cannot be closed");
}
