#pragma once
// Pictures given as SVG. Qt Svg lives in the SVG module, loaded on the first
// call from "printara/libprintara-svg.so" in the folder of the library (or
// built into a program linked with the static libraries). Each call throws
// EngineError naming the module's file and the loader's reason when it cannot
// be loaded. Safe to call from several threads.
#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace pr::report::svg {

// Whether the bytes are an SVG picture that can be drawn.
bool isValid(const QByteArray &bytes);
// Its view box, else its default size; empty when it is not valid.
QSizeF naturalSize(const QByteArray &bytes);
// Draws it stretched to `box`, its own proportions ignored; false, and nothing
// drawn, when it is not valid.
bool render(const QByteArray &bytes, QPainter &painter, const QRectF &box);

// Where the module is looked for, and whether it is loaded (nothing is loaded
// to answer).
QString modulePath();
bool moduleLoaded();

} // namespace pr::report::svg
