// The one replay of a page onto any painter: PDF writer, printer, preview, image.
// Every position comes from the Document; texts are drawn as the glyphs layout
// shaped (placeText), sized in device pixels, so an aligned or justified line
// ends where layout decided, whatever the device's resolution.
#include "platform/output/output.h"

#include <QPaintDevice>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <optional>

#include "platform/display/svgpicture.h"

namespace pr::report::output {

namespace {

class PageReplay {
public:
    PageReplay(const Document &doc, QPainter &p, double dotsPerMm, QPointF offsetMm)
        : doc_(doc), p_(p), k_(dotsPerMm), off_(offsetMm), fonts_(doc.fonts.size()) {}

    void run(const Page &page) {
        for (const Primitive &prim : page.prims) {
            switch (prim.kind) {
            case PrimKind::Text: text(prim); break;
            case PrimKind::Line: line(prim); break;
            case PrimKind::Rect: rect(prim); break;
            case PrimKind::Picture: picture(prim); break;
            case PrimKind::Placeholder: placeholder(prim); break;
            }
        }
    }

private:
    double dx(double mm) const { return (mm - off_.x()) * k_; }
    double dy(double mm) const { return (mm - off_.y()) * k_; }
    QRectF box(const Primitive &prim) const { return QRectF(dx(prim.x), dy(prim.y), prim.w * k_, prim.h * k_); }

    void setPen(QColor c) {
        QPen pen(c);
        pen.setWidth(0); // cosmetic: the thinnest line the device draws
        pen.setCosmetic(true);
        p_.setPen(pen);
    }

    // The face the text was shaped in, at the device's size.
    const QRawFont &deviceFont(uint16_t idx) {
        auto &slot = fonts_[idx];
        if (!slot) {
            const FontSpec &spec = doc_.fonts[idx];
            QRawFont raw = rawFontFor(metricsFor(spec).font);
            raw.setPixelSize((spec.sizePt > 0 ? spec.sizePt : 10) * (25.4 / 72) * k_);
            slot = raw;
        }
        return *slot;
    }

    void text(const Primitive &prim) {
        const PlacedText t = placeText(doc_, prim);
        if (t.count == 0)
            return;
        const FontSpec &spec = doc_.fonts[prim.font];
        const TextMetrics &m = metricsFor(spec);
        const GlyphSpan &run = t.run;
        QList<quint32> ids(t.count);
        QList<QPointF> pos(t.count);
        // Positions are relative to the first glyph's origin, in device units
        // before the font's horizontal stretch.
        const double unit = t.mmPerUnit * k_ / m.stretch;
        double x = 0;
        size_t e = 0;
        for (uint32_t i = 0; i < t.count; ++i) {
            ids[i] = run.glyph(i);
            double gx = x, gy = 0;
            if (!run.offsets.empty()) {
                gx += run.offsets[2 * i] * unit;
                gy = -run.offsets[2 * i + 1] * unit;
            }
            pos[i] = QPointF(gx, gy);
            x += run.advance(i) * unit;
            if (e < t.extras.size() && t.extras[e].first == i)
                x += t.extras[e++].second * k_ / m.stretch;
        }
        QGlyphRun glyphs;
        glyphs.setRawFont(deviceFont(prim.font));
        glyphs.setGlyphIndexes(ids);
        glyphs.setPositions(pos);
        setPen(QColor::fromRgba(spec.color));
        p_.save();
        if (prim.clip) {
            // Only the width cuts; the line keeps its full height and more.
            p_.setClipRect(QRectF(dx(prim.x), dy(prim.y - prim.h), prim.w * k_, 3 * prim.h * k_), Qt::IntersectClip);
        }
        p_.translate(dx(t.xMm), dy(t.baselineMm));
        if (m.stretch != 1)
            p_.scale(m.stretch, 1);
        p_.drawGlyphRun(QPointF(0, 0), glyphs);
        p_.restore();
    }

    void line(const Primitive &prim) {
        setPen(QColor::fromRgba(prim.penColor()));
        p_.drawLine(QPointF(dx(prim.x), dy(prim.y)), QPointF(dx(prim.x + prim.w), dy(prim.y + prim.h)));
    }

    void rect(const Primitive &prim) {
        const QRectF r = box(prim);
        p_.fillRect(r, Qt::white);
        setPen(QColor::fromRgba(prim.penColor()));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(r);
    }

    void placeholder(const Primitive &prim) {
        const QRectF r = box(prim);
        setPen(QColor(128, 128, 128));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(r);
        p_.drawLine(r.topLeft(), r.bottomRight());
        p_.drawLine(r.topRight(), r.bottomLeft());
    }

    void picture(const Primitive &prim) {
        if (prim.ref >= doc_.pictures.size())
            return;
        const Picture &pic = doc_.pictures[prim.ref];
        const QRectF r = box(prim);
        if (r.isEmpty())
            return;
        if (!pic.image.isNull()) {
            p_.save();
            p_.setRenderHint(QPainter::SmoothPixmapTransform);
            p_.drawImage(r, pic.image);
            p_.restore();
        } else if (pic.vector) {
            const QRectF src = pic.vector->boundingRect();
            if (src.isEmpty())
                return;
            p_.save();
            p_.setClipRect(r, Qt::IntersectClip);
            p_.translate(r.topLeft());
            p_.scale(r.width() / src.width(), r.height() / src.height());
            p_.translate(-src.topLeft());
            // Playing a recorded picture scales it by the device's resolution
            // over the picture's own; undone, so the picture fills its box on
            // screen, printer and PDF alike.
            if (const QPaintDevice *dev = p_.device(); dev && dev->logicalDpiX() > 0 && dev->logicalDpiY() > 0)
                p_.scale(double(pic.vector->logicalDpiX()) / dev->logicalDpiX(),
                         double(pic.vector->logicalDpiY()) / dev->logicalDpiY());
            p_.drawPicture(QPointF(0, 0), *pic.vector);
            p_.restore();
        } else if (!pic.svg.isEmpty()) {
            p_.save();
            svg::render(pic.svg, p_, r);
            p_.restore();
        }
    }

    const Document &doc_;
    QPainter &p_;
    double k_;
    QPointF off_;
    std::vector<std::optional<QRawFont>> fonts_;
};

} // namespace

void renderPage(const Document &doc, int page, QPainter &painter, double dotsPerMm, QPointF offsetMm) {
    if (page < 0 || page >= int(doc.pages.size()))
        return;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    PageReplay(doc, painter, dotsPerMm, offsetMm).run(doc.pages[size_t(page)]);
    painter.restore();
}

} // namespace pr::report::output
