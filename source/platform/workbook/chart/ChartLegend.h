#pragma once
// The legend: its entries (a square of a fill's colour, or a line with its marker) as each
// plot lists them, laid out in a column beside the plot or in rows above or below it, in
// Calc's measures.

#include "platform/workbook/chart/ChartCanvas.h"

#include <QPen>

#include <vector>

namespace xl::charting {

struct LegendEntry {
    QString text;
    QColor color;
    bool line = false;  // a line symbol (with its marker), else a filled square
    QPen pen;
    QString symbol;
    double symbolSize = 0;
};

// A series' name as the legend shows it: "Series<n>" when it has none.
QString SeriesName(const ChartSeries& s);
// An entry of a filled square.
LegendEntry FillEntry(const QString& text, const QColor& color);
// An entry of a series' line, with its marker `symbol` ("" for none).
LegendEntry LineEntry(const ChartCanvas& canvas, const ChartSeries& s, const QString& symbol);

// Draws the legend at its place in `remaining` and answers the room it leaves the plot.
QRectF DrawLegend(const ChartCanvas& canvas, const std::vector<LegendEntry>& entries,
                  QRectF remaining);

}  // namespace xl::charting
