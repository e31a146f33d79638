// The window code built into a program with the static core: its table is
// handed to the core's loader before main, in place of loading the module.
#include "platform/output/windowmodule.h"
#include "platform/windows/module.h"

namespace {
const bool g_handedOver = (pr::report::output::useBuiltInWindows(&pr::windows::table), true);
} // namespace
