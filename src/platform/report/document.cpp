// Interning, picture aspect and font metrics shared by layout and the renderer.
//
// Metrics are taken at one fixed high resolution (1200 dpi, the resolution the
// PDF writer draws at) and converted to millimetres, so a layout decision does
// not depend on the screen or printer the report is later shown on.
#include "platform/report/document.h"

#include <QFontMetricsF>
#include <QSvgRenderer>
#include <memory>

namespace pr::report {

uint16_t Document::internFont(const FontSpec &f) {
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i] == f)
            return uint16_t(i);
    fonts.push_back(f);
    return uint16_t(fonts.size() - 1);
}

uint32_t Document::internString(const QString &s) {
    // The index is rebuilt lazily when strings were pushed directly.
    if (stringIndex_.size() != strings.size()) {
        stringIndex_.clear();
        for (size_t i = 0; i < strings.size(); ++i)
            stringIndex_.emplace(strings[i], uint32_t(i));
    }
    auto it = stringIndex_.find(s);
    if (it != stringIndex_.end())
        return it->second;
    strings.push_back(s);
    const auto idx = uint32_t(strings.size() - 1);
    stringIndex_.emplace(s, idx);
    return idx;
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

QString substituteFamily(const QString &family) {
    // The templates name Windows families; these installed ones cover Cyrillic
    // and have matching proportions.
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (family.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("DejaVu Sans");
    if (family.compare(QLatin1String("MS Serif"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    return family;
}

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

QFont qfont(const FontSpec &f) {
    QFont font(substituteFamily(f.family));
    font.setPointSizeF(f.sizePt > 0 ? f.sizePt : 10);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

struct TextMetrics::Measure {
    QFontMetricsF fm;
    double mmPerDot;
    // Most strings a report measures repeat (words of memos, captions), so
    // widths are kept; the table is dropped when it grows past a bound.
    std::unordered_map<QString, double> widths;
};

double TextMetrics::widthMm(const QString &text) const {
    if (text.isEmpty())
        return 0;
    if (!m_) // not made by metricsFor: measure without a cache
        return QFontMetricsF(font, &measureDevice()).horizontalAdvance(text) * (25.4 / kMeasureDpi);
    auto it = m_->widths.find(text);
    if (it != m_->widths.end())
        return it->second;
    const double w = m_->fm.horizontalAdvance(text) * m_->mmPerDot;
    if (m_->widths.size() >= 200000)
        m_->widths.clear();
    m_->widths.emplace(text, w);
    return w;
}

const TextMetrics &metricsFor(const FontSpec &f) {
    struct Entry {
        FontSpec spec;
        TextMetrics metrics;
    };
    static std::vector<std::unique_ptr<Entry>> cache;
    static Entry *last = nullptr;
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
    const QImage &dev = measureDevice();
    m.m_ = std::make_shared<TextMetrics::Measure>(
        TextMetrics::Measure{QFontMetricsF(m.font, &dev), 25.4 / kMeasureDpi, {}});
    const QFontMetricsF &fm = m.m_->fm;
    m.ascentMm = fm.ascent() * m.m_->mmPerDot;
    m.descentMm = fm.descent() * m.m_->mmPerDot;
    m.lineHeightMm = fm.lineSpacing() * m.m_->mmPerDot;
    last = e.get();
    cache.push_back(std::move(e));
    return last->metrics;
}

} // namespace pr::report
