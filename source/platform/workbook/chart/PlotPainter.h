#pragma once
// One painter for each kind of plot, behind one small interface. A painter draws a plot's
// series in the frame its kind is drawn in, lists them in the legend and labels their points;
// what every kind shares (the axes and their scales, the legend, titles, data labels, series
// looks, the stacking of the data) is in the pieces beside it. A new kind is one new file
// with its painter and one line in the table of PlotKinds.cpp.

#include "platform/workbook/chart/ChartAxes.h"
#include "platform/workbook/chart/ChartLegend.h"

#include <functional>
#include <limits>
#include <vector>

namespace xl::charting {

// The frame a plot is drawn in.
enum class PlotFrame {
    Categories,  // the chart's axes: categories along one, values along the other
    XValues,     // the chart's axes: values along both (x and y)
    Room,        // no axes of the chart's: the room the title and legend leave (pies)
};

// What the plots on a chart's axes ask of them, gathered before the axes are laid out.
struct AxesNeeds {
    double lo = std::numeric_limits<double>::infinity();  // the values the plots reach
    double hi = -std::numeric_limits<double>::infinity();
    double xLo = std::numeric_limits<double>::infinity();  // the x values (XValues)
    double xHi = -std::numeric_limits<double>::infinity();
    size_t points = 0;          // the categories (Categories): the most points a series has
    QStringList categories;     // their labels: the most a series has
    bool horizontal = false;    // the values run left to right (bars)
    bool edgeToEdge = false;    // points on the tick marks unless the value axis says (areas)
    bool betweenTicks = false;  // points between the tick marks whatever the axis says (bars)
};

// Where a plot is drawn.
struct PlotPlace {
    QRectF area;                  // the plot area within the axes, or the room (Room)
    const AxisPlan* x = nullptr;  // the categories or the x values; null in a Room frame
    const AxisPlan* y = nullptr;  // the values
    size_t points = 0;            // the categories along x
};

class PlotPainter {
public:
    virtual ~PlotPainter() = default;
    virtual PlotFrame Frame() const = 0;
    // Adds what the plot asks of the chart's axes (the frames with axes).
    virtual void Gather(const ChartPlot& plot, AxesNeeds& needs) const { (void)plot, (void)needs; }
    // Adds the plot's legend entries in the order Calc lists them.
    virtual void Legend(const ChartCanvas& canvas, const ChartPlot& plot,
                        std::vector<LegendEntry>& out) const = 0;
    // Draws the plot's series.
    virtual void Draw(const ChartCanvas& canvas, const ChartPlot& plot,
                      const PlotPlace& place) const = 0;
    // Draws the plot's data labels, over the axes (a Room painter draws its own in Draw).
    virtual void DrawLabels(const ChartCanvas& canvas, const ChartPlot& plot,
                            const PlotPlace& place) const {
        (void)canvas, (void)plot, (void)place;
    }
};

// The painter of a plot's kind; null when no painter knows it.
const PlotPainter* PainterFor(const ChartPlot& plot);

}  // namespace xl::charting
