#pragma once
// What the kinds drawn along categories share: what they ask of the axes, where a point of a
// series lies, and data labels just above their points.

#include "platform/workbook/chart/PlotPainter.h"

namespace xl::charting {

// What a plot along categories asks of the axes: its stacked values (negative ones stacked
// apart when `negativesApart`), its points and their labels.
void GatherCategories(const ChartPlot& plot, bool negativesApart, AxesNeeds& needs);

// Where value `v` of category `i` lies in the plot.
QPointF PointAt(const PlotPlace& place, size_t i, double v);

// Calls `label(series, point, labels, text)` for each point of the plot's series that shows a
// label, the text made from what its labels ask.
void ForEachLabel(
    const ChartPlot& plot, size_t points,
    const std::function<void(size_t, size_t, const ChartLabels&, const QString&)>& label);

// Data labels centred just above the top of each (stacked) point: lines and areas.
void DrawLabelsAbovePoints(const ChartCanvas& canvas, const ChartPlot& plot,
                           const PlotPlace& place);

}  // namespace xl::charting
