// Vector pictures (charts, SVG) as PDF paths: the picture is played onto a
// paint device whose engine writes each fill and stroke as path operators, so
// a chart stays vector in the file. Text inside a picture is handed back to
// the writer, which sets it in the document's embedded fonts.
//
// Colours are written opaque: PDF/A-1 allows no transparency, and the charts
// draw with solid colours. A gradient brush is filled with its first colour.
#include "platform/output/pdf.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <cmath>

#include "platform/display/svgpicture.h"

namespace pr::report::output::pdf {

namespace {

void num(QByteArray &out, double v) { appendNumber(out, v); }

class PathEngine : public QPaintEngine {
public:
    PathEngine(QByteArray &out, std::vector<QImage> &images, const VectorText &text, int dpi)
        : QPaintEngine(AllFeatures), out_(out), images_(images), text_(text), dpi_(dpi) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }

    void updateState(const QPaintEngineState &state) override {
        const DirtyFlags f = state.state();
        if (f & DirtyTransform) transform_ = state.transform();
        if (f & DirtyPen) pen_ = state.pen();
        if (f & DirtyBrush) brush_ = state.brush();
    }

    void drawPath(const QPainterPath &path) override {
        const bool fill = brush_.style() != Qt::NoBrush;
        const bool stroke = pen_.style() != Qt::NoPen;
        if (!fill && !stroke) return;
        clipped([&] {
            if (fill) colour(brushColour(), "rg");
            if (stroke) strokeState();
            emitPath(transform_.map(path));
            const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
            out_ += fill && stroke ? (evenOdd ? "B*\n" : "B\n") : fill ? (evenOdd ? "f*\n" : "f\n") : "S\n";
        });
    }

    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override {
        if (count < 2) return;
        QPainterPath path;
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i) path.lineTo(points[i]);
        if (mode == PolylineMode) {
            const QBrush keep = brush_;
            brush_ = Qt::NoBrush;
            drawPath(path);
            brush_ = keep;
            return;
        }
        path.closeSubpath();
        drawPath(path);
    }

    void drawTextItem(const QPointF &p, const QTextItem &item) override {
        if (item.text().isEmpty()) return;
        const QFont f = item.font();
        const double size = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * dpi_ / 72;
        // Text is drawn in the pen's colour (QPainter's rule); without a pen, in the brush's.
        const QColor c = pen_.style() != Qt::NoPen ? pen_.color() : brushColour();
        // The width Qt gave the text when the picture was drawn: the picture's
        // own layout (a legend set right of its key) was made with it.
        const double width = painter() && painter()->device()
                                 ? QFontMetricsF(f, painter()->device()).horizontalAdvance(item.text())
                                 : 0;
        clipped([&] { text_(out_, f, size, width, item.text(), transform_, p, c); });
    }

    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override {
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }

    void drawImage(const QRectF &r, const QImage &image, const QRectF &sr, Qt::ImageConversionFlags) override {
        if (image.isNull() || r.isEmpty()) return;
        const QImage part = sr.toRect() == image.rect() ? image : image.copy(sr.toRect());
        const int index = int(images_.size());
        images_.push_back(part);
        clipped([&] {
            // The image's unit square onto r, through the painter's transform.
            const QTransform m = QTransform(r.width(), 0, 0, -r.height(), r.left(), r.bottom()) * transform_;
            num(out_, m.m11());
            num(out_, m.m12());
            num(out_, m.m21());
            num(out_, m.m22());
            num(out_, m.dx());
            num(out_, m.dy());
            out_ += "cm /Im" + QByteArray::number(index) + " Do\n";
        }, true);
    }

private:
    template <class F> void clipped(F draw, bool always = false) {
        const QPainter *p = painter();
        const bool clip = p && p->hasClipping();
        if (clip || always) out_ += "q\n";
        if (clip) {
            emitPath(p->transform().map(p->clipPath()));
            out_ += "W n\n";
        }
        draw();
        if (clip || always) out_ += "Q\n";
    }

    QColor brushColour() const {
        if (const QGradient *g = brush_.gradient(); g && !g->stops().isEmpty()) return g->stops().first().second;
        return brush_.color();
    }

    void colour(const QColor &c, const char *op) {
        num(out_, c.redF());
        num(out_, c.greenF());
        num(out_, c.blueF());
        out_ += op;
        out_ += '\n';
    }

    void strokeState() {
        colour(pen_.color(), "RG");
        const double scale = std::sqrt(std::abs(transform_.determinant()));
        num(out_, pen_.isCosmetic() || pen_.widthF() == 0 ? 0 : pen_.widthF() * scale);
        out_ += "w ";
        out_ += pen_.capStyle() == Qt::FlatCap ? "0 J " : pen_.capStyle() == Qt::RoundCap ? "1 J " : "2 J ";
        out_ += pen_.joinStyle() == Qt::RoundJoin ? "1 j" : pen_.joinStyle() == Qt::BevelJoin ? "2 j" : "0 j";
        if (pen_.style() != Qt::SolidLine && pen_.widthF() > 0) {
            out_ += " [";
            for (double d : pen_.dashPattern()) num(out_, d * pen_.widthF() * scale);
            out_ += "] 0 d\n";
        } else {
            out_ += " [] 0 d\n";
        }
    }

    void emitPath(const QPainterPath &path) {
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            switch (e.type) {
            case QPainterPath::MoveToElement: num(out_, e.x); num(out_, e.y); out_ += "m\n"; break;
            case QPainterPath::LineToElement: num(out_, e.x); num(out_, e.y); out_ += "l\n"; break;
            case QPainterPath::CurveToElement: {
                const QPainterPath::Element c2 = path.elementAt(i + 1), to = path.elementAt(i + 2);
                num(out_, e.x); num(out_, e.y);
                num(out_, c2.x); num(out_, c2.y);
                num(out_, to.x); num(out_, to.y);
                out_ += "c\n";
                i += 2;
                break;
            }
            case QPainterPath::CurveToDataElement: break;
            }
        }
    }

    QByteArray &out_;
    std::vector<QImage> &images_;
    const VectorText &text_;
    int dpi_;
    QTransform transform_;
    QPen pen_;
    QBrush brush_;
};

class PathDevice : public QPaintDevice {
public:
    PathDevice(QByteArray &out, std::vector<QImage> &images, const VectorText &text, QSize size, int dpi)
        : engine_(out, images, text, dpi), size_(size), dpi_(dpi) {}
    QPaintEngine *paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return dpi_;
        case PdmWidthMM: return int(size_.width() * 25.4 / dpi_);
        case PdmHeightMM: return int(size_.height() * 25.4 / dpi_);
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    mutable PathEngine engine_;
    QSize size_;
    int dpi_;
};

} // namespace

QByteArray vectorContent(const Picture &pic, double width, double height, std::vector<QImage> &images,
                         const VectorText &text) {
    QByteArray out;
    if (pic.vector) {
        const QRectF src = pic.vector->boundingRect();
        if (src.isEmpty()) return out;
        // The device has the picture's own resolution, so playing it does not rescale it.
        PathDevice dev(out, images, text, QSize(int(std::ceil(width)), int(std::ceil(height))),
                       pic.vector->logicalDpiX() > 0 ? pic.vector->logicalDpiX() : 72);
        QPainter p(&dev);
        p.scale(width / src.width(), height / src.height());
        p.translate(-src.topLeft());
        p.drawPicture(QPointF(0, 0), *pic.vector);
    } else if (!pic.svg.isEmpty()) {
        if (!svg::isValid(pic.svg)) return out;
        PathDevice dev(out, images, text, QSize(int(std::ceil(width)), int(std::ceil(height))), 72);
        QPainter p(&dev);
        svg::render(pic.svg, p, QRectF(0, 0, width, height));
    }
    return out;
}

} // namespace pr::report::output::pdf
