// Scatter (XY) charts: each series' points at their x and y values, joined by straight or
// smoothed lines as the chart's style asks, with their markers.

#include "platform/workbook/chart/DataLabels.h"
#include "platform/workbook/chart/PlotData.h"
#include "platform/workbook/chart/PlotPainter.h"
#include "platform/workbook/chart/SeriesLook.h"

#include <algorithm>

namespace xl::charting {

namespace {

// The x value of a series' point: its own, else its place (1, 2, ...).
double XOf(const ChartSeries& s, size_t i) {
    // A series with fewer x values than values numbers the rest by position: with 2 x values and 4
    // values, points 2 and 3 get x 3 and 4.
    return i < s.xValues.size() ? s.xValues[i] : double(i + 1);
}

// The styles of markers show them where a series says nothing of its own.
bool MarkedWhenUnsaid(const ChartPlot& plot) {
    // An empty style is not among these, so under it a series with no symbol of its own shows no
    // marker.
    return plot.scatterStyle == QLatin1String("lineMarker") ||
           plot.scatterStyle == QLatin1String("marker") ||
           plot.scatterStyle == QLatin1String("smoothMarker");
}

class Scatter : public PlotPainter {
public:
    PlotFrame Frame() const override { return PlotFrame::XValues; }

    // Applies the same cap and the same finite filter as Points, so the axes span exactly the
    // points that are drawn; a point with a non-finite x or y widens nothing.
    void Gather(const ChartPlot& plot, AxesNeeds& needs) const override {
        for (const ChartSeries& s : plot.series)
            for (size_t i = 0; i < std::min(s.values.size(), kMaxDrawnPoints); ++i) {
                const double x = XOf(s, i);
                if (!Finite(x) || !Finite(s.values[i]))
                    continue;
                // The comma operator runs both updates as one statement.
                needs.xLo = std::min(needs.xLo, x), needs.xHi = std::max(needs.xHi, x);
                needs.lo = std::min(needs.lo, s.values[i]),
                needs.hi = std::max(needs.hi, s.values[i]);
            }
    }

    void Legend(const ChartCanvas& canvas, const ChartPlot& plot,
                std::vector<LegendEntry>& out) const override {
        for (const ChartSeries& s : plot.series)
            out.push_back(LineEntry(canvas, s, Symbol(s, MarkedWhenUnsaid(plot))));
    }

    void Draw(const ChartCanvas& canvas, const ChartPlot& plot,
              const PlotPlace& place) const override {
        // Only the "marker" style leaves out lines; every other style, the empty one included,
        // draws them.
        const bool lines = plot.scatterStyle != QLatin1String("marker");
        for (const ChartSeries& s : plot.series) {
            // `smooth` is 1 to force smoothing, 0 for straight lines, and negative when unsaid.
            // With -1 and style "lineMarker" the line is straight; with -1 and an empty style it
            // is smoothed.
            const QPolygonF pts = Points(place, s);
            // Unsaid, a scatter series is smoothed unless its style says straight lines.
            const bool smooth =
                s.smooth == 1 ||
                (s.smooth < 0 && (plot.scatterStyle.isEmpty() ||
                                  plot.scatterStyle.startsWith(QLatin1String("smooth"))));
            // Lines are drawn before markers so the markers sit on top of them.
            if (lines)
                DrawSeriesLine(canvas, s, pts, smooth);
            const QString symbol = Symbol(s, MarkedWhenUnsaid(plot));
            for (const QPointF& pt : pts)
                DrawSeriesMarker(canvas, pt, symbol, s);
        }
    }

    void DrawLabels(const ChartCanvas& canvas, const ChartPlot& plot,
                    const PlotPlace& place) const override {
        for (const ChartSeries& ser : plot.series) {
            // A series with no series-wide labels and no per-point labels is skipped before its
            // points are mapped.
            if (!ser.labels.Any() && ser.pointLabels.empty())
                continue;
            const QPolygonF pts = Points(place, ser);
            for (size_t i = 0; i < size_t(pts.size()); ++i) {
                const ChartLabels& l = LabelsOf(ser, i);
                if (!l.Any())
                    continue;
                const QString text = LabelText(l, ser, i, PointShare(plot, ser, i));
                // The label's bottom edge sits 4 units above the point, so the text clears the
                // marker.
                DrawLabel(canvas, text, l, pts[qsizetype(i)] - QPointF(0, 4), Qt::AlignBottom);
            }
        }
    }

private:
    // Maps each finite point through the x and y scales into the plot area, keeping the order of
    // the points; this is the order the line follows.
    static QPolygonF Points(const PlotPlace& place, const ChartSeries& s) {
        QPolygonF pts;
        for (size_t i = 0; i < std::min(s.values.size(), kMaxDrawnPoints); ++i) {
            const double x = XOf(s, i);
            if (!Finite(x) || !Finite(s.values[i]))
                continue;
            pts << QPointF(ValueAt(*place.x, place.area, x),
                           ValueAt(*place.y, place.area, s.values[i]));
        }
        return pts;
    }
};

}  // namespace

// A single stateless painter, built on the first call and shared by every chart.
const PlotPainter& ScatterPainter() {
    static const Scatter painter;
    return painter;
}

}  // namespace xl::charting
