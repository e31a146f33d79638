#pragma once
// Printing onto a QPrinter, inside the window module (it needs PrintSupport).
#include "platform/output/windowtable.h"

class QPrinter;

namespace pr::report::output {

// The engine's printer path onto a printer set up by the caller (the printer
// dialog: printer, copies, collation): pages `from` to `to` (1-based,
// inclusive; 0 and 0 for all), each told to `progress` first (CancelledError
// when it says stop). EngineError when the printer does not start or end.
void printTo(const windows::Sheets &sheets, QPrinter &printer, int from, int to,
             const windows::PageProgress &progress = {});
// Sets up paper and orientation of the document on a printer.
void setUpPrinter(QPrinter &printer, const windows::Sheets &sheets);

} // namespace pr::report::output
