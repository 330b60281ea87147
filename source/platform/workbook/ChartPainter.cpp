/*
 * Paints a chart into a picture from its read data, or paints a placeholder when no painter
 * handles its first plot. PaintChart checks the requested size, picks the painter through
 * charting::PainterFor and hands over to Paint, which fills the background and calls PaintOn.
 * PaintOn lays the chart out at its layout size and scales the painter to the picture. It then
 * draws the frame, title, legend and plots in that order, each taking its space from a shrinking
 * remaining rectangle. AutomaticAxisScale and AutomaticSeriesColor give the scale and colour used
 * where the part sets none.
 */
#include "platform/workbook/ChartPainter.h"

#include "platform/workbook/Chart.h"
#include "platform/workbook/Error.h"
#include "platform/workbook/FontMap.h"
#include "platform/workbook/RangePainter.h"
#include "platform/workbook/Styles.h"
#include "platform/workbook/chart/AxesFrame.h"
#include "platform/workbook/chart/ValueScale.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace xl {

namespace {

using charting::ChartCanvas;
using charting::PaintedPlot;
using charting::PlotFrame;

// How much lower Calc sets the main title than its distances say (measured).
constexpr double kTitleDrop = 6.0;

// The chart's plots that its first plot's frame holds, each with its painter: the first alone
// when it has the room to itself (a pie), else every plot on the same axes.
std::vector<PaintedPlot> FramedPlots(const ChartData& chart) {
    std::vector<PaintedPlot> out;
    // This needs a painter for the first plot, and PaintChart only gets here after finding one.
    // Plots whose painter is missing or uses another frame are left out.
    const PlotFrame frame = charting::PainterFor(chart.plots.front())->Frame();
    for (const ChartPlot& plot : chart.plots) {
        const charting::PlotPainter* painter = charting::PainterFor(plot);
        if (painter && painter->Frame() == frame)
            out.push_back({&plot, painter});
        // A first plot that has the room to itself ends the list, so later plots of such a chart
        // are not painted.
        if (frame == PlotFrame::Room)
            break;
    }
    return out;
}

// The chart at its layout size, drawn stretched to the picture: its area, title, legend, and
// its plots in their frame.
void PaintOn(QImage& img, const ChartData& chart, const Theme& theme, QSizeF layout) {
    QPainter p(&img);
    // The scale from layout units to pixels, per axis: a 400 x 300 layout painted into 800 x 450
    // pixels gives sx 2 and sy 1.5.
    const double sx = img.width() / layout.width(), sy = img.height() / layout.height();
    const ChartCanvas canvas(chart, theme, p, layout, sx, sy);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The chart is laid out at its own size and drawn stretched to the pixels it covers,
    // as Calc draws its drawings to the scale of the sheet's cells.
    p.scale(sx, sy);
    const double W = layout.width(), H = layout.height();
    const QPen frame = ChartCanvas::PenOf(chart.areaStyle, charting::kAutoFrameColor, 1, false);
    if (frame.style() != Qt::NoPen) {
        p.setPen(frame);
        p.setBrush(Qt::NoBrush);
        // Insets the outline by half its pen width, at least 0.5, with each side divided by that
        // axis' scale.
        const double half = std::max(0.5, frame.widthF() / 2);
        p.drawRect(QRectF(half / sx, half / sy, W - 2 * half / sx, H - 2 * half / sy));
    }
    QRectF remaining(0, 0, W, H);
    // A title is drawn only when it is set and not empty; otherwise the legend and plots start at
    // the top.
    if (chart.hasTitle && !chart.title.isEmpty()) {
        const charting::TextLook look = canvas.Look(chart.titleText, charting::kTitlePoints, true);
        const QSizeF ts = look.Size(chart.title) + QSizeF(2 * charting::kTextPadX, 0);
        const double top = remaining.top() + canvas.Dy() + charting::kTitleOffset + kTitleDrop;
        canvas.DrawText(
            chart.title, look,
            QRectF(remaining.center().x() - ts.width() / 2, top, ts.width(), ts.height()));
        // Calc's title shape holds its text with the drop above and below it; what follows
        // starts right below the shape.
        remaining.setTop(top + ts.height() + kTitleDrop);
    }
    const std::vector<PaintedPlot> plots = FramedPlots(chart);
    std::vector<charting::LegendEntry> legend;
    for (const PaintedPlot& pp : plots)
        pp.painter->Legend(canvas, *pp.plot, legend);
    // At most 100 legend entries are kept.
    if (legend.size() > 100)
        legend.resize(100);
    // The legend entries are gathered even when the legend is hidden, and DrawLegend returns the
    // space left beside it.
    if (chart.hasLegend && !legend.empty())
        remaining = charting::DrawLegend(canvas, legend, remaining);
    // With under 4 units left in either direction, only the area, title and legend are drawn.
    if (remaining.width() < 4 || remaining.height() < 4)
        return;
    // A plot that has the room to itself draws inside the remaining space, inset by the canvas' Dx
    // and Dy on every side. The other plots share the axes frame.
    if (plots.front().painter->Frame() == PlotFrame::Room) {
        const double dx = canvas.Dx(), dy = canvas.Dy();
        plots.front().painter->Draw(canvas, *plots.front().plot,
                                    {remaining.adjusted(dx, dy, -dx, -dy)});
    } else {
        charting::DrawAxesFrame(canvas, plots, remaining);
    }
}

QImage Paint(const ChartData& chart, const Theme& theme, QSize size, QSizeF layout) {
    QImage img(size, QImage::Format_RGB32);
    // A null image means the pixels could not be allocated, and PaintChart turns that into an
    // Error.
    if (img.isNull())
        return img;
    // The background is filled first, so anything PaintOn leaves undrawn shows the chart's
    // background.
    img.fill(ChartCanvas::BackgroundOf(chart));
    PaintOn(img, chart, theme, layout);
    return img;
}

QImage Placeholder(const QString& name, const QString& kind, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(QColor(128, 128, 128), 1));
    p.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    p.setPen(QColor(89, 89, 89));
    p.setFont(PaintFont(QStringLiteral("Calibri"), 11));
    p.drawText(QRect(4, 4, size.width() - 8, size.height() - 8), Qt::AlignCenter | Qt::TextWordWrap,
               name + QLatin1Char('\n') + kind);
    p.end();
    return img;
}

}  // namespace

AxisScale AutomaticAxisScale(double lo, double hi, int maxSteps, bool yAxis,
                             const ChartAxis* axis) {
    charting::ValueScale::Options o;
    o.maxSteps = maxSteps;
    // Only a value (y) axis lets the scale stretch to zero.
    o.wideToZero = o.narrowToZero = yAxis;
    const charting::ValueScale s = charting::ValueScale::Of(lo, hi, axis, o);
    return {s.min, s.max, s.step};
}

QColor AutomaticSeriesColor(const Theme& theme, int index) {
    static const char* const accents[] = {"accent1", "accent2", "accent3",
                                          "accent4", "accent5", "accent6"};
    // Negative indexes count as 0. For example, index 7 takes accent2 in round 1, made darker;
    // index 13 takes accent2 lightened by a 0.4 tint; index 24 starts over at accent1 unchanged.
    index = std::max(0, index);
    QColor c = theme.Scheme(QLatin1String(accents[index % 6]));
    // A theme without that accent gives gray.
    if (!c.isValid())
        c = Qt::gray;
    // Past the sixth the accents come again, darker, then lighter, then alternating.
    const int round = (index / 6) % 4;
    if (round == 1)
        return c.darker(165);
    if (round == 2)
        return ApplyTint(c, 0.4);
    if (round == 3)
        return c.darker(125);
    return c;
}

ChartPicture PaintChart(const ChartData* chart, const Theme& theme, const QString& name, QSize size,
                        QSizeF layout) {
    // A zero or negative size, a side past kMaxPictureSide, or more than kMaxPicturePixels in all
    // throws before any allocation. The product is taken in 64 bits.
    if (size.width() <= 0 || size.height() <= 0)
        throw Error(QStringLiteral("The chart %1 has no size to paint.").arg(name));
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
        int64_t(size.width()) * size.height() > kMaxPicturePixels)
        throw Error(QStringLiteral("The chart %1 would be a picture of %2 x %3 pixels, larger "
                                   "than can be painted.")
                        .arg(name)
                        .arg(size.width())
                        .arg(size.height()));
    NeedFonts();
    ChartPicture out;
    const charting::PlotPainter* first =
        chart && !chart->plots.empty() ? charting::PainterFor(chart->plots.front()) : nullptr;
    // A missing chart part, a chart without plots, or a first plot without a painter gives the
    // placeholder with a note saying why, instead of an error.
    if (!first) {
        const QString kind = chart ? chart->KindName() : QStringLiteral("missing chart part");
        out.image = Placeholder(name, QStringLiteral("(%1)").arg(kind), size);
        out.placeholder = true;
        out.note = chart ? QStringLiteral("The chart %1 is a %2, which is shown as a placeholder.")
                               .arg(name, kind)
                         : QStringLiteral(
                               "The chart %1 has no chart part; it is shown as a "
                               "placeholder.")
                               .arg(name);
        return out;
    }
    // An empty layout size lays the chart out at the picture's own size, at a scale of 1.
    out.image = Paint(*chart, theme, size, layout.isEmpty() ? QSizeF(size) : layout);
    if (out.image.isNull())
        throw Error(QStringLiteral("There is not enough memory for the picture of the chart %1.")
                        .arg(name));
    return out;
}

}  // namespace xl
