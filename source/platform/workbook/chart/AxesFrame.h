#pragma once
// The frame of the plots drawn on a chart's axes: the axes planned from what the plots ask,
// the axis titles, the plot area laid out around the labels the way Calc does it, and the
// order everything is drawn in (plot area, gridlines, series, axes, titles, data labels).

#include "platform/workbook/chart/PlotPainter.h"

#include <vector>

namespace xl::charting {

struct PaintedPlot {
    const ChartPlot* plot = nullptr;
    const PlotPainter* painter = nullptr;
};

// Draws `plots` (all of the first one's frame, Categories or XValues) in `remaining`.
void DrawAxesFrame(const ChartCanvas& canvas, const std::vector<PaintedPlot>& plots,
                   QRectF remaining);

}  // namespace xl::charting
