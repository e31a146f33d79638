/*
 * Turns the rows of a data set into a bar chart painted with QPainter. refresh() copies the rows
 * into bars_, sorts them and fixes their colours; picture() records what paint() draws from that
 * copy. Neither of these reads the data set, so changed rows, fields or series colours show only
 * after another refresh(), while title, foot and legend settings apply at the next paint. paint()
 * works from the outside in: title, foot and legend each take their space first, and the axis and
 * bars share what remains.
 */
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

void BarChart::paint(QPainter &p) const {
    const double w = size_.width(), h = size_.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(0, 0, w, h), background);
    const QPen outline(Qt::black, 0);

    // top and bottom bound the free height; title and foot each move their edge inwards, and
    // legend and plot use what is left.
    double top = kMargin, bottom = h - kMargin;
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

    // Legend: one entry per bar, right of the plot.
    const QFont small = chartFont(8);
    const QFontMetricsF sm(small, p.device());
    double plotRight = w - kMargin;
    if (legendVisible && !bars_.empty()) {
        // Entries shrink when the full line height does not fit: 189 free pixels and 30 bars leave
        // at most 6.3 pixels each.
        const double entry = std::min(sm.height() + 2, (bottom - top - 4) / double(bars_.size()));
        const double swatch = std::min(8.0, entry - 2);
        double textW = 0;
        for (const Bar &b : bars_)
            textW = std::max(textW, sm.horizontalAdvance(b.label));
        // Long labels may take at most 45% of the chart's width; they are elided when drawn.
        textW = std::min(textW, w * 0.45);
        const double lw = 3 + swatch + 4 + textW + 4, lh = entry * double(bars_.size()) + 4;
        const double lx = w - kMargin - legendShadow - lw;
        const double ly = top + std::max(0.0, (bottom - top - lh) / 2);
        if (legendShadow > 0)
            p.fillRect(QRectF(lx + legendShadow, ly + legendShadow, lw, lh), Qt::black);
        p.setPen(outline);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(lx, ly, lw, lh));
        p.setFont(small);
        for (size_t i = 0; i < bars_.size(); ++i) {
            const double ey = ly + 2 + entry * double(i);
            p.setPen(outline);
            p.setBrush(bars_[i].color);
            p.drawRect(QRectF(lx + 3, ey + (entry - swatch) / 2, swatch, swatch));
            p.setPen(Qt::black);
            const QString text = sm.elidedText(bars_[i].label, Qt::ElideRight, textW + 1);
            p.drawText(QRectF(lx + 3 + swatch + 4, ey, textW + 2, entry), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        plotRight = lx - 8;
    }

    // Value axis: round steps from 0 to the tallest bar.
    double maxValue = 0;
    for (const Bar &b : bars_)
        maxValue = std::max(maxValue, b.value);
    const double step = niceStep(maxValue > 0 ? maxValue : 1);
    // The axis ends on a whole step: a maximum of 37 with step 10 gives 40. Without a positive
    // value it runs from 0 to 1, so the divisions by axisTop below stay valid.
    const double axisTop = std::max(step, std::ceil((maxValue > 0 ? maxValue : 1) / step) * step);
    double labelW = 0;
    // The half step of slack keeps the last mark despite rounding in the sum. The drawing loop
    // below must visit the same values, since labelW is measured here.
    for (double v = 0; v <= axisTop + step / 2; v += step)
        labelW = std::max(labelW, sm.horizontalAdvance(number(v)));
    const double plotLeft = kMargin + labelW + 4;
    const double plotTop = top + sm.height() / 2;
    const double plotBottom = bottom - sm.height() - 2;
    // With 10 pixels or less in either direction the plot is left out, but title, foot and legend
    // stay. The early return needs its own restore() to match the save() above.
    if (plotRight <= plotLeft + 10 || plotBottom <= plotTop + 10) {
        p.restore();
        return;
    }
    const double plotH = plotBottom - plotTop;
    p.setFont(small);
    for (double v = 0; v <= axisTop + step / 2; v += step) {
        const double y = plotBottom - v / axisTop * plotH;
        p.setPen(QPen(QColor(192, 192, 192), 0));
        if (v > 0)
            p.drawLine(QPointF(plotLeft, y), QPointF(plotRight, y));
        p.setPen(Qt::black);
        p.drawText(QRectF(kMargin, y - sm.height() / 2, labelW, sm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   number(v));
    }
    p.setPen(outline);
    p.drawLine(QPointF(plotLeft, plotTop), QPointF(plotLeft, plotBottom));
    p.drawLine(QPointF(plotLeft, plotBottom), QPointF(plotRight, plotBottom));

    // Bars, and under them the labels that do not crowd the one before.
    const double slot = (plotRight - plotLeft) / double(std::max<size_t>(1, bars_.size()));
    double lastLabelRight = -1e9;
    for (size_t i = 0; i < bars_.size(); ++i) {
        const Bar &b = bars_[i];
        const double bw = slot * 0.7;
        const double bx = plotLeft + slot * double(i) + (slot - bw) / 2;
        // A negative value counts as zero and draws no bar, though its label can still appear.
        const double bh = std::max(0.0, b.value) / axisTop * plotH;
        if (bh > 0) {
            p.setPen(outline);
            p.setBrush(b.color);
            p.drawRect(QRectF(bx, plotBottom - bh, bw, bh));
        }
        const double tw = sm.horizontalAdvance(b.label);
        const double cx = plotLeft + slot * (double(i) + 0.5);
        // The label is centred under its bar, then shifted to stay between 0 and plotRight. The
        // inner max keeps the upper limit from dropping below the lower one, which std::clamp
        // requires.
        const double tx = std::clamp(cx - tw / 2, 0.0, std::max(0.0, plotRight - tw));
        if (!b.label.isEmpty() && tx >= lastLabelRight + 3) {
            p.setPen(Qt::black);
            p.drawText(QRectF(tx, plotBottom + 2, tw + 1, sm.height()), Qt::AlignLeft | Qt::AlignTop, b.label);
            // Only a drawn label moves this edge, so a skipped one does not block its successor.
            lastLabelRight = tx + tw;
        }
    }
    p.restore();
}

} // namespace pr::chart
