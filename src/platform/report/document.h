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
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>
#include "platform/report/shaping.h"

#include "platform/report/fontmap.h"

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
    // A deque: a long report interns hundreds of thousands of texts, and a
    // vector would keep up to half its room spare and copy it all to grow.
    std::deque<QString> strings;
    std::vector<Picture> pictures;

    uint16_t internFont(const FontSpec &f);
    uint32_t internString(const QString &s);
    // Interns text.mid(from, length). A piece short of the whole text is kept
    // as a view into `text`, which the document then holds: a memo's lines
    // cost no copy of its words. (A string taken from `strings` to outlive the
    // document must be copied, as QString(s.constData(), s.size()).)
    uint32_t internPiece(const QString &text, int from, int length);
    uint32_t addPicture(Picture p);

    // The glyphs of text `ref` in font `font`: shaped when layout measures the
    // text and kept, so every output draws what layout measured. A text put
    // into the document without layout is shaped on first use (not thread-safe).
    // The view stays valid as long as the document.
    GlyphSpan glyphs(uint16_t font, uint32_t ref) const;
    size_t shapedTexts() const { return glyphs_.size(); }
    size_t glyphBytes() const { return glyphs_.bytes(); } // about what the kept glyph runs hold

private:
    // The glyph runs of a document, one per (font, text), with no heap object
    // per run: glyphs packed in chunks that never move (views stay valid as
    // more are added), a 32-byte record per run, an open-addressing index of
    // four bytes a slot, and clusters/offsets aside for the few runs that have them.
    class GlyphStore {
    public:
        GlyphStore() = default;
        GlyphStore(GlyphStore &&) noexcept = default;
        GlyphStore &operator=(GlyphStore &&) noexcept = default;
        GlyphStore(const GlyphStore &o) { *this = o; }
        GlyphStore &operator=(const GlyphStore &o);
        bool find(uint16_t font, uint32_t ref, GlyphSpan &out) const;
        // `advances`: the face's advance per glyph (to hold the run as ids alone when it can).
        GlyphSpan add(uint16_t font, uint32_t ref, const GlyphSpan &run, std::span<const uint16_t> advances);
        size_t size() const { return records_.size(); }
        size_t bytes() const;

    private:
        struct Record {
            const void *glyphs; // uint32_t packed, or uint16_t ids when nominal
            int64_t width;
            uint32_t count : 30, simple : 1, nominal : 1;
            uint32_t ref;
            uint32_t side; // index in sides_, or kNone
            uint16_t font;
            uint16_t textLength;
        };
        struct Side {
            const uint16_t *clusters; // null: glyph i from character i
            const int32_t *offsets;   // null: none
        };
        template <class T> struct Arena {
            std::vector<std::unique_ptr<T[]>> chunks;
            T *at = nullptr;
            size_t room = 0, held = 0;
            T *alloc(size_t n);
            const T *put(std::span<const T> v);
        };
        static constexpr uint32_t kNone = ~0u;
        static size_t slotHash(uint16_t font, uint32_t ref);
        GlyphSpan view(const Record &r) const;
        void grow();
        std::deque<Record> records_; // a deque: no spare half while it grows
        std::vector<Side> sides_;
        std::vector<uint32_t> slots_; // record index + 1, 0 empty
        Arena<uint32_t> packed_;
        Arena<uint16_t> ids_;
        std::vector<std::span<const uint16_t>> nominal_; // per font: its face's advances
        Arena<uint16_t> clusters_;
        Arena<int32_t> offsets_;
    };
    mutable GlyphStore glyphs_;
    std::vector<QString> pieceSources_; // texts that views in `strings` point into
    // Open addressing over `strings`: slot = index + 1, 0 empty. Four bytes a
    // slot instead of a node holding another QString per text.
    std::vector<uint32_t> stringSlots_;
    size_t indexedStrings_ = 0; // strings the slots cover; fewer: rebuilt (strings pushed directly)
    void rebuildStringIndex(size_t capacity);
    size_t findString(QStringView s, size_t hash) const; // slot of s, or the empty slot where it goes
    uint32_t indexLast(size_t at);                       // files the string just appended under slot `at`
};

// Metrics of a font in millimetres, measured resolution-independently (cached per FontSpec).
// Widths are those of the shaped text (see shaping.h).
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

private:
    struct Measure;                  // the high-resolution metrics and the width cache
    std::shared_ptr<Measure> m_;
    friend const TextMetrics &metricsFor(const FontSpec &f);
};
const TextMetrics &metricsFor(const FontSpec &f);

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
