#include "platform/workbook/chart/AxesFrame.h"

#include "platform/workbook/chart/PlotData.h"

#include <QPainter>

#include <algorithm>
#include <limits>
#include <utility>

namespace xl::charting {

namespace {

// The chart's first value axis (or category axis), or its second.
const ChartAxis* FindAxis(const ChartData& chart, bool valueAxis, bool second = false) {
    int seen = 0;
    for (const ChartAxis& a : chart.axes) {
        const bool isValue = a.kind == QLatin1String("valAx");
        if (isValue == valueAxis && seen++ == int(second))
            return &a;
    }
    return nullptr;
}

}  // namespace

void DrawAxesFrame(const ChartCanvas& canvas, const std::vector<PaintedPlot>& plots,
                   QRectF remaining) {
    if (plots.empty())
        return;
    const ChartData& chart = canvas.Chart();
    const bool xValues = plots.front().painter->Frame() == PlotFrame::XValues;
    AxesNeeds needs;
    for (const PaintedPlot& p : plots)
        p.painter->Gather(*p.plot, needs);

    AxisPlan value, other;
    value.axis = FindAxis(chart, true);
    other.axis = FindAxis(chart, false);
    value.look =
        canvas.Look(value.axis ? value.axis->text : ChartTextStyle(), kDefaultPoints, false);
    value.format = ValueFormat(chart, value.axis);
    value.lo = needs.lo;
    value.hi = needs.hi;
    if (xValues) {
        // The first value axis of a chart of x values is its x axis unless it stands at a side.
        const ChartAxis* xAxis = FindAxis(chart, true, false);
        const ChartAxis* yAxis = FindAxis(chart, true, true);
        if (xAxis && yAxis &&
            (xAxis->position == QLatin1String("l") || xAxis->position == QLatin1String("r")))
            std::swap(xAxis, yAxis);
        value.axis = yAxis;
        other.axis = xAxis;
        other.values = true;
        other.look = canvas.Look(xAxis ? xAxis->text : ChartTextStyle(), kDefaultPoints, false);
        other.format = ValueFormat(chart, xAxis);
        // Only values show where they are; x values start the axis where they start.
        other.options.wideToZero = other.options.narrowToZero = false;
        other.lo = needs.xLo;
        other.hi = needs.xHi;
    } else {
        other.values = false;
        other.look =
            canvas.Look(other.axis ? other.axis->text : ChartTextStyle(), kDefaultPoints, false);
        other.labels = needs.categories;
        while (size_t(other.labels.size()) < needs.points)
            other.labels << QString::number(other.labels.size() + 1);
        other.labels = other.labels.mid(0, qsizetype(needs.points));
        // Points sit between the tick marks unless the value axis says they sit on them;
        // areas run from edge to edge.
        const QString between = value.axis ? value.axis->crossBetween : QString();
        other.onTicks = between.isEmpty() ? needs.edgeToEdge : between == QLatin1String("midCat");
        if (needs.betweenTicks)
            other.onTicks = false;
    }
    if (value.hi < value.lo) {  // no cached values at all: an empty frame
        value.lo = 0;
        value.hi = 0;
    }
    if (other.values && other.hi < other.lo)
        other.lo = other.hi = 0;
    value.horizontal = needs.horizontal;
    other.horizontal = !needs.horizontal;
    AxisPlan& h = value.horizontal ? value : other;
    AxisPlan& v = value.horizontal ? other : value;

    // Axis titles take their room first, then the diagram gets what is left, less the
    // page distance on every side.
    const QString hTitle = h.axis ? h.axis->title : QString();
    const QString vTitle = v.axis ? v.axis->title : QString();
    const TextLook hTitleLook =
        canvas.Look(h.axis ? h.axis->titleText : ChartTextStyle(), kDefaultPoints, true);
    const TextLook vTitleLook =
        canvas.Look(v.axis ? v.axis->titleText : ChartTextStyle(), kDefaultPoints, true);
    QSizeF hTitleSize, vTitleSize;
    if (!hTitle.isEmpty()) {
        hTitleSize = hTitleLook.Size(hTitle) + QSizeF(2 * kTextPadX, 2 * kTextPadY);
        remaining.setBottom(remaining.bottom() - hTitleSize.height() - kXAxisTitleDistance);
    }
    if (!vTitle.isEmpty()) {
        vTitleSize = vTitleLook.Size(vTitle) + QSizeF(2 * kTextPadX, 2 * kTextPadY);
        vTitleSize.transpose();
        remaining.setLeft(remaining.left() + vTitleSize.width() + kYAxisTitleDistance);
    }
    const double dx = canvas.Dx(), dy = canvas.Dy();
    const QRectF room = remaining.adjusted(dx, dy, -dx, -dy);
    if (room.width() < 8 || room.height() < 8)
        return;

    // Labels decide the plot's size and the plot's size how many labels there are: twice.
    value.options.maxSteps = 10;
    value.scale = ValueScale::Of(value.lo, value.hi, value.axis, value.options);
    SetValueLabels(value);
    if (other.values) {
        other.scale = ValueScale::Of(other.lo, other.hi, other.axis, other.options);
        SetValueLabels(other);
    }
    QRectF plot = PlotRect(room, h, v);
    for (int pass = 0; pass < 2; ++pass) {
        Rescale(h, plot.width());
        Rescale(v, plot.height());
        plot = PlotRect(room, h, v);
    }
    if (plot.width() < 4 || plot.height() < 4)
        return;

    // The plot area's own fill and outline, then gridlines, then the data, then the axes.
    QPainter& p = canvas.Painter();
    const ChartShapeStyle& ps = chart.plotStyle;
    if (ps.fill == ChartPaint::Solid)
        p.fillRect(canvas.Snapped(plot), ps.fillColor);
    DrawGrid(canvas, h, plot);
    DrawGrid(canvas, v, plot);
    canvas.DrawFrame(plot, ChartCanvas::PenOf(ps, kAutoLineColor, 1, true));
    const PlotPlace place{plot, &other, &value, needs.points};
    p.save();
    p.setClipRect(plot.adjusted(-8, -8, 8, 8));
    for (const PaintedPlot& pp : plots)
        pp.painter->Draw(canvas, *pp.plot, place);
    p.restore();
    // Each axis crosses the other at zero, or at its end nearest zero.
    auto crossing = [&](const AxisPlan& across) {
        if (!across.values)
            return across.horizontal ? plot.left() : plot.bottom();
        const double z = std::clamp(0.0, across.scale.min, across.scale.max);
        return ValueAt(across, plot, z);
    };
    DrawAxis(canvas, h, plot, crossing(v));
    DrawAxis(canvas, v, plot, crossing(h));
    if (!hTitle.isEmpty()) {
        const double top = plot.bottom() + TickOut(h.axis) +
                           (LabelsShown(h.axis) ? kLabelSpacing + LabelExtent(h, true) : 0) + dy;
        canvas.DrawText(hTitle, hTitleLook,
                        QRectF(plot.center().x() - hTitleSize.width() / 2, top, hTitleSize.width(),
                               hTitleSize.height()));
    }
    if (!vTitle.isEmpty()) {
        const double right = plot.left() - TickOut(v.axis) -
                             (LabelsShown(v.axis) ? kLabelSpacing + LabelExtent(v, true) : 0) - dx;
        canvas.DrawUpwards(vTitle, vTitleLook,
                           QPointF(right - vTitleSize.width() / 2, plot.center().y()));
    }
    for (const PaintedPlot& pp : plots)
        pp.painter->DrawLabels(canvas, *pp.plot, place);
}

}  // namespace xl::charting
