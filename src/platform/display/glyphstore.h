#pragma once
// The glyph runs of a document, one per (font, text), with no heap object per
// run: eight bytes by text index, with a 16-byte record where that does not
// say it all (a text in a second font through a small map).
// Where every glyph is the face's glyph for its character and the text is
// held one byte a character, the run costs no bytes per glyph at all: its
// glyphs are read through a per-font table from the text's own bytes, its
// advances from the face, and its kerning from a per-font table of character
// pairs (or a byte a glyph where a pair kerns unlike before). Else glyph ids
// (and such a byte), or id and advance packed in four bytes. Clusters and
// offsets are kept aside for the few runs that have them.
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>
#include "platform/display/bytearena.h"
#include "platform/display/texttable.h"
#include "platform/text/shaping.h"

namespace pr::report {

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
    // How a new run can be held.
    struct Fit {
        bool nominal = false;  // every glyph advances by the face's advance give or take a signed byte
        bool kerned = false;   // some glyph does not advance by the face's advance
        bool fromText = false; // glyph i is the face's glyph for the one-byte character i
        bool paired = false;   // the kerning is that of the font's table of character pairs
    };
    static constexpr uint32_t kNone = ~0u;
    GlyphSpan view(const Record &r, uint32_t index, uint32_t ref, const TextTable &texts) const;
    FontTables &tablesFor(uint16_t font, std::span<const uint16_t> advances);
    static Fit nominalFit(const FontTables &f, const GlyphSpan &run, std::span<const uint16_t> advances);
    static bool glyphsFromText(FontTables &f, const GlyphSpan &run, const TextTable::Raw &text);
    static bool learnPairs(FontTables &f, const GlyphSpan &run, const TextTable::Raw &text,
                           std::span<const uint16_t> advances);
    Record store(const GlyphSpan &run, const Fit &fit, std::span<const uint16_t> advances);
    void keepSide(uint32_t index, const GlyphSpan &run);
    GlyphSpan publish(uint32_t ref, const TextTable &texts, const Record &r);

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

} // namespace pr::report
