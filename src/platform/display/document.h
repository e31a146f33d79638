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
#include "platform/text/shaping.h"

#include "platform/text/fontmap.h"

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

// Bytes in chunks that never move, addressed by a 32-bit place (chunk and
// offset): what is put stays where it is as more is added, and a copy holds
// its own bytes at the same places.
class ByteArena {
public:
    static constexpr size_t kChunk = size_t(1) << 16;
    ByteArena() = default;
    ByteArena(ByteArena &&) noexcept = default;
    ByteArena &operator=(ByteArena &&) noexcept = default;
    ByteArena(const ByteArena &o);
    ByteArena &operator=(const ByteArena &o);
    // Room for n bytes aligned to `align` (at most 8); the place of the first.
    uint32_t put(size_t n, size_t align, uint8_t **out);
    const uint8_t *at(uint32_t place) const { return chunks_[place >> 16].get() + (place & 0xffffu); }
    size_t bytes() const { return held_; }

private:
    std::vector<std::unique_ptr<uint8_t[]>> chunks_;
    std::vector<uint32_t> sizes_;
    size_t current_ = SIZE_MAX; // chunk small items go to
    size_t used_ = 0;           // bytes used in it
    size_t held_ = 0;
};

// The document's texts, each held once: one byte a character when the text
// fits Latin-1 or the one-byte Cyrillic form (platform/common/onebyte.h), else
// UTF-16; eight bytes of bookkeeping a text and an open-addressing index of
// four bytes a slot, at most three quarters full. Reading a text builds a
// QString; readers on several threads are safe while nothing is added.
class TextTable {
public:
    enum class Form : uint8_t { Latin1, Cyrillic8, Utf16 };
    struct Raw {
        const uint8_t *data = nullptr;
        uint32_t length = 0; // characters
        Form form = Form::Utf16;
    };
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    QString operator[](size_t i) const;
    QString at(size_t i) const; // throws std::out_of_range past the end
    qsizetype length(size_t i) const { return qsizetype(entries_[i].length); }
    Raw raw(size_t i) const;
    bool equals(size_t i, QStringView s) const;
    // Appended, also when an equal text is held (interning then answers the first).
    uint32_t push_back(const QString &s);
    // The index of a text equal to s, appended when there is none.
    uint32_t intern(QStringView s);
    size_t bytes() const;

private:
    struct Entry {
        uint32_t place;
        uint32_t length : 30, form : 2;
    };
    static constexpr size_t kUnindexed = SIZE_MAX;
    static size_t hashOf(QStringView s);
    bool sameEntry(size_t a, size_t b) const;
    size_t hashAt(size_t i) const;
    size_t slotOf(QStringView s, size_t hash) const; // of s, or the empty slot where it goes
    void reindex(size_t capacity);
    uint32_t append(QStringView s, size_t slot);
    std::deque<Entry> entries_; // a deque: no spare half while it grows
    ByteArena text_;
    std::vector<uint32_t> slots_; // entry index + 1, 0 empty; at most three quarters full
};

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
    // The glyph runs of a document, one per (font, text), with no heap object
    // per run: eight bytes by text index, with a 16-byte record where that
    // does not say it all (a text in a second font through a small map).
    // Where every glyph is the face's glyph for its character and the text is
    // held one byte a character, the run costs no bytes per glyph at all: its
    // glyphs are read through a per-font table from the text's own bytes, its
    // advances from the face, and its kerning from a per-font table of
    // character pairs (or a byte a glyph where a pair kerns unlike before).
    // Else glyph ids (and such a byte), or id and advance packed in four
    // bytes. Clusters and offsets are kept aside for the few runs that have them.
    class GlyphStore {
    public:
        GlyphStore() = default;
        GlyphStore(GlyphStore &&) noexcept = default;
        GlyphStore &operator=(GlyphStore &&) noexcept = default;
        GlyphStore(const GlyphStore &o);
        GlyphStore &operator=(const GlyphStore &o);
        bool find(uint16_t font, uint32_t ref, const TextTable &texts, GlyphSpan &out) const;
        // `advances`: the face's advance per glyph (to hold the run compactly when it can).
        GlyphSpan add(uint16_t font, uint32_t ref, const TextTable &texts, const GlyphSpan &run,
                      std::span<const uint16_t> advances);
        size_t size() const { return records_.size() + inline_; }
        size_t bytes() const;

    private:
        enum Mode : uint32_t { Packed, Ids, FromText };
        struct Record {
            uint32_t place; // in data_: packed, or ids then kerning, or kerning alone
            int32_t width;
            uint32_t count : 26, mode : 2, kerned : 1, side : 1, simple : 1, paired : 1;
            uint16_t font;
            uint16_t textLength;
        };
        static_assert(sizeof(Record) == 16);
        struct Side {
            uint32_t clusters = kNone, offsets = kNone; // places in data_
            int64_t width = 0;
        };
        // Kerning by the pair of one-byte characters a glyph begins, as runs
        // showed it; an entry once known never changes.
        struct PairKerning {
            int8_t delta[1 << 16] = {};
            uint64_t known[(1 << 16) / 64] = {};
        };
        struct FontTables {
            std::span<const uint16_t> advances; // the face's, by glyph
            uint16_t byByte[2][256] = {};       // glyph for a Latin-1 / one-byte Cyrillic character, 0 unknown
            std::unique_ptr<PairKerning> pairs[2];
        };
        static constexpr uint32_t kNone = ~0u;
        GlyphSpan view(const Record &r, uint32_t index, uint32_t ref, const TextTable &texts) const;
        std::deque<Record> records_; // a deque: no spare half while it grows
        // Per text, its run in the first font it was shaped in: most runs
        // (glyphs from the text, no kerning of their own) need nothing else.
        struct First {
            enum Tag : uint8_t { None, Inline, InRecord };
            uint32_t value = 0; // Inline: the width; InRecord: the record
            uint16_t font = 0;
            Tag tag = None;
            uint8_t simple : 1 = 0, paired : 1 = 0;
        };
        static_assert(sizeof(First) == 8);
        std::deque<First> byText_;
        size_t inline_ = 0; // runs held in byText_ alone
        std::unordered_map<uint64_t, uint32_t> otherFonts_; // (font, text) -> record, for the rest
        std::unordered_map<uint32_t, Side> sides_;          // by record
        std::vector<std::unique_ptr<FontTables>> fonts_;    // by font
        ByteArena data_;
    };
    mutable GlyphStore glyphs_;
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
