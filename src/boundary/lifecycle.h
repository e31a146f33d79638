#pragma once
// Process-wide state of the library and the start and end of a cycle.
#include <QString>
#include <cstdint>

#include "reports/frame.h"

namespace pr::boundary {

// Runs once when the module is loaded: catalogues beside the module, else in
// the installation's share/locale; the logo looked up once, title lists at
// their initial texts.
void libraryLoad(const QString &moduleDir);

// Logo lookup: "blg3.bmp" in the host executable's directory (full name), else
// in the working directory (relative name), else empty.
QString findLogo(const QString &exeDir);

bool initdll(uintptr_t window, void *db);
void freedll();

} // namespace pr::boundary
