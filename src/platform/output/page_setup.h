#pragma once
// Paper of a Document for the PDF writer and the printer.
#include <QPageLayout>
#include <QPageSize>
#include "platform/display/document.h"

namespace pr::report::output {

// The paper a paper code names (Windows paper numbers); invalid for 256
// (custom) and -1 (the printer's own) and for codes we do not know.
QPageSize standardPaper(int paperCode);

// A paper by its name as libpaper and /etc/papersize write it ("a4",
// "Letter"; case ignored); invalid for a name we do not know.
QPageSize paperNamed(const QString &name);

// The system's default paper: the variable PAPERSIZE, else the first word of
// the file PAPERCONF names (/etc/papersize when unset), else the paper of the
// process's locale (LC_ALL, else LC_PAPER, else LANG) where it names a real
// one the system has, else A4.
QPageSize systemPaper();

// The sheet of a report whose template keeps the printer's current paper
// (code -1): `paperCode` -1 with the system's paper (the printer then keeps
// its own default medium; PDF and the preview take this sheet), or, where
// [Output] Paper names one, that paper's code (256 with its size for a paper
// without a code), everywhere. Portrait sizes, millimetres.
struct OwnPaper {
    int paperCode = -1;
    double widthMm = 210, heightMm = 297;
};
OwnPaper ownPaper();

// A page layout, margins 0, whose full page is exactly the laid-out sheet
// (pageWidthMm x pageHeightMm).
QPageLayout sheetLayout(const Document &doc);

} // namespace pr::report::output
