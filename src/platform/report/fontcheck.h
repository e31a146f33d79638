#pragma once
// Before a report is laid out: every font family its template prints with
// must resolve to the installed family it stands for (fontmap.h), with the
// glyphs of the report's texts. Otherwise a page would be measured and drawn
// in some other font, or with no glyphs at all, and look fine to nobody.
#include <QString>
#include <functional>

namespace pr::report {

class Template;

// Throws EngineError naming the template's family, the font looked for and
// the Debian package that provides it. `param` gives the parameters' values,
// which the template prints as they are.
void checkFonts(const Template &t, const std::function<QString(const QString &)> &param);

} // namespace pr::report
