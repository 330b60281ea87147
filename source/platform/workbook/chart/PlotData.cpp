/*
 * Turns a plot's series into what the painters draw. The grouping string decides stacking, and
 * PointCount caps each series at kMaxDrawnPoints. StackedPoints gives each point its start and end
 * after stacking, and AddStackedExtent widens a value range to match. PointShare gives a point's
 * share across series, and ValueFormat picks the axis label format. StackedPoints and
 * AddStackedExtent should receive the same negativesApart so the range covers what is drawn.
 */
#include "platform/workbook/chart/PlotData.h"

#include "platform/workbook/chart/ChartCanvas.h"

#include <algorithm>
#include <cmath>

namespace xl::charting {

bool Stacks(const ChartPlot& plot) {
    return plot.grouping == QLatin1String("stacked") || PercentStacked(plot);
}

bool PercentStacked(const ChartPlot& plot) {
    return plot.grouping == QLatin1String("percentStacked");
}

size_t PointCount(const ChartPlot& plot) {
    size_t n = 0;
    for (const ChartSeries& s : plot.series)
        n = std::max(n, std::min(s.values.size(), kMaxDrawnPoints));
    return n;
}

std::vector<PointSpans> StackedPoints(const ChartPlot& plot, size_t points, bool negativesApart) {
    const bool stacked = plot.grouping == QLatin1String("stacked");
    const bool percent = PercentStacked(plot);
    std::vector<double> total(points, 0.0), pos(points, 0.0), neg(points, 0.0);
    // Percent totals add absolute values, so values 2 and -2 total 4 and become shares of 0.5 and
    // -0.5.
    if (percent)
        for (const ChartSeries& s : plot.series)
            for (size_t i = 0; i < std::min(points, s.values.size()); ++i)
                if (Finite(s.values[i]))
                    total[i] += std::fabs(s.values[i]);
    std::vector<PointSpans> out;
    for (const ChartSeries& s : plot.series) {
        PointSpans pts(points, {NAN, NAN});
        for (size_t i = 0; i < std::min(points, s.values.size()); ++i) {
            double v = s.values[i];
            if (!Finite(v))
                continue;
            if (percent)
                v = total[i] > 0 ? v / total[i] : 0;
            if (stacked || percent) {
                // With negativesApart, positives and negatives keep separate sums from zero, so 3,
                // -2 and 4 span 0..3, 0..-2 and 3..7. Without it they span 0..3, 3..1 and 1..5.
                double& acc = !negativesApart || v >= 0 ? pos[i] : neg[i];
                pts[i] = {acc, acc + v};
                acc += v;
            } else {
                // Unstacked points all start from zero.
                pts[i] = {0, v};
            }
        }
        out.push_back(std::move(pts));
    }
    return out;
}

void AddStackedExtent(const ChartPlot& plot, bool negativesApart, double& lo, double& hi) {
    // Percent stacks reach 0 to 1, and down to -1 when any value is negative.
    if (PercentStacked(plot)) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 1.0);
        for (const ChartSeries& s : plot.series)
            for (double v : s.values)
                if (Finite(v) && v < 0)
                    lo = -1;
        return;
    }
    const size_t n = PointCount(plot);
    if (Stacks(plot)) {
        for (size_t i = 0; i < n; ++i) {
            double pos = 0, neg = 0;
            for (const ChartSeries& s : plot.series)
                if (i < s.values.size() && Finite(s.values[i])) {
                    if (negativesApart)
                        (s.values[i] >= 0 ? pos : neg) += s.values[i];
                    else
                        pos += s.values[i];
                    // The range widens after each series, so partial sums count: 5 then -3 reach 5
                    // although the total is 2.
                    hi = std::max(hi, pos);
                    lo = std::min(lo, negativesApart ? neg : pos);
                }
        }
        return;
    }
    // Side by side: the raw values set the range.
    for (const ChartSeries& s : plot.series)
        for (size_t i = 0; i < std::min(s.values.size(), kMaxDrawnPoints); ++i)
            if (Finite(s.values[i])) {
                hi = std::max(hi, s.values[i]);
                lo = std::min(lo, s.values[i]);
            }
}

double PointShare(const ChartPlot& plot, const ChartSeries& s, size_t point) {
    double total = 0;
    for (const ChartSeries& other : plot.series)
        if (point < other.values.size() && Finite(other.values[point]))
            total += std::fabs(other.values[point]);
    // NaN when the column sums to nothing or s lacks the point. A NaN value in s also yields NaN
    // through fabs.
    return total > 0 && point < s.values.size() ? std::fabs(s.values[point]) / total : NAN;
}

QString ValueFormat(const ChartData& chart, const ChartAxis* axis) {
    // The axis's own format comes first, then the first non-empty series format across all plots.
    if (axis && !axis->numberFormat.isEmpty())
        return axis->numberFormat;
    for (const ChartPlot& plot : chart.plots)
        for (const ChartSeries& s : plot.series)
            if (!s.valueFormat.isEmpty())
                return s.valueFormat;
    return QStringLiteral("General");
}

}  // namespace xl::charting
