#pragma once
// The data of a plot as its painters draw it, gathered one way for every kind: how many points
// its series have along the categories, where each point starts and ends once the plot stacks
// its series (side by side, stacked, or stacked to 100 %), and how far the values reach.

#include "platform/workbook/Chart.h"

#include <utility>
#include <vector>

namespace xl::charting {

// Whether the plot stacks its series (to their sum or to 100 %).
bool Stacks(const ChartPlot& plot);
bool PercentStacked(const ChartPlot& plot);

// The most points a series of the plot has, up to what is drawn.
size_t PointCount(const ChartPlot& plot);

// Per series, per point: the value the point starts from and the value it reaches, after
// stacking; NaN for a missing point. `negativesApart`: negative values stack downwards from
// zero on their own (bars), else together with the positive ones (lines, areas).
using PointSpans = std::vector<std::pair<double, double>>;
std::vector<PointSpans> StackedPoints(const ChartPlot& plot, size_t points, bool negativesApart);

// Widens `lo` to `hi` to the values the plot reaches, stacked as it stacks them.
void AddStackedExtent(const ChartPlot& plot, bool negativesApart, double& lo, double& hi);

// A point's share of the sum of all series' values at that point (NaN when there is none).
double PointShare(const ChartPlot& plot, const ChartSeries& s, size_t point);

// The number format of a value axis's labels: the axis's own, else the first series' values'.
QString ValueFormat(const ChartData& chart, const ChartAxis* axis);

}  // namespace xl::charting
