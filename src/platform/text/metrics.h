#pragma once
// Metrics of a font in millimetres, measured resolution-independently: at one
// fixed high resolution (1200 dpi, the resolution the PDF writer draws at), so
// a layout decision does not depend on the screen or printer the report is
// later shown on. Widths are those of the shaped text (see shaping.h).
#include <QFont>
#include <QStringView>
#include <memory>
#include <vector>
#include "platform/text/fontmap.h"
#include "platform/text/shaping.h"

namespace pr::report {

struct TextMetrics {
    double ascentMm = 0, descentMm = 0, lineHeightMm = 0; // lineHeight = ascent + descent + leading
    double widthMm(QStringView text) const; // fast for repeated strings (cached)
    double widthMm(const QString &text) const { return widthMm(QStringView(text)); }
    double mmPerUnit = 0;                   // font units to millimetres, the font's stretch included
    double stretch = 1;                     // horizontal scale of the glyphs (QFont::stretch / 100)
    std::shared_ptr<FontFace> face;
    // The advance of each code unit of `text` on its own (a surrogate pair's on
    // its first unit, 0 on its second): kerning aside, where each one lies.
    std::vector<double> advancesMm(QStringView text) const;
    QFont font;
};
// Kept per FontSpec for the process (colour aside); safe from any thread.
const TextMetrics &metricsFor(const FontSpec &f);

} // namespace pr::report
