#pragma once
// The Document is the seam between layout and output: pages of positioned
// drawing commands in millimetres, from the top-left corner of the sheet.
// Layout decides every position, line break and clip; a renderer only replays.
//
// Invariants
//  1. Every coordinate is final: the renderer applies no layout rule.
//  2. Texts and fonts are interned: a primitive holds indices, so a page costs
//     a few dozen bytes per element however often a caption repeats.
//  3. Pictures are shared by index (a chart printed on many sheets is held once).
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPicture>
#include <QRgb>
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pr::report {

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

enum class Align : uint8_t { Left, Center, Right, Justify };

enum class PrimKind : uint8_t {
    Text,        // one line of text: x,y = left/top of the line box; w = box width (align/justify/clip), h = line height
    Line,        // from (x,y) to (x+w, y+h); pen = thinnest line, colour in `color`
    Rect,        // box (x,y,w,h): white fill, black thinnest border
    Picture,     // picture `ref` stretched into (x,y,w,h)
    Placeholder, // grey (128,128,128) outline of (x,y,w,h) with both diagonals
};

struct Primitive {
    PrimKind kind;
    Align align = Align::Left;
    bool clip = false;    // Text: cut at w (truncated element)
    bool lastLine = false;// Text with Justify: last line of its paragraph is not stretched
    uint16_t font = 0;    // index into Document::fonts
    uint32_t ref = 0;     // Text: index into strings; Picture: index into pictures
    QRgb color = 0xff000000;
    float x = 0, y = 0, w = 0, h = 0;
};

struct Picture {
    // Exactly one is set: a raster image (BMP) or a vector picture (chart).
    QImage image;
    std::shared_ptr<QPicture> vector;
    QByteArray svg; // vector picture as SVG, when it came as SVG
    double aspect() const; // height / width
};

struct Page {
    std::vector<Primitive> prims;
};

enum class Orientation : uint8_t { Default, Portrait, Landscape };

class Document {
public:
    double pageWidthMm = 210, pageHeightMm = 297;
    int paperCode = 9;             // 256 custom, 9 A4, -1 printer's paper
    Orientation orientation = Orientation::Default;
    QString title;                 // template name, used for file names and print job
    std::vector<Page> pages;
    std::vector<FontSpec> fonts;
    std::vector<QString> strings;
    std::vector<Picture> pictures;

    uint16_t internFont(const FontSpec &f);
    uint32_t internString(const QString &s);
    uint32_t addPicture(Picture p);

private:
    std::unordered_map<QString, uint32_t> stringIndex_;
};

// Fonts: the template families map to installed Cyrillic families (Arial ->
// Liberation Sans, MS Sans Serif -> DejaVu Sans, MS Serif -> Liberation Serif).
// Layout measures and the renderer draws with the same QFont, unhinted, so
// what layout decided is what prints.
QFont qfont(const FontSpec &f);

// Metrics of a font in millimetres, measured resolution-independently (cached per FontSpec).
struct TextMetrics {
    double ascentMm = 0, descentMm = 0, lineHeightMm = 0; // lineHeight = ascent + descent + leading
    double widthMm(const QString &text) const; // fast for repeated strings (cached)
    QFont font;

private:
    struct Measure;                  // the high-resolution metrics and the width cache
    std::shared_ptr<Measure> m_;
    friend const TextMetrics &metricsFor(const FontSpec &f);
};
const TextMetrics &metricsFor(const FontSpec &f);

} // namespace pr::report
