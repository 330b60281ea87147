#include "platform/workbook/chart/ChartAxes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace xl::charting {

namespace {

bool Reversed(const AxisPlan& a) { return a.axis && a.axis->reversed; }

// The date units at which a date axis has its labels: its ticks, or the middles of the units
// its points sit in.
std::vector<double> DateLabelUnits(const AxisPlan& a) {
    std::vector<double> at;
    for (double u : a.dates.Ticks())
        if (!a.dates.shifted)
            at.push_back(u);
        else if (u < a.dates.last)
            at.push_back(u + 0.5);
    return at;
}

// Every how many labels of a horizontal axis show: labels closer than 4 pixels show every so
// many.
int LabelRhythm(const AxisPlan& a, double length) {
    const int n = int(a.labels.size());
    const double slot = a.IsValues() ? length / std::max(1, n - 1)
                        : a.kind == AxisScaleKind::Dates
                            ? length / std::max(1.0, a.dates.last - a.dates.first) * a.dates.step
                            : length / std::max(1, a.onTicks ? n - 1 : n);
    QFontMetricsF fm(a.look.font);
    double widest = 0;
    for (const QString& l : a.labels)
        widest = std::max(widest, fm.horizontalAdvance(l));
    return std::max(1, int(std::ceil((widest + 4) / std::max(1e-3, slot))));
}

}  // namespace

bool AxisPlan::Shown() const { return !(axis && axis->deleted); }

bool AxisPlan::LabelsShown() const {
    return !(axis && (axis->deleted || axis->tickLabelPosition == QLatin1String("none")));
}

double TickOut(const ChartAxis* a) {
    if (!a || a->deleted)
        return 0;
    const QString& t = a->majorTickMark;
    return t == QLatin1String("out") || t == QLatin1String("cross") || t.isEmpty() ? kTickLength
                                                                                   : 0;
}

double TickIn(const ChartAxis* a) {
    if (!a || a->deleted)
        return 0;
    const QString& t = a->majorTickMark;
    return t == QLatin1String("in") || t == QLatin1String("cross") || t.isEmpty() ? kTickLength : 0;
}

void SetLabels(AxisPlan& a) {
    if (a.kind == AxisScaleKind::Categories)
        return;
    a.labels.clear();
    if (a.kind == AxisScaleKind::Dates) {
        for (double u : DateLabelUnits(a))
            a.labels << Label(a.dates.Serial(std::floor(u)), a.format);
        return;
    }
    for (double t : a.scale.Ticks())
        a.labels << Label(t, a.format);
}

double LabelExtent(const AxisPlan& a, bool across) {
    QFontMetricsF fm(a.look.font);
    double w = 0;
    for (const QString& l : a.labels)
        w = std::max(w, fm.horizontalAdvance(l));
    const double h = fm.height();
    if (a.horizontal)
        return across ? h : w;
    return across ? w : h;
}

void Rescale(AxisPlan& a, double length) {
    if (!a.IsValues())
        return;
    const double extent = LabelExtent(a, false);
    a.options.maxSteps = extent > 0 ? int(length / extent) : 10;
    a.scale = ValueScale::Of(a.scale.logBase > 0 ? a.positiveLo : a.lo, a.hi, a.axis, a.options);
    SetLabels(a);
}

void PlaceAxis(AxisPlan& a, AxisPlan& crossed) {
    const ChartAxis* ax = a.axis;
    const QString crosses = ax ? ax->crosses : QString();
    const bool at = ax && ax->hasCrossesAt;
    const bool toEnd = crosses == QLatin1String("max") && !at;
    double share = toEnd ? 1 : 0;
    if (crossed.IsValues()) {
        const ValueScale& s = crossed.scale;
        double v = at                                ? ax->crossesAt
                   : crosses == QLatin1String("max") ? s.max
                   : crosses == QLatin1String("min") ? s.min
                                                     : s.Origin();
        v = std::clamp(v, s.min, s.max);
        crossed.origin = v;
        share = s.Frac(v);
        if (!Finite(share))
            share = 0;
    } else if (at) {
        // Categories are crossed at a category's number, counted from 1.
        const int n = int(crossed.labels.size());
        share = n > 1 ? (ax->crossesAt - 1) / double(n - 1) : 0;
    }
    a.crossing = std::clamp(share, 0.0, 1.0);
    // Labels next to the line face the start of the axis it crosses (its end when crossing at
    // its maximum); low and high ones stand at its start or its end.
    const QString pos = ax ? ax->tickLabelPosition : QString();
    const bool low = pos == QLatin1String("low"), high = pos == QLatin1String("high");
    const bool faceEnd = high || (!low && toEnd);
    a.labelsFrom = low ? 0 : high ? 1 : a.crossing;
    a.labelsFar = faceEnd != Reversed(crossed);
    a.outside = faceEnd ? a.labelsFrom >= 1 - 1e-9 : a.labelsFrom <= 1e-9;
}

double OutsideRoom(const AxisPlan& a) {
    if (!a.outside)
        return 0;
    const double tick = a.labelsFrom == a.crossing ? TickOut(a.axis) : 0;
    return tick + (a.LabelsShown() ? kLabelSpacing + LabelExtent(a, true) : 0);
}

QRectF PlotRect(const QRectF& room, const std::vector<const AxisPlan*>& axes) {
    double left = 0, right = 0, top = 0, bottom = 0;
    for (const AxisPlan* a : axes) {
        const double r = OutsideRoom(*a);
        double& side =
            a->horizontal ? (a->labelsFar ? top : bottom) : (a->labelsFar ? right : left);
        side = std::max(side, r);
    }
    // Labels centred on the ends of an axis reach past the plot by half their size: the plot
    // leaves them room inside the diagram's.
    for (const AxisPlan* a : axes) {
        if (!a->LabelsShown() || a->labels.isEmpty())
            continue;
        const bool atEnds =
            a->IsValues() || a->onTicks || (a->kind == AxisScaleKind::Dates && !a->dates.shifted);
        if (!atEnds)
            continue;
        if (!a->horizontal) {
            const double half = a->look.LineHeight() / 2;
            top = std::max(top, half);
            bottom = std::max(bottom, half);
        } else {
            QFontMetricsF fm(a->look.font);
            // The last of a date axis's labels shows only where the rhythm of its labels ends on
            // it.
            const bool lastShown = a->kind != AxisScaleKind::Dates ||
                                   (a->labels.size() - 1) % LabelRhythm(*a, room.width()) == 0;
            const QString& first = Reversed(*a) ? a->labels.back() : a->labels.front();
            const QString& last = Reversed(*a) ? a->labels.front() : a->labels.back();
            left = std::max(left, fm.horizontalAdvance(first) / 2);
            if (lastShown)
                right = std::max(right, fm.horizontalAdvance(last) / 2);
        }
    }
    return room.adjusted(left, top, -right, -bottom);
}

double ShareAt(const AxisPlan& a, const QRectF& plot, double f) {
    if (Reversed(a))
        f = 1 - f;
    return a.horizontal ? plot.left() + f * plot.width() : plot.bottom() - f * plot.height();
}

double ValueAt(const AxisPlan& a, const QRectF& plot, double v) {
    const double f = a.kind == AxisScaleKind::Dates ? a.dates.Frac(v) : a.scale.Frac(v);
    return ShareAt(a, plot, std::clamp(f, -0.05, 1.05));
}

double CategoryAt(const AxisPlan& a, const QRectF& plot, double i, int count) {
    const double n = a.onTicks ? std::max(1, count - 1) : std::max(1, count);
    double fr = (i + (a.onTicks ? 0.0 : 0.5)) / n;
    if (a.onTicks && count == 1)
        fr = 0.5;
    return ShareAt(a, plot, fr);
}

double SlotLength(const AxisPlan& a, const QRectF& plot, int count) {
    const double along = a.horizontal ? plot.width() : plot.height();
    if (a.kind == AxisScaleKind::Dates)
        return along / std::max(1.0, a.dates.last - a.dates.first);
    return along / double(std::max(1, count));
}

std::vector<double> TickPositions(const AxisPlan& a, const QRectF& plot) {
    std::vector<double> at;
    if (a.kind == AxisScaleKind::Values) {
        for (double t : a.scale.Ticks())
            at.push_back(ValueAt(a, plot, t));
    } else if (a.kind == AxisScaleKind::Dates) {
        for (double u : a.dates.Ticks())
            at.push_back(ShareAt(a, plot, (u - a.dates.first) / (a.dates.last - a.dates.first)));
    } else {
        const int n = int(a.labels.size());
        for (int i = 0; i < (a.onTicks ? n : n + 1); ++i)
            at.push_back(CategoryAt(a, plot, i - (a.onTicks ? 0.0 : 0.5), n));
    }
    return at;
}

void DrawAxis(const ChartCanvas& canvas, const AxisPlan& a, const AxisPlan& crossed,
              const QRectF& plot) {
    QPainter& p = canvas.Painter();
    const QPen pen = ChartCanvas::PenOf(a.axis ? a.axis->lineStyle : ChartShapeStyle(),
                                        kAutoLineColor, 1, false);
    QFontMetricsF fm(a.look.font);
    const std::vector<double> ticks = TickPositions(a, plot);
    const double line = ShareAt(crossed, plot, a.crossing);
    // Tick marks reach out towards the labels: down or left of the line, up or right when
    // the labels face the far side.
    const double out = a.horizontal ? (a.labelsFar ? -1 : 1) : (a.labelsFar ? 1 : -1);
    if (a.Shown() && pen.style() != Qt::NoPen) {
        p.setPen(pen);
        if (a.horizontal) {
            const double y = canvas.CrispY(line, pen);
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            for (double t : ticks) {
                const double x = canvas.CrispX(t, pen);
                p.drawLine(QPointF(x, y - out * TickIn(a.axis)),
                           QPointF(x, y + out * TickOut(a.axis)));
            }
        } else {
            const double x = canvas.CrispX(line, pen);
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            for (double t : ticks) {
                const double y = canvas.CrispY(t, pen);
                p.drawLine(QPointF(x - out * TickIn(a.axis), y),
                           QPointF(x + out * TickOut(a.axis), y));
            }
        }
    }
    if (!a.LabelsShown())
        return;
    const int n = int(a.labels.size());
    if (n == 0)
        return;
    const double from = ShareAt(crossed, plot, a.labelsFrom);
    const double gap = (a.labelsFrom == a.crossing ? TickOut(a.axis) : 0) + kLabelSpacing;
    // Where label i stands along the axis.
    const std::vector<double> dateUnits =
        a.kind == AxisScaleKind::Dates ? DateLabelUnits(a) : std::vector<double>();
    const std::vector<double> valueTicks = a.IsValues() ? a.scale.Ticks() : std::vector<double>();
    auto along = [&](int i) {
        if (a.IsValues())
            return ValueAt(a, plot, valueTicks[size_t(i)]);
        if (a.kind == AxisScaleKind::Dates)
            return ShareAt(a, plot,
                           (dateUnits[size_t(i)] - a.dates.first) / (a.dates.last - a.dates.first));
        return CategoryAt(a, plot, i, n);
    };
    if (a.horizontal) {
        const int every = LabelRhythm(a, plot.width());
        const double top = a.labelsFar ? from - gap - fm.height() : from + gap;
        for (int i = 0; i < n; i += every)
            canvas.DrawText(a.labels[i], a.look, QRectF(along(i) - 500, top, 1000, fm.height()),
                            Qt::AlignHCenter | Qt::AlignTop);
    } else {
        const double slot = plot.height() / std::max(1, n);
        const int every =
            a.IsValues() ? 1 : std::max(1, int(std::ceil(fm.height() / std::max(1.0, slot))));
        const double room = a.labelsFar ? std::max(1.0, canvas.Layout().width() - from - gap)
                                        : std::max(1.0, from - gap);
        const double left = a.labelsFar ? from + gap : from - gap - room;
        for (int i = 0; i < n; i += every) {
            const double cy = along(i);
            canvas.DrawText(fm.elidedText(a.labels[i], Qt::ElideRight, room), a.look,
                            QRectF(left, cy - fm.height() / 2, room, fm.height()),
                            (a.labelsFar ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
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
        const double c = a.horizontal ? canvas.CrispX(v, pen) : canvas.CrispY(v, pen);
        if (a.horizontal)
            p.drawLine(QPointF(c, plot.top()), QPointF(c, plot.bottom()));
        else
            p.drawLine(QPointF(plot.left(), c), QPointF(plot.right(), c));
    }
}

}  // namespace xl::charting
