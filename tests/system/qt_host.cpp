// A host that is itself a Qt program: with only a QCoreApplication the library
// refuses to start a cycle (it cannot draw) instead of aborting the host; with a
// QGuiApplication it prints to a file. Exits non-zero on any fault.
#include <dlfcn.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
int fail(const char *what) {
    std::fprintf(stderr, "qt_host: %s\n", what);
    return 1;
}
} // namespace

int main(int argc, char **argv) {
    if (argc != 4 || (std::strcmp(argv[1], "core") != 0 && std::strcmp(argv[1], "gui") != 0))
        return fail("usage: qt_host core|gui LIBRARY OUTPUT_PDF");
    const bool gui = std::strcmp(argv[1], "gui") == 0;
    int qtArgc = 1;
    std::unique_ptr<QCoreApplication> app(gui ? new QGuiApplication(qtArgc, argv) : new QCoreApplication(qtArgc, argv));
    QFile::remove(argv[3]);
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    setenv("PRINTARA_DESTINATION", (std::string("file:") + argv[3]).c_str(), 1);
    void *h = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return fail(dlerror());
    auto initdll = reinterpret_cast<uint8_t (*)(uintptr_t, void *)>(dlsym(h, "initdll"));
    auto freedll = reinterpret_cast<void (*)()>(dlsym(h, "freedll"));
    auto print = reinterpret_cast<void (*)(const char *, uint32_t)>(dlsym(h, "printcor_repU"));
    auto lastError = reinterpret_cast<const char *(*)()>(dlsym(h, "PrintaraLastError"));
    const uint8_t started = initdll(0, db);
    if (!gui) {
        if (started != 0 || !std::strstr(lastError(), "QApplication"))
            return fail("a QCoreApplication host was not refused with a clear message");
        print("select 'a' S_NAME, '' S_ADDR, '' S_City, '' S_PCode, '' R_NAME, '' R_ADDR, '' R_City, '' R_PCode, '' R_COMENT", 0);
        return *lastError() && !QFile::exists(argv[3]) ? 0 : fail("a print without a cycle did something");
    }
    if (started != 1)
        return fail(lastError());
    print("select 'a' S_NAME, '' S_ADDR, '' S_City, '' S_PCode, '' R_NAME, '' R_ADDR, '' R_City, '' R_PCode, '' R_COMENT", 0);
    if (*lastError())
        return fail(lastError());
    freedll();
    sqlite3_close(db);
    return QFile::exists(argv[3]) ? 0 : fail("no sheet was written");
}
