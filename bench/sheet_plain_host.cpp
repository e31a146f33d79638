// sheet_plain_host: a host with no Qt of its own (a C program, as most hosts
// are), for sheet_bench: it links SQLite only, so loading the module here also
// loads Qt Core. Prints "PLAIN dlopen initdll first-sheet" in milliseconds.
//
//   sheet_plain_host LIBRARY DATABASE PDF SQL
#include <dlfcn.h>
#include <sqlite3.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
} // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: sheet_plain_host LIBRARY DATABASE PDF SQL\n");
        return 2;
    }
    sqlite3 *conn = nullptr;
    if (sqlite3_open_v2(argv[2], &conn, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    const std::string destination = std::string("file:") + argv[3];
    setenv("PRINTARA_DESTINATION", destination.c_str(), 1);
    const double t0 = now();
    void *h = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto initdll = reinterpret_cast<uint8_t (*)(uintptr_t, void *)>(dlsym(h, "initdll"));
    auto cor = reinterpret_cast<void (*)(const char *, uint32_t)>(dlsym(h, "printcor_repU"));
    auto lastError = reinterpret_cast<const char *(*)()>(dlsym(h, "PrintaraLastError"));
    if (!initdll || !cor || !lastError) return 1;
    const double t1 = now();
    initdll(0, conn);
    const double t2 = now();
    cor(argv[4], 1); // the sample's query is ASCII: its CP1251 is itself
    const double t3 = now();
    if (*lastError()) {
        std::fprintf(stderr, "%s\n", lastError());
        return 1;
    }
    std::printf("PLAIN %.3f %.3f %.3f\n", t1 - t0, t2 - t1, t3 - t2);
    return 0;
}
