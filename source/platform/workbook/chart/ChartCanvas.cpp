/*
 * Holds one chart's shared drawing state: the painter, the layout size, and the sx and sy factors
 * from layout units to picture pixels. The background and page distances are fixed when it is
 * built. Look merges a part's text style with the chart's, and PenOf turns a shape style into a
 * cosmetic pen. Crisp, Snapped and DrawFrame align lines and boxes to whole picture pixels through
 * sx and sy.
 */
#include "platform/workbook/chart/ChartCanvas.h"

#include "platform/workbook/FontMap.h"
#include "platform/workbook/NumberFormat.h"
#include "platform/workbook/Styles.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace xl::charting {

QString Label(double v, const QString& code) {
    const QString c = code.isEmpty() ? QStringLiteral("General") : code;
    return FormatValue(CellValue::Number(v), c).text;
}

double TextLook::LineHeight() const { return QFontMetricsF(font).height(); }

QSizeF TextLook::Size(const QString& text) const {
    QFontMetricsF fm(font);
    const QStringList lines = text.split(QLatin1Char('\n'));
    double w = 0;
    for (const QString& l : lines)
        w = std::max(w, fm.horizontalAdvance(l));
    // The height is one line height per newline-separated line, and the width is that of the
    // widest line.
    return {w, fm.height() * double(lines.size())};
}

ChartCanvas::ChartCanvas(const ChartData& chart, const Theme& theme, QPainter& painter,
                         QSizeF layout, double sx, double sy)
    : chart_(chart),
      theme_(theme),
      p_(painter),
      layout_(layout),
      sx_(sx),
      sy_(sy),
      background_(BackgroundOf(chart)) {
    // The page distance is 2 % of the layout, floored; for example, a 400-wide chart keeps 8
    // units.
    dx_ = std::floor(layout_.width() * kPageDistance);
    dy_ = std::floor(layout_.height() * kPageDistance);
}

QColor ChartCanvas::BackgroundOf(const ChartData& chart) {
    QColor c =
        chart.areaStyle.fill == ChartPaint::Solid ? chart.areaStyle.fillColor : QColor(Qt::white);
    // Only the colour is kept; any transparency in the fill is dropped.
    c.setAlpha(255);
    return c;
}

TextLook ChartCanvas::Look(const ChartTextStyle& own, double defaultPoints,
                           bool defaultBold) const {
    const ChartTextStyle s = chart_.text.Under(own);
    const QString face = s.typeface.isEmpty() ? theme_.minorFont : s.typeface;
    // The chart's text size replaces only the ordinary 10-point default. With a 12-point chart
    // text, for example, axis labels get 12 while the title keeps its 18.
    const double pts = own.points > 0 ? own.points
                       : chart_.text.points > 0 && defaultPoints == kDefaultPoints
                           ? chart_.text.points
                           : defaultPoints;
    TextLook look;
    // A bold of 1 or 0 is the style's own, and a negative bold leaves the caller's default; italic
    // applies only when set to 1.
    look.font = PaintFont(face, pts, s.bold >= 0 ? s.bold == 1 : defaultBold);
    look.font.setItalic(s.italic == 1);
    look.color = s.color.isValid() ? s.color : kTextColor;
    look.color.setAlpha(255);
    look.rotation = s.hasRotation ? s.rotation : 0;
    return look;
}

QPen ChartCanvas::CosmeticPen(const QColor& c) {
    QPen pen(c, 1);
    pen.setCosmetic(true);
    return pen;
}

QPen ChartCanvas::PenOf(const ChartShapeStyle& st, const QColor& autoColor, double autoWidth,
                        bool autoNone) {
    if (st.line == ChartPaint::None || (st.line == ChartPaint::Automatic && autoNone))
        return QPen(Qt::NoPen);
    QColor c = st.line == ChartPaint::Solid ? st.lineColor : autoColor;
    // A width in points becomes pixels, never under 1 (0.75 pt gives 1, 3 pt gives 4). A width of
    // 0 gives 1 pixel, a negative width takes the automatic one, and all are capped at 200.
    const double w = st.lineWidth > 0    ? std::max(1.0, Px(st.lineWidth))
                     : st.lineWidth == 0 ? 1.0
                                         : autoWidth;
    QPen pen(c, std::min(w, 200.0), st.dashed ? Qt::DashLine : Qt::SolidLine, Qt::FlatCap,
             Qt::RoundJoin);
    // Lines keep their width in the picture's pixels however the chart is stretched.
    pen.setCosmetic(true);
    return pen;
}

double ChartCanvas::Crisp(double v, const QPen& pen, double scale) {
    const double d = v * scale;
    // For example, 10.3 at scale 2 is 20.6 picture pixels. A 1-pixel pen moves it to 20.5 and a
    // 2-pixel pen to 21, which map back to 10.25 and 10.5.
    return (int(std::lround(pen.widthF())) % 2 == 1 ? std::floor(d) + 0.5 : std::round(d)) / scale;
}

QRectF ChartCanvas::Snapped(const QRectF& r) const {
    // Each edge is rounded to whole pixels separately, so a box's size may change by a pixel.
    const double l = std::round(r.left() * sx_) / sx_, t = std::round(r.top() * sy_) / sy_;
    return QRectF(QPointF(l, t),
                  QPointF(std::round(r.right() * sx_) / sx_, std::round(r.bottom() * sy_) / sy_));
}

void ChartCanvas::DrawFrame(const QRectF& r, const QPen& pen) const {
    if (pen.style() == Qt::NoPen)
        return;
    p_.setPen(pen);
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(QRectF(QPointF(CrispX(r.left(), pen), CrispY(r.top(), pen)),
                       QPointF(CrispX(r.right(), pen), CrispY(r.bottom(), pen))));
}

void ChartCanvas::DrawText(const QString& text, const TextLook& look, const QRectF& box,
                           Qt::Alignment align) const {
    p_.setFont(look.font);
    p_.setPen(look.color);
    p_.drawText(box, align, text);
}

void ChartCanvas::DrawUpwards(const QString& text, const TextLook& look, QPointF c) const {
    // save and restore keep the rotation out of later drawing. The -90 degrees makes the text read
    // bottom to top, and the 2000 by 200 box around the origin centres it on c.
    p_.save();
    p_.translate(c);
    p_.rotate(-90);
    DrawText(text, look, QRectF(-1000, -100, 2000, 200));
    p_.restore();
}

}  // namespace xl::charting
