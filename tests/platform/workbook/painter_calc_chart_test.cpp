// Charts as LibreOffice Calc makes and shows them: workbooks whose charts Calc inserted itself
// (tests/fixtures/calc_chart_workbooks.py, run in Calc, saved in calc-made/), read with the look
// Calc wrote and painted in it; and the axis scales Calc picks where a file leaves them open.

#include "PainterSupport.h"

#include "platform/workbook/Chart.h"
#include "platform/workbook/FontMap.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

using painting::Count;
using painting::CountColor;

namespace {

QString CalcMade(const QString& name) {
    return QStringLiteral(SB_SOURCE_DIR "/tests/platform/workbook/calc-made/") + name;
}

// The charts of a Calc-made workbook, in the order Calc saved them (it saves them unnamed).
struct CalcCharts {
    painting::Opened wb;
    std::vector<xl::Shape*> shapes;
    explicit CalcCharts(const QString& name) : wb(painting::Open(CalcMade(name))) {
        shapes = wb.Sheet(QStringLiteral("Data"))->Shapes().All();
    }
    const xl::ChartData& Data(size_t i) const { return *shapes.at(i)->Chart(); }
    // The chart's own size at 96 dpi, at which it is laid out before it is drawn to the scale
    // of the sheet's cells.
    QSizeF Layout(size_t i) const { return shapes.at(i)->DeclaredSize() * (96.0 / 72.0); }
    QImage Paint(const xl::ChartData& data, size_t i) const {
        return xl::PaintChart(&data, wb.book->Data().Look().theme, QStringLiteral("c"), shapes.at(i)->ScreenSize(),
                              Layout(i))
            .image;
    }
    QImage Picture(size_t i) const { return xl::ShapePicture(*shapes.at(i)).image; }
};

bool Near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The most pixels of `c` in one column: a line's thickness, or a marker's height.
int Thickest(const QImage& img, const QColor& c) {
    int most = 0;
    for (int x = 0; x < img.width(); ++x) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            n += img.pixelColor(x, y).rgb() == c.rgb() ? 1 : 0;
        most = std::max(most, n);
    }
    return most;
}

// The topmost row holding a pixel of `c`.
int Top(const QImage& img, const QColor& c) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).rgb() == c.rgb())
                return y;
    return -1;
}

}  // namespace

TEST(CalcCharts, TheLookCalcWritesIsRead) {
    const CalcCharts basic(QStringLiteral("charts_basic.xlsx"));
    const CalcCharts more(QStringLiteral("charts_more.xlsx"));
    ASSERT_EQ(basic.shapes.size(), 4u);
    ASSERT_EQ(more.shapes.size(), 4u);
    struct Case {
        const char* what;
        const CalcCharts& book;
        size_t chart;
        std::function<void(const xl::ChartData&)> check;
    };
    const std::vector<Case> cases = {
        {"lines: markers, widths and colours as set in Calc", basic, 1,
         [](const xl::ChartData& c) {
             const auto& s = c.plots.at(0).series;
             ASSERT_EQ(s.size(), 3u);
             EXPECT_EQ(s[0].marker.symbol, QStringLiteral("square"));
             EXPECT_NEAR(s[0].style.lineWidth, 0.8 / 25.4 * 72, 0.05);  // 0.8 mm
             EXPECT_EQ(s[0].style.lineColor, QColor(0xC0, 0x39, 0x2B));
             EXPECT_EQ(s[1].marker.symbol, QStringLiteral("none"));
             EXPECT_EQ(s[1].smooth, 0);
         }},
        {"lines: a 16-point bold blue title, the legend below, points on the ticks", basic, 1,
         [](const xl::ChartData& c) {
             EXPECT_EQ(c.title, QStringLiteral("Trend"));
             EXPECT_EQ(c.titleText.points, 16);
             EXPECT_EQ(c.titleText.bold, 1);
             EXPECT_EQ(c.titleText.color, QColor(0x1F, 0x4E, 0x79));
             EXPECT_EQ(c.legendPosition, QStringLiteral("b"));
             EXPECT_EQ(c.legendStyle.line, xl::ChartPaint::Solid);
             ASSERT_EQ(c.axes.size(), 2);
             EXPECT_EQ(c.axes[1].crossBetween, QStringLiteral("midCat"));
             EXPECT_TRUE(c.axes[1].majorGridlines);
             EXPECT_EQ(c.axes[1].text.points, 10);
         }},
        {"column: Calc's grey plot area and white chart area", basic, 0,
         [](const xl::ChartData& c) {
             EXPECT_EQ(c.plotStyle.fill, xl::ChartPaint::Solid);
             EXPECT_EQ(c.plotStyle.fillColor, QColor(0xD9, 0xD9, 0xD9));
             EXPECT_EQ(c.areaStyle.fill, xl::ChartPaint::Solid);
             EXPECT_EQ(c.areaStyle.line, xl::ChartPaint::None);
         }},
        {"pie: each slice's value and percentage", basic, 2,
         [](const xl::ChartData& c) {
             const xl::ChartSeries& s = c.plots.at(0).series.at(0);
             EXPECT_TRUE(s.labels.showValue);
             EXPECT_TRUE(s.labels.showPercent);
             EXPECT_FALSE(s.labels.showCategory);
             EXPECT_EQ(s.pointLabels.size(), 4u);
         }},
        {"bars: 12-point axis labels on a yellow plot area", more, 0,
         [](const xl::ChartData& c) {
             EXPECT_EQ(c.plotStyle.fillColor, QColor(0xFF, 0xF2, 0xCC));
             for (const xl::ChartAxis& a : c.axes)
                 EXPECT_EQ(a.text.points, 12);
         }},
        {"a smoothed line", more, 1,
         [](const xl::ChartData& c) { EXPECT_EQ(c.plots.at(0).series.at(0).smooth, 1); }},
        {"the doughnut's labels name the categories", more, 2,
         [](const xl::ChartData& c) {
             const xl::ChartLabels& l = c.plots.at(0).series.at(0).labels;
             EXPECT_TRUE(l.showCategory);
             EXPECT_FALSE(l.showValue);
         }},
        {"diamonds without lines", more, 3,
         [](const xl::ChartData& c) {
             const xl::ChartSeries& s = c.plots.at(0).series.at(0);
             EXPECT_EQ(s.marker.symbol, QStringLiteral("diamond"));
             EXPECT_EQ(s.style.line, xl::ChartPaint::None);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(c.book.Data(c.chart));
    }
}

TEST(CalcCharts, MarkersAreDrawnAsStoredAndNoneWhereTheSeriesHasNone) {
    const CalcCharts basic(QStringLiteral("charts_basic.xlsx"));
    const QImage lines = basic.Picture(1);
    // South has no symbol: its line, 1.3 pixels wide, is never thicker than a steep stretch of it.
    EXPECT_LE(Thickest(lines, QColor(0xFF, 0x42, 0x0E)), 6);
    // North's squares, 8 points: as tall as wide in its colour, corners included.
    const QColor north(0xC0, 0x39, 0x2B);
    EXPECT_GE(Thickest(lines, north), 9);
    // A square at each of the four points: at a square's corner the colour reaches the corner.
    int squares = 0;
    for (int y = 4; y < lines.height() - 4; ++y)
        for (int x = 4; x < lines.width() - 4; ++x)
            if (lines.pixelColor(x, y).rgb() == north.rgb() && lines.pixelColor(x - 4, y - 4).rgb() == north.rgb() &&
                lines.pixelColor(x + 4, y + 4).rgb() == north.rgb() && lines.pixelColor(x - 4, y + 4).rgb() == north.rgb() &&
                lines.pixelColor(x + 4, y - 4).rgb() == north.rgb())
                ++squares;
    EXPECT_GE(squares, 4);

    // The diamonds of the scatter chart have no such corners: a square's corners are not filled.
    const CalcCharts more(QStringLiteral("charts_more.xlsx"));
    const QImage diamonds = more.Picture(3);
    const QColor purple(0x6A, 0x1B, 0x9A);
    EXPECT_GT(CountColor(diamonds, purple), 5 * 20);
    int cornered = 0;
    for (int y = 4; y < diamonds.height() - 4; ++y)
        for (int x = 4; x < diamonds.width() - 4; ++x)
            if (diamonds.pixelColor(x, y).rgb() == purple.rgb() && diamonds.pixelColor(x - 4, y - 4).rgb() == purple.rgb() &&
                diamonds.pixelColor(x + 4, y + 4).rgb() == purple.rgb())
                ++cornered;
    EXPECT_EQ(cornered, 0);
}

TEST(CalcCharts, ASmoothedLineCurvesPastItsPoints) {
    const CalcCharts more(QStringLiteral("charts_more.xlsx"));
    xl::ChartData straight = more.Data(1);
    straight.plots.at(0).series.at(0).smooth = 0;
    const QColor green(0x2E, 0x7D, 0x32);
    const QImage curved = more.Paint(more.Data(1), 1), plain = more.Paint(straight, 1);
    EXPECT_NE(curved, plain);
    // Between April (8.5) and May (7) the curve rises above April's point; the straight line
    // peaks at it.
    EXPECT_LT(Top(curved, green), Top(plain, green) - 2);
}

TEST(CalcCharts, ThePiesLabelsShowValueAndPercentage) {
    const CalcCharts basic(QStringLiteral("charts_basic.xlsx"));
    const xl::ChartData& pie = basic.Data(2);
    xl::ChartData unlabelled = pie;
    for (xl::ChartSeries& s : unlabelled.plots.at(0).series) {
        s.labels = {};
        s.pointLabels.clear();
    }
    const QImage with = basic.Paint(pie, 2), without = basic.Paint(unlabelled, 2);
    // "473 42%" on the blue slice: dark text where the plain pie is all blue.
    const QColor blue(0x00, 0x45, 0x86);
    QRect ink;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width() * 3 / 4; ++x)
            if (without.pixelColor(x, y).rgb() == blue.rgb() && with.pixelColor(x, y).lightness() < 40 &&
                with.pixelColor(x, y).blue() < 60)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    // In Arial 10 points, drawn as narrower as the chart is drawn across.
    const QFontMetricsF fm(xl::PaintFont(QStringLiteral("Arial"), 10));
    const double across = with.width() / basic.Layout(2).width();
    EXPECT_NEAR(ink.width(), fm.horizontalAdvance(QStringLiteral("473 42%")) * across, 3);
    EXPECT_NEAR(ink.height(), fm.capHeight(), 2);
}

namespace {

// The plot area of a chart picture: the longest block of rows, and of columns, more than 30 %
// in the plot's fill or in a series' colour (bars cover much of it), across gridlines.
QRect PlotBox(const QImage& img, QColor fill, const std::vector<QColor>& series) {
    auto inside = [&](int x, int y) {
        const QColor c = img.pixelColor(x, y);
        if (Near(c, fill, 3))
            return true;
        return std::any_of(series.begin(), series.end(), [&](QColor s) { return Near(c, s, 6); });
    };
    // The longest run of indices passing `full`, allowing gaps of up to 3.
    auto longest = [](int n, const std::function<bool(int)>& full) {
        std::pair<int, int> best{-1, -2}, run{-1, -2};
        for (int i = 0; i < n; ++i) {
            if (!full(i))
                continue;
            if (run.first < 0 || i - run.second > 4)
                run = {i, i};
            run.second = i;
            if (run.second - run.first > best.second - best.first)
                best = run;
        }
        return best;
    };
    const auto rows = longest(img.height(), [&](int y) {
        int n = 0;
        for (int x = 0; x < img.width(); ++x)
            n += inside(x, y) ? 1 : 0;
        return n > img.width() * 3 / 10;
    });
    const auto cols = longest(img.width(), [&](int x) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            n += inside(x, y) ? 1 : 0;
        return n > img.height() * 3 / 10;
    });
    return QRect(QPoint(cols.first, rows.first), QPoint(cols.second, rows.second));
}

}  // namespace

// Where the plot area stands is where everything else of the layout shows: the title above it,
// the legend beside or below it, the axis labels left of and under it. Calc's boxes were
// measured in its window at 100 % on a 96 dpi screen (left, top, right, bottom, inclusive).
TEST(CalcCharts, ThePlotAreaStandsWhereCalcShowsIt) {
    const CalcCharts basic(QStringLiteral("charts_basic.xlsx"));
    const CalcCharts more(QStringLiteral("charts_more.xlsx"));
    const QColor grey(0xD9, 0xD9, 0xD9);
    struct Case {
        const char* what;
        const CalcCharts& book;
        size_t chart;
        QColor fill;
        std::vector<QColor> series;
        QRect calc;
    };
    const std::vector<Case> cases = {
        {"columns, titled, legend at the right", basic, 0, grey,
         {QColor(0x00, 0x45, 0x86), QColor(0xFF, 0x42, 0x0E), QColor(0xFF, 0xD3, 0x20)}, QRect(QPoint(40, 55), QPoint(366, 233))},
        {"lines, large title, legend below", basic, 1, grey, {QColor(0xC0, 0x39, 0x2B), QColor(0xFF, 0xD3, 0x20)},
         QRect(QPoint(40, 59), QPoint(418, 204))},
        {"scatter, untitled, legend at the right", basic, 3, grey, {QColor(0x00, 0x45, 0x86)}, QRect(QPoint(33, 15), QPoint(327, 270))},
        {"stacked bars, no legend", more, 0, QColor(0xFF, 0xF2, 0xCC), {QColor(0x00, 0x45, 0x86), QColor(0xFF, 0x42, 0x0E)},
         QRect(QPoint(59, 46), QPoint(413, 231))},
        {"smoothed line, legend at the right", more, 1, grey, {QColor(0x2E, 0x7D, 0x32)}, QRect(QPoint(24, 55), QPoint(333, 233))},
        {"markers only, legend at the right", more, 3, grey, {QColor(0x6A, 0x1B, 0x9A)}, QRect(QPoint(39, 56), QPoint(334, 270))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect ours = PlotBox(c.book.Picture(c.chart).convertToFormat(QImage::Format_RGB32), c.fill, c.series);
        // Across, text drawn by another renderer may take a pixel or two more or less; down,
        // the layout is Calc's to the pixel but for rounding.
        EXPECT_NEAR(ours.left(), c.calc.left(), 3);
        EXPECT_NEAR(ours.right(), c.calc.right(), 3);
        EXPECT_NEAR(ours.top(), c.calc.top(), 2);
        EXPECT_NEAR(ours.bottom(), c.calc.bottom(), 2);
    }
}

TEST(CalcCharts, ColoursAndFillsAreTheChartsOwn) {
    const CalcCharts basic(QStringLiteral("charts_basic.xlsx"));
    const CalcCharts more(QStringLiteral("charts_more.xlsx"));
    const QImage lines = basic.Picture(1), bars = more.Picture(0);
    // The title's blue (its text, antialiased: the darkest pixels are its own colour).
    EXPECT_GT(Count(lines, lines.rect(), [](QColor c) { return Near(c, QColor(0x1F, 0x4E, 0x79), 12); }), 40);
    // Plot areas in their fill, a third of the chart or more.
    EXPECT_GT(CountColor(lines, QColor(0xD9, 0xD9, 0xD9)), lines.width() * lines.height() / 4);
    EXPECT_GT(CountColor(bars, QColor(0xFF, 0xF2, 0xCC)), bars.width() * bars.height() / 4);
    // No grey frame around a chart area Calc wrote without an outline.
    EXPECT_EQ(lines.pixelColor(0, lines.height() / 2), QColor(Qt::white));
}

TEST(CalcCharts, AxisScalesAreCalcsWhereTheFileLeavesThemOpen) {
    struct Case {
        const char* what;
        double lo, hi;
        int maxSteps;
        bool yAxis;
        xl::AxisScale expected;
    };
    const std::vector<Case> cases = {
        {"values 40 to 170: 0 to 180 in 20s", 40, 170, 10, true, {0, 180, 20}},
        {"x 5 to 80: a step more where 80 touches the end", 5, 80, 10, false, {0, 90, 10}},
        {"x 1 to 7: one step more at each end", 1, 7, 10, false, {0, 8, 1}},
        {"y 2 to 9", 2, 9, 10, true, {0, 10, 1}},
        {"stacked to 90 with room for 9 labels: steps of 20", 0, 90, 9, true, {0, 100, 20}},
        {"room for 10: steps of 10", 0, 90, 10, true, {0, 100, 10}},
        {"close together: widened towards zero", 95, 100, 10, true, {92, 101, 1}},
        {"all negative", -40, -5, 10, true, {-45, 0, 5}},
        {"both sides of zero", -12, 37, 10, true, {-20, 40, 10}},
        {"one value", 7, 7, 10, true, {0, 8, 1}},
        {"nothing at all", 0, 0, 10, true, {0, 1, 0.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const xl::AxisScale s = xl::AutomaticAxisScale(c.lo, c.hi, c.maxSteps, c.yAxis);
        EXPECT_DOUBLE_EQ(s.min, c.expected.min);
        EXPECT_DOUBLE_EQ(s.max, c.expected.max);
        EXPECT_NEAR(s.step, c.expected.step, 1e-12);
    }
    // A fixed end stays where the file puts it.
    xl::ChartAxis fixed;
    fixed.hasMax = true;
    fixed.max = 250;
    const xl::AxisScale s = xl::AutomaticAxisScale(40, 170, 10, true, &fixed);
    EXPECT_EQ(s.min, 0);
    EXPECT_EQ(s.max, 250);
}

namespace {

// The middles of the runs of rows (or columns) of `box` holding dark text, text within `gap`
// pixels of the next one run: where the labels of an axis stand, as the fidelity check finds
// them in Calc's window.
std::vector<double> InkRuns(const QImage& img, const QRect& box, bool rows, int gap) {
    const QRect b = box.intersected(img.rect());
    std::vector<int> hits;
    for (int i = rows ? b.top() : b.left(); i <= (rows ? b.bottom() : b.right()); ++i) {
        bool ink = false;
        for (int j = rows ? b.left() : b.top(); !ink && j <= (rows ? b.right() : b.bottom()); ++j) {
            const QColor c = rows ? img.pixelColor(j, i) : img.pixelColor(i, j);
            ink = c.red() + c.green() + c.blue() < 330 && std::max({c.red(), c.green(), c.blue()}) -
                                                                 std::min({c.red(), c.green(), c.blue()}) < 50;
        }
        if (ink)
            hits.push_back(i);
    }
    std::vector<double> out;
    for (size_t k = 0; k < hits.size();) {
        size_t e = k;
        while (e + 1 < hits.size() && hits[e + 1] - hits[e] <= gap)
            ++e;
        out.push_back((hits[k] + hits[e]) / 2.0);
        k = e + 1;
    }
    return out;
}

// The box of the pixels of exactly `c` (left of column `maxX`).
QRect ColorBox(const QImage& img, QColor c, int maxX = INT_MAX) {
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < std::min(maxX, img.width()); ++x)
            if (img.pixelColor(x, y).rgb() == c.rgb())
                r |= QRect(x, y, 1, 1);
    return r;
}

// The rows in column `x` (within the plot's height) near colour `c`.
std::pair<int, int> ColorSpan(const QImage& img, QColor c, int x, const QRect& plot) {
    int lo = -1, hi = -1;
    for (int y = std::max(0, plot.top() - 8); y <= std::min(img.height() - 1, plot.bottom() + 8); ++y)
        if (Near(img.pixelColor(x, y), c, 24)) {
            if (lo < 0)
                lo = y;
            hi = y;
        }
    return {lo, hi};
}

void ExpectNearAll(const std::vector<double>& ours, const std::vector<double>& calc, double tolerance) {
    ASSERT_EQ(ours.size(), calc.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_NEAR(ours[i], calc[i], tolerance) << i;
}

const QColor kBlue(0x00, 0x45, 0x86), kOrange(0xFF, 0x42, 0x0E), kYellow(0xFF, 0xD3, 0x20), kPlotGrey(0xD9, 0xD9, 0xD9);

}  // namespace

// Each chart of the kinds and options Calc inserts, painted here, stands where Calc's window
// shows it: Calc's figures were measured in its window at 100 % (the chart fidelity check makes
// the same charts and compares them live); label places within 4 pixels, boxes within 3.
TEST(CalcCharts, AxesOfEveryKindStandAsCalcShowsThem) {
    const CalcCharts axes(QStringLiteral("charts_axes.xlsx"));
    ASSERT_EQ(axes.shapes.size(), 10u);
    struct Case {
        const char* what;
        size_t chart;
        std::vector<QColor> series;
        QRect calc;  // Calc's plot area
        std::function<void(const QImage&, const QRect&)> check;
    };
    const auto left = [](const QImage& img, const QRect& p) {
        return InkRuns(img, QRect(QPoint(std::max(0, p.left() - 45), p.top() - 8), QPoint(p.left() - 3, p.bottom() + 8)), true, 3);
    };
    const auto right = [](const QImage& img, const QRect& p) {
        return InkRuns(img, QRect(QPoint(p.right() + 4, p.top() - 8), QPoint(p.right() + 33, p.bottom() + 8)), true, 3);
    };
    const auto below = [](const QImage& img, const QRect& p, int gap) {
        return InkRuns(img, QRect(QPoint(p.left() - 30, p.bottom() + 4), QPoint(p.right() + 30, p.bottom() + 24)), false, gap);
    };
    const std::vector<Case> cases = {
        {"a line on a second axis at the right: 0.22 near the top, not flat at 0", 0, {kBlue, kOrange},
         QRect(QPoint(46, 55), QPoint(307, 233)),
         [&](const QImage& img, const QRect& p) {
             EXPECT_NEAR(ColorBox(img, kOrange, p.right()).top(), 75, 3);
             ExpectNearAll(right(img, p), {52.5, 88.5, 124.5, 161.5, 197.5, 233.5}, 4);
         }},
        {"a logarithmic axis: 1 to 1000000, a power of ten a step", 1, {kBlue}, QRect(QPoint(66, 55), QPoint(342, 233)),
         [&](const QImage& img, const QRect& p) {
             ExpectNearAll(left(img, p), {52.5, 82.5, 112.5, 143.5, 173.5, 203.5, 233.5}, 4);
             const auto [top, bottom] = ColorSpan(img, kBlue, (p.left() + p.right()) / 2, p);
             EXPECT_NEAR((top + bottom) / 2.0, 145, 3);
         }},
        {"a date axis of days: points spaced by time, labels 78 days apart", 2, {kBlue},
         QRect(QPoint(39, 54), QPoint(347, 233)),
         [&](const QImage& img, const QRect& p) { ExpectNearAll(below(img, p, 3), {40, 108, 177, 245, 314}, 4); }},
        {"a date axis of months: a tick each month, every other one labelled", 3, {kBlue},
         QRect(QPoint(33, 14), QPoint(426, 233)),
         [&](const QImage& img, const QRect& p) { ExpectNearAll(below(img, p, 8), {32, 103.5, 176, 247, 320, 392}, 4); }},
        {"columns stacked to 100 %: 0 % to 100 % by 10 %", 4, {kBlue, kOrange, kYellow},
         QRect(QPoint(49, 14), QPoint(364, 233)),
         [&](const QImage& img, const QRect& p) {
             ExpectNearAll(left(img, p), {12.5, 34.5, 56.5, 78.5, 100.5, 122.5, 145.5, 167.5, 189.5, 211.5, 233.5}, 4);
         }},
        {"bars with negative values: the category labels at the zero line, inside the plot", 5, {kBlue},
         QRect(QPoint(22, 6), QPoint(416, 235)),
         [&](const QImage& img, const QRect& p) { ExpectNearAll(InkRuns(img, p, false, 6), {192}, 4); }},
        {"stacked areas: the legend lists the top series first", 6, {kBlue, kOrange, kYellow},
         QRect(QPoint(32, 14), QPoint(360, 232)),
         [&](const QImage& img, const QRect& p) {
             const int x = p.right() + 2;
             const QImage legend = img.copy(x, 0, img.width() - x, img.height());
             EXPECT_LT(ColorBox(legend, kYellow).center().y(), ColorBox(legend, kOrange).center().y());
             EXPECT_LT(ColorBox(legend, kOrange).center().y(), ColorBox(legend, kBlue).center().y());
         }},
        {"axis titles beside the labels, a currency format", 7, {kBlue, kOrange}, QRect(QPoint(104, 14), QPoint(366, 195)),
         [](const QImage&, const QRect&) {}},
        {"both axes reversed: categories above the plot, values at its right", 8, {kBlue, kOrange},
         QRect(QPoint(19, 32), QPoint(315, 251)),
         [&](const QImage& img, const QRect& p) {
             ExpectNearAll(InkRuns(img, QRect(QPoint(p.left() - 30, std::max(0, p.top() - 24)), QPoint(p.right() + 30, p.top() - 4)), false, 6),
                           {18, 117.5, 217.5, 319}, 4);
             ExpectNearAll(right(img, p), {29.5, 54.5, 79.5, 103.5, 128.5, 152.5, 177.5, 201.5, 226.5, 251.5}, 4);
         }},
        {"the category axis crossing at 100: its labels inside the plot, below the line", 9, {kBlue, kOrange},
         QRect(QPoint(40, 15), QPoint(366, 251)),
         [&](const QImage& img, const QRect& p) {
             ExpectNearAll(InkRuns(img, p.adjusted(5, 0, -5, 0), true, 3), {137}, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage img = axes.Picture(c.chart).convertToFormat(QImage::Format_RGB32);
        const QRect ours = PlotBox(img, kPlotGrey, c.series);
        EXPECT_NEAR(ours.left(), c.calc.left(), 3);
        EXPECT_NEAR(ours.right(), c.calc.right(), 3);
        EXPECT_NEAR(ours.top(), c.calc.top(), 3);
        EXPECT_NEAR(ours.bottom(), c.calc.bottom(), 3);
        c.check(img, ours);
    }
}

TEST(CalcCharts, PointsSlicesAndEmptyCellsAsCalcShowsThem) {
    const CalcCharts points(QStringLiteral("charts_points.xlsx"));
    ASSERT_EQ(points.shapes.size(), 7u);
    auto picture = [&](size_t i) { return points.Picture(i).convertToFormat(QImage::Format_RGB32); };
    {
        SCOPED_TRACE("the pie's second slice pulled out by a fifth of the radius");
        const QRect pears = ColorBox(picture(0), kOrange, 300);
        EXPECT_NEAR(pears.left(), 99, 3);
        EXPECT_NEAR(pears.top(), 170, 3);
        EXPECT_NEAR(pears.right(), 218, 3);
        EXPECT_NEAR(pears.bottom(), 256, 3);
    }
    {
        SCOPED_TRACE("a doughnut of two series: the first the inner ring, the hole a third of the radius");
        const QImage img = picture(1);
        QRect pie = ColorBox(img, kBlue, 300) | ColorBox(img, kOrange, 300) | ColorBox(img, kYellow, 300);
        const QPointF c = QRectF(pie).center();
        // Towards four o'clock the inner ring (2023) has passed Books, the outer (2024) has not.
        auto at = [&](double r) {
            const double a = -30 * M_PI / 180;
            return img.pixelColor(int(c.x() + r * std::cos(a)), int(c.y() - r * std::sin(a)));
        };
        EXPECT_EQ(at(30), QColor(Qt::white));  // the hole
        EXPECT_EQ(at(65), kOrange);
        EXPECT_EQ(at(115), kBlue);
        EXPECT_NEAR(pie.height(), 252, 3);
    }
    {
        SCOPED_TRACE("a point of its own colour, labelled, columns of gap 40 and overlap 50");
        const QImage img = picture(2);
        const QRect plot = PlotBox(img, kPlotGrey, {kBlue, kOrange, QColor(0x2E, 0x7D, 0x32)});
        const QRect green = ColorBox(img, QColor(0x2E, 0x7D, 0x32), plot.right());
        EXPECT_NEAR(green.left(), 217, 3);
        EXPECT_NEAR(green.right(), 238, 3);
        EXPECT_NEAR(green.top(), 140, 3);
        EXPECT_GT(painting::Count(img, QRect(green.left() - 4, green.top() - 16, 24, 14), painting::Dark), 10);  // "30"
    }
    // Temp is empty on Wednesday, in the middle of the plot: a gap, a drop to zero, a line across.
    struct Blank {
        const char* what;
        size_t chart;
        int lo, hi;  // Calc's rows of the line there; -1 for none
    };
    for (const Blank& b : {Blank{"as a gap", 3, -1, -1}, Blank{"as zero", 4, 231, 235}, Blank{"spanned", 5, 54, 56}}) {
        SCOPED_TRACE(b.what);
        const QImage img = picture(b.chart);
        const QRect plot = PlotBox(img, kPlotGrey, {kBlue, kOrange});
        const auto [lo, hi] = ColorSpan(img, kBlue, (plot.left() + plot.right()) / 2, QRect(plot.left(), plot.top(), plot.width(), plot.height() + 3));
        if (b.lo < 0) {
            EXPECT_EQ(lo, -1);
        } else {
            EXPECT_NEAR(lo, b.lo, 3);
            EXPECT_NEAR(hi, b.hi, 3);
        }
    }
    {
        SCOPED_TRACE("a series in a hidden column, hidden cells left out: neither drawn nor listed");
        const QImage img = picture(6);
        EXPECT_TRUE(ColorBox(img, kOrange).isEmpty());
        EXPECT_FALSE(ColorBox(img, kYellow).isEmpty());
    }
}

TEST(CalcCharts, ChartsWithoutCachesOrWithShortOnesAreDrawnFromTheirCells) {
    const CalcCharts cached(QStringLiteral("charts_basic.xlsx"));
    for (const char* name : {"charts_cells.xlsx", "charts_short.xlsx"}) {
        const CalcCharts other{QString::fromLatin1(name)};
        ASSERT_EQ(other.shapes.size(), cached.shapes.size());
        for (size_t i = 0; i < other.shapes.size(); ++i) {
            SCOPED_TRACE(std::string(name) + " #" + std::to_string(i + 1));
            EXPECT_EQ(other.Picture(i), cached.Picture(i));
        }
    }
}
