// Columns and bars: clustered side by side, stacked, or stacked to 100 %, each point a bar of
// the series' fill from zero (or from the series below it) to its value.

#include "platform/workbook/chart/CategoryPlot.h"
#include "platform/workbook/chart/DataLabels.h"
#include "platform/workbook/chart/PlotData.h"
#include "platform/workbook/chart/SeriesLook.h"

#include <QPainter>

#include <algorithm>

namespace xl::charting {

namespace {

// A plot whose bar direction is "bar" puts its categories down the side and its values across; any
// other value draws columns.
bool Horizontal(const ChartPlot& plot) { return plot.barDirection == QLatin1String("bar"); }

class Bars : public PlotPainter {
public:
    PlotFrame Frame() const override { return PlotFrame::Categories; }

    void Gather(const ChartPlot& plot, AxesNeeds& needs) const override {
        // Negative values stack downwards from zero on their own.
        GatherCategories(plot, true, needs);
        // Once any bar plot gathered into these needs is horizontal, the needs stay horizontal.
        needs.horizontal = needs.horizontal || Horizontal(plot);
        // Bars sit in the middle of their category slot, not on its tick marks.
        needs.betweenTicks = true;
    }

    void Legend(const ChartCanvas& canvas, const ChartPlot& plot,
                std::vector<LegendEntry>& out) const override {
        // The legend lists series in the order they stack on the screen: columns stacked
        // upwards and bars side by side upwards list the last first.
        const bool reversed = Horizontal(plot) ? !Stacks(plot) : Stacks(plot);
        std::vector<const ChartSeries*> order;
        for (const ChartSeries& s : plot.series)
            order.push_back(&s);
        if (reversed)
            std::reverse(order.begin(), order.end());
        for (const ChartSeries* s : order)
            out.push_back(FillEntry(SeriesName(*s), SeriesFill(canvas, *s)));
    }

    void Draw(const ChartCanvas& canvas, const ChartPlot& plot,
              const PlotPlace& place) const override {
        QPainter& p = canvas.Painter();
        const AxisPlan& cat = *place.x;
        const size_t cats = place.points;
        const auto stacked = StackedPoints(plot, cats, true);
        const bool stacking = Stacks(plot);
        const int n = std::max<int>(1, int(plot.series.size()));
        const double along = cat.horizontal ? place.area.width() : place.area.height();
        const double slot = along / double(std::max<size_t>(1, cats));
        // Gap and overlap are percentages of one bar's width. The gap is clamped to 0..500 %, the
        // overlap to -100 % (a bar's width between bars) through 100 % (bars on one another).
        // Stacked series always overlap fully.
        const double gap = std::clamp(plot.gapWidth, 0, 500) / 100.0;
        const double overlap = stacking ? 1.0 : std::clamp(plot.overlap, -100, 100) / 100.0;
        // This is how many bar widths one category's cluster spans. For example, 2 series at -50 %
        // overlap span 2.5 bars, and with a 150 % gap each bar is slot / 4 wide.
        const double groups = stacking ? 1.0 : n - (n - 1) * overlap;
        const double barW = slot / (groups + gap);
        for (size_t s = 0; s < plot.series.size(); ++s) {
            const ChartSeries& ser = plot.series[s];
            const QPen outline = ChartCanvas::PenOf(ser.style, SeriesLine(canvas, ser), 1, true);
            // Each series moves one bar width, less its overlap, further along; stacked series all
            // share one place.
            const double offset = stacking ? 0 : double(s) * barW * (1 - overlap);
            for (size_t i = 0; i < cats; ++i) {
                const auto [base, top] = stacked[s][i];
                if (!Finite(top))
                    continue;
                const double centre = CategoryAt(cat, place.area, double(i), int(cats));
                // This is the bar's leading edge relative to the category centre, which keeps the
                // whole cluster centred on it.
                const double start = -barW * groups / 2 + offset;
                const double a = ValueAt(*place.y, place.area, base),
                             b = ValueAt(*place.y, place.area, top);
                QRectF bar;
                // Values run across here, and the first series is the lowest bar in its cluster,
                // because y shrinks as the offset grows.
                if (!cat.horizontal) {
                    // Categories run upwards from the bottom.
                    const double y = centre - start - barW;
                    // min and max keep the rectangle's size positive when the value end lies left
                    // of or above its base, as negative values and reversed axes give.
                    bar = QRectF(QPointF(std::min(a, b), y), QPointF(std::max(a, b), y + barW));
                } else {
                    const double x = centre + start;
                    bar = QRectF(QPointF(x, std::min(a, b)), QPointF(x + barW, std::max(a, b)));
                }
                p.fillRect(bar, PointFill(canvas, ser, i, plot.varyColors));
                // A series whose line is automatic or none gets no outline, since PenOf is asked
                // for none in that case.
                if (outline.style() != Qt::NoPen) {
                    p.setPen(outline);
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(bar);
                }
            }
        }
    }

    void DrawLabels(const ChartCanvas& canvas, const ChartPlot& plot,
                    const PlotPlace& place) const override {
        const AxisPlan& cat = *place.x;
        const QRectF& area = place.area;
        const size_t cats = place.points;
        // The stacking matches the one Draw uses, negatives apart, so each label meets its bar.
        const auto stacked = StackedPoints(plot, cats, true);
        ForEachLabel(
            plot, cats, [&](size_t s, size_t i, const ChartLabels& l, const QString& text) {
                // Series beyond the stacked rows, and points whose top is not finite, get no
                // label.
                if (s >= stacked.size() || !Finite(stacked[s][i].second))
                    return;
                const double c = CategoryAt(cat, area, double(i), int(cats));
                const double top = ValueAt(*place.y, area, stacked[s][i].second);
                const double base = ValueAt(*place.y, area, stacked[s][i].first);
                // Beside a clustered bar's end, inside a stacked one's middle.
                const bool inside = plot.grouping != QLatin1String("clustered") ||
                                    l.position == QLatin1String("ctr");
                const int nSeries = int(plot.series.size());
                const double slot = (cat.horizontal ? area.width() : area.height()) /
                                    double(std::max<size_t>(1, cats));
                // The bar width here is computed as if the series' bars touched with no overlap:
                // the slot over the series count plus the gap.
                const double barW = slot / (nSeries + std::clamp(plot.gapWidth, 0, 500) / 100.0);
                // This is the offset of series s's bar centre from the category centre; with 3
                // series, s = 0 sits one bar width before it. Labels inside a bar stay on the
                // category centre.
                const double shift = inside ? 0 : (double(s) - (nSeries - 1) / 2.0) * barW;
                if (cat.horizontal) {
                    // For columns, outside labels sit 2 pixels above where the bar ends and are
                    // bottom-aligned, so the text rises from there.
                    const QPointF at(c + shift, inside ? (top + base) / 2 : top - 2);
                    DrawLabel(canvas, text, l, at, inside ? Qt::AlignCenter : Qt::AlignBottom);
                } else {
                    // For bars, outside labels start 3 pixels right of the bar's end. The position
                    // is c - shift because categories, and the series within them, run upwards.
                    const QPointF at(inside ? (top + base) / 2 : top + 3, c - shift);
                    DrawLabel(canvas, text, l, at,
                              inside ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
                }
            });
    }
};

}  // namespace

// A single static painter is built on first use and shared by all callers.
const PlotPainter& BarPainter() {
    static const Bars painter;
    return painter;
}

}  // namespace xl::charting
