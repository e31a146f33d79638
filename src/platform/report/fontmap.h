#pragma once
// Fonts: the template families map to installed Cyrillic families (Arial ->
// Liberation Sans, MS Sans Serif -> DejaVu Sans Condensed, MS Serif ->
// Liberation Serif).
// Layout measures and the renderer draws with the same QFont, unhinted, so
// what layout decided is what prints.
#include <QFont>
#include <QString>

namespace pr::report {

struct FontSpec;

// The installed family a template family is printed with.
QString substituteFamily(const QString &family);

// The Debian package that installs an installed family substituteFamily()
// names; "" for a family of no package the library knows.
QString fontPackage(const QString &installedFamily);

// The single source of a FontSpec's font, for measuring and for drawing.
QFont qfont(const FontSpec &f);

} // namespace pr::report
