/*
 * Lays out and draws one axis from its AxisPlan. A value axis maps numbers through its ValueScale,
 * while a category axis spaces its slots evenly; both map into the rectangle PlotRect leaves after
 * labels and tick marks. Rescale re-derives a value axis's scale and labels for a given length,
 * and LabelExtent and PlotRect then measure those labels. DrawAxis and DrawGrid both place their
 * lines at TickPositions, so the gridlines meet the tick marks.
 */
#include "platform/workbook/chart/ChartAxes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace xl::charting {

bool LabelsShown(const ChartAxis* a) {
    return !(a && (a->deleted || a->tickLabelPosition == QLatin1String("none")));
}

double TickOut(const ChartAxis* a) {
    if (!a || a->deleted)
        return 0;
    const QString& t = a->majorTickMark;
    // An unset tick mark counts as crossing: it reaches both out of the plot and into it by
    // kTickLength.
    return t == QLatin1String("out") || t == QLatin1String("cross") || t.isEmpty() ? kTickLength
                                                                                   : 0;
}

double TickIn(const ChartAxis* a) {
    if (!a || a->deleted)
        return 0;
    const QString& t = a->majorTickMark;
    return t == QLatin1String("in") || t == QLatin1String("cross") || t.isEmpty() ? kTickLength : 0;
}

void SetValueLabels(AxisPlan& a) {
    if (!a.values)
        return;
    // Category axes keep their texts. Value axes rebuild theirs from each tick of the current
    // scale, so the labels and Ticks() stay index-aligned, which DrawAxis relies on.
    a.labels.clear();
    for (double t : a.scale.Ticks())
        a.labels << Label(t, a.format);
}

double LabelExtent(const AxisPlan& a, bool across) {
    QFontMetricsF fm(a.look.font);
    // A horizontal axis needs the line height across itself, while a vertical one needs its widest
    // label.
    double w = 0;
    for (const QString& l : a.labels)
        w = std::max(w, fm.horizontalAdvance(l));
    const double h = fm.height();
    if (a.horizontal)
        return across ? h : w;
    return across ? w : h;
}

void Rescale(AxisPlan& a, double length) {
    if (!a.values)
        return;
    const double extent = LabelExtent(a, false);
    // As many steps are allowed as labels fit end to end. For example, 300 pixels of axis with
    // 15-pixel labels allow 20; with no label measured yet, 10 are allowed.
    a.options.maxSteps = extent > 0 ? int(length / extent) : 10;
    a.scale = ValueScale::Of(a.lo, a.hi, a.axis, a.options);
    SetValueLabels(a);
}

QRectF PlotRect(const QRectF& room, const AxisPlan& horizontal, const AxisPlan& vertical) {
    QRectF plot = room;
    // Labels centred on the ends of a value axis reach past the plot by half their size:
    // the plot leaves them room inside the diagram's.
    if (LabelsShown(vertical.axis) && vertical.values && !vertical.labels.isEmpty())
        plot.setTop(plot.top() + vertical.look.LineHeight() / 2);
    // A value axis, or categories on the ticks, puts its last label centred on the plot's right
    // edge, so half that label's width is kept free.
    if (LabelsShown(horizontal.axis) && (horizontal.values || horizontal.onTicks) &&
        !horizontal.labels.isEmpty()) {
        QFontMetricsF fm(horizontal.look.font);
        plot.setRight(plot.right() - fm.horizontalAdvance(horizontal.labels.back()) / 2);
    }
    // The vertical axis's labels and outward ticks take room on the left, and the horizontal
    // axis's take room below. Hidden labels take none, but outward ticks of an axis that is not
    // deleted still do.
    if (LabelsShown(vertical.axis))
        plot.setLeft(plot.left() + LabelExtent(vertical, true) + kLabelSpacing);
    plot.setLeft(plot.left() + TickOut(vertical.axis));
    if (LabelsShown(horizontal.axis))
        plot.setBottom(plot.bottom() - LabelExtent(horizontal, true) - kLabelSpacing);
    plot.setBottom(plot.bottom() - TickOut(horizontal.axis));
    return plot;
}

double ValueAt(const AxisPlan& a, const QRectF& plot, double v) {
    // Values beyond the scale are clamped to 5 % past either end, so they reach just outside the
    // plot. For example, Frac 0.25 on a vertical axis of a plot 200 high with its bottom at 210
    // gives 160.
    double fr = std::clamp(a.scale.Frac(v), -0.05, 1.05);
    if (a.axis && a.axis->reversed)
        fr = 1 - fr;
    return a.horizontal ? plot.left() + fr * plot.width() : plot.bottom() - fr * plot.height();
}

double CategoryAt(const AxisPlan& a, const QRectF& plot, double i, int count) {
    // On ticks, count points span count - 1 gaps from edge to edge; between ticks, each point sits
    // in the middle of its own slot. For example, 4 categories over 400 pixels lie at 50, 150, 250
    // and 350 between ticks, and at 0, 133.3, 266.7 and 400 on them.
    const double n = a.onTicks ? std::max(1, count - 1) : std::max(1, count);
    double fr = (i + (a.onTicks ? 0.0 : 0.5)) / n;
    if (a.onTicks && count == 1)
        fr = 0.5;
    if (a.axis && a.axis->reversed)
        fr = 1 - fr;
    return a.horizontal ? plot.left() + fr * plot.width() : plot.bottom() - fr * plot.height();
}

std::vector<double> TickPositions(const AxisPlan& a, const QRectF& plot) {
    std::vector<double> at;
    if (a.values) {
        for (double t : a.scale.Ticks())
            at.push_back(ValueAt(a, plot, t));
    } else {
        const int n = int(a.labels.size());
        // Between ticks, n + 1 ticks at i - 0.5 fall on the slot edges: 0, 100, ..., 400 for 4
        // categories over 400 pixels.
        for (int i = 0; i < (a.onTicks ? n : n + 1); ++i)
            at.push_back(CategoryAt(a, plot, i - (a.onTicks ? 0.0 : 0.5), n));
    }
    return at;
}

void DrawAxis(const ChartCanvas& canvas, const AxisPlan& a, const QRectF& plot, double crossAt) {
    QPainter& p = canvas.Painter();
    const QPen pen = ChartCanvas::PenOf(a.axis ? a.axis->lineStyle : ChartShapeStyle(),
                                        kAutoLineColor, 1, false);
    // A deleted axis draws no line and no ticks, and LabelsShown hides its labels too.
    const bool shown = !(a.axis && a.axis->deleted);
    QFontMetricsF fm(a.look.font);
    const std::vector<double> ticks = TickPositions(a, plot);
    if (shown && pen.style() != Qt::NoPen) {
        p.setPen(pen);
        if (a.horizontal) {
            const double y = canvas.CrispY(crossAt, pen);
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            for (double t : ticks) {
                const double x = canvas.CrispX(t, pen);
                // Inward ticks reach up into the plot, and outward ticks reach down below the
                // line.
                p.drawLine(QPointF(x, y - TickIn(a.axis)), QPointF(x, y + TickOut(a.axis)));
            }
        } else {
            const double x = canvas.CrispX(crossAt, pen);
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            for (double t : ticks) {
                const double y = canvas.CrispY(t, pen);
                // Outward ticks go left of the line, and inward ones go right into the plot.
                p.drawLine(QPointF(x - TickOut(a.axis), y), QPointF(x + TickIn(a.axis), y));
            }
        }
    }
    if (!LabelsShown(a.axis))
        return;
    const int n = int(a.labels.size());
    if (n == 0)
        return;
    if (a.horizontal) {
        const double top = plot.bottom() + TickOut(a.axis) + kLabelSpacing;
        double slot = a.values ? plot.width() / std::max(1, n - 1)
                               : plot.width() / std::max(1, a.onTicks ? n - 1 : n);
        double widest = 0;
        for (const QString& l : a.labels)
            widest = std::max(widest, fm.horizontalAdvance(l));
        // Labels too wide for their slot are thinned to every k-th one. For example, 46-pixel
        // labels need 50 pixels with the 4-pixel margin, so on 25-pixel slots every second label
        // is drawn.
        const int every = std::max(1, int(std::ceil((widest + 4) / std::max(1.0, slot))));
        for (int i = 0; i < n; i += every) {
            const double cx =
                a.values ? ValueAt(a, plot, a.scale.Ticks()[size_t(i)]) : CategoryAt(a, plot, i, n);
            // The 1000-pixel box centred on the label's place lets the text centre there whatever
            // its width.
            canvas.DrawText(a.labels[i], a.look, QRectF(cx - 500, top, 1000, fm.height()),
                            Qt::AlignHCenter | Qt::AlignTop);
        }
    } else {
        const double right = plot.left() - TickOut(a.axis) - kLabelSpacing;
        const double slot = plot.height() / std::max(1, n);
        // Value labels all show; category labels are thinned when their line height exceeds the
        // slot.
        const int every =
            a.values ? 1 : std::max(1, int(std::ceil(fm.height() / std::max(1.0, slot))));
        // Labels are elided to fit between the layout's left edge and the axis, with at least 1
        // pixel allowed.
        const double leftRoom = std::max(1.0, right);
        for (int i = 0; i < n; i += every) {
            const double cy =
                a.values ? ValueAt(a, plot, a.scale.Ticks()[size_t(i)]) : CategoryAt(a, plot, i, n);
            canvas.DrawText(fm.elidedText(a.labels[i], Qt::ElideRight, leftRoom), a.look,
                            QRectF(right - leftRoom, cy - fm.height() / 2, leftRoom, fm.height()),
                            Qt::AlignRight | Qt::AlignVCenter);
        }
    }
}

void DrawGrid(const ChartCanvas& canvas, const AxisPlan& a, const QRectF& plot) {
    if (!a.axis || !a.axis->majorGridlines)
        return;
    const QPen pen = ChartCanvas::PenOf(a.axis->gridStyle, kAutoLineColor, 1, false);
    if (pen.style() == Qt::NoPen)
        return;
    QPainter& p = canvas.Painter();
    p.setPen(pen);
    for (double v : TickPositions(a, plot)) {
        // Each gridline crosses the whole plot at a tick position, perpendicular to the axis.
        const double c = a.horizontal ? canvas.CrispX(v, pen) : canvas.CrispY(v, pen);
        if (a.horizontal)
            p.drawLine(QPointF(c, plot.top()), QPointF(c, plot.bottom()));
        else
            p.drawLine(QPointF(plot.left(), c), QPointF(plot.right(), c));
    }
}

}  // namespace xl::charting
