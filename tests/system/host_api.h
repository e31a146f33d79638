#pragma once
// What a test host binds of the module, as a real host does with dlopen.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

struct HostApi {
    void *handle = nullptr;
    uint8_t (*initdll)(uintptr_t, void *) = nullptr;
    void (*freedll)() = nullptr;
    void (*printcor_repU)(const char *, uint32_t) = nullptr;
    const char *(*lastError)() = nullptr;

    // False (and the reason on stderr) when the module or an export is missing.
    bool load(const char *path) {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "%s\n", dlerror());
            return false;
        }
        initdll = reinterpret_cast<decltype(initdll)>(dlsym(handle, "initdll"));
        freedll = reinterpret_cast<decltype(freedll)>(dlsym(handle, "freedll"));
        printcor_repU = reinterpret_cast<decltype(printcor_repU)>(dlsym(handle, "printcor_repU"));
        lastError = reinterpret_cast<decltype(lastError)>(dlsym(handle, "PrintaraLastError"));
        return initdll && freedll && printcor_repU && lastError;
    }
};

// A one-row correspondent query that needs no tables.
inline const char *kConstantSheetQuery =
    "select 'a' S_NAME, 'b' S_ADDR, 'c' S_City, 'd' S_PCode, 'e' R_NAME, 'f' R_ADDR,"
    " 'g' R_City, 'h' R_PCode, 'i' R_COMENT";

inline int hostFailure(const char *host, const char *what) {
    std::fprintf(stderr, "%s: %s\n", host, what);
    return 1;
}
