#include "platform/workbook/chart/AxesFrame.h"

#include "platform/workbook/NumberFormat.h"
#include "platform/workbook/chart/PlotData.h"

#include <QPainter>

#include <algorithm>
#include <limits>
#include <utility>

namespace xl::charting {

namespace {

const ChartAxis* AxisById(const ChartData& chart, int id) {
    for (const ChartAxis& a : chart.axes)
        if (a.id == id)
            return &a;
    return nullptr;
}

// The chart's first value axis (or category axis), or its second: for parts that do not say
// which axes a plot uses.
const ChartAxis* FindAxis(const ChartData& chart, bool valueAxis, bool second = false) {
    int seen = 0;
    for (const ChartAxis& a : chart.axes) {
        const bool isValue = a.kind == QLatin1String("valAx");
        if (isValue == valueAxis && seen++ == int(second))
            return &a;
    }
    return nullptr;
}

// The plots drawn against one pair of axes: the chart's first (primary) pair, or a second
// one (secondary axes), each with its own scales.
struct AxisGroup {
    std::pair<int, int> ids{-1, -1};
    std::vector<PaintedPlot> plots;
    AxesNeeds needs;
    AxisPlan x, y;  // x: the categories, dates or x values; y: the values
};

std::vector<AxisGroup> Groups(const std::vector<PaintedPlot>& plots) {
    std::vector<AxisGroup> groups;
    for (const PaintedPlot& pp : plots) {
        const std::vector<int>& ids = pp.plot->axisIds;
        const std::pair<int, int> key =
            ids.size() >= 2 ? std::pair(ids[0], ids[1]) : std::pair(-1, -1);
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const AxisGroup& g) { return g.ids == key; });
        if (it == groups.end()) {
            groups.push_back({});
            groups.back().ids = key;
            it = groups.end() - 1;
        }
        it->plots.push_back(pp);
    }
    return groups;
}

// Whether the group's categories are dates to space by time: a date axis, or an automatic
// category axis over dates.
bool DateCategories(const AxisGroup& g) {
    const ChartAxis* axis = g.x.axis;
    if (!axis || !(axis->kind == QLatin1String("dateAx") ||
                   (axis->kind == QLatin1String("catAx") && axis->automatic)))
        return false;
    bool any = false;
    for (const PaintedPlot& pp : g.plots)
        for (const ChartSeries& s : pp.plot->series) {
            if (s.xValues.empty())
                continue;
            if (axis->kind != QLatin1String("dateAx") && !IsDateFormat(s.categoryFormat))
                return false;
            any = true;
        }
    return any;
}

// Plans the group's axes from what its plots ask of them.
void PlanGroup(const ChartCanvas& canvas, AxisGroup& g, bool xValues) {
    const ChartData& chart = canvas.Chart();
    for (const PaintedPlot& p : g.plots)
        p.painter->Gather(canvas, *p.plot, g.needs);
    const AxesNeeds& needs = g.needs;
    AxisPlan &x = g.x, &y = g.y;
    if (g.ids.first >= 0) {
        x.axis = AxisById(chart, g.ids.first);
        y.axis = AxisById(chart, g.ids.second);
    } else {
        x.axis = FindAxis(chart, xValues);
        y.axis = FindAxis(chart, true, xValues);
    }
    // The x axis of a chart of x values stands below the plot, whichever the part names first.
    if (xValues && x.axis && y.axis &&
        (x.axis->position == QLatin1String("l") || x.axis->position == QLatin1String("r")))
        std::swap(x.axis, y.axis);
    y.kind = AxisScaleKind::Values;
    y.look = canvas.Look(y.axis ? y.axis->text : ChartTextStyle(), kDefaultPoints, false);
    y.format = ValueFormat(chart, y.axis);
    y.lo = needs.lo;
    y.hi = needs.hi;
    if (y.hi < y.lo)  // no values at all: an empty frame
        y.lo = y.hi = 0;
    y.options.percent = std::any_of(g.plots.begin(), g.plots.end(),
                                    [](const PaintedPlot& p) { return PercentStacked(*p.plot); });
    // A logarithmic scale starts from the smallest positive value.
    y.positiveLo = std::numeric_limits<double>::infinity();
    for (const PaintedPlot& p : g.plots)
        for (const ChartSeries& s : p.plot->series)
            for (double v : s.values)
                if (Finite(v) && v > 0)
                    y.positiveLo = std::min(y.positiveLo, v);
    x.look = canvas.Look(x.axis ? x.axis->text : ChartTextStyle(), kDefaultPoints, false);
    if (xValues) {
        x.kind = AxisScaleKind::Values;
        x.format = ValueFormat(chart, x.axis);
        // Only values show where they are; x values start the axis where they start.
        x.options.wideToZero = x.options.narrowToZero = false;
        x.lo = needs.xLo;
        x.hi = needs.xHi;
        if (x.hi < x.lo)
            x.lo = x.hi = 0;
        x.positiveLo = x.lo > 0 ? x.lo : 1;
    } else {
        x.kind = AxisScaleKind::Categories;
        x.labels = needs.categories;
        while (size_t(x.labels.size()) < needs.points)
            x.labels << QString::number(x.labels.size() + 1);
        x.labels = x.labels.mid(0, qsizetype(needs.points));
        // Points sit between the tick marks unless the value axis says they sit on them;
        // areas run from edge to edge.
        const QString between = y.axis ? y.axis->crossBetween : QString();
        x.onTicks = between.isEmpty() ? needs.edgeToEdge : between == QLatin1String("midCat");
        if (needs.betweenTicks)
            x.onTicks = false;
        if (DateCategories(g)) {
            std::vector<double> dates;
            QString format;
            for (const PaintedPlot& p : g.plots)
                for (const ChartSeries& s : p.plot->series) {
                    dates.insert(dates.end(), s.xValues.begin(), s.xValues.end());
                    if (format.isEmpty())
                        format = s.categoryFormat;
                }
            x.kind = AxisScaleKind::Dates;
            x.dates = DateScale::Of(dates, x.axis, !x.onTicks);
            const QString own = x.axis ? x.axis->numberFormat : QString();
            x.format = !own.isEmpty() && own != QLatin1String("General") ? own
                       : !format.isEmpty()                               ? format
                                           : QStringLiteral("yyyy-mm-dd");
            SetLabels(x);
        }
    }
    y.horizontal = needs.horizontal;
    x.horizontal = !needs.horizontal;
    y.scale = ValueScale::Of(y.axis && y.axis->logBase > 0 ? y.positiveLo : y.lo, y.hi, y.axis,
                             y.options);
    SetLabels(y);
    if (x.IsValues()) {
        x.scale = ValueScale::Of(x.axis && x.axis->logBase > 0 ? x.positiveLo : x.lo, x.hi, x.axis,
                                 x.options);
        SetLabels(x);
    }
}

// Where each axis of the groups stands, now that their scales are known.
void PlaceAxes(std::vector<AxisGroup>& groups) {
    for (AxisGroup& g : groups) {
        PlaceAxis(g.x, g.y);
        PlaceAxis(g.y, g.x);
    }
}

std::vector<const AxisPlan*> AllAxes(const std::vector<AxisGroup>& groups) {
    std::vector<const AxisPlan*> out;
    for (const AxisGroup& g : groups) {
        out.push_back(&g.x);
        out.push_back(&g.y);
    }
    return out;
}

// An axis's title and where it goes: beside the plot on the side of the axis's labels.
struct AxisTitle {
    const AxisPlan* axis = nullptr;
    QString text;
    TextLook look;
    QSizeF size;  // as it stands on the chart (turned for a vertical axis)
};

}  // namespace

void DrawAxesFrame(const ChartCanvas& canvas, const std::vector<PaintedPlot>& plots,
                   QRectF remaining) {
    if (plots.empty())
        return;
    const bool xValues = plots.front().painter->Frame() == PlotFrame::XValues;
    std::vector<AxisGroup> groups = Groups(plots);
    for (AxisGroup& g : groups)
        PlanGroup(canvas, g, xValues);
    PlaceAxes(groups);

    // Axis titles take their room first, then the diagram gets what is left, less the
    // page distance on every side.
    std::vector<AxisTitle> titles;
    for (const AxisPlan* a : AllAxes(groups)) {
        if (!a->axis || a->axis->title.isEmpty() || !a->Shown())
            continue;
        AxisTitle t{a, a->axis->title, canvas.Look(a->axis->titleText, kDefaultPoints, true), {}};
        t.size = t.look.Size(t.text) + QSizeF(2 * kTextPadX, 2 * kTextPadY);
        if (!a->horizontal)
            t.size.transpose();
        if (a->horizontal && !a->labelsFar)
            remaining.setBottom(remaining.bottom() - t.size.height() - kXAxisTitleDistance);
        else if (a->horizontal)
            remaining.setTop(remaining.top() + t.size.height() + kXAxisTitleDistance);
        else if (a->labelsFar)
            remaining.setRight(remaining.right() - t.size.width() - kYAxisTitleDistance);
        else
            remaining.setLeft(remaining.left() + t.size.width() + kYAxisTitleDistance);
        titles.push_back(t);
    }
    const double dx = canvas.Dx(), dy = canvas.Dy();
    const QRectF room = remaining.adjusted(dx, dy, -dx, -dy);
    if (room.width() < 8 || room.height() < 8)
        return;

    // Labels decide the plot's size and the plot's size how many labels there are: twice.
    QRectF plot = PlotRect(room, AllAxes(groups));
    for (int pass = 0; pass < 2; ++pass) {
        for (AxisGroup& g : groups) {
            Rescale(g.x, g.x.horizontal ? plot.width() : plot.height());
            Rescale(g.y, g.y.horizontal ? plot.width() : plot.height());
        }
        PlaceAxes(groups);
        plot = PlotRect(room, AllAxes(groups));
    }
    if (plot.width() < 4 || plot.height() < 4)
        return;

    // The plot area's own fill and outline, then gridlines, then the data, then the axes.
    QPainter& p = canvas.Painter();
    const ChartShapeStyle& ps = canvas.Chart().plotStyle;
    if (ps.fill == ChartPaint::Solid)
        p.fillRect(canvas.Snapped(plot), ps.fillColor);
    for (const AxisGroup& g : groups) {
        DrawGrid(canvas, g.x.horizontal ? g.x : g.y, plot);
        DrawGrid(canvas, g.x.horizontal ? g.y : g.x, plot);
    }
    canvas.DrawFrame(plot, ChartCanvas::PenOf(ps, kAutoLineColor, 1, true));
    p.save();
    p.setClipRect(plot.adjusted(-8, -8, 8, 8));
    for (const AxisGroup& g : groups) {
        const PlotPlace place{plot, &g.x, &g.y, g.needs.points};
        for (const PaintedPlot& pp : g.plots)
            pp.painter->Draw(canvas, *pp.plot, place);
    }
    p.restore();
    for (const AxisGroup& g : groups) {
        DrawAxis(canvas, g.x.horizontal ? g.x : g.y, g.x.horizontal ? g.y : g.x, plot);
        DrawAxis(canvas, g.x.horizontal ? g.y : g.x, g.x.horizontal ? g.x : g.y, plot);
    }
    // Each title beyond its axis's labels, centred on the plot's side.
    auto rooms = [&](bool horizontal, bool far) {
        double r = 0;
        for (const AxisPlan* a : AllAxes(groups))
            if (a->horizontal == horizontal && a->labelsFar == far)
                r = std::max(r, OutsideRoom(*a));
        return r;
    };
    for (const AxisTitle& t : titles) {
        const AxisPlan& a = *t.axis;
        const double beyond = rooms(a.horizontal, a.labelsFar);
        if (a.horizontal) {
            const double top = a.labelsFar ? plot.top() - beyond - dy - t.size.height()
                                           : plot.bottom() + beyond + dy;
            canvas.DrawText(t.text, t.look,
                            QRectF(plot.center().x() - t.size.width() / 2, top, t.size.width(),
                                   t.size.height()));
        } else {
            const double edge = a.labelsFar ? plot.right() + beyond + dx + t.size.width() / 2
                                            : plot.left() - beyond - dx - t.size.width() / 2;
            canvas.DrawUpwards(t.text, t.look, QPointF(edge, plot.center().y()));
        }
    }
    for (const AxisGroup& g : groups) {
        const PlotPlace place{plot, &g.x, &g.y, g.needs.points};
        for (const PaintedPlot& pp : g.plots)
            pp.painter->DrawLabels(canvas, *pp.plot, place);
    }
}

}  // namespace xl::charting
