#include "platform/display/svgpicture.h"

#include <QSvgRenderer>

namespace pr::report::svg {

bool isValid(const QByteArray &bytes) { return QSvgRenderer(bytes).isValid(); }

QSizeF naturalSize(const QByteArray &bytes) {
    QSvgRenderer r(bytes);
    if (!r.isValid())
        return {};
    const QSizeF box = r.viewBoxF().size();
    return box.isEmpty() ? QSizeF(r.defaultSize()) : box;
}

bool render(const QByteArray &bytes, QPainter &painter, const QRectF &box) {
    QSvgRenderer r(bytes);
    if (!r.isValid())
        return false;
    r.setAspectRatioMode(Qt::IgnoreAspectRatio);
    r.render(&painter, box);
    return true;
}

} // namespace pr::report::svg
