/*
 * Loads the shared library and looks up its exports by name, giving callers a struct of typed
 * function pointers. A benchmark passes the path from moduleBesideBench() to Exports, which opens
 * the library and then resolves the names one after another. A library that will not load, or that
 * lacks a name, ends the process with status 1, so a constructed Exports has every pointer set.
 */
#pragma once
// The module's exports, bound with dlopen as a host binds them (benchmarks).
#include <dlfcn.h>

#include <QFileInfo>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The module of the build tree: lib/ beside the benchmark's bin/.
inline QString moduleBesideBench() {
    // The link is resolved first, so the path follows the running binary and not the working
    // directory: /b/bin/tool gives /b/bin/../lib/libPrintara.so.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() +
           QStringLiteral("/../lib/libPrintara.so");
}

// The cast takes F on trust: dlsym knows only the name, so a signature that differs from the
// module's still binds and goes wrong at the call.
template <class F> F sym(void *h, const char *name) {
    auto f = reinterpret_cast<F>(dlsym(h, name));
    if (!f) {
        std::fprintf(stderr, "the module lacks %s\n", name);
        std::exit(1);
    }
    return f;
}

struct Exports {
    void (*SetLang)(const char *, const char *);
    void (*printregcart)(const char *, const char *, const char *, const char *, const char *, int32_t, uint32_t);
    void (*printrd_unit)(const char *, const char *, int32_t, int32_t, uint32_t);
    void (*printrep2_doc)(const char *, const char *, const char *, const char *, const char *, const char *,
                          const char *, const char *, uint32_t, uint32_t, uint32_t);
    void (*printpers_repU)(const char *, const char *, const char *, const char *, const char *, const char *, uint32_t);
    void (*printRegCart_U)(const char *, const char *, const char *);
    void (*printPRegCart_U)(const char *, const char *, const char *);
    void (*printKRegK_U)(const char *, const char *, const char *, const char *);
    void (*printDayrep_U)(const char *, const char *, const char *, const char *);
    void (*printIntDocRep)(const char *, const char *, const char *);
    void (*PrintOrvInfo)(int32_t, int32_t, int32_t, const char *, const char *, const char *, const char *);
    uint8_t (*initdll)(uintptr_t, void *);
    void (*freedll)();
    void (*printcor_repU)(const char *, uint32_t);
    // Bound under another name than the field's, PrintaraLastError.
    const char *(*lastError)();

    explicit Exports(const QString &path) : Exports(open(path)) {}
    // Each decltype takes the pointer type from the field itself, so a signature is written once,
    // in the declaration above.
    explicit Exports(void *h)
        : SetLang(sym<decltype(SetLang)>(h, "SetLang")), printregcart(sym<decltype(printregcart)>(h, "printregcart")),
          printrd_unit(sym<decltype(printrd_unit)>(h, "printrd_unit")),
          printrep2_doc(sym<decltype(printrep2_doc)>(h, "printrep2_doc")),
          printpers_repU(sym<decltype(printpers_repU)>(h, "printpers_repU")),
          printRegCart_U(sym<decltype(printRegCart_U)>(h, "printRegCart_U")),
          printPRegCart_U(sym<decltype(printPRegCart_U)>(h, "printPRegCart_U")),
          printKRegK_U(sym<decltype(printKRegK_U)>(h, "printKRegK_U")),
          printDayrep_U(sym<decltype(printDayrep_U)>(h, "printDayrep_U")),
          printIntDocRep(sym<decltype(printIntDocRep)>(h, "printIntDocRep")),
          PrintOrvInfo(sym<decltype(PrintOrvInfo)>(h, "PrintOrvInfo")), initdll(sym<decltype(initdll)>(h, "initdll")),
          freedll(sym<decltype(freedll)>(h, "freedll")), printcor_repU(sym<decltype(printcor_repU)>(h, "printcor_repU")),
          lastError(sym<decltype(lastError)>(h, "PrintaraLastError")) {}

    static void *open(const QString &path) {
        // RTLD_NOW makes unresolved functions fail here, not in the middle of a timed call.
        void *h = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "%s\n", dlerror());
            std::exit(1);
        }
        return h;
    }
};

