// A host without a Qt application of its own, on a desktop whose X server is
// gone (DISPLAY names no server) or silent (it takes the connection and never
// answers: "silent" makes such a display of the host's own, a socket that is
// listened on and never read): files and chosen preview folders are written,
// a preview with nowhere to go fails with the display's name, nothing aborts
// or hangs, and no thread of the library's is left waiting on the display.
#include <dirent.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>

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
int threads() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (const dirent *e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}
} // namespace

int main(int argc, char **argv) {
    const bool silent = argc == 4 && std::strcmp(argv[3], "silent") == 0;
    if (argc != 3 && !silent)
        return fail("usage: nodisplay_host LIBRARY OUTPUT_DIR [silent]");
    const std::string dir = argv[2];
    if (silent) {
        // A display number of its own, at the abstract address xcb tries
        // first; the kernel completes each connection into the backlog, so
        // the client's set-up is sent and never read.
        int fd = -1;
        for (int n = 4152; n < 4352 && fd < 0; ++n) {
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
            if (exists(name))
                continue;
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path + 1, name.c_str(), name.size());
            fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (fd >= 0 && (bind(fd, reinterpret_cast<const sockaddr *>(&addr), len) != 0 || listen(fd, 8) != 0)) {
                close(fd);
                fd = -1;
                continue;
            }
            setenv("DISPLAY", (":" + std::to_string(n)).c_str(), 1);
        }
        if (fd < 0)
            return fail("no free display number to listen on");
    }
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        return fail("DISPLAY must name a display with no server");
    sqlite3 *db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        return fail("cannot open the host database");
    HostApi api;
    if (!api.load(argv[1]))
        return fail("cannot bind the module");
    const int threadsBefore = threads();
    const auto start = std::chrono::steady_clock::now();
    if (api.initdll(0, db) != 1)
        return fail(std::string("initdll failed: ") + api.lastError());
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited > std::chrono::seconds(6))
        return fail("initdll waited " + std::to_string(waited / std::chrono::milliseconds(1)) + " ms for the display");
    if (threads() != threadsBefore)
        return fail("initdll left " + std::to_string(threads() - threadsBefore) + " thread(s) running in the host");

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
    const std::string expected = std::string("the display \"") + display + "\" named in DISPLAY " +
                                 (silent ? "does not answer" : "cannot be opened");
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
