#pragma once
// Paper of a Document for the PDF writer and the printer.
#include <QPageLayout>
#include <QPageSize>
#include "platform/display/document.h"

namespace pr::report::output {

// The paper a paper code names (Windows paper numbers); invalid for 256
// (custom) and -1 (the printer's own) and for codes we do not know.
QPageSize standardPaper(int paperCode);

// A page layout, margins 0, whose full page is exactly the laid-out sheet
// (pageWidthMm x pageHeightMm).
QPageLayout sheetLayout(const Document &doc);

} // namespace pr::report::output
