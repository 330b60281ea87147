// Pies and doughnuts: each point a slice of its share, clockwise from twelve o'clock (turned
// by the first slice's angle); a doughnut's series are rings from the inside out. Labels sit
// inside their slices where they fit, else outside, and the pie shrinks to give them room.

#include "platform/workbook/chart/DataLabels.h"
#include "platform/workbook/chart/PlotPainter.h"
#include "platform/workbook/chart/SeriesLook.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace xl::charting {

namespace {

// A pie's label: its text, and inside its slice or outside the pie.
struct PieLabel {
    QString text;
    const ChartLabels* labels = nullptr;
    double angle = 0;  // the slice's middle, degrees counter-clockwise from three o'clock
    double from = 0, span = 0;
    double innerFraction = 0;  // where the ring starts, as a share of the radius
    QSizeF size;
    bool outside = false;
};

// Where a label's box lies for a pie of radius `r` at `c`.
QRectF PieLabelBox(const PieLabel& l, QPointF c, double r) {
    const double a = l.angle * M_PI / 180.0, cx = std::cos(a), cy = -std::sin(a);
    if (!l.outside) {
        // Inside: at three quarters of the radius, or in the ring's middle.
        const double at = l.innerFraction > 0 ? (1 + l.innerFraction) / 2 : 0.74;
        const QPointF m(c.x() + at * r * cx, c.y() + at * r * cy);
        return QRectF(m.x() - l.size.width() / 2, m.y() - l.size.height() / 2, l.size.width(),
                      l.size.height());
    }
    // Outside: just beyond the edge, the box on the side away from the centre.
    const QPointF e(c.x() + (r + 4) * cx, c.y() + (r + 4) * cy);
    const double x = cx >= 0 ? e.x() : e.x() - l.size.width();
    const double y = e.y() - l.size.height() / 2 + cy * l.size.height() / 2;
    return QRectF(x, y, l.size.width(), l.size.height());
}

// Whether an inside label fits its slice: every corner within the pie and the slice's angles.
bool FitsInside(const PieLabel& l, QPointF c, double r) {
    const QRectF box = PieLabelBox(l, c, r);
    for (const QPointF& q : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        const double ux = q.x() - c.x(), uy = c.y() - q.y();
        const double dist = std::hypot(ux, uy);
        if (dist > r || dist < l.innerFraction * r)
            return false;
        if (std::fabs(l.span) >= 359.9)
            continue;
        double ang = std::atan2(uy, ux) * 180.0 / M_PI;
        // The slice runs clockwise from `from` over `span` (negative) degrees.
        double rel = std::fmod(l.from - ang + 720.0, 360.0);
        if (rel > -l.span)
            return false;
    }
    return true;
}

// Calls `slice(point, from, span, total)` for each slice of a ring, in degrees counter-
// clockwise from three o'clock: the first starts at twelve (turned by the first slice's
// angle) and the slices run clockwise, so each span is negative.
template <class Slice>
void Slices(const ChartPlot& plot, const ChartSeries& s, Slice slice) {
    double total = 0;
    const size_t n = std::min(s.values.size(), kMaxDrawnPoints);
    for (size_t i = 0; i < n; ++i)
        if (Finite(s.values[i]))
            total += std::fabs(s.values[i]);
    if (total <= 0)
        return;
    double angle = 90.0 - plot.firstSliceAngle;
    for (size_t i = 0; i < n; ++i) {
        if (!Finite(s.values[i]) || s.values[i] == 0)
            continue;
        const double span = -std::fabs(s.values[i]) / total * 360.0;
        slice(i, angle, span, total);
        angle += span;
    }
}

class Pies : public PlotPainter {
public:
    // A doughnut draws its series as rings around a hole, a pie its first series.
    explicit Pies(bool doughnut) : doughnut_(doughnut) {}

    PlotFrame Frame() const override { return PlotFrame::Room; }

    void Legend(const ChartCanvas& canvas, const ChartPlot& plot,
                std::vector<LegendEntry>& out) const override {
        // One entry for each point of the first series: the slices.
        if (plot.series.empty())
            return;
        const ChartSeries& s = plot.series.front();
        const size_t n = std::min({s.values.size(), kMaxDrawnPoints, size_t(100)});
        for (size_t i = 0; i < n; ++i)
            out.push_back(FillEntry(i < size_t(s.categories.size()) ? s.categories[qsizetype(i)]
                                                                    : QString::number(i + 1),
                                    PointFill(canvas, s, i, true)));
    }

    void Draw(const ChartCanvas& canvas, const ChartPlot& plot,
              const PlotPlace& place) const override {
        const QRectF& room = place.area;
        QPainter& p = canvas.Painter();
        if (room.width() < 4 || room.height() < 4 || plot.series.empty())
            return;
        const bool doughnut = doughnut_;
        const size_t rings = doughnut ? plot.series.size() : 1;
        const double hole = doughnut ? std::clamp(plot.holeSize, 10, 90) / 100.0 : 0.0;
        const QPointF c = room.center();
        double r = std::min(room.width(), room.height()) / 2;
        // The labels, each inside its slice where it fits (Calc's best fit), else outside;
        // labels outside make the pie smaller until they fit the room too.
        std::vector<PieLabel> labels;
        const ChartSeries& outerRing = plot.series[rings - 1];
        Slices(plot, outerRing, [&](size_t i, double from, double span, double total) {
            const ChartLabels& l = LabelsOf(outerRing, i);
            if (!l.Any())
                return;
            PieLabel pl;
            pl.text = LabelText(l, outerRing, i, std::fabs(outerRing.values[i]) / total);
            pl.labels = &l;
            pl.angle = from + span / 2;
            pl.from = from;
            pl.span = span;
            pl.innerFraction = doughnut ? hole + (1 - hole) * double(rings - 1) / double(rings) : 0;
            pl.size = canvas.Look(l.text, kDefaultPoints, false).Size(pl.text);
            pl.outside = l.position == QLatin1String("outEnd");
            labels.push_back(pl);
        });
        for (PieLabel& l : labels)
            if (!l.outside && l.labels->position != QLatin1String("ctr") &&
                l.labels->position != QLatin1String("inEnd"))
                l.outside = !FitsInside(l, c, r);
        auto fits = [&](double radius) {
            QRectF used(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
            for (const PieLabel& l : labels)
                if (l.outside)
                    used |= PieLabelBox(l, c, radius);
            return room.adjusted(-1, -1, 1, 1).contains(used);
        };
        for (int guard = 0; guard < 200 && r > 4 && !fits(r); ++guard)
            r *= 0.98;
        if (r < 2)
            return;
        const QRectF outer(c.x() - r, c.y() - r, 2 * r, 2 * r);
        const double ringW = r * (1 - hole) / double(rings);
        for (size_t ring = 0; ring < rings; ++ring) {
            const ChartSeries& s = plot.series[ring];
            const double inset = ringW * double(ring);
            const QRectF box = outer.adjusted(inset, inset, -inset, -inset);
            const QPen slicePen = ChartCanvas::PenOf(s.style, canvas.Background(), 1, true);
            Slices(plot, s, [&](size_t i, double from, double span, double) {
                p.setPen(slicePen);
                p.setBrush(PointFill(canvas, s, i, true));
                p.drawPie(box, int(std::lround(from * 16)), int(std::lround(span * 16)));
            });
        }
        if (doughnut) {
            p.setPen(Qt::NoPen);
            p.setBrush(canvas.Background());
            p.drawEllipse(QRectF(c.x() - r * hole, c.y() - r * hole, 2 * r * hole, 2 * r * hole));
        }
        for (const PieLabel& l : labels)
            canvas.DrawText(l.text, canvas.Look(l.labels->text, kDefaultPoints, false),
                            PieLabelBox(l, c, r).adjusted(-1, 0, 1, 0));
    }

private:
    bool doughnut_ = false;
};

}  // namespace

const PlotPainter& PiePainter() {
    static const Pies painter(false);
    return painter;
}

const PlotPainter& DoughnutPainter() {
    static const Pies painter(true);
    return painter;
}

}  // namespace xl::charting
