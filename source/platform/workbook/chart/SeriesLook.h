#pragma once
// How a series and its points look: their fill and line colours (their own, else the chart
// style's automatic ones), the pen of a series' line, its marker symbols, and the smoothed
// curve through its points.

#include "platform/workbook/chart/ChartCanvas.h"

#include <QPainterPath>
#include <QPolygonF>

namespace xl::charting {

// A series' automatic colour: the theme's accents in turn, or, for the chart styles of one
// accent (3 to 8 of each row of eight), that accent.
QColor AutomaticColor(const ChartCanvas& canvas, int index);
// The automatic width of a series' line: the chart styles past the first row draw heavier.
double AutomaticLineWidth(const ChartCanvas& canvas);

// The colour of a series' fill: its own, else its line's, else the automatic one.
QColor SeriesFill(const ChartCanvas& canvas, const ChartSeries& s);
// The colour of a series' line: its own, else its fill's, else the automatic one.
QColor SeriesLine(const ChartCanvas& canvas, const ChartSeries& s);
// A point's fill: its own, else the automatic colour of the point when the plot varies its
// colours by point, else the series' fill.
QColor PointFill(const ChartCanvas& canvas, const ChartSeries& s, size_t point, bool varyByPoint);
// The pen of a series' line: its own colour and width, else the automatic ones.
QPen SeriesPen(const ChartCanvas& canvas, const ChartSeries& s);
// Whether a series draws no line (markers only).
inline bool NoLine(const ChartSeries& s) { return s.style.line == ChartPaint::None; }

// The symbol of a series' points: "" for none. An automatic symbol follows the series' index;
// a series that says nothing shows one only when `markedWhenUnsaid`.
QString Symbol(const ChartSeries& s, bool markedWhenUnsaid);
// A series' marker size in pixels: its own, else 7 points.
double SymbolPixels(const ChartSeries& s);
// A marker of `symbol` centred on `c`, `size` pixels across.
void DrawMarker(const ChartCanvas& canvas, QPointF c, const QString& symbol, double size,
                const QColor& fill, const QPen& outline);
// A series' marker at `c`, in its marker's look (else its line's colour).
void DrawSeriesMarker(const ChartCanvas& canvas, QPointF c, const QString& symbol,
                      const ChartSeries& s);

// A series' line through `pts`, straight or smoothed, in its pen (nothing for a series of no
// line or fewer than two points).
void DrawSeriesLine(const ChartCanvas& canvas, const ChartSeries& s, const QPolygonF& pts,
                    bool smooth);

// A natural cubic spline through the points, parametrised by their order: the smoothed line
// of a series.
QPainterPath SmoothPath(const QPolygonF& pts);

}  // namespace xl::charting
