#include "platform/text/metrics.h"

#include <QFontMetricsF>
#include <QImage>
#include <atomic>
#include <cmath>
#include <mutex>

namespace pr::report {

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

} // namespace pr::report
