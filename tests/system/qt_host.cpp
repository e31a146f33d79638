// A host that is itself a Qt program: with only a QCoreApplication the library
// refuses to start a cycle (it cannot draw) instead of aborting the host; with a
// QGuiApplication it prints to a file, without loading any widget library.
// Exits non-zero on any fault.
#include <dlfcn.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host_api.h"

namespace {
int fail(const char *what) { return hostFailure("qt_host", what); }
} // namespace

int main(int argc, char **argv) {
    if (argc != 4 || (std::strcmp(argv[1], "core") != 0 && std::strcmp(argv[1], "gui") != 0))
        return fail("usage: qt_host core|gui LIBRARY OUTPUT_PDF");
    const bool gui = std::strcmp(argv[1], "gui") == 0;
    int qtArgc = 1;
    std::unique_ptr<QCoreApplication> app(gui ? new QGuiApplication(qtArgc, argv) : new QCoreApplication(qtArgc, argv));
    QFile::remove(argv[3]);
    sqlite3 *db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        return fail("cannot open the host database");
    // The host closes what it opens, on every way out (leak checks see the rest).
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> closeDb(db, sqlite3_close);
    setenv("PRINTARA_DESTINATION", (std::string("file:") + argv[3]).c_str(), 1);
    HostApi api;
    if (!api.load(argv[2]))
        return fail("cannot bind the module");
    const uint8_t started = api.initdll(0, db);
    if (!gui) {
        if (started != 0 || !std::strstr(api.lastError(), "QApplication"))
            return fail("a QCoreApplication host was not refused with a clear message");
        api.printcor_repU(kConstantSheetQuery, 0);
        return *api.lastError() && !QFile::exists(argv[3]) ? 0 : fail("a print without a cycle did something");
    }
    if (started != 1)
        return fail(api.lastError());
    api.printcor_repU(kConstantSheetQuery, 0);
    if (*api.lastError())
        return fail(api.lastError());
    // A PDF needs no widgets: neither the window module nor Qt Widgets came in.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return fail("cannot read /proc/self/maps");
    const QByteArray loaded = maps.readAll();
    if (loaded.contains("libprintara-windows.so") || loaded.contains("libQt6Widgets"))
        return fail("writing a PDF loaded the window module or Qt Widgets");
    api.freedll();
    return QFile::exists(argv[3]) ? 0 : fail("no sheet was written");
}
