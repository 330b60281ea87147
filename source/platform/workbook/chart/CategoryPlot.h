#pragma once
// What the kinds drawn along categories share: what they ask of the axes, where a point of a
// series lies, and data labels just above their points.

#include "platform/workbook/chart/PlotPainter.h"

namespace xl::charting {

// What a plot along categories asks of the axes: its stacked values (negative ones stacked
// apart when `negativesApart`), its points and their labels.
void GatherCategories(const ChartData& chart, const ChartPlot& plot, bool negativesApart,
                      AxesNeeds& needs);

// Where point `i` of series `s` lies along the categories: its category's middle, or its date
// on a date axis (NaN for a point without one).
double CategoryPosition(const PlotPlace& place, const ChartSeries& s, size_t i);
// Where value `v` of point `i` of series `s` lies in the plot; NaN where it can't be shown (no
// date, or a logarithmic axis's value below or at zero).
QPointF PointAt(const PlotPlace& place, const ChartSeries& s, size_t i, double v);
inline bool Shows(const QPointF& p) { return Finite(p.x()) && Finite(p.y()); }

// The order the legend lists a plot's series in, as they stack on the screen: the last first
// where they stack upwards (stacked columns, lines and areas) or bars side by side run upwards.
std::vector<const ChartSeries*> LegendOrder(const ChartPlot& plot, bool horizontal);

// Calls `label(series, point, labels, text)` for each point of the plot's series that shows a
// label, the text made from what its labels ask.
void ForEachLabel(
    const ChartPlot& plot, size_t points,
    const std::function<void(size_t, size_t, const ChartLabels&, const QString&)>& label);

// Data labels centred just above the top of each (stacked) point: lines and areas.
void DrawLabelsAbovePoints(const ChartCanvas& canvas, const ChartPlot& plot,
                           const PlotPlace& place);

}  // namespace xl::charting
