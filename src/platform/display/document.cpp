// Interning, picture aspect and font metrics shared by layout and the renderer.
//
// Metrics are taken at one fixed high resolution (1200 dpi, the resolution the
// PDF writer draws at) and converted to millimetres, so a layout decision does
// not depend on the screen or printer the report is later shown on.
#include "platform/display/document.h"

#include "platform/common/onebyte.h"
#include "platform/display/svgpicture.h"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <atomic>
#include <stdexcept>

namespace pr::report {

uint16_t Document::internFont(const FontSpec &f) {
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i] == f)
            return uint16_t(i);
    fonts.push_back(f);
    return uint16_t(fonts.size() - 1);
}

// ---- ByteArena

ByteArena::ByteArena(const ByteArena &o) : current_(o.current_), used_(o.used_), held_(o.held_) {
    chunks_.reserve(o.chunks_.size());
    for (size_t i = 0; i < o.chunks_.size(); ++i) {
        chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(o.sizes_[i]));
        std::memcpy(chunks_.back().get(), o.chunks_[i].get(), o.sizes_[i]);
    }
    sizes_ = o.sizes_;
}

ByteArena &ByteArena::operator=(const ByteArena &o) {
    if (this != &o) *this = ByteArena(o);
    return *this;
}

uint32_t ByteArena::put(size_t n, size_t align, uint8_t **out) {
    // A long item has a chunk of its own; the current one goes on taking small ones.
    const bool own = n > kChunk / 4;
    size_t at = (used_ + align - 1) & ~(align - 1);
    if (own || current_ == SIZE_MAX || at + n > kChunk) {
        if (chunks_.size() >= (size_t(1) << 16))
            throw std::length_error("a document's texts and glyphs exceed 4 GB");
        const size_t size = own ? std::max<size_t>(n, 1) : kChunk;
        chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(size));
        sizes_.push_back(uint32_t(size));
        at = 0;
        if (!own) current_ = chunks_.size() - 1;
    }
    const size_t chunk = own ? chunks_.size() - 1 : current_;
    if (!own) used_ = at + n;
    held_ += n;
    *out = chunks_[chunk].get() + at;
    return uint32_t(chunk << 16 | at);
}

// ---- TextTable

namespace {


char16_t unitAt(const TextTable::Raw &r, size_t i) {
    switch (r.form) {
    case TextTable::Form::Latin1: return char16_t(r.data[i]);
    case TextTable::Form::Cyrillic8: return onebyte::decode(r.data[i]);
    case TextTable::Form::Utf16: {
        char16_t c;
        std::memcpy(&c, r.data + 2 * i, 2);
        return c;
    }
    }
    return 0;
}

// FNV-1a over the UTF-16 units, whatever form holds them.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void add(char16_t c) { h = (h ^ c) * 1099511628211ull; }
    size_t done() const { return size_t(h ^ (h >> 32)); }
};

} // namespace

QString TextTable::operator[](size_t i) const {
    const Raw r = raw(i);
    switch (r.form) {
    case Form::Latin1: return QString::fromLatin1(reinterpret_cast<const char *>(r.data), qsizetype(r.length));
    case Form::Cyrillic8: {
        QString s(qsizetype(r.length), Qt::Uninitialized);
        char16_t *to = reinterpret_cast<char16_t *>(s.data());
        for (size_t k = 0; k < r.length; ++k) to[k] = unitAt(r, k);
        return s;
    }
    case Form::Utf16: {
        QString s(qsizetype(r.length), Qt::Uninitialized);
        std::memcpy(s.data(), r.data, size_t(r.length) * 2);
        return s;
    }
    }
    return {};
}

QString TextTable::at(size_t i) const {
    if (i >= entries_.size()) throw std::out_of_range("no such text in the document");
    return (*this)[i];
}

TextTable::Raw TextTable::raw(size_t i) const {
    const Entry &e = entries_[i];
    return {e.length ? text_.at(e.place) : nullptr, e.length, Form(e.form)};
}

bool TextTable::equals(size_t i, QStringView s) const {
    const Raw r = raw(i);
    if (r.length != size_t(s.size())) return false;
    const char16_t *u = reinterpret_cast<const char16_t *>(s.utf16());
    if (r.form == Form::Utf16) return std::memcmp(r.data, u, size_t(r.length) * 2) == 0;
    for (size_t k = 0; k < r.length; ++k)
        if (unitAt(r, k) != u[k]) return false;
    return true;
}

bool TextTable::sameEntry(size_t a, size_t b) const {
    // A text's form follows from its characters: equal texts have equal forms.
    const Raw x = raw(a), y = raw(b);
    return x.form == y.form && x.length == y.length &&
           (x.length == 0 || std::memcmp(x.data, y.data, x.form == Form::Utf16 ? size_t(x.length) * 2 : x.length) == 0);
}

size_t TextTable::hashOf(QStringView s) {
    Fnv f;
    for (QChar c : s) f.add(c.unicode());
    return f.done();
}

size_t TextTable::hashAt(size_t i) const {
    const Raw r = raw(i);
    Fnv f;
    for (size_t k = 0; k < r.length; ++k) f.add(unitAt(r, k));
    return f.done();
}

size_t TextTable::slotOf(QStringView s, size_t hash) const {
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    for (; slots_[at]; at = (at + 1) & mask)
        if (equals(slots_[at] - 1, s)) break;
    return at;
}

void TextTable::reindex(size_t capacity) {
    size_t n = 16;
    while (n * 3 < capacity * 4) n <<= 1; // at most three quarters full
    slots_.assign(n, 0);
    const size_t mask = n - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        size_t at = hashAt(i) & mask;
        bool dup = false;
        for (; slots_[at]; at = (at + 1) & mask)
            if (sameEntry(slots_[at] - 1, i)) {
                dup = true;
                break;
            }
        if (!dup) slots_[at] = uint32_t(i + 1); // the first of equal texts answers
    }
}

uint32_t TextTable::append(QStringView s, size_t slot) {
    if (entries_.size() >= (size_t(1) << 32) - 1) throw std::length_error("a document holds too many texts");
    const char16_t *u = reinterpret_cast<const char16_t *>(s.utf16());
    const size_t n = size_t(s.size());
    if (n >= (size_t(1) << 30)) throw std::length_error("a text is too long for a document");
    bool latin1 = true, cyrillic = true;
    for (size_t i = 0; i < n && (latin1 || cyrillic); ++i) {
        latin1 = latin1 && u[i] < 0x100;
        cyrillic = cyrillic && onebyte::encode(u[i]) >= 0;
    }
    const Form form = latin1 ? Form::Latin1 : cyrillic ? Form::Cyrillic8 : Form::Utf16;
    Entry e{0, uint32_t(n), uint32_t(form)};
    if (n) {
        uint8_t *to = nullptr;
        e.place = text_.put(form == Form::Utf16 ? n * 2 : n, form == Form::Utf16 ? 2 : 1, &to);
        if (form == Form::Utf16)
            std::memcpy(to, u, n * 2);
        else if (form == Form::Latin1)
            for (size_t i = 0; i < n; ++i) to[i] = uint8_t(u[i]);
        else
            for (size_t i = 0; i < n; ++i) to[i] = uint8_t(onebyte::encode(u[i]));
    }
    entries_.push_back(e);
    const auto idx = uint32_t(entries_.size() - 1);
    if (entries_.size() * 4 > slots_.size() * 3) reindex(entries_.size()); // twice the slots
    else if (slot != kUnindexed) slots_[slot] = idx + 1;
    return idx;
}

uint32_t TextTable::push_back(const QString &s) {
    if (slots_.empty()) reindex(1);
    const size_t at = slotOf(s, hashOf(s));
    return append(s, slots_[at] ? kUnindexed : at); // an equal one indexed already answers
}

uint32_t TextTable::intern(QStringView s) {
    if (slots_.empty()) reindex(1);
    const size_t at = slotOf(s, hashOf(s));
    if (slots_[at]) return slots_[at] - 1;
    return append(s, at);
}

size_t TextTable::bytes() const {
    return text_.bytes() + entries_.size() * sizeof(Entry) + slots_.size() * sizeof(uint32_t);
}

// ---- Document

uint32_t Document::internPiece(const QString &text, int from, int length) {
    return strings.intern(QStringView(text).mid(from, length));
}

uint32_t Document::addPicture(Picture p) {
    pictures.push_back(std::move(p));
    return uint32_t(pictures.size() - 1);
}

double Picture::aspect() const {
    QSizeF size;
    if (!image.isNull())
        size = image.size();
    else if (vector)
        size = vector->boundingRect().size();
    else if (!svg.isEmpty())
        size = svg::naturalSize(svg);
    if (size.width() <= 0 || size.height() <= 0)
        return 0;
    return size.height() / size.width();
}

namespace {

constexpr double kMeasureDpi = 1200;

// The device fonts are resolved against while measuring.
const QImage &measureDevice() {
    static const QImage img = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        const int dpm = int(kMeasureDpi / 0.0254 + 0.5);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return img;
}

bool sameFace(const FontSpec &a, const FontSpec &b) {
    // Colour does not change the metrics.
    return a.sizePt == b.sizePt && a.bold == b.bold && a.italic == b.italic && a.family == b.family;
}

} // namespace

namespace {

// A length in font units as Qt's font engines hold it at `pixels` per em: in
// 26.6 fixed point, the product rounded to it, then divided with rounding, sign
// apart.
int64_t engineFixed(int units, double pixels, int unitsPerEm) {
    int64_t a = int64_t(std::floor(double(units) * pixels * 64 + 0.5));
    const int64_t b = int64_t(unitsPerEm) * 64;
    const bool negative = a < 0;
    if (negative) a = -a;
    const int64_t r = ((a << 6) + (b >> 1)) / b;
    return negative ? -r : r;
}

} // namespace

double TextMetrics::widthMm(QStringView text) const {
    if (text.isEmpty() || !face)
        return 0;
    return double(face->shape(text)->width) * mmPerUnit;
}

std::vector<double> TextMetrics::advancesMm(QStringView text) const {
    // Only lines far longer than a sheet come here: Qt measures them.
    const QFontMetricsF fm(font, &measureDevice());
    const double perDot = 25.4 / kMeasureDpi;
    std::vector<double> out(size_t(text.size()), 0.0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out[size_t(i)] = fm.horizontalAdvance(text.mid(i, 2).toString()) * perDot;
            ++i;
        } else {
            out[size_t(i)] = fm.horizontalAdvance(text[i]) * perDot;
        }
    }
    // Shaped in pieces, the sums follow the line as it is drawn (kerning, the
    // advances' rounding), not merely its characters one by one.
    constexpr qsizetype kPiece = 64;
    for (qsizetype from = 0; from < text.size(); from += kPiece) {
        qsizetype to = std::min(text.size(), from + kPiece);
        if (to < text.size() && text[to].isLowSurrogate())
            ++to;
        double sum = 0;
        for (qsizetype i = from; i < to; ++i)
            sum += out[size_t(i)];
        const double shaped = fm.horizontalAdvance(text.mid(from, to - from).toString()) * perDot;
        if (sum > 0)
            for (qsizetype i = from; i < to; ++i)
                out[size_t(i)] *= shaped / sum;
        from = to - kPiece;
    }
    return out;
}

const TextMetrics &metricsFor(const FontSpec &f) {
    struct Entry {
        FontSpec spec;
        TextMetrics metrics;
        Entry *next = nullptr;
    };
    // A list that only grows at its head: the PDF writer's threads read it
    // while the thread laying out (or pumping a preview's events) may add to
    // it. An entry is complete before it is published and never changes or
    // goes after; adding takes the lock. Never destroyed, like the faces it
    // holds (see shaping.cpp).
    static std::atomic<Entry *> head{nullptr};
    static std::mutex adding;
    static thread_local const Entry *last = nullptr;
    if (last && sameFace(last->spec, f))
        return last->metrics;
    const auto lookup = [&](Entry *from) -> const Entry * {
        for (const Entry *e = from; e; e = e->next)
            if (sameFace(e->spec, f)) return e;
        return nullptr;
    };
    if (const Entry *e = lookup(head.load(std::memory_order_acquire))) {
        last = e;
        return e->metrics;
    }
    std::lock_guard lock(adding);
    Entry *const first = head.load(std::memory_order_acquire);
    if (const Entry *e = lookup(first)) { // added meanwhile
        last = e;
        return e->metrics;
    }
    auto e = std::make_unique<Entry>();
    e->spec = f;
    TextMetrics &m = e->metrics;
    m.font = qfont(f);
    m.face = faceFor(m.font);
    m.stretch = m.font.stretch() > 0 ? m.font.stretch() / 100.0 : 1.0;
    m.mmPerUnit = m.font.pointSizeF() * (25.4 / 72) / m.face->unitsPerEm() * m.stretch;
    // Taken from the face's tables as Qt's engine for the measuring
    // resolution has them (what QFontMetricsF would say there), so that no
    // engine is made and Qt's font database stays unfilled: Qt asks for the
    // pixel size rounded to a whole pixel.
    const double pixels = std::round(std::floor(m.font.pointSizeF() * kMeasureDpi / 72 * 100 + 0.5) / 100);
    const FontFace &face = *m.face;
    const int64_t ascent = engineFixed(face.lineAscent(), pixels, face.unitsPerEm());
    const int64_t descent = engineFixed(face.lineDescent(), pixels, face.unitsPerEm());
    const int64_t gap = engineFixed(face.lineGap(), pixels, face.unitsPerEm());
    const double perDot = 25.4 / kMeasureDpi;
    m.ascentMm = double(ascent) / 64 * perDot;
    m.descentMm = double(descent) / 64 * perDot;
    m.lineHeightMm = double(ascent + descent + gap) / 64 * perDot;
    // A header with no line metrics Qt passes over for FreeType's figures, and
    // the typographic ones it may prefer: in either case Qt measures.
    if (face.typoLineMetrics() || (face.lineAscent() == 0 && face.lineDescent() == 0)) {
        const QFontMetricsF fm(m.font, &measureDevice());
        m.ascentMm = fm.ascent() * perDot;
        m.descentMm = fm.descent() * perDot;
        m.lineHeightMm = fm.lineSpacing() * perDot;
    }
    e->next = first;
    last = e.get();
    head.store(e.release(), std::memory_order_release);
    return last->metrics;
}

// ---- GlyphStore

Document::GlyphStore::GlyphStore(const GlyphStore &o)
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

Document::GlyphStore &Document::GlyphStore::operator=(const GlyphStore &o) {
    if (this != &o) *this = GlyphStore(o);
    return *this;
}

GlyphSpan Document::GlyphStore::view(const Record &r, uint32_t index, uint32_t ref, const TextTable &texts) const {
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

bool Document::GlyphStore::find(uint16_t font, uint32_t ref, const TextTable &texts, GlyphSpan &out) const {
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

GlyphSpan Document::GlyphStore::add(uint16_t font, uint32_t ref, const TextTable &texts, const GlyphSpan &run,
                                    std::span<const uint16_t> advances) {
    const size_t n = run.size();
    if (n >= (size_t(1) << 26) || records_.size() >= kNone - 1)
        throw std::length_error("a document's text is too long to keep its glyphs");
    if (font >= fonts_.size()) fonts_.resize(size_t(font) + 1);
    if (!fonts_[font]) {
        fonts_[font] = std::make_unique<FontTables>();
        fonts_[font]->advances = advances;
    }
    FontTables &f = *fonts_[font];
    // Most glyphs advance by the face's own advance; kerning moves a few by a
    // little, which a signed byte holds.
    bool nominal = !f.advances.empty() && f.advances.data() == advances.data();
    bool kerned = false;
    for (size_t i = 0; nominal && i < n; ++i) {
        const uint16_t g = run.glyph(i);
        const int d = g < advances.size() ? run.advance(i) - int(advances[g]) : 1 << 20;
        nominal = g < advances.size() && advances[g] <= 32767 && d >= -128 && d <= 127;
        kerned = kerned || d != 0;
    }
    // Glyph i from character i, each the glyph the face gave that character before.
    const TextTable::Raw text = ref < texts.size() ? texts.raw(ref) : TextTable::Raw{};
    bool fromText = nominal && run.clusters.empty() && run.offsets.empty() && text.length == n &&
                    run.textLength == n && text.form != TextTable::Form::Utf16;
    if (fromText) {
        uint16_t *table = f.byByte[text.form == TextTable::Form::Latin1 ? 0 : 1];
        for (size_t i = 0; fromText && i < n; ++i) {
            uint16_t &g = table[text.data[i]];
            if (!g) g = run.glyph(i); // glyph 0 stays unknown: such a run keeps its ids
            fromText = g == run.glyph(i);
        }
    }
    // Kerning is the face's for each pair of glyphs within a word: learnt
    // from the runs, one table of pairs serves them all.
    bool paired = fromText && kerned && run.advance(n - 1) == int(advances[run.glyph(n - 1)]);
    if (paired) {
        std::unique_ptr<PairKerning> &table = f.pairs[text.form == TextTable::Form::Latin1 ? 0 : 1];
        if (!table) table = std::make_unique<PairKerning>();
        for (size_t i = 0; paired && i + 1 < n; ++i) {
            const size_t pair = size_t(text.data[i]) << 8 | text.data[i + 1];
            const auto d = int8_t(run.advance(i) - int(advances[run.glyph(i)]));
            uint64_t &known = table->known[pair / 64];
            const uint64_t bit = uint64_t(1) << (pair % 64);
            if (!(known & bit)) {
                table->delta[pair] = d;
                known |= bit;
            }
            paired = table->delta[pair] == d;
        }
    }
    Record r{};
    uint8_t *to = nullptr;
    if (fromText) {
        r.mode = FromText;
        r.paired = paired;
        if (kerned && !paired) r.place = data_.put(n, 1, &to);
    } else if (nominal) {
        r.mode = Ids;
        r.place = data_.put(n * (kerned ? 3 : 2), 2, &to);
        for (size_t i = 0; i < n; ++i) {
            const uint16_t g = run.glyph(i);
            std::memcpy(to + 2 * i, &g, 2);
        }
        if (kerned) to += 2 * n;
    } else {
        r.mode = Packed;
        r.place = data_.put(n * 4, 4, &to);
        for (size_t i = 0; i < n; ++i) {
            const uint32_t p = run.glyph(i) | uint32_t(uint16_t(int16_t(run.advance(i)))) << 16;
            std::memcpy(to + 4 * i, &p, 4);
        }
    }
    if (kerned && r.mode != Packed && !paired)
        for (size_t i = 0; i < n; ++i) to[i] = uint8_t(int8_t(run.advance(i) - int(advances[run.glyph(i)])));
    r.kerned = kerned && r.mode != Packed && !paired;
    r.count = uint32_t(n);
    r.simple = run.simple;
    r.font = font;
    r.textLength = run.textLength;
    const bool wide = run.width < INT32_MIN || run.width > INT32_MAX;
    r.width = wide ? 0 : int32_t(run.width);
    const auto index = uint32_t(records_.size());
    if (!run.clusters.empty() || !run.offsets.empty() || wide) {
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
        r.side = true;
    }
    if (ref >= byText_.size()) byText_.resize(std::max<size_t>(size_t(ref) + 1, texts.size()));
    First &first = byText_[ref];
    if (first.tag == First::None && r.mode == FromText && !r.kerned && !r.side) {
        first = First{uint32_t(r.width), font, First::Inline, uint8_t(r.simple), uint8_t(r.paired)};
        ++inline_;
        return view(r, kNone, ref, texts);
    }
    records_.push_back(r);
    if (first.tag == First::None) first = First{index, font, First::InRecord};
    else otherFonts_[uint64_t(font) << 32 | ref] = index;
    return view(records_.back(), index, ref, texts);
}

size_t Document::GlyphStore::bytes() const {
    return records_.size() * sizeof(Record) + byText_.size() * sizeof(First) + otherFonts_.size() * 32 + sides_.size() * 40 +
           fonts_.size() * sizeof(FontTables) + data_.bytes() +
           std::accumulate(fonts_.begin(), fonts_.end(), size_t(0), [](size_t sum, const std::unique_ptr<FontTables> &f) {
               return sum + (f ? (!!f->pairs[0] + !!f->pairs[1]) * sizeof(PairKerning) : 0);
           });
}

GlyphSpan Document::glyphs(uint16_t font, uint32_t ref) const {
    GlyphSpan out;
    if (glyphs_.find(font, ref, strings, out)) return out;
    if (font >= fonts.size() || ref >= strings.size()) return out;
    FontFace &face = *metricsFor(fonts[font]).face;
    const std::shared_ptr<const GlyphRun> run = face.shape(strings[ref]);
    return glyphs_.add(font, ref, strings, *run, face.advances());
}

Document::Footprint Document::footprint() const {
    Footprint f;
    for (const Page &p : pages) f.primitives += p.prims.capacity() * sizeof(Primitive) + sizeof(Page);
    f.texts = strings.bytes();
    f.glyphRuns = glyphs_.bytes();
    return f;
}

PlacedText placeText(const Document &doc, const Primitive &prim) {
    PlacedText out;
    if (prim.ref >= doc.strings.size() || prim.font >= doc.fonts.size())
        return out;
    const TextMetrics &m = metricsFor(doc.fonts[prim.font]);
    out.run = doc.glyphs(prim.font, prim.ref);
    const GlyphSpan &run = out.run;
    out.mmPerUnit = m.mmPerUnit;
    out.baselineMm = prim.y + m.ascentMm;
    out.count = uint32_t(run.size());
    out.xMm = prim.x;
    const double width = double(run.width) * m.mmPerUnit;
    if (prim.align == Align::Center) {
        out.xMm = prim.x + (prim.w - width) / 2;
    } else if (prim.align == Align::Right) {
        out.xMm = prim.x + prim.w - width;
    } else if (prim.align == Align::Justify && !prim.lastLine) {
        // The gaps between words are stretched so the line fills its box;
        // blanks at its end are not drawn.
        const QString s = doc.strings[prim.ref];
        int end = int(s.size());
        while (end > 0 && s.at(end - 1).isSpace())
            --end;
        int begin = 0;
        while (begin < end && s.at(begin).isSpace())
            ++begin;
        std::vector<int> wordStarts; // of the second and later words
        for (int i = begin; i < end; ++i)
            if (i > begin && !s.at(i).isSpace() && s.at(i - 1).isSpace())
                wordStarts.push_back(i);
        int64_t natural = 0;
        uint32_t count = 0;
        for (; count < run.size() && run.cluster(count) < end; ++count)
            natural += run.advance(count);
        out.count = count;
        const double room = prim.w - double(natural) * m.mmPerUnit;
        if (wordStarts.empty() || room <= 0)
            return out;
        const double extra = room / double(wordStarts.size());
        size_t w = 0;
        for (uint32_t g = 0; g + 1 < count && w < wordStarts.size(); ++g)
            if (run.cluster(g + 1) >= wordStarts[w] && run.cluster(g) < wordStarts[w]) {
                const size_t first = w;
                while (w < wordStarts.size() && wordStarts[w] <= run.cluster(g + 1)) ++w;
                out.extras.emplace_back(g, extra * double(w - first));
            }
    }
    return out;
}

} // namespace pr::report
