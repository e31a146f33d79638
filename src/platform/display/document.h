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
// The stores behind invariant 2 are texttable.h (the texts) and glyphstore.h
// (the glyphs layout shaped them into); the metrics layout measured with are
// text/metrics.h.
#include <QByteArray>
#include <QImage>
#include <QPicture>
#include <QRgb>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>
#include "platform/display/glyphstore.h"
#include "platform/display/texttable.h"
#include "platform/text/fontmap.h"
#include "platform/text/metrics.h"
#include "platform/text/shaping.h"

namespace pr::report {

enum class Align : uint8_t { Left, Center, Right, Justify };

enum class PrimKind : uint8_t {
    Text,        // one line of text: x,y = left/top of the line box; w = box width (align/justify/clip), h = line height
    Line,        // from (x,y) to (x+w, y+h); pen = thinnest line in penColor()
    Rect,        // box (x,y,w,h): white fill, thinnest border in penColor()
    Picture,     // picture `ref` stretched into (x,y,w,h)
    Placeholder, // grey (128,128,128) outline of (x,y,w,h) with both diagonals
};

// 24 bytes: a long report holds millions of these. A text takes its colour
// from its font; a line or box keeps its pen colour in `ref`, which it does
// not otherwise use.
struct Primitive {
    PrimKind kind : 3 = PrimKind::Text;
    Align align : 2 = Align::Left;
    bool clip : 1 = false;     // Text: cut at w (truncated element wider than its box)
    bool lastLine : 1 = false; // Text with Justify: last line of its paragraph is not stretched
    uint16_t font = 0;         // index into Document::fonts
    uint32_t ref = 0;          // Text: index into strings; Picture: index into pictures; Line, Rect: pen colour
    float x = 0, y = 0, w = 0, h = 0;

    // Stored as the difference from opaque black, so a zeroed primitive draws black.
    QRgb penColor() const { return ref ^ 0xff000000u; }
    void setPenColor(QRgb c) { ref = c ^ 0xff000000u; }
};
static_assert(sizeof(Primitive) <= 24, "the display list is meant to stay compact");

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
    TextTable strings;
    std::vector<Picture> pictures;

    uint16_t internFont(const FontSpec &f);
    uint32_t internString(const QString &s) { return strings.intern(s); }
    // Interns text.mid(from, length): a memo's lines are held as their own
    // texts, one byte a character in the common case.
    uint32_t internPiece(const QString &text, int from, int length);
    uint32_t addPicture(Picture p);

    // The glyphs of text `ref` in font `font`: shaped when layout measures the
    // text and kept, so every output draws what layout measured. A text put
    // into the document without layout is shaped on first use (not thread-safe).
    // The view stays valid as long as the document.
    GlyphSpan glyphs(uint16_t font, uint32_t ref) const;
    size_t shapedTexts() const { return glyphs_.size(); }
    size_t glyphBytes() const { return glyphs_.bytes(); } // about what the kept glyph runs hold

    // About what each part of the document holds, for measuring.
    struct Footprint {
        size_t primitives = 0, texts = 0, glyphRuns = 0;
    };
    Footprint footprint() const;

private:
    mutable GlyphStore glyphs_;
};

// Where the glyphs of a text primitive go, in millimetres on the sheet: the
// origin of the first glyph on the baseline, each glyph advancing by its shaped
// advance times mmPerUnit, plus `extra` after the glyphs listed (the stretched
// gaps of a justified line). Only the first `count` glyphs are drawn.
struct PlacedText {
    GlyphSpan run; // empty when the text cannot be placed
    double xMm = 0, baselineMm = 0, mmPerUnit = 0;
    uint32_t count = 0;
    std::vector<std::pair<uint32_t, double>> extras; // (glyph index, mm after it), ascending
};
PlacedText placeText(const Document &doc, const Primitive &prim);

} // namespace pr::report
