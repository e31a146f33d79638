#pragma once
// Fonts: the template families map to installed Cyrillic families (Arial ->
// Liberation Sans, MS Sans Serif -> DejaVu Sans Condensed, MS Serif ->
// Liberation Serif).
// Layout measures and the renderer draws with the same QFont, unhinted, so
// what layout decided is what prints.
#include <QFont>
#include <QRgb>
#include <QString>

namespace pr::report {

// A font as a template asks for it.
struct FontSpec {
    QString family;          // template family: "Arial", "MS Sans Serif", "MS Serif"
    float sizePt = 10;
    bool bold = false;
    bool italic = false;
    QRgb color = 0xff000000;
    bool operator==(const FontSpec &o) const {
        return family == o.family && sizePt == o.sizePt && bold == o.bold && italic == o.italic && color == o.color;
    }
};

// The installed family a template family is printed with.
QString substituteFamily(const QString &family);

// The Debian package that installs an installed family substituteFamily()
// names; "" for a family of no package the library knows.
QString fontPackage(const QString &installedFamily);

// The single source of a FontSpec's font, for measuring and for drawing.
QFont qfont(const FontSpec &f);

} // namespace pr::report
