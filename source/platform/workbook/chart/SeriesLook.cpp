/*
 * Resolves how a series and its points look and paints them. Colours fall back from the series'
 * own style, to its other colour (line for fill, fill for line), to a theme accent that the chart
 * style picks. SeriesPen and DrawSeriesMarker build pens and fills from those colours, and Symbol
 * picks the marker shape. DrawSeriesLine and DrawMarker paint with the canvas's painter, and
 * SmoothPath supplies the curve for smoothed lines. Every automatic choice reads the canvas's
 * chart style and theme.
 */
#include "platform/workbook/chart/SeriesLook.h"

#include "platform/workbook/ChartPainter.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace xl::charting {

QColor AutomaticColor(const ChartCanvas& canvas, int index) {
    // For styles 1 to 8 the column is 0 to 7, so style 11 gives (10 % 8) = 2, which is accent 0
    // for every series. Columns 0 and 1 (styles 1, 2, 9, 10) step through the accents by series
    // index, as do styles below 1, where the remainder is negative.
    const int column = (canvas.Chart().style - 1) % 8;
    if (column >= 2)
        return AutomaticSeriesColor(canvas.ChartTheme(), column - 2);
    return AutomaticSeriesColor(canvas.ChartTheme(), index);
}

double AutomaticLineWidth(const ChartCanvas& canvas) {
    // Styles above 8 draw 3.5 wide, the others 2.25, both passed through Px.
    return Px(canvas.Chart().style > 8 ? 3.5 : 2.25);
}

QColor SeriesFill(const ChartCanvas& canvas, const ChartSeries& s) {
    // Uses the mirror order of SeriesLine, so a series that sets only one colour uses it for both
    // its fill and its line.
    if (s.style.fill == ChartPaint::Solid)
        return s.style.fillColor;
    if (s.style.line == ChartPaint::Solid)
        return s.style.lineColor;
    return AutomaticColor(canvas, s.index);
}

QColor SeriesLine(const ChartCanvas& canvas, const ChartSeries& s) {
    if (s.style.line == ChartPaint::Solid)
        return s.style.lineColor;
    if (s.style.fill == ChartPaint::Solid)
        return s.style.fillColor;
    return AutomaticColor(canvas, s.index);
}

QColor PointFill(const ChartCanvas& canvas, const ChartSeries& s, size_t point, bool varyByPoint) {
    // An invalid colour in pointColors counts as unset and falls through to the next choice.
    if (point < size_t(s.pointColors.size()) && s.pointColors[qsizetype(point)].isValid())
        return s.pointColors[qsizetype(point)];
    // When colours vary by point, the point's index takes the place of the series index in the
    // accent cycle.
    if (varyByPoint)
        return AutomaticSeriesColor(canvas.ChartTheme(), int(point));
    return SeriesFill(canvas, s);
}

QPen SeriesPen(const ChartCanvas& canvas, const ChartSeries& s) {
    QPen pen =
        ChartCanvas::PenOf(s.style, SeriesLine(canvas, s), AutomaticLineWidth(canvas), false);
    // A pen that draws for a line not solid of its own is given the resolved colour again,
    // whatever colour PenOf chose.
    if (pen.style() != Qt::NoPen && s.style.line != ChartPaint::Solid)
        pen.setColor(SeriesLine(canvas, s));
    // Round caps keep the ends and joins of short segments from looking square.
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

QString Symbol(const ChartSeries& s, bool markedWhenUnsaid) {
    QString sym = s.marker.symbol;
    // An empty symbol means the series says nothing; only styles that mark by default turn it into
    // "auto".
    if (sym.isEmpty()) {
        // Calc writes nothing for a series of automatic symbols.
        if (!markedWhenUnsaid)
            return {};
        sym = QStringLiteral("auto");
    }
    if (sym == QLatin1String("none"))
        return {};
    if (sym == QLatin1String("auto")) {
        static const char* const cycle[] = {
            "square",       "diamond", "triangleDown", "triangle", "triangleRight",
            "triangleLeft", "circle",  "star",         "x",        "plus"};
        // A negative index clamps to 0 ("square"); index 12 gives 12 % 10 = 2, "triangleDown".
        return QLatin1String(cycle[std::max(0, s.index) % 10]);
    }
    return sym;
}

// A size of 0 or less falls back to 7, converted through Px like a size the series sets.
double SymbolPixels(const ChartSeries& s) { return s.marker.size > 0 ? Px(s.marker.size) : Px(7); }

void DrawMarker(const ChartCanvas& canvas, QPointF c, const QString& symbol, double size,
                const QColor& fill, const QPen& outline) {
    // An empty symbol draws nothing and leaves the painter untouched.
    if (symbol.isEmpty())
        return;
    QPainter& p = canvas.Painter();
    const double r = size / 2;
    // Saving and restoring keeps this pen and brush from reaching later painting.
    p.save();
    p.setPen(outline);
    p.setBrush(fill);
    QPolygonF poly;
    if (symbol == QLatin1String("square")) {
        p.drawRect(QRectF(c.x() - r, c.y() - r, size, size));
    } else if (symbol == QLatin1String("circle") || symbol == QLatin1String("dot")) {
        // A dot is a circle of half the radius.
        const double rr = symbol == QLatin1String("dot") ? r / 2 : r;
        p.drawEllipse(c, rr, rr);
    } else if (symbol == QLatin1String("diamond")) {
        // Polygon shapes only fill `poly` here; they are drawn once, after the chain of symbols.
        poly << QPointF(c.x(), c.y() - r) << QPointF(c.x() + r, c.y()) << QPointF(c.x(), c.y() + r)
             << QPointF(c.x() - r, c.y());
    } else if (symbol == QLatin1String("triangle")) {
        poly << QPointF(c.x(), c.y() - r) << QPointF(c.x() + r, c.y() + r)
             << QPointF(c.x() - r, c.y() + r);
    } else if (symbol == QLatin1String("triangleDown")) {
        poly << QPointF(c.x() - r, c.y() - r) << QPointF(c.x() + r, c.y() - r)
             << QPointF(c.x(), c.y() + r);
    } else if (symbol == QLatin1String("triangleRight")) {
        poly << QPointF(c.x() - r, c.y() - r) << QPointF(c.x() + r, c.y())
             << QPointF(c.x() - r, c.y() + r);
    } else if (symbol == QLatin1String("triangleLeft")) {
        poly << QPointF(c.x() + r, c.y() - r) << QPointF(c.x() - r, c.y())
             << QPointF(c.x() + r, c.y() + r);
    } else if (symbol == QLatin1String("star")) {
        for (int i = 0; i < 10; ++i) {
            // Ten vertices 36 degrees apart, starting straight up, alternate between the outer
            // radius and r / 2.5; y is subtracted because screen y grows downwards.
            const double a = M_PI / 2 + i * M_PI / 5, rr = i % 2 ? r / 2.5 : r;
            poly << QPointF(c.x() + rr * std::cos(a), c.y() - rr * std::sin(a));
        }
    } else {
        // Crosses and bars are drawn in the fill's colour.
        p.setPen(QPen(fill, std::max(1.5, size / 5)));
        if (symbol == QLatin1String("x")) {
            p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
            p.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
        } else if (symbol == QLatin1String("dash")) {
            p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
        } else {  // plus, and anything unknown
            p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
            p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
        }
    }
    if (!poly.isEmpty())
        p.drawPolygon(poly);
    p.restore();
}

void DrawSeriesMarker(const ChartCanvas& canvas, QPointF c, const QString& symbol,
                      const ChartSeries& s) {
    if (symbol.isEmpty())
        return;
    // The marker's own solid fill wins; otherwise it takes the series' line colour, so markers
    // match the line.
    const QColor fill =
        s.marker.style.fill == ChartPaint::Solid ? s.marker.style.fillColor : SeriesLine(canvas, s);
    // The outline falls back to the fill colour at width 1.
    const QPen outline = ChartCanvas::PenOf(s.marker.style, fill, 1, false);
    DrawMarker(canvas, c, symbol, SymbolPixels(s), fill, outline);
}

void DrawSeriesLine(const ChartCanvas& canvas, const ChartSeries& s, const QPolygonF& pts,
                    bool smooth) {
    const QPen pen = SeriesPen(canvas, s);
    // The pen is built first so that a pen of no style can end the call, along with fewer than two
    // points and a series of no line.
    if (pts.size() < 2 || NoLine(s) || pen.style() == Qt::NoPen)
        return;
    QPainter& p = canvas.Painter();
    p.setPen(pen);
    // No brush, so the polyline or path is stroked and not filled.
    p.setBrush(Qt::NoBrush);
    if (smooth)
        p.drawPath(SmoothPath(pts));
    else
        p.drawPolyline(pts);
}

QPainterPath SmoothPath(const QPolygonF& pts) {
    QPainterPath path;
    const int n = int(pts.size());
    if (n == 0)
        return path;
    path.moveTo(pts[0]);
    // With one or two points there is no interior point to bend at, so the points are joined by
    // straight segments.
    if (n < 3) {
        for (int i = 1; i < n; ++i)
            path.lineTo(pts[i]);
        return path;
    }
    // Second derivatives of x(t) and y(t) at the points (natural ends), by the tridiagonal rule.
    auto second = [&](auto coord) {
        std::vector<double> m(size_t(n), 0.0), c(size_t(n), 0.0), d(size_t(n), 0.0);
        for (int i = 1; i < n - 1; ++i) {
            const double rhs = 6 * (coord(pts[i + 1]) - 2 * coord(pts[i]) + coord(pts[i - 1]));
            // Row 1 has no earlier row to eliminate, because m[0] is fixed at 0.
            const double denom = 4 - (i > 1 ? c[size_t(i - 1)] : 0);
            c[size_t(i)] = 1 / denom;
            d[size_t(i)] = (rhs - (i > 1 ? d[size_t(i - 1)] : 0)) / denom;
        }
        // Back substitution from n-2 down to 1; m[n-1] stays 0, and so does m[0], which the loop
        // never reaches.
        for (int i = n - 2; i >= 1; --i)
            m[size_t(i)] = d[size_t(i)] - c[size_t(i)] * m[size_t(i + 1)];
        return m;
    };
    const auto mx = second([](const QPointF& p) { return p.x(); });
    const auto my = second([](const QPointF& p) { return p.y(); });
    for (int i = 0; i + 1 < n; ++i) {
        const QPointF a = pts[i], b = pts[i + 1];
        // The cubic between two points as a Bezier: control points a third along the tangents.
        const double ax = (b.x() - a.x()) - (2 * mx[size_t(i)] + mx[size_t(i + 1)]) / 6;
        const double ay = (b.y() - a.y()) - (2 * my[size_t(i)] + my[size_t(i + 1)]) / 6;
        const double bx = (b.x() - a.x()) + (mx[size_t(i)] + 2 * mx[size_t(i + 1)]) / 6;
        const double by = (b.y() - a.y()) + (my[size_t(i)] + 2 * my[size_t(i + 1)]) / 6;
        // A Bezier curve matches the cubic when its control points are a + p'(0) / 3 and b - p'(1)
        // / 3.
        path.cubicTo(QPointF(a.x() + ax / 3, a.y() + ay / 3),
                     QPointF(b.x() - bx / 3, b.y() - by / 3), b);
    }
    return path;
}

}  // namespace xl::charting
