#include "platform/workbook/chart/ChartLegend.h"

#include "platform/workbook/chart/SeriesLook.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace xl::charting {

namespace {

// A legend the file leaves in its automatic place keeps 2.1 mm from the chart's left or right
// edge and 1.85 mm from its top or bottom, and as much from the plot beside it.
constexpr double kLegendMarginX = 2.1 * kPxPerMm;
constexpr double kLegendMarginY = 1.85 * kPxPerMm;

}  // namespace

QString SeriesName(const ChartSeries& s) {
    return s.name.isEmpty() ? QStringLiteral("Series%1").arg(s.index + 1) : s.name;
}

LegendEntry FillEntry(const QString& text, const QColor& color) {
    return {text, color, false, QPen(), QString(), 0};
}

LegendEntry LineEntry(const ChartCanvas& canvas, const ChartSeries& s, const QString& symbol) {
    LegendEntry e{SeriesName(s), SeriesLine(canvas, s),          true, SeriesPen(canvas, s),
                  symbol,        std::min(SymbolPixels(s), 10.0)};
    if (NoLine(s))
        e.pen = QPen(Qt::NoPen);
    return e;
}

QRectF DrawLegend(const ChartCanvas& canvas, const std::vector<LegendEntry>& entries,
                  QRectF remaining) {
    const ChartData& chart = canvas.Chart();
    QPainter& p = canvas.Painter();
    const double dx = canvas.Dx(), dy = canvas.Dy();
    const TextLook look = canvas.Look(chart.legendText, kDefaultPoints, false);
    QFontMetricsF fm(look.font);
    const double fontPx = look.font.pixelSize();
    // Series drawn as markers alone show just their marker.
    const bool anyLine = std::any_of(entries.begin(), entries.end(), [](const LegendEntry& e) {
        return e.line && e.pen.style() != Qt::NoPen;
    });
    // Calc's legend (measured): a square symbol of two thirds of the text's size, a line
    // symbol 3.6 times as long, 5 pixels to the text at 10 points, rows 3 pixels apart.
    const double symH = std::round(fontPx * 0.64), symW = anyLine ? std::round(symH * 3.6) : symH;
    const double gap = std::round(fontPx * 0.36), rowH = std::ceil(fm.height()) + 3;
    const double padL = 4, padR = std::round(fontPx * 0.5), padY = 2.5;
    double widest = 0;
    for (const LegendEntry& e : entries)
        widest = std::max(widest, std::ceil(fm.horizontalAdvance(e.text)));
    const QString& pos = chart.legendPosition;
    const bool row = pos == QLatin1String("t") || pos == QLatin1String("b");
    const double W = canvas.Layout().width(), H = canvas.Layout().height();
    const double entryW = symW + gap + widest;
    const double colGap = row ? std::round(fontPx * 0.6) : 0;
    int columns = 1;
    int rows = int(entries.size());
    if (row) {
        columns = std::clamp(int((W - 2 * dx - padL - padR + colGap) / (entryW + colGap)), 1,
                             int(entries.size()));
        rows = int((entries.size() + size_t(columns) - 1) / size_t(columns));
    } else {
        rows = std::max(1, std::min(rows, int((H - 2 * dy - 2 * padY) / rowH)));
    }
    // Each column is as wide as its own widest text, as Calc lays out a legend in a row.
    std::vector<double> colText(size_t(columns), 0);
    for (size_t i = 0; i < entries.size(); ++i)
        colText[i % size_t(columns)] = std::max(colText[i % size_t(columns)],
                                                std::ceil(fm.horizontalAdvance(entries[i].text)));
    double texts = 0;
    for (const double w : colText)
        texts += w;
    const double around = columns * (symW + gap) + (columns - 1) * colGap + padL + padR;
    const double boxW = std::min(std::ceil(around + texts), W - 2 * dx);
    // A legend narrower than its texts shortens each column's alike.
    const double shrink = texts > 0 ? std::clamp((boxW - around) / texts, 0.0, 1.0) : 1.0;
    for (double& w : colText)
        w = std::max(1.0, w * shrink);
    const double boxH = std::ceil(rows * rowH + 2 * padY);
    QRectF box;
    if (pos == QLatin1String("b")) {
        // The plot keeps the legend's margin above it, while Calc draws the legend itself
        // on the chart's bottom edge (measured).
        box = QRectF(std::round(W / 2 - boxW / 2), std::floor(H - 1 - boxH), boxW, boxH);
        remaining.setBottom(std::floor(H - kLegendMarginY - boxH));
    } else if (pos == QLatin1String("t")) {
        box = QRectF(std::round(W / 2 - boxW / 2), remaining.top() + kLegendMarginY, boxW, boxH);
        remaining.setTop(box.bottom());
    } else if (pos == QLatin1String("l")) {
        box = QRectF(std::round(kLegendMarginX), std::round(H / 2 - boxH / 2), boxW, boxH);
        remaining.setLeft(box.right());
    } else {  // "r", "tr": at the right edge, in the middle of the chart's height
        const double top = pos == QLatin1String("tr") ? remaining.top() + kLegendMarginY
                                                      : std::round(H / 2 - boxH / 2);
        box = QRectF(W - kLegendMarginX - boxW, top, boxW, boxH);
        remaining.setRight(box.left());
    }
    const QPen frame = ChartCanvas::PenOf(chart.legendStyle, kAutoLineColor, 1, true);
    if (chart.legendStyle.fill == ChartPaint::Solid)
        p.fillRect(canvas.Snapped(box), chart.legendStyle.fillColor);
    canvas.DrawFrame(box, frame);
    std::vector<double> colX(size_t(columns), box.left() + padL);
    for (size_t c = 1; c < colX.size(); ++c)
        colX[c] = colX[c - 1] + symW + gap + colText[c - 1] + colGap;
    for (int i = 0; i < int(entries.size()) && i < rows * columns; ++i) {
        const LegendEntry& e = entries[size_t(i)];
        const int r = row ? i / columns : i, c = row ? i % columns : 0;
        const double x = colX[size_t(c)], textW = colText[size_t(c)];
        const double y = box.top() + padY + r * rowH;
        const double cy = y + rowH / 2;
        if (e.line) {
            if (e.pen.style() != Qt::NoPen) {
                QPen pen = e.pen;
                pen.setWidthF(std::min(pen.widthF(), symH));
                pen.setCapStyle(Qt::FlatCap);
                p.setPen(pen);
                p.drawLine(QPointF(x, cy), QPointF(x + symW, cy));
            }
            if (!e.symbol.isEmpty())
                DrawMarker(canvas, QPointF(x + symW / 2, cy), e.symbol,
                           std::min(e.symbolSize, symH), e.color,
                           ChartCanvas::CosmeticPen(e.color));
        } else {
            p.fillRect(QRectF(x, std::round(cy - symH / 2), symH, symH), e.color);
        }
        canvas.DrawText(fm.elidedText(e.text, Qt::ElideRight, textW + 1), look,
                        QRectF(x + symW + gap, y, textW + 4, rowH),
                        Qt::AlignLeft | Qt::AlignVCenter);
    }
    return remaining;
}

}  // namespace xl::charting
