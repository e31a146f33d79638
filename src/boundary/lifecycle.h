#pragma once
// Process-wide state of the library and the start and end of a cycle.
#include <QString>
#include <cstdint>
#include <memory>

class TDM_i;
class TdllChart;

extern std::unique_ptr<TDM_i> DM_i;
extern std::unique_ptr<TdllChart> dllChart;
extern uint8_t ReportKind;
extern QString ReportLogoPath;

namespace pr::boundary {

// Runs once when the module is loaded: catalogue directory beside the module,
// the logo looked up once, title lists at their initial texts.
void libraryLoad(const QString &moduleDir);

// Logo lookup: "blg3.bmp" in the host executable's directory (full name), else
// in the working directory (relative name), else empty.
QString findLogo(const QString &exeDir);

bool initdll(uintptr_t window, void *db);
void freedll();

// The data module of the running cycle; throws when initdll has not run.
TDM_i &dataModule();
// The frame of every print export: the running data module, with the output
// destination taken from the environment at this call.
TDM_i &beginPrint();

} // namespace pr::boundary
