#pragma once
// The data module instance of the running cycle and the frame every print
// function follows. The boundary creates and destroys the instances; the
// print functions only find them here.
#include <memory>

#include "runtime/runtime.h"

class TDM_i;
class TdllChart;

extern std::unique_ptr<TDM_i> DM_i;
extern std::unique_ptr<TdllChart> dllChart;

namespace pr::reports {

// The data module of the running cycle; throws when initdll has not run.
TDM_i &dataModule();
// The chart form of the running cycle; throws when initdll has not run.
TdllChart &chartForm();
// The frame of every print export: the running data module, with the output
// destination taken from the environment at this call.
TDM_i &beginPrint();

} // namespace pr::reports
