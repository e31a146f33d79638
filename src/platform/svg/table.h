#pragma once
// The SVG module (libprintara-svg.so): Qt Svg, loaded the first time a picture
// given as SVG is met, so a process that prints none never loads it. It keeps
// no state and needs nothing of the core's: the core calls it through this
// table alone.
#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <cstddef>

class QPainter;

namespace pr::svg {

// Raised whenever the table changes: a module left over from another build is
// refused instead of being called through a table of another shape.
constexpr int kTableVersion = 1;

struct Table {
    int version;
    std::size_t size;
    // Whether the bytes are an SVG picture Qt can draw.
    bool (*valid)(const QByteArray &bytes);
    // Its view box, else its default size; empty when it is not valid.
    QSizeF (*naturalSize)(const QByteArray &bytes);
    // Draws it stretched to `box` (its own proportions ignored); false, and
    // nothing drawn, when it is not valid.
    bool (*render)(const QByteArray &bytes, QPainter &painter, const QRectF &box);
};

using Entry = const Table *(*)();

} // namespace pr::svg
