#pragma once
// The picture a chart is painted into, and the looks all of its parts share: the chart laid out
// at its own size and drawn stretched to the picture's pixels, texts in the chart's fonts,
// outlines in the part's own pens or Calc's automatic ones, one-pixel lines kept crisp.

#include "platform/workbook/Chart.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cmath>

class QPainter;

namespace xl {

struct Theme;

namespace charting {

// What LibreOffice Calc shows where a chart part leaves a look unsaid: black text of the theme's
// body font, 10 points (the title 18 points bold, axis titles bold), grey axes and gridlines, a
// white chart area with a light outline, no plot area fill.
inline const QColor kTextColor(0, 0, 0);
inline const QColor kAutoLineColor(134, 134, 134);
inline const QColor kAutoFrameColor(217, 217, 217);
constexpr double kDefaultPoints = 10;
constexpr double kTitlePoints = 18;
// Distances of the spreadsheet's automatic layout: 2 % of the chart's size around each part,
// the main title 1.35 mm lower, axis titles 4.2 mm below and 4.5 mm left of the axes, tick
// marks 1.5 mm, labels 1 mm from their tick marks.
constexpr double kPageDistance = 0.02;
constexpr double kPxPerMm = 96.0 / 25.4;
constexpr double kTitleOffset = 1.35 * kPxPerMm;
constexpr double kXAxisTitleDistance = 4.2 * kPxPerMm;
constexpr double kYAxisTitleDistance = 4.5 * kPxPerMm;
constexpr double kTickLength = 1.5 * kPxPerMm;
constexpr double kLabelSpacing = 1.0 * kPxPerMm;
// A text shape's inner margin above and below its line, and left and right of it.
constexpr double kTextPadY = 3.0;
constexpr double kTextPadX = 3.0;
// Points beyond these are not drawn: the picture has fewer pixels than that anyway.
constexpr size_t kMaxDrawnPoints = 20000;

inline bool Finite(double v) { return std::isfinite(v); }
inline double Px(double points) { return points * 96.0 / 72.0; }

// A value as a label shows it in the format `code` ("General" when empty).
QString Label(double v, const QString& code);

// A text to draw: its font, colour and turn.
struct TextLook {
    QFont font;
    QColor color = kTextColor;
    double rotation = 0;
    double LineHeight() const;
    QSizeF Size(const QString& text) const;
};

class ChartCanvas {
public:
    // `painter` draws on the picture, already scaled from the chart's `layout` size to the
    // picture's pixels by `sx` across and `sy` down.
    ChartCanvas(const ChartData& chart, const Theme& theme, QPainter& painter, QSizeF layout,
                double sx, double sy);

    const ChartData& Chart() const { return chart_; }
    const Theme& ChartTheme() const { return theme_; }
    QPainter& Painter() const { return p_; }
    // The chart's own size, at which it is laid out.
    QSizeF Layout() const { return layout_; }
    // The chart area's fill, which pies also cut their holes and gaps in.
    QColor Background() const { return background_; }
    static QColor BackgroundOf(const ChartData& chart);
    // The page distance Calc keeps around each part of the chart, across and down.
    double Dx() const { return dx_; }
    double Dy() const { return dy_; }

    // A text's look: its own style over the chart's, else Calc's default size and weight.
    TextLook Look(const ChartTextStyle& own, double defaultPoints, bool defaultBold) const;

    static QPen CosmeticPen(const QColor& c);
    // The pen of an outline: the part's own, else the automatic one (none when `autoNone`).
    static QPen PenOf(const ChartShapeStyle& st, const QColor& autoColor, double autoWidth,
                      bool autoNone);

    // A crisp line sits on the middle of a pixel of the picture (odd widths) or between two
    // (even), across (X) or down (Y) the stretched chart.
    double CrispX(double v, const QPen& pen) const { return Crisp(v, pen, sx_); }
    double CrispY(double v, const QPen& pen) const { return Crisp(v, pen, sy_); }
    // A box on whole pixels of the picture.
    QRectF Snapped(const QRectF& r) const;
    // A rectangle's outline on crisp pixels.
    void DrawFrame(const QRectF& r, const QPen& pen) const;

    void DrawText(const QString& text, const TextLook& look, const QRectF& box,
                  Qt::Alignment align = Qt::AlignCenter) const;
    // Text rotated to run upwards, centred on `c`.
    void DrawUpwards(const QString& text, const TextLook& look, QPointF c) const;

private:
    static double Crisp(double v, const QPen& pen, double scale);

    const ChartData& chart_;
    const Theme& theme_;
    QPainter& p_;
    QSizeF layout_;
    double sx_ = 1, sy_ = 1;
    QColor background_;
    double dx_ = 0, dy_ = 0;
};

}  // namespace charting
}  // namespace xl
