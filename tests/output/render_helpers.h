#pragma once
// Small fixtures for replaying hand-made Documents into images.
#include <QImage>
#include <QPainter>
#include <optional>
#include "platform/display/document.h"
#include "platform/output/output.h"

namespace testutil {

using namespace pr::report;

inline Primitive text(Document &doc, const QString &s, float x, float y, float w, Align a = Align::Left,
                      FontSpec f = {"Arial", 12}) {
    Primitive p{PrimKind::Text};
    p.font = doc.internFont(f);
    p.ref = doc.internString(s);
    p.align = a;
    p.x = x, p.y = y, p.w = w, p.h = float(metricsFor(f).lineHeightMm);
    return p;
}

inline Primitive shape(PrimKind k, float x, float y, float w, float h) {
    Primitive p{k};
    p.x = x, p.y = y, p.w = w, p.h = h;
    return p;
}

inline Document docWith(std::vector<Primitive> prims, double w = 100, double h = 60) {
    Document doc;
    doc.pageWidthMm = w, doc.pageHeightMm = h, doc.paperCode = 256;
    doc.pages.push_back({std::move(prims)});
    return doc;
}

// The page at `pxPerMm` on white (an image of the default 96 dpi: the
// renderer must size fonts by the given scale, not by the device).
inline QImage render(const Document &doc, double pxPerMm, int page = 0) {
    QImage img(int(doc.pageWidthMm * pxPerMm), int(doc.pageHeightMm * pxPerMm), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    pr::report::output::renderPage(doc, page, p, pxPerMm);
    return img;
}

// Bounding box (in mm) of the pixels darker than `threshold`.
inline std::optional<QRectF> inkMm(const QImage &img, double pxPerMm, int threshold = 160) {
    int l = img.width(), t = img.height(), r = -1, b = -1;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qGray(line[x]) < threshold) {
                l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
            }
    }
    if (r < 0)
        return std::nullopt;
    return QRectF(l / pxPerMm, t / pxPerMm, (r + 1 - l) / pxPerMm, (b + 1 - t) / pxPerMm);
}

} // namespace testutil
