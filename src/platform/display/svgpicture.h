#pragma once
// Pictures given as SVG (only hosts give them: the charts are QPicture).
// Safe to call from several threads: each call parses its own renderer.
#include <QByteArray>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace pr::report::svg {

// Whether the bytes are an SVG picture that can be drawn.
bool isValid(const QByteArray &bytes);
// Its view box, else its default size; empty when it is not valid.
QSizeF naturalSize(const QByteArray &bytes);
// Draws it stretched to `box`, its own proportions ignored; false, and nothing
// drawn, when it is not valid.
bool render(const QByteArray &bytes, QPainter &painter, const QRectF &box);

} // namespace pr::report::svg
