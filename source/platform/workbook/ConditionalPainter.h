#pragma once
// Data bars and icons in cells, drawn as LibreOffice Calc 7.4 draws them on screen: a bar two
// pixels inside the cell, of its colour fading to white in Calc's gradient steps, its axis a
// line across the cell; an icon at the cell's bottom left, as tall as the cell's font.

#include "platform/workbook/ConditionalLook.h"

#include <QRect>

class QPainter;

namespace xl {

// `cell` runs from the line before the cell to the line after it, on both axes.
void PaintDataBar(QPainter& p, const QRect& cell, const BarLook& bar);
// `fontPoints` is the size of the cell's font, which sets the icon's.
void PaintIcon(QPainter& p, const QRect& cell, const IconRef& icon, double fontPoints);

}  // namespace xl
