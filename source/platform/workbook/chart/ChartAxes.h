#pragma once
// The axes of a chart with axes: each axis's plan (a value scale, categories or dates, its
// labels and their look, which way it runs), where a value or a category lies along it, where
// it stands across the plot (where it crosses the other axis, and on which side its labels
// are), its line, tick marks and labels, its gridlines, and the plot area that leaves the
// labels standing outside it their room.

#include "platform/workbook/chart/ChartCanvas.h"
#include "platform/workbook/chart/DateScale.h"
#include "platform/workbook/chart/ValueScale.h"

#include <QStringList>

#include <vector>

namespace xl::charting {

enum class AxisScaleKind {
    Values,      // a value scale (linear or logarithmic)
    Categories,  // the categories in their order, each a slot of equal width
    Dates,       // the categories' dates, spaced by time
};

// One axis of a chart with axes: its scale, its labels' look, and where it stands.
struct AxisPlan {
    const ChartAxis* axis = nullptr;
    AxisScaleKind kind = AxisScaleKind::Values;
    ValueScale scale;
    ValueScale::Options options;
    DateScale dates;
    double lo = 0, hi = 0;  // the data's range (values)
    double positiveLo = 0;  // the smallest positive value (a logarithmic scale's start)
    QStringList labels;     // the labels shown (values, dates: the ticks' texts)
    QString format;
    bool onTicks = false;  // categories: points on the tick marks, not between
    TextLook look;
    bool horizontal = true;  // runs left to right

    // Where it stands, from PlaceAxis: its line crosses the other axis at `crossing` (a share
    // of that axis from its start to its end); its labels stand at `labelsFrom` (the line, or
    // an end of the other axis) and face up (a horizontal axis) or right (a vertical one) when
    // `labelsFar`; they stand outside the plot when `outside`.
    double crossing = 0;
    double labelsFrom = 0;
    bool labelsFar = false;
    bool outside = true;
    // The value at which the other axis crosses this one (values): where bars start.
    double origin = 0;

    [[nodiscard]] bool IsValues() const { return kind == AxisScaleKind::Values; }
    [[nodiscard]] bool Shown() const;        // the axis is drawn (not deleted)
    [[nodiscard]] bool LabelsShown() const;  // and its labels with it
};

// How far tick marks reach out of the plot, and into it.
double TickOut(const ChartAxis* a);
double TickIn(const ChartAxis* a);

// A value or date axis's labels: its ticks' texts.
void SetLabels(AxisPlan& a);
// The room an axis's labels take beside it (`across`), else their size along it.
double LabelExtent(const AxisPlan& a, bool across);
// A value axis's scale again for `length` pixels of axis: as many steps as labels fit.
void Rescale(AxisPlan& a, double length);

// Where `a` stands against the axis it crosses, `crossed`: where its line is, and where and
// which way its labels face, as the file's crossing and label position say.
void PlaceAxis(AxisPlan& a, AxisPlan& crossed);
// The room an axis takes outside the plot on the side of its labels (tick marks, labels).
double OutsideRoom(const AxisPlan& a);

// The plot rectangle inside the diagram's room, leaving the axes standing outside it room
// for their labels and tick marks.
QRectF PlotRect(const QRectF& room, const std::vector<const AxisPlan*>& axes);

// Where value `v` (a date's serial on a date axis) lies along an axis of the plot.
double ValueAt(const AxisPlan& a, const QRectF& plot, double v);
// Where category `i` (0-based, fractional for bar slots) lies.
double CategoryAt(const AxisPlan& a, const QRectF& plot, double i, int count);
// Where a share `f` of the axis, from its start (0) to its end (1), lies across the plot.
double ShareAt(const AxisPlan& a, const QRectF& plot, double f);
// How long one category (or one unit of a date axis) is along the axis.
double SlotLength(const AxisPlan& a, const QRectF& plot, int count);

// Where an axis has its ticks and its gridlines: at each value or date of its scale, or on the
// edges between categories (on the categories themselves when the axis crosses on them).
std::vector<double> TickPositions(const AxisPlan& a, const QRectF& plot);

// The axis line where `crossed` has it cross, its tick marks and its labels.
void DrawAxis(const ChartCanvas& canvas, const AxisPlan& a, const AxisPlan& crossed,
              const QRectF& plot);
// The axis's major gridlines across the plot.
void DrawGrid(const ChartCanvas& canvas, const AxisPlan& a, const QRectF& plot);

}  // namespace xl::charting
