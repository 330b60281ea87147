// Areas along categories: each series filled from its line down to zero (or to the series it
// stacks on), from the first category's edge to the last's.

#include "platform/workbook/chart/CategoryPlot.h"
#include "platform/workbook/chart/PlotData.h"
#include "platform/workbook/chart/SeriesLook.h"

#include <QPainter>
#include <QPainterPath>

namespace xl::charting {

namespace {

class Areas : public PlotPainter {
public:
    PlotFrame Frame() const override { return PlotFrame::Categories; }

    void Gather(const ChartPlot& plot, AxesNeeds& needs) const override {
        GatherCategories(plot, false, needs);
        needs.edgeToEdge = true;
    }

    void Legend(const ChartCanvas& canvas, const ChartPlot& plot,
                std::vector<LegendEntry>& out) const override {
        for (const ChartSeries& s : plot.series)
            out.push_back(FillEntry(SeriesName(s), SeriesFill(canvas, s)));
    }

    void Draw(const ChartCanvas& canvas, const ChartPlot& plot,
              const PlotPlace& place) const override {
        QPainter& p = canvas.Painter();
        const size_t cats = place.points;
        const auto stacked = StackedPoints(plot, cats, false);
        for (size_t k = 0; k < plot.series.size(); ++k) {
            // Areas that do not stack are drawn last first, so that the first stays in front.
            const size_t s = Stacks(plot) ? k : plot.series.size() - 1 - k;
            const ChartSeries& ser = plot.series[s];
            QPolygonF top, bottom;
            for (size_t i = 0; i < cats; ++i) {
                auto [base, v] = stacked[s][i];
                if (!Finite(v))
                    base = v = 0;
                top << PointAt(place, i, v);
                bottom.prepend(PointAt(place, i, base));
            }
            QPainterPath path;
            path.addPolygon(top + bottom);
            path.closeSubpath();
            p.fillPath(path, SeriesFill(canvas, ser));
            const QPen outline = ChartCanvas::PenOf(ser.style, SeriesLine(canvas, ser), 1, true);
            if (outline.style() != Qt::NoPen)
                p.strokePath(path, outline);
        }
    }

    void DrawLabels(const ChartCanvas& canvas, const ChartPlot& plot,
                    const PlotPlace& place) const override {
        DrawLabelsAbovePoints(canvas, plot, place);
    }
};

}  // namespace

const PlotPainter& AreaPainter() {
    static const Areas painter;
    return painter;
}

}  // namespace xl::charting
