// Interning, picture aspect and font metrics shared by layout and the renderer.
//
// Metrics are taken at one fixed high resolution (1200 dpi, the resolution the
// PDF writer draws at) and converted to millimetres, so a layout decision does
// not depend on the screen or printer the report is later shown on.
#include "platform/report/document.h"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QSvgRenderer>
#include <memory>

namespace pr::report {

// Equal specs share one number, which is also the font number the glyph store files its runs
// under. The search is linear over the fonts already interned.
uint16_t Document::internFont(const FontSpec &f) {
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i] == f)
            return uint16_t(i);
    fonts.push_back(f);
    return uint16_t(fonts.size() - 1);
}

void Document::rebuildStringIndex(size_t capacity) {
    size_t n = 16;
    while (n < capacity * 2) n <<= 1; // at most half full
    stringSlots_.assign(n, 0);
    const size_t mask = n - 1;
    for (size_t i = 0; i < strings.size(); ++i) {
        size_t at = qHash(strings[i]) & mask;
        bool dup = false;
        for (; stringSlots_[at]; at = (at + 1) & mask)
            if (strings[stringSlots_[at] - 1] == strings[i]) { dup = true; break; }
        if (!dup) stringSlots_[at] = uint32_t(i + 1); // the first of equal texts answers
    }
    indexedStrings_ = strings.size();
}

size_t Document::findString(QStringView s, size_t hash) const {
    const size_t mask = stringSlots_.size() - 1;
    size_t at = hash & mask;
    for (; stringSlots_[at]; at = (at + 1) & mask)
        if (strings[stringSlots_[at] - 1] == s) break;
    return at;
}

uint32_t Document::indexLast(size_t at) {
    const auto idx = uint32_t(strings.size() - 1);
    if (strings.size() * 2 > stringSlots_.size()) {
        rebuildStringIndex(strings.size()); // twice the slots: a quarter full
    } else {
        stringSlots_[at] = idx + 1;
        indexedStrings_ = strings.size();
    }
    return idx;
}

uint32_t Document::internString(const QString &s) {
    if (indexedStrings_ != strings.size() || stringSlots_.empty())
        rebuildStringIndex(strings.size() + 1);
    const size_t at = findString(s, qHash(s));
    if (stringSlots_[at]) return stringSlots_[at] - 1;
    strings.push_back(s);
    return indexLast(at);
}

uint32_t Document::internPiece(const QString &text, int from, int length) {
    if (from <= 0 && length >= text.size()) return internString(text);
    if (indexedStrings_ != strings.size() || stringSlots_.empty())
        rebuildStringIndex(strings.size() + 1);
    const QStringView piece = QStringView(text).mid(from, length);
    const size_t at = findString(piece, qHash(piece));
    if (stringSlots_[at]) return stringSlots_[at] - 1;
    if (text.data_ptr().isMutable()) {
        // The document holds a share of the text the view points into.
        if (pieceSources_.empty() || !text.isSharedWith(pieceSources_.back())) pieceSources_.push_back(text);
        strings.push_back(QString::fromRawData(piece.data(), piece.size()));
    } else {
        strings.push_back(piece.toString()); // raw or static data: no owner to hold
    }
    return indexLast(at);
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
    else if (!svg.isEmpty()) {
        QSvgRenderer r(svg);
        size = r.viewBoxF().size();
        if (size.isEmpty())
            size = r.defaultSize();
    }
    if (size.width() <= 0 || size.height() <= 0)
        return 0;
    return size.height() / size.width();
}

namespace {

constexpr double kMeasureDpi = 1200;

// The device fonts are resolved against while measuring.
const QImage &measureDevice() {
    // Made once, on first use. Qt takes the resolution from dots per metre: 1200 / 0.0254 rounds
    // to 47244.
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

struct TextMetrics::Measure {
    QFontMetricsF fm;
    double mmPerDot;
};

double TextMetrics::widthMm(QStringView text) const {
    if (text.isEmpty() || !face)
        return 0;
    return double(face->shape(text)->width) * mmPerUnit;
}

std::vector<double> TextMetrics::advancesMm(QStringView text) const {
    const QFontMetricsF local(font, &measureDevice());
    const QFontMetricsF &fm = m_ ? m_->fm : local;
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
    };
    // Filled while laying out; the PDF writer's threads only find what is there.
    // Never destroyed, like the faces it holds (see shaping.cpp).
    static auto &cache = *new std::vector<std::unique_ptr<Entry>>;
    static thread_local Entry *last = nullptr;
    if (last && sameFace(last->spec, f))
        return last->metrics;
    for (auto &e : cache)
        if (sameFace(e->spec, f)) {
            last = e.get();
            return e->metrics;
        }
    auto e = std::make_unique<Entry>();
    e->spec = f;
    TextMetrics &m = e->metrics;
    m.font = qfont(f);
    m.face = faceFor(m.font);
    m.stretch = m.font.stretch() > 0 ? m.font.stretch() / 100.0 : 1.0;
    m.mmPerUnit = m.font.pointSizeF() * (25.4 / 72) / m.face->unitsPerEm() * m.stretch;
    const QImage &dev = measureDevice();
    m.m_ = std::make_shared<TextMetrics::Measure>(TextMetrics::Measure{QFontMetricsF(m.font, &dev), 25.4 / kMeasureDpi});
    const QFontMetricsF &fm = m.m_->fm;
    m.ascentMm = fm.ascent() * m.m_->mmPerDot;
    m.descentMm = fm.descent() * m.m_->mmPerDot;
    m.lineHeightMm = fm.lineSpacing() * m.m_->mmPerDot;
    last = e.get();
    cache.push_back(std::move(e));
    return last->metrics;
}

template <class T> T *Document::GlyphStore::Arena<T>::alloc(size_t n) {
    // Chunks of 64 KB or so: few allocations, little left unused at their ends.
    constexpr size_t kChunk = 65536 / sizeof(T);
    if (n == 0) return nullptr;
    held += n;
    if (n > kChunk / 4) { // a long run has a chunk of its own; the current one goes on
        chunks.insert(chunks.end() - (chunks.empty() ? 0 : 1), std::make_unique_for_overwrite<T[]>(n));
        return chunks.size() == 1 ? chunks.back().get() : chunks[chunks.size() - 2].get();
    }
    if (n > room) {
        chunks.push_back(std::make_unique_for_overwrite<T[]>(kChunk));
        at = chunks.back().get();
        room = kChunk;
    }
    T *p = at;
    at += n;
    room -= n;
    return p;
}

template <class T> const T *Document::GlyphStore::Arena<T>::put(std::span<const T> v) {
    T *p = alloc(v.size());
    std::copy(v.begin(), v.end(), p);
    return p;
}

Document::GlyphStore &Document::GlyphStore::operator=(const GlyphStore &o) {
    if (this == &o) return *this;
    GlyphStore copy;
    for (const Record &r : o.records_)
        copy.add(r.font, r.ref, o.view(r), r.font < o.nominal_.size() ? o.nominal_[r.font] : std::span<const uint16_t>());
    return *this = std::move(copy);
}

size_t Document::GlyphStore::slotHash(uint16_t font, uint32_t ref) {
    uint64_t k = (uint64_t(font) << 32 | ref) * 0x9E3779B97F4A7C15ull;
    return size_t(k ^ (k >> 29));
}

GlyphSpan Document::GlyphStore::view(const Record &r) const {
    GlyphSpan v;
    if (r.nominal) {
        v.ids = {static_cast<const uint16_t *>(r.glyphs), r.count};
        v.nominal = nominal_[r.font].data();
    } else {
        v.packed = {static_cast<const uint32_t *>(r.glyphs), r.count};
    }
    if (r.side != kNone) {
        const Side &s = sides_[r.side];
        if (s.clusters) v.clusters = {s.clusters, r.count};
        if (s.offsets) v.offsets = {s.offsets, size_t(r.count) * 2};
    }
    v.width = r.width;
    v.textLength = r.textLength;
    v.simple = r.simple;
    return v;
}

bool Document::GlyphStore::find(uint16_t font, uint32_t ref, GlyphSpan &out) const {
    if (slots_.empty()) return false;
    const size_t mask = slots_.size() - 1;
    for (size_t i = slotHash(font, ref) & mask; slots_[i]; i = (i + 1) & mask) {
        const Record &r = records_[slots_[i] - 1];
        if (r.ref == ref && r.font == font) {
            out = view(r);
            return true;
        }
    }
    return false;
}

void Document::GlyphStore::grow() {
    slots_.assign(std::max<size_t>(1024, slots_.size() * 2), 0);
    const size_t mask = slots_.size() - 1;
    for (size_t n = 0; n < records_.size(); ++n) {
        size_t i = slotHash(records_[n].font, records_[n].ref) & mask;
        while (slots_[i]) i = (i + 1) & mask;
        slots_[i] = uint32_t(n + 1);
    }
}

GlyphSpan Document::GlyphStore::add(uint16_t font, uint32_t ref, const GlyphSpan &run,
                                    std::span<const uint16_t> advances) {
    // Kept under half full: probes stay short.
    if ((records_.size() + 1) * 2 > slots_.size()) grow();
    const size_t n = run.size();
    // Most runs carry no kerning: their ids alone say it all, in half the room.
    bool nominal = !advances.empty();
    for (size_t i = 0; nominal && i < n; ++i) {
        const uint16_t g = run.glyph(i);
        nominal = g < advances.size() && advances[g] <= 32767 && advances[g] == run.advance(i);
    }
    if (nominal && (font >= nominal_.size() || nominal_[font].data() != advances.data())) {
        if (font >= nominal_.size()) nominal_.resize(size_t(font) + 1);
        nominal = nominal_[font].empty(); // a font keeps one table
        if (nominal) nominal_[font] = advances;
    }
    Record r{};
    if (nominal) {
        uint16_t *ids = ids_.alloc(n);
        for (size_t i = 0; i < n; ++i) ids[i] = run.glyph(i);
        r.glyphs = ids;
    } else {
        uint32_t *packed = packed_.alloc(n);
        for (size_t i = 0; i < n; ++i) packed[i] = run.glyph(i) | uint32_t(uint16_t(int16_t(run.advance(i)))) << 16;
        r.glyphs = packed;
    }
    r.nominal = nominal;
    r.width = run.width;
    r.count = uint32_t(n) & 0x3fffffffu;
    r.simple = run.simple;
    r.ref = ref;
    r.font = font;
    r.textLength = run.textLength;
    r.side = kNone;
    if (!run.clusters.empty() || !run.offsets.empty()) {
        r.side = uint32_t(sides_.size());
        sides_.push_back({clusters_.put(run.clusters), offsets_.put(run.offsets)});
    }
    const size_t mask = slots_.size() - 1;
    size_t i = slotHash(font, ref) & mask;
    while (slots_[i]) i = (i + 1) & mask;
    records_.push_back(r);
    slots_[i] = uint32_t(records_.size());
    return view(r);
}

size_t Document::GlyphStore::bytes() const {
    return records_.size() * sizeof(Record) + sides_.size() * sizeof(Side) + slots_.size() * 4 + packed_.held * 4 + ids_.held * 2 +
           clusters_.held * 2 + offsets_.held * 4;
}

GlyphSpan Document::glyphs(uint16_t font, uint32_t ref) const {
    GlyphSpan out;
    if (glyphs_.find(font, ref, out)) return out;
    if (font >= fonts.size() || ref >= strings.size()) return out;
    FontFace &face = *metricsFor(fonts[font]).face;
    const std::shared_ptr<const GlyphRun> run = face.shape(strings[ref]);
    return glyphs_.add(font, ref, *run, face.advances());
}

PlacedText placeText(const Document &doc, const Primitive &prim) {
    PlacedText out;
    if (prim.ref >= doc.strings.size() || prim.font >= doc.fonts.size())
        return out;
    const QString &s = doc.strings[prim.ref];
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
