#include "platform/display/glyphstore.h"

#include <cstring>
#include <numeric>
#include <stdexcept>

namespace pr::report {

GlyphStore::GlyphStore(const GlyphStore &o)
    : records_(o.records_), byText_(o.byText_), inline_(o.inline_), otherFonts_(o.otherFonts_), sides_(o.sides_),
      data_(o.data_) {
    for (const std::unique_ptr<FontTables> &f : o.fonts_) {
        auto &t = fonts_.emplace_back();
        if (!f) continue;
        t = std::make_unique<FontTables>();
        t->advances = f->advances;
        std::memcpy(t->byByte, f->byByte, sizeof t->byByte);
        for (int form = 0; form < 2; ++form)
            if (f->pairs[form]) t->pairs[form] = std::make_unique<PairKerning>(*f->pairs[form]);
    }
}

GlyphStore &GlyphStore::operator=(const GlyphStore &o) {
    if (this != &o) *this = GlyphStore(o);
    return *this;
}

GlyphSpan GlyphStore::view(const Record &r, uint32_t index, uint32_t ref, const TextTable &texts) const {
    GlyphSpan v;
    v.width = r.width;
    v.textLength = r.textLength;
    v.simple = r.simple;
    const uint8_t *data = r.count && (r.mode != FromText || r.kerned) ? data_.at(r.place) : nullptr;
    switch (Mode(r.mode)) {
    case Packed: v.packed = {reinterpret_cast<const uint32_t *>(data), r.count}; break;
    case Ids:
        v.nominal = fonts_[r.font]->advances.data();
        v.ids = {reinterpret_cast<const uint16_t *>(data), r.count};
        if (r.kerned) v.kerning = reinterpret_cast<const int8_t *>(data + 2 * size_t(r.count));
        break;
    case FromText: {
        const TextTable::Raw t = texts.raw(ref);
        const FontTables &f = *fonts_[r.font];
        v.nominal = f.advances.data();
        v.text = {t.data, r.count};
        const int form = t.form == TextTable::Form::Latin1 ? 0 : 1;
        v.textGlyphs = f.byByte[form];
        if (r.paired) v.pairKerning = f.pairs[form]->delta;
        else if (r.kerned) v.kerning = reinterpret_cast<const int8_t *>(data);
        break;
    }
    }
    if (r.side) {
        const Side &s = sides_.at(index);
        if (s.clusters != kNone) v.clusters = {reinterpret_cast<const uint16_t *>(data_.at(s.clusters)), r.count};
        if (s.offsets != kNone) v.offsets = {reinterpret_cast<const int32_t *>(data_.at(s.offsets)), size_t(r.count) * 2};
        v.width = s.width;
    }
    return v;
}

bool GlyphStore::find(uint16_t font, uint32_t ref, const TextTable &texts, GlyphSpan &out) const {
    if (ref >= byText_.size() || byText_[ref].tag == First::None) return false;
    const First &first = byText_[ref];
    uint32_t index = first.value;
    if (first.font != font) {
        const auto it = otherFonts_.find(uint64_t(font) << 32 | ref);
        if (it == otherFonts_.end()) return false;
        index = it->second;
    } else if (first.tag == First::Inline) {
        const auto n = uint32_t(texts.length(ref));
        Record r{};
        r.width = int32_t(first.value);
        r.count = n;
        r.mode = FromText;
        r.simple = first.simple;
        r.paired = first.paired;
        r.font = font;
        r.textLength = uint16_t(n);
        out = view(r, kNone, ref, texts);
        return true;
    }
    out = view(records_[index], index, ref, texts);
    return true;
}

GlyphStore::FontTables &GlyphStore::tablesFor(uint16_t font, std::span<const uint16_t> advances) {
    if (font >= fonts_.size()) fonts_.resize(size_t(font) + 1);
    if (!fonts_[font]) {
        fonts_[font] = std::make_unique<FontTables>();
        fonts_[font]->advances = advances;
    }
    return *fonts_[font];
}

// Most glyphs advance by the face's own advance; kerning moves a few by a
// little, which a signed byte holds.
GlyphStore::Fit GlyphStore::nominalFit(const FontTables &f, const GlyphSpan &run, std::span<const uint16_t> advances) {
    Fit fit;
    fit.nominal = !f.advances.empty() && f.advances.data() == advances.data();
    for (size_t i = 0; fit.nominal && i < run.size(); ++i) {
        const uint16_t g = run.glyph(i);
        const int d = g < advances.size() ? run.advance(i) - int(advances[g]) : 1 << 20;
        fit.nominal = g < advances.size() && advances[g] <= 32767 && d >= -128 && d <= 127;
        fit.kerned = fit.kerned || d != 0;
    }
    return fit;
}

// Glyph i from character i, each the glyph the face gave that character
// before (the first run to show a character teaches it).
bool GlyphStore::glyphsFromText(FontTables &f, const GlyphSpan &run, const TextTable::Raw &text) {
    const size_t n = run.size();
    if (!run.clusters.empty() || !run.offsets.empty() || text.length != n || run.textLength != n ||
        text.form == TextTable::Form::Utf16)
        return false;
    uint16_t *table = f.byByte[text.form == TextTable::Form::Latin1 ? 0 : 1];
    for (size_t i = 0; i < n; ++i) {
        uint16_t &g = table[text.data[i]];
        if (!g) g = run.glyph(i); // glyph 0 stays unknown: such a run keeps its ids
        if (g != run.glyph(i)) return false;
    }
    return true;
}

// Kerning is the face's for each pair of glyphs within a word: learnt from
// the runs, one table of pairs serves them all. True when the run's kerning
// is the table's (its last glyph unkerned).
bool GlyphStore::learnPairs(FontTables &f, const GlyphSpan &run, const TextTable::Raw &text,
                            std::span<const uint16_t> advances) {
    const size_t n = run.size();
    if (run.advance(n - 1) != int(advances[run.glyph(n - 1)])) return false;
    std::unique_ptr<PairKerning> &table = f.pairs[text.form == TextTable::Form::Latin1 ? 0 : 1];
    if (!table) table = std::make_unique<PairKerning>();
    for (size_t i = 0; i + 1 < n; ++i) {
        const size_t pair = size_t(text.data[i]) << 8 | text.data[i + 1];
        const auto d = int8_t(run.advance(i) - int(advances[run.glyph(i)]));
        uint64_t &known = table->known[pair / 64];
        const uint64_t bit = uint64_t(1) << (pair % 64);
        if (!(known & bit)) {
            table->delta[pair] = d;
            known |= bit;
        }
        if (table->delta[pair] != d) return false;
    }
    return true;
}

// The run's record, its glyphs (unless they come from the text) and its own
// kerning bytes put into data_.
GlyphStore::Record GlyphStore::store(const GlyphSpan &run, const Fit &fit, std::span<const uint16_t> advances) {
    const size_t n = run.size();
    Record r{};
    uint8_t *to = nullptr;
    if (fit.fromText) {
        r.mode = FromText;
        r.paired = fit.paired;
        if (fit.kerned && !fit.paired) r.place = data_.put(n, 1, &to);
    } else if (fit.nominal) {
        r.mode = Ids;
        r.place = data_.put(n * (fit.kerned ? 3 : 2), 2, &to);
        for (size_t i = 0; i < n; ++i) {
            const uint16_t g = run.glyph(i);
            std::memcpy(to + 2 * i, &g, 2);
        }
        if (fit.kerned) to += 2 * n;
    } else {
        r.mode = Packed;
        r.place = data_.put(n * 4, 4, &to);
        for (size_t i = 0; i < n; ++i) {
            const uint32_t p = run.glyph(i) | uint32_t(uint16_t(int16_t(run.advance(i)))) << 16;
            std::memcpy(to + 4 * i, &p, 4);
        }
    }
    r.kerned = fit.kerned && r.mode != Packed && !fit.paired;
    if (r.kerned)
        for (size_t i = 0; i < n; ++i) to[i] = uint8_t(int8_t(run.advance(i) - int(advances[run.glyph(i)])));
    r.count = uint32_t(n);
    r.simple = run.simple;
    r.textLength = run.textLength;
    const bool wide = run.width < INT32_MIN || run.width > INT32_MAX;
    r.width = wide ? 0 : int32_t(run.width);
    r.side = !run.clusters.empty() || !run.offsets.empty() || wide;
    return r;
}

// What a record has no room for: clusters, offsets, a width past 32 bits.
void GlyphStore::keepSide(uint32_t index, const GlyphSpan &run) {
    const size_t n = run.size();
    uint8_t *to = nullptr;
    Side side;
    side.width = run.width;
    if (!run.clusters.empty()) {
        side.clusters = data_.put(n * 2, 2, &to);
        std::memcpy(to, run.clusters.data(), n * 2);
    }
    if (!run.offsets.empty()) {
        side.offsets = data_.put(n * 8, 4, &to);
        std::memcpy(to, run.offsets.data(), n * 8);
    }
    sides_.emplace(index, side);
}

// Files the run under its text: inline when it is the text's first and needs
// no record, else as a record (the text's first font, or another).
GlyphSpan GlyphStore::publish(uint32_t ref, const TextTable &texts, const Record &r) {
    if (ref >= byText_.size()) byText_.resize(std::max<size_t>(size_t(ref) + 1, texts.size()));
    First &first = byText_[ref];
    if (first.tag == First::None && r.mode == FromText && !r.kerned && !r.side) {
        first = First{uint32_t(r.width), r.font, First::Inline, uint8_t(r.simple), uint8_t(r.paired)};
        ++inline_;
        return view(r, kNone, ref, texts);
    }
    const auto index = uint32_t(records_.size());
    records_.push_back(r);
    if (first.tag == First::None) first = First{index, r.font, First::InRecord};
    else otherFonts_[uint64_t(r.font) << 32 | ref] = index;
    return view(records_.back(), index, ref, texts);
}

GlyphSpan GlyphStore::add(uint16_t font, uint32_t ref, const TextTable &texts, const GlyphSpan &run,
                          std::span<const uint16_t> advances) {
    if (run.size() >= (size_t(1) << 26) || records_.size() >= kNone - 1)
        throw std::length_error("a document's text is too long to keep its glyphs");
    FontTables &f = tablesFor(font, advances);
    const TextTable::Raw text = ref < texts.size() ? texts.raw(ref) : TextTable::Raw{};
    Fit fit = nominalFit(f, run, advances);
    fit.fromText = fit.nominal && glyphsFromText(f, run, text);
    fit.paired = fit.fromText && fit.kerned && learnPairs(f, run, text, advances);
    Record r = store(run, fit, advances);
    r.font = font;
    if (r.side) keepSide(uint32_t(records_.size()), run);
    return publish(ref, texts, r);
}

size_t GlyphStore::bytes() const {
    return records_.size() * sizeof(Record) + byText_.size() * sizeof(First) + otherFonts_.size() * 32 + sides_.size() * 40 +
           fonts_.size() * sizeof(FontTables) + data_.bytes() +
           std::accumulate(fonts_.begin(), fonts_.end(), size_t(0), [](size_t sum, const std::unique_ptr<FontTables> &f) {
               return sum + (f ? (!!f->pairs[0] + !!f->pairs[1]) * sizeof(PairKerning) : 0);
           });
}

} // namespace pr::report
