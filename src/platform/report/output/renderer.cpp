// The one replay of a page onto any painter: PDF writer, printer, preview, image.
// Every position comes from the Document; text widths come from the same
// resolution-independent metrics layout used, so an aligned or justified
// line ends where layout decided, whatever the device.
#include "platform/report/output/output.h"

#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>
#include <optional>

namespace pr::report::output {

namespace {

class PageReplay {
public:
    PageReplay(const Document &doc, QPainter &p, double dotsPerMm, QPointF offsetMm)
        : doc_(doc), p_(p), k_(dotsPerMm), off_(offsetMm), fonts_(doc.fonts.size()) {
        // Fonts are sized for the device's own resolution; when the caller's
        // scale differs from it (an image with a default dpi), the point size
        // is corrected so the text keeps its size on the sheet.
        const int dpi = p.device() ? p.device()->logicalDpiY() : 0;
        fontScale_ = dpi > 0 ? dotsPerMm * 25.4 / dpi : 1.0;
    }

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

    const QFont &deviceFont(uint16_t idx) {
        auto &slot = fonts_[idx];
        if (!slot) {
            QFont f = qfont(doc_.fonts[idx]);
            f.setPointSizeF(f.pointSizeF() * fontScale_);
            slot = f;
        }
        return *slot;
    }

    void text(const Primitive &prim) {
        if (prim.ref >= doc_.strings.size() || prim.font >= doc_.fonts.size())
            return;
        const QString &s = doc_.strings[prim.ref];
        if (s.isEmpty())
            return;
        const FontSpec &spec = doc_.fonts[prim.font];
        const TextMetrics &m = metricsFor(spec);
        p_.setFont(deviceFont(prim.font));
        setPen(QColor::fromRgba(spec.color));
        const double baseline = dy(prim.y + m.ascentMm);

        if (prim.clip) {
            p_.save();
            // Only the width cuts; the line keeps its full height and more.
            p_.setClipRect(QRectF(dx(prim.x), dy(prim.y - prim.h), prim.w * k_, 3 * prim.h * k_),
                           Qt::IntersectClip);
        }
        if (prim.align == Align::Justify && !prim.lastLine)
            justified(prim, s, m, baseline);
        else {
            double left = prim.x;
            if (prim.align == Align::Center)
                left = prim.x + (prim.w - m.widthMm(s)) / 2;
            else if (prim.align == Align::Right)
                left = prim.x + prim.w - m.widthMm(s);
            p_.drawText(QPointF(dx(left), baseline), s);
        }
        if (prim.clip)
            p_.restore();
    }

    // Stretches the gaps between words so the line fills its box; each word is
    // placed at its measured position plus its share of the extra room.
    void justified(const Primitive &prim, const QString &s, const TextMetrics &m, double baseline) {
        int end = int(s.size());
        while (end > 0 && s.at(end - 1).isSpace())
            --end;
        int begin = 0;
        while (begin < end && s.at(begin).isSpace())
            ++begin;
        struct Word { int from, to; };
        std::vector<Word> words;
        for (int i = begin; i < end;) {
            int j = i;
            while (j < end && !s.at(j).isSpace())
                ++j;
            words.push_back({i, j});
            while (j < end && s.at(j).isSpace())
                ++j;
            i = j;
        }
        const QString trimmed = s.left(end);
        const double natural = m.widthMm(trimmed);
        if (words.size() < 2 || natural >= prim.w) {
            p_.drawText(QPointF(dx(prim.x), baseline), trimmed);
            return;
        }
        const double extra = (prim.w - natural) / double(words.size() - 1);
        double left = prim.x + (begin > 0 ? m.widthMm(s.left(begin)) : 0);
        for (size_t i = 0; i < words.size(); ++i) {
            const Word &w = words[i];
            const QString word = s.mid(w.from, w.to - w.from);
            const double ww = m.widthMm(word);
            const bool last = i + 1 == words.size();
            // The last word is set flush with the right edge, so rounding in
            // the sum of widths never shows as a ragged margin.
            p_.drawText(QPointF(dx(last ? prim.x + prim.w - ww : left), baseline), word);
            if (!last)
                left += ww + m.widthMm(s.mid(w.to, words[i + 1].from - w.to)) + extra;
        }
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
            QSvgRenderer svg(pic.svg);
            if (!svg.isValid())
                return;
            svg.setAspectRatioMode(Qt::IgnoreAspectRatio);
            p_.save();
            svg.render(&p_, r);
            p_.restore();
        }
    }

    const Document &doc_;
    QPainter &p_;
    double k_;
    QPointF off_;
    double fontScale_ = 1;
    std::vector<std::optional<QFont>> fonts_;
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
