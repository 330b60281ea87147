/*
 * Helpers for plots drawn along categories. GatherCategories widens the axes' needs with a plot's
 * stacked range, point count and category texts. PointAt turns a category index and a value into a
 * point of the plot area. ForEachLabel walks the points that show a data label, and
 * DrawLabelsAbovePoints uses it to put each label over its stacked top.
 */
#include "platform/workbook/chart/CategoryPlot.h"

#include "platform/workbook/chart/DataLabels.h"
#include "platform/workbook/chart/PlotData.h"

#include <algorithm>

namespace xl::charting {

void GatherCategories(const ChartPlot& plot, bool negativesApart, AxesNeeds& needs) {
    AddStackedExtent(plot, negativesApart, needs.lo, needs.hi);
    for (const ChartSeries& s : plot.series) {
        // Needs only grow: the point count becomes the longest series of all plots gathered into
        // them, capped at kMaxDrawnPoints.
        needs.points = std::max(needs.points, std::min(s.values.size(), kMaxDrawnPoints));
        // The category texts come from whichever series has the most of them, cut to the same cap.
        if (needs.categories.size() < s.categories.size())
            needs.categories = s.categories.mid(0, qsizetype(kMaxDrawnPoints));
    }
}

QPointF PointAt(const PlotPlace& place, size_t i, double v) {
    const double c = CategoryAt(*place.x, place.area, double(i), int(place.points));
    const double at = ValueAt(*place.y, place.area, v);
    // On a vertical category axis (horizontal bars) the value runs across and the category runs
    // down.
    return place.x->horizontal ? QPointF(c, at) : QPointF(at, c);
}

void ForEachLabel(
    const ChartPlot& plot, size_t points,
    const std::function<void(size_t, size_t, const ChartLabels&, const QString&)>& label) {
    for (size_t s = 0; s < plot.series.size(); ++s) {
        const ChartSeries& ser = plot.series[s];
        // Series that show no labels at all are skipped before any text is made for them.
        if (!ser.labels.Any() && ser.pointLabels.empty())
            continue;
        // Points past the series' own values, or past the plot's point count, get no label.
        const size_t n = std::min(points, ser.values.size());
        for (size_t i = 0; i < n; ++i) {
            const ChartLabels& l = LabelsOf(ser, i);
            if (l.Any())
                label(s, i, l, LabelText(l, ser, i, PointShare(plot, ser, i)));
        }
    }
}

void DrawLabelsAbovePoints(const ChartCanvas& canvas, const ChartPlot& plot,
                           const PlotPlace& place) {
    const auto stacked = StackedPoints(plot, place.points, false);
    ForEachLabel(plot, place.points,
                 [&](size_t s, size_t i, const ChartLabels& l, const QString& text) {
                     if (s >= stacked.size() || !Finite(stacked[s][i].second))
                         return;
                     const QPointF top = PointAt(place, i, stacked[s][i].second);
                     // The label is 4 pixels above the point and bottom-aligned, so the text ends
                     // just over it.
                     DrawLabel(canvas, text, l, top - QPointF(0, 4), Qt::AlignBottom);
                 });
}

}  // namespace xl::charting
