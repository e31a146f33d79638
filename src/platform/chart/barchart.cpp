#include "platform/chart/barchart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/db/dataset.h"

namespace pr::chart {

namespace {

const double kMargin = 4;

// The size is rounded to whole pixels and kept at 1 or more, because Qt rejects a pixel size of
// zero or less.
QFont chartFont(double pixels, bool bold = false) {
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
    f.setPixelSize(std::max(1, int(std::lround(pixels))));
    f.setBold(bold);
    // Measured and drawn alike on any device: no hinting to a screen grid.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// A round step (1, 2 or 5 times a power of ten, at least 1: the values are
// counts) giving at most about five steps up to `top`.
double niceStep(double top) {
    const double raw = top / 5;
    // The floor of 1e-9 keeps log10 away from zero. For a top of 37, raw is 7.4 and p is 1; 1, 2
    // and 5 fall short, so the step is 10.
    double p = std::pow(10.0, std::floor(std::log10(std::max(raw, 1e-9))));
    double step = p;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * p;
        if (step >= raw) break;
    }
    return std::max(1.0, step);
}

QString number(double v) { return QString::number(v, 'f', v == std::floor(v) ? 0 : 1); }

} // namespace

QColor paletteColor(int i) {
    static const QColor colors[] = {
        QColor(255, 0, 0),   QColor(0, 128, 0),     QColor(255, 255, 0), QColor(0, 0, 255),   QColor(128, 128, 128),
        QColor(255, 0, 255), QColor(0, 128, 128),   QColor(0, 0, 128),   QColor(128, 0, 0),   QColor(0, 255, 0),
        QColor(128, 128, 0), QColor(128, 0, 128),   QColor(192, 192, 192), QColor(0, 255, 255), QColor(255, 128, 0),
        QColor(64, 0, 128),
    };
    const int n = int(sizeof colors / sizeof colors[0]);
    // The second modulo brings a negative index into range: with 16 colours, -1 gives 15 and 16
    // wraps to 0.
    return colors[((i % n) + n) % n];
}

void BarChart::refresh() {
    bars_.clear();
    pr::db::DataSet *ds = series.source;
    if (!ds || !ds->active())
        return;
    const pr::db::Field &xf = ds->fieldByName(series.xField);
    const pr::db::Field &lf = ds->fieldByName(series.labelField);
    const pr::db::Field &vf = ds->fieldByName(series.valueField);
    // The loop moves the data set's own cursor, so the current row is remembered here and restored
    // after it; a negative number means there is no row to return to.
    const int keep = ds->recNo();
    for (ds->first(); !ds->eof(); ds->next())
        bars_.push_back({xf.asFloat(), lf.asString(), vf.asFloat(), QColor()});
    if (keep >= 0)
        ds->moveTo(keep);
    std::stable_sort(bars_.begin(), bars_.end(), [](const Bar &a, const Bar &b) { return a.x < b.x; });
    // Colours are given after sorting, so the palette follows the x order: source rows with x 3
    // and 1 give the first colour to the row with x 1.
    for (size_t i = 0; i < bars_.size(); ++i)
        bars_[i].color = series.colorEachPoint ? paletteColor(int(i)) : series.color;
}

std::shared_ptr<QPicture> BarChart::picture() const {
    auto pic = std::make_shared<QPicture>();
    {
        // The inner block ends the painter, and with it the recording, before the picture is
        // changed or handed out.
        QPainter p(pic.get());
        paint(p);
    }
    // The picture is the chart's client rectangle, whatever was drawn near its edges.
    pic->setBoundingRect(QRect(QPoint(0, 0), size_));
    return pic;
}

namespace {

// The title centred at the top and the foot text at the bottom; [top, bottom]
// narrows to the height left between them.
void paintTitles(QPainter &p, double w, const QString &title, const QString &foot, double &top, double &bottom) {
    if (!title.isEmpty()) {
        const QFont f = chartFont(11, true);
        const QFontMetricsF fm(f, p.device());
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, top, w, fm.height()), Qt::AlignHCenter | Qt::AlignTop, title);
        top += fm.height() + 2;
    }
    if (!foot.isEmpty()) {
        const QFont f = chartFont(9);
        const QFontMetricsF fm(f, p.device());
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, bottom - fm.height(), w, fm.height()), Qt::AlignHCenter | Qt::AlignBottom, foot);
        bottom -= fm.height() + 2;
    }
}

// The legend right of the plot, one entry per bar, centred in [top, bottom];
// returns the right edge left to the plot.
double paintLegend(QPainter &p, const QFont &small, const QFontMetricsF &sm, const std::vector<Bar> &bars, int shadow,
                   double w, double top, double bottom) {
    const QPen outline(Qt::black, 0);
    const double entry = std::min(sm.height() + 2, (bottom - top - 4) / double(bars.size()));
    const double swatch = std::min(8.0, entry - 2);
    double textW = 0;
    for (const Bar &b : bars)
        textW = std::max(textW, sm.horizontalAdvance(b.label));
    textW = std::min(textW, w * 0.45);
    const double lw = 3 + swatch + 4 + textW + 4, lh = entry * double(bars.size()) + 4;
    const double lx = w - kMargin - shadow - lw;
    const double ly = top + std::max(0.0, (bottom - top - lh) / 2);
    if (shadow > 0)
        p.fillRect(QRectF(lx + shadow, ly + shadow, lw, lh), Qt::black);
    p.setPen(outline);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(lx, ly, lw, lh));
    p.setFont(small);
    for (size_t i = 0; i < bars.size(); ++i) {
        const double ey = ly + 2 + entry * double(i);
        p.setPen(outline);
        p.setBrush(bars[i].color);
        p.drawRect(QRectF(lx + 3, ey + (entry - swatch) / 2, swatch, swatch));
        p.setPen(Qt::black);
        const QString text = sm.elidedText(bars[i].label, Qt::ElideRight, textW + 1);
        p.drawText(QRectF(lx + 3 + swatch + 4, ey, textW + 2, entry), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    return lx - 8;
}

// The value scale: round steps from 0 to the tallest bar, the top of the axis
// and the widest of the step labels.
struct Scale {
    double step, top, labelW;
};

Scale valueScale(const std::vector<Bar> &bars, const QFontMetricsF &sm) {
    double maxValue = 0;
    for (const Bar &b : bars)
        maxValue = std::max(maxValue, b.value);
    Scale s;
    s.step = niceStep(maxValue > 0 ? maxValue : 1);
    s.top = std::max(s.step, std::ceil((maxValue > 0 ? maxValue : 1) / s.step) * s.step);
    s.labelW = 0;
    for (double v = 0; v <= s.top + s.step / 2; v += s.step)
        s.labelW = std::max(s.labelW, sm.horizontalAdvance(number(v)));
    return s;
}

// The plot's rectangle in design pixels.
struct Plot {
    double left, top, right, bottom;
    double height() const { return bottom - top; }
};

// The step labels left of the plot, a grid line at each step above 0, and the two axes.
void paintValueAxis(QPainter &p, const QFont &small, const QFontMetricsF &sm, const Scale &s, const Plot &plot) {
    p.setFont(small);
    for (double v = 0; v <= s.top + s.step / 2; v += s.step) {
        const double y = plot.bottom - v / s.top * plot.height();
        p.setPen(QPen(QColor(192, 192, 192), 0));
        if (v > 0)
            p.drawLine(QPointF(plot.left, y), QPointF(plot.right, y));
        p.setPen(Qt::black);
        p.drawText(QRectF(kMargin, y - sm.height() / 2, s.labelW, sm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   number(v));
    }
    const QPen outline(Qt::black, 0);
    p.setPen(outline);
    p.drawLine(QPointF(plot.left, plot.top), QPointF(plot.left, plot.bottom));
    p.drawLine(QPointF(plot.left, plot.bottom), QPointF(plot.right, plot.bottom));
}

// The bars, and under them the labels that do not crowd the one before.
void paintBars(QPainter &p, const QFontMetricsF &sm, const std::vector<Bar> &bars, double axisTop, const Plot &plot) {
    const QPen outline(Qt::black, 0);
    const double slot = (plot.right - plot.left) / double(std::max<size_t>(1, bars.size()));
    double lastLabelRight = -1e9;
    for (size_t i = 0; i < bars.size(); ++i) {
        const Bar &b = bars[i];
        const double bw = slot * 0.7;
        const double bx = plot.left + slot * double(i) + (slot - bw) / 2;
        const double bh = std::max(0.0, b.value) / axisTop * plot.height();
        if (bh > 0) {
            p.setPen(outline);
            p.setBrush(b.color);
            p.drawRect(QRectF(bx, plot.bottom - bh, bw, bh));
        }
        const double tw = sm.horizontalAdvance(b.label);
        const double cx = plot.left + slot * (double(i) + 0.5);
        const double tx = std::clamp(cx - tw / 2, 0.0, std::max(0.0, plot.right - tw));
        if (!b.label.isEmpty() && tx >= lastLabelRight + 3) {
            p.setPen(Qt::black);
            p.drawText(QRectF(tx, plot.bottom + 2, tw + 1, sm.height()), Qt::AlignLeft | Qt::AlignTop, b.label);
            lastLabelRight = tx + tw;
        }
    }
}

} // namespace

void BarChart::paint(QPainter &p) const {
    const double w = size_.width(), h = size_.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(0, 0, w, h), background);

    double top = kMargin, bottom = h - kMargin;
    paintTitles(p, w, title, foot, top, bottom);
    const QFont small = chartFont(8);
    const QFontMetricsF sm(small, p.device());
    const double plotRight =
        legendVisible && !bars_.empty() ? paintLegend(p, small, sm, bars_, legendShadow, w, top, bottom) : w - kMargin;
    const Scale scale = valueScale(bars_, sm);
    const Plot plot{kMargin + scale.labelW + 4, top + sm.height() / 2, plotRight, bottom - sm.height() - 2};
    // Too small to hold a plot: the titles and the legend only.
    if (plot.right > plot.left + 10 && plot.bottom > plot.top + 10) {
        paintValueAxis(p, small, sm, scale, plot);
        paintBars(p, sm, bars_, scale.top, plot);
    }
    p.restore();
}

} // namespace pr::chart
