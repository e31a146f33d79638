// A host on a real X server, with the library loaded as hosts load it: the
// window module comes in at initdll, the preview it shows is modal over the
// host, and while the user looks at it the host's connection is the host's
// again (no read-only guard, writes go through). "preview": the host is a
// widgets program of its own; "library-app": it has no Qt application object
// and the library makes the QApplication (in the module).
// "missing": the library alone in a folder, without its window module: a call
// that needs a printer fails with a message naming the module's file.
// "damaged": beside the library, the module cut short at one length after
// another (a full disk, an interrupted upgrade): each call that needs it fails
// naming the file and the package to reinstall, and nothing is mapped.
// Exits non-zero on any fault.
#include <sqlite3.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QProgressDialog>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "../system/host_api.h"
#include "../common/query_only.h"

namespace {

int fail(const char *what) { return hostFailure("window_host", what); }

bool mapped(const char *name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

struct Seen {
    bool preview = false, hostsOwnConnection = false, wrote = false;
};

// Runs `calls` with the library loaded and initialised for a host whose
// reports go to the printer, and unloads it.
int onPrinterHost(const char *library, const std::function<int(HostApi &)> &calls) {
    sqlite3 *db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        return fail("cannot open the host database");
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> closeDb(db, sqlite3_close);
    setenv("PRINTARA_DESTINATION", "printer", 1);
    HostApi api;
    if (!api.load(library))
        return fail("cannot bind the module");
    if (api.initdll(0, db) != 1)
        return fail(api.lastError());
    const int result = calls(api);
    api.freedll();
    return result;
}

int missingModule(HostApi &api) {
    api.printcor_repU(kConstantSheetQuery, 0);
    const char *error = api.lastError();
    if (!std::strstr(error, "Cannot load the window module") || !std::strstr(error, "printara/libprintara-windows.so"))
        return fail((std::string("a missing window module was not named: ") + error).c_str());
    return 0;
}

int damagedModule(HostApi &api, const char *library, const char *module) {
    QFile whole(QString::fromLocal8Bit(module));
    if (!whole.open(QIODevice::ReadOnly))
        return fail("cannot read the built window module");
    const QByteArray image = whole.readAll();
    const QString beside = QString::fromLocal8Bit(library).section(QLatin1Char('/'), 0, -2) +
                           QStringLiteral("/printara/libprintara-windows.so");
    // Inside the ELF header, inside the program headers, the length the
    // probe found fatal, half, one byte short of the section headers' end.
    for (const qsizetype length : {qsizetype(0), qsizetype(40), qsizetype(300), qsizetype(5000),
                                   image.size() / 2, image.size() - 1}) {
        QFile cut(beside);
        if (!cut.open(QIODevice::WriteOnly | QIODevice::Truncate) || cut.write(image.left(length)) != length)
            return fail("cannot write the cut module");
        cut.close();
        api.printcor_repU(kConstantSheetQuery, 0);
        const std::string error = api.lastError();
        if (error.find("Cannot load the window module") == std::string::npos ||
            error.find("printara/libprintara-windows.so") == std::string::npos ||
            error.find("reinstall the package libprintara1") == std::string::npos)
            return fail(("a module cut at " + std::to_string(length) + " bytes was not refused by name: " + error)
                            .c_str());
        if (mapped("libprintara-windows.so"))
            return fail(("a module cut at " + std::to_string(length) + " bytes was mapped").c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "missing") == 0)
        return onPrinterHost(argv[2], missingModule);
    if (argc == 4 && std::strcmp(argv[1], "damaged") == 0)
        return onPrinterHost(argv[2], [&](HostApi &api) { return damagedModule(api, argv[2], argv[3]); });
    const bool ownApp = argc == 3 && std::strcmp(argv[1], "preview") == 0;
    if (argc != 3 || (!ownApp && std::strcmp(argv[1], "library-app") != 0))
        return fail("usage: window_host preview|library-app|missing LIBRARY");
    QFile display(qEnvironmentVariable("PR_XVFB_DIR") + QStringLiteral("/display"));
    if (!display.open(QIODevice::ReadOnly))
        return fail("the test's X server is not running (no display file under PR_XVFB_DIR)");
    qputenv("DISPLAY", display.readAll().trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int qtArgc = 1;
    std::unique_ptr<QApplication> app(ownApp ? new QApplication(qtArgc, argv) : nullptr);

    sqlite3 *db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        return fail("cannot open the host database");
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> closeDb(db, sqlite3_close);
    if (sqlite3_exec(db, "create table t(x)", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("cannot create the host's table");
    setenv("PRINTARA_DESTINATION", "preview", 1);
    HostApi api;
    if (!api.load(argv[2]))
        return fail("cannot bind the module");
    if (api.initdll(0, db) != 1)
        return fail(api.lastError());
    if (!mapped("libprintara-windows.so"))
        return fail("a host on a display did not get the window module at initdll");
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return fail("there is no QApplication after initdll on a display");

    // The host's own timer runs inside the preview's modal loop, as the
    // host's other windows and timers do while the preview is up.
    Seen seen;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dlg = qobject_cast<QDialog *>(w);
            if (!dlg || qobject_cast<QProgressDialog *>(w) || !dlg->isVisible())
                continue;
            seen.preview = true;
            seen.hostsOwnConnection = queryOnly(db) == 0;
            seen.wrote = sqlite3_exec(db, "insert into t values (1)", nullptr, nullptr, nullptr) == SQLITE_OK;
            dlg->reject();
        }
    });
    look.start(50);
    QTimer::singleShot(60000, [] { std::fprintf(stderr, "window_host: no preview within a minute\n"), std::exit(1); });
    api.printcor_repU(kConstantSheetQuery, 0);
    look.stop();
    if (*api.lastError())
        return fail(api.lastError());
    if (!seen.preview)
        return fail("no preview window was shown");
    if (!seen.hostsOwnConnection || !seen.wrote)
        return fail("the host's connection was still guarded while the preview had the screen");
    api.freedll();
    return 0;
}
