#pragma once
// The window module, seen from the core: loaded the first time a window or a
// printer is needed, from the folder of the library itself.
#include <QString>
#include "platform/output/windowtable.h"

namespace pr::report::output {

// The module's table; the module is loaded on the first call. Throws
// EngineError naming the file and the loader's reason when it cannot be loaded.
const windows::WindowTable &windowModule();
// Whether the module is loaded (nothing is loaded to answer).
bool windowModuleLoaded();
// Where the module is looked for: "printara/libprintara-windows.so" in the
// folder of the library.
QString windowModulePath();

// Whether windows can be shown: a display (or a test that asks for them) and
// a QApplication.
bool canShowWindows();

} // namespace pr::report::output
