#pragma once
// Data labels: which labels a point shows (its own, else its series'), their text (series
// name, category, value and percentage, as the labels ask), and a label drawn at its anchor.

#include "platform/workbook/chart/ChartCanvas.h"

namespace xl::charting {

// The labels of a series' point: its own where the series has them, else the series'.
const ChartLabels& LabelsOf(const ChartSeries& s, size_t point);

// A point's label: series name, category, value and percentage (`share`, 0 to 1), as the
// labels ask, joined by their separator.
QString LabelText(const ChartLabels& l, const ChartSeries& s, size_t point, double share);

// A label's text drawn at `anchor`: centred on it, or ending above it (AlignBottom), starting
// below it (AlignTop), starting right of it (AlignLeft).
void DrawLabel(const ChartCanvas& canvas, const QString& text, const ChartLabels& l, QPointF anchor,
               Qt::Alignment align);

}  // namespace xl::charting
