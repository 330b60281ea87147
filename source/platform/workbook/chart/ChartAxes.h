#pragma once
// The axes of a chart with axes: each axis's plan (a value scale or categories, its labels and
// their look, which way it runs), where a value or a category lies along it, its line, tick
// marks and labels, its gridlines, and the plot area that leaves the labels their room.

#include "platform/workbook/chart/ChartCanvas.h"
#include "platform/workbook/chart/ValueScale.h"

#include <QStringList>

#include <vector>

namespace xl::charting {

// One axis of a chart with axes: its scale (values) or categories, its labels' look.
struct AxisPlan {
    const ChartAxis* axis = nullptr;
    bool values = true;  // a value scale; else categories
    ValueScale scale;
    ValueScale::Options options;
    double lo = 0, hi = 0;  // the data's range (values)
    QStringList labels;     // the labels shown (values: the ticks' texts)
    QString format;
    bool onTicks = false;  // categories: points on the tick marks, not between
    TextLook look;
    bool horizontal = true;  // runs left to right
};

// Whether an axis shows its labels (an axis the file does not have shows them).
bool LabelsShown(const ChartAxis* a);
// How far tick marks reach out of the plot, and into it.
double TickOut(const ChartAxis* a);
double TickIn(const ChartAxis* a);

// A value axis's labels: its ticks' texts.
void SetValueLabels(AxisPlan& a);
// The room an axis's labels take beside it (`across`), else their size along it.
double LabelExtent(const AxisPlan& a, bool across);
// A value axis's scale again for `length` pixels of axis: as many steps as labels fit.
void Rescale(AxisPlan& a, double length);
// The plot rectangle inside the diagram's room, leaving room for labels and tick marks.
QRectF PlotRect(const QRectF& room, const AxisPlan& horizontal, const AxisPlan& vertical);

// Where value `v` lies along an axis of the plot.
double ValueAt(const AxisPlan& a, const QRectF& plot, double v);
// Where category `i` (0-based, fractional for bar slots) lies.
double CategoryAt(const AxisPlan& a, const QRectF& plot, double i, int count);

// Where an axis has its ticks and its gridlines: at each value of its scale, or on the edges
// between categories (on the categories themselves when the axis crosses on them).
std::vector<double> TickPositions(const AxisPlan& a, const QRectF& plot);

// The axis line at `crossAt` (across the axis), its tick marks and its labels.
void DrawAxis(const ChartCanvas& canvas, const AxisPlan& a, const QRectF& plot, double crossAt);
// The axis's major gridlines across the plot.
void DrawGrid(const ChartCanvas& canvas, const AxisPlan& a, const QRectF& plot);

}  // namespace xl::charting
