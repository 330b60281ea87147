// Lines along categories: each series a line through its (stacked) points, straight or
// smoothed, broken at a missing point, with its markers.

#include "platform/workbook/chart/CategoryPlot.h"
#include "platform/workbook/chart/PlotData.h"
#include "platform/workbook/chart/SeriesLook.h"

namespace xl::charting {

namespace {

// A stateless painter for line plots in the categories frame.
class Lines : public PlotPainter {
public:
    PlotFrame Frame() const override { return PlotFrame::Categories; }

    void Gather(const ChartPlot& plot, AxesNeeds& needs) const override {
        GatherCategories(plot, false, needs);
    }

    void Legend(const ChartCanvas& canvas, const ChartPlot& plot,
                std::vector<LegendEntry>& out) const override {
        for (const ChartSeries& s : plot.series)
            out.push_back(LineEntry(canvas, s, Symbol(s, plot.markers)));
    }

    void Draw(const ChartCanvas& canvas, const ChartPlot& plot,
              const PlotPlace& place) const override {
        const size_t cats = place.points;
        // Uses each point's stacked end (.second), so a stacked line rides on the running sum of
        // the series before it. Negatives join that same sum.
        const auto stacked = StackedPoints(plot, cats, false);
        for (size_t s = 0; s < plot.series.size(); ++s) {
            const ChartSeries& ser = plot.series[s];
            QPolygonF run;
            // Draws the points collected so far and empties them, so each unbroken stretch between
            // missing points is drawn as a separate line.
            auto flush = [&] {
                // Only smooth == 1 curves the line; any other value draws it straight.
                DrawSeriesLine(canvas, ser, run, ser.smooth == 1);
                run.clear();
            };
            for (size_t i = 0; i < cats; ++i) {
                const double v = stacked[s][i].second;
                if (!Finite(v)) {
                    flush();  // a gap at a missing point
                    continue;
                }
                run << PointAt(place, i, v);
            }
            flush();
            // Markers are drawn after the whole line so they sit on top of it. They appear only at
            // finite points, and gaps get none.
            const QString symbol = Symbol(ser, plot.markers);
            for (size_t i = 0; i < cats; ++i)
                if (Finite(stacked[s][i].second))
                    DrawSeriesMarker(canvas, PointAt(place, i, stacked[s][i].second), symbol, ser);
        }
    }

    void DrawLabels(const ChartCanvas& canvas, const ChartPlot& plot,
                    const PlotPlace& place) const override {
        // Labels are drawn separately, after Draw, so they can sit over the axes.
        DrawLabelsAbovePoints(canvas, plot, place);
    }
};

}  // namespace

// A single static painter, built on the first call and shared by every line plot.
const PlotPainter& LinePainter() {
    static const Lines painter;
    return painter;
}

}  // namespace xl::charting
