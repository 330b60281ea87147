// Columns and bars: clustered side by side, stacked, or stacked to 100 %, each point a bar of
// the series' fill from where the category axis crosses (or from the series below it) to its
// value.

#include "platform/workbook/chart/CategoryPlot.h"
#include "platform/workbook/chart/DataLabels.h"
#include "platform/workbook/chart/PlotData.h"
#include "platform/workbook/chart/SeriesLook.h"

#include <QPainter>

#include <algorithm>

namespace xl::charting {

namespace {

bool Horizontal(const ChartPlot& plot) { return plot.barDirection == QLatin1String("bar"); }

// The bars of a plot: how wide each is and where each series' bar stands in its slot.
struct BarSlots {
    double width = 0;  // of one bar
    double start = 0;  // from the slot's middle to the first series' bar
    double step = 0;   // from one series' bar to the next's

    BarSlots(const ChartPlot& plot, double slot) {
        const bool stacking = Stacks(plot);
        const int n = std::max<int>(1, int(plot.series.size()));
        const double gap = std::clamp(plot.gapWidth, 0, 500) / 100.0;
        const double overlap = stacking ? 1.0 : std::clamp(plot.overlap, -100, 100) / 100.0;
        const double groups = stacking ? 1.0 : n - (n - 1) * overlap;
        width = slot / (groups + gap);
        start = -width * groups / 2;
        step = stacking ? 0 : width * (1 - overlap);
    }
};

class Bars : public PlotPainter {
public:
    PlotFrame Frame() const override { return PlotFrame::Categories; }

    void Gather(const ChartCanvas& canvas, const ChartPlot& plot, AxesNeeds& needs) const override {
        // Negative values stack downwards from zero on their own.
        GatherCategories(canvas.Chart(), plot, true, needs);
        needs.horizontal = needs.horizontal || Horizontal(plot);
        needs.betweenTicks = true;
    }

    void Legend(const ChartCanvas& canvas, const ChartPlot& plot,
                std::vector<LegendEntry>& out) const override {
        for (const ChartSeries* s : LegendOrder(plot, Horizontal(plot)))
            out.push_back(FillEntry(SeriesName(*s), SeriesFill(canvas, *s)));
    }

    void Draw(const ChartCanvas& canvas, const ChartPlot& plot,
              const PlotPlace& place) const override {
        QPainter& p = canvas.Painter();
        const AxisPlan& cat = *place.x;
        const size_t cats = place.points;
        const auto stacked = StackedPoints(plot, cats, true, BlanksAsZero(canvas.Chart()));
        const BarSlots bars(plot, SlotLength(cat, place.area, int(cats)));
        // Side by side, bars start where the category axis crosses the values.
        const double origin = Stacks(plot) ? 0 : place.y->origin;
        for (size_t s = 0; s < plot.series.size(); ++s) {
            const ChartSeries& ser = plot.series[s];
            const QPen outline = ChartCanvas::PenOf(ser.style, SeriesLine(canvas, ser), 1, true);
            const double offset = bars.start + double(s) * bars.step;
            for (size_t i = 0; i < cats; ++i) {
                auto [base, top] = stacked[s][i];
                if (!Finite(top))
                    continue;
                if (!Stacks(plot))
                    base = origin;
                const double centre = CategoryPosition(place, ser, i);
                const double a = ValueAt(*place.y, place.area, base),
                             b = ValueAt(*place.y, place.area, top);
                if (!Finite(centre) || !Finite(a) || !Finite(b))
                    continue;
                QRectF bar;
                if (!cat.horizontal) {
                    // Categories run upwards from the bottom.
                    const double y = centre - offset - bars.width;
                    bar =
                        QRectF(QPointF(std::min(a, b), y), QPointF(std::max(a, b), y + bars.width));
                } else {
                    const double x = centre + offset;
                    bar =
                        QRectF(QPointF(x, std::min(a, b)), QPointF(x + bars.width, std::max(a, b)));
                }
                p.fillRect(bar,
                           PointFill(canvas, ser, i, plot.varyColors && plot.series.size() == 1));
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
        const auto stacked = StackedPoints(plot, cats, true, BlanksAsZero(canvas.Chart()));
        const double origin = Stacks(plot) ? 0 : place.y->origin;
        ForEachLabel(
            plot, cats, [&](size_t s, size_t i, const ChartLabels& l, const QString& text) {
                if (s >= stacked.size() || !Finite(stacked[s][i].second))
                    return;
                const double c = CategoryPosition(place, plot.series[s], i);
                const double top = ValueAt(*place.y, area, stacked[s][i].second);
                const double base =
                    ValueAt(*place.y, area, Stacks(plot) ? stacked[s][i].first : origin);
                if (!Finite(c) || !Finite(top) || !Finite(base))
                    return;
                // Beside a clustered bar's end, inside a stacked one's middle.
                const bool inside = plot.grouping != QLatin1String("clustered") ||
                                    l.position == QLatin1String("ctr");
                const int nSeries = int(plot.series.size());
                const double slot = SlotLength(cat, area, int(cats));
                const double barW = slot / (nSeries + std::clamp(plot.gapWidth, 0, 500) / 100.0);
                const double shift = inside ? 0 : (double(s) - (nSeries - 1) / 2.0) * barW;
                // A bar below its origin has its end on the other side.
                const bool down = cat.horizontal ? top > base : top < base;
                if (cat.horizontal) {
                    const QPointF at(c + shift, inside ? (top + base) / 2
                                                : down ? top + 2
                                                       : top - 2);
                    DrawLabel(canvas, text, l, at,
                              inside ? Qt::AlignCenter
                              : down ? Qt::AlignTop
                                     : Qt::AlignBottom);
                } else {
                    const QPointF at(inside ? (top + base) / 2
                                     : down ? top - 3
                                            : top + 3,
                                     c - shift);
                    DrawLabel(canvas, text, l, at,
                              inside ? Qt::AlignCenter
                              : down ? (Qt::AlignRight | Qt::AlignVCenter)
                                     : (Qt::AlignLeft | Qt::AlignVCenter));
                }
            });
    }
};

}  // namespace

const PlotPainter& BarPainter() {
    static const Bars painter;
    return painter;
}

}  // namespace xl::charting
