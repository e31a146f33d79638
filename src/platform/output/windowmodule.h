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
// A program linked with the static core and the window code in it (tests,
// benchmarks, tools) hands the module's entry over here, before the first
// window; the shared library loads the module instead.
void useBuiltInWindows(windows::Entry entry);

// Whether windows can be shown: a display (or a sink that asks for them) and
// a QApplication.
bool canShowWindows();

// The document as the module is given it, with the core's work on it.
windows::Sheets sheetsFor(const Document &doc, const EngineSystem &engine);
// Every place `text` occurs in the document's texts (case-insensitive), in
// page order, boxed where the renderers draw its characters.
std::vector<windows::Hit> findText(const Document &doc, const QString &text);
// The unprintable margins of the printer named ("" for the default one) on
// the paper of a report (a paper code, the sheet's size for code 256); false
// when there is no such printer.
bool printerMargins(const QString &printerName, int paperCode, double widthMm, double heightMm,
                    Orientation orientation, double margins[4]);

} // namespace pr::report::output
