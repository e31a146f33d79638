#pragma once
// The demo's reports laid out, as display lists: the sample registry and the
// very print calls `printara demo` makes, run in this process through the
// library's exports, each document kept instead of being sent anywhere.
// An executable using it is built with ENABLE_EXPORTS: the exports are
// looked up in it as in the module.
// The font tools measure what these print.
#include <functional>
#include <string>

#include "platform/display/document.h"

namespace pr::demo {

// Lays out every report of the demo over a sample registry of `documents`
// documents and hands each to `take` with the demo's PDF file name (e.g.
// "rd_unit-chain-24.pdf"). Throws std::runtime_error naming a report that failed.
void forEachDemoDocument(const std::function<void(const std::string &name, const report::Document &doc)> &take,
                         int documents = 300, const std::string &lang = "bg");

} // namespace pr::demo
