#pragma once
// Printing onto a QPrinter, inside the window module (it needs PrintSupport).
#include "platform/display/document.h"
#include "platform/output/options.h"

class QPrinter;

namespace pr::report::output {

// The engine's printer path onto a printer set up by the caller (the printer
// dialog: printer, copies, collation): pages `from` to `to` (1-based,
// inclusive; 0 and 0 for all). Throws as print().
void printTo(const Document &doc, const EngineSystem &engine, QPrinter &printer, int from = 0, int to = 0);
// Sets up paper and orientation of the document on a printer.
void setUpPrinter(QPrinter &printer, const Document &doc);

} // namespace pr::report::output
