// The SVG module's entry and table.
#include <QSvgRenderer>

#include "platform/svg/table.h"

namespace pr::svg {
namespace {

// Three functions parse the given bytes afresh on each call, keeping nothing between calls, and
// reach the caller only as pointers in the constant table that the exported C function returns.
bool valid(const QByteArray &bytes) { return QSvgRenderer(bytes).isValid(); }

QSizeF naturalSize(const QByteArray &bytes) {
    QSvgRenderer r(bytes);
    if (!r.isValid())
        return {};
    const QSizeF box = r.viewBoxF().size();
    // A view box with zero width or height counts as empty too, so the default size replaces it.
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

const Table kTable{kTableVersion, sizeof(Table), &valid, &naturalSize, &render};

} // namespace
} // namespace pr::svg

extern "C" __attribute__((visibility("default"))) const pr::svg::Table *printara_svg_open() {
    return &pr::svg::kTable;
}
