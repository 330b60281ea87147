// Chart parts as the reader takes them: cached points however their indexes are written, what
// the caches leave out read from the cells, the settings of axes, points and empty cells as
// Excel writes them.

#include "platform/workbook/Chart.h"
#include "platform/workbook/ChartPainter.h"
#include "platform/workbook/Styles.h"
#include "platform/workbook/Workbook.h"

#include "../../fuzz/SyntheticPackage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Namespace declarations for every chart part built below: c: for the chart elements and a: for
// drawing elements such as a point's solid fill.
const QByteArray kChartNs = "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

// The chart of a one-sheet workbook whose chart part is `xml`, read as the painter reads it.
xl::ChartData ReadChartXml(const QByteArray& xml) {
    // Declared before the workbook, so it is destroyed after it.
    xl::Application app;
    // The package is built in memory around the given chart part and read from bytes, so no file
    // is written.
    xl::Workbook book(&app, xl::ReadWorkbookBytes(fuzzing::SyntheticPackage('c', xml), QStringLiteral("c.xlsx")),
                      QStringLiteral("/charts/c.xlsx"));
    // Exactly one shape holding a chart is expected; anything else throws, so a case fails with a
    // message rather than dereferencing a missing chart.
    const std::vector<xl::Shape*> shapes = book.Sheets().Item(1)->Shapes().All();
    if (shapes.size() != 1 || !shapes.front()->Chart())
        throw std::runtime_error("the workbook's chart was not read");
    // Returned by value, so the chart data outlives the workbook and application that are
    // destroyed when this function returns.
    return *shapes.front()->Chart();
}

// Wraps the body of a numCache in a one-series line chart whose reference points into another
// workbook ([1]). The third case of the next test shows that such a reference keeps what the part
// holds, so the values read here come from the cache.
QByteArray LineChartOf(const QByteArray& valueCache) {
    return "<c:chartSpace " + kChartNs + "><c:chart><c:plotArea><c:lineChart><c:ser><c:idx val=\"0\"/>"
           "<c:val><c:numRef><c:f>[1]S!$A$1:$A$3</c:f><c:numCache>" + valueCache +
           "</c:numCache></c:numRef></c:val></c:ser></c:lineChart></c:plotArea></c:chart></c:chartSpace>";
}

}  // namespace

// Each case adds stray points to a three-point cache. The reader keeps points 0 to 2 and drops any
// whose idx is negative, too large for an int, or 100000 and above, even 2147483647 itself.
TEST(ChartReading, PointIndexesPastAnyCacheAreNotBelieved) {
    struct Case {
        const char* what;
        QByteArray points;
        std::vector<double> values;  // NaN for a point left empty
    };
    // NaN marks an expected gap. It is compared with isnan, because NaN never equals itself.
    const double gap = std::nan("");
    // Three points at idx 0, 1 and 2, matching their ptCount.
    const QByteArray three = "<c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt>"
                             "<c:pt idx=\"1\"><c:v>2</c:v></c:pt><c:pt idx=\"2\"><c:v>3</c:v></c:pt>";
    // The sixth case shows that ptCount does not cap a series: idx 3 after a count of 1 gives four
    // values, with 1, then two gaps at 1 and 2, then 4. The last case, with no count and only a
    // huge index, yields no values at all.
    const std::vector<Case> cases = {
        {"as written", three, {1, 2, 3}},
        {"the largest index a number holds", three + "<c:pt idx=\"2147483647\"><c:v>9</c:v></c:pt>", {1, 2, 3}},
        {"an index past the numbers", three + "<c:pt idx=\"99999999999\"><c:v>9</c:v></c:pt>", {1, 2, 3}},
        {"a negative index", three + "<c:pt idx=\"-2\"><c:v>9</c:v></c:pt>", {1, 2, 3}},
        {"the first index no cache holds", three + "<c:pt idx=\"100000\"><c:v>9</c:v></c:pt>", {1, 2, 3}},
        {"a point past the count it claims",
         "<c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt><c:pt idx=\"3\"><c:v>4</c:v></c:pt>",
         {1, gap, gap, 4}},
        {"no count, only a huge index", "<c:pt idx=\"2147483647\"><c:v>9</c:v></c:pt>", {}},
    };
    for (const Case& c : cases) {
        // Names the case in any failure inside this iteration.
        SCOPED_TRACE(c.what);
        const xl::ChartData chart = ReadChartXml(LineChartOf(c.points));
        // These asserts guard the front() calls just below.
        ASSERT_EQ(chart.plots.size(), 1u);
        ASSERT_EQ(chart.plots.front().series.size(), 1u);
        const std::vector<double>& got = chart.plots.front().series.front().values;
        // Sizes are checked first so the loop can index both vectors.
        ASSERT_EQ(got.size(), c.values.size());
        for (size_t i = 0; i < got.size(); ++i) {
            if (std::isnan(c.values[i]))
                EXPECT_TRUE(std::isnan(got[i])) << i;
            else
                EXPECT_EQ(got[i], c.values[i]) << i;
        }
    }
}

namespace {

// A sheet S of quarters (A), North (B), South (C, a hidden column) and a hidden row 4; the
// chart part is `chart`.
xl::ChartData ReadChartOverCells(const QByteArray& chart) {
    // The default spreadsheet namespace plus r:, which the drawing element's r:id needs.
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // Cells are inline strings, so the package needs no shared strings part.
    auto text = [](const char* ref, const char* t) {
        return "<c r=\"" + QByteArray(ref) + "\" t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
    };
    auto number = [](const char* ref, double v) {
        return "<c r=\"" + QByteArray(ref) + "\"><v>" + QByteArray::number(v) + "</v></c>";
    };
    // Column C is hidden by a cols entry with min and max both 3, and row 4 by its hidden
    // attribute. The drawing element links the sheet to the drawing that holds the chart.
    const QByteArray sheet =
        "<worksheet " + ns + "><cols><col min=\"3\" max=\"3\" width=\"9\" hidden=\"1\"/></cols><sheetData>"
        "<row r=\"1\">" + text("A1", "Q") + text("B1", "North") + text("C1", "South") + "</row>"
        "<row r=\"2\">" + text("A2", "Q1") + number("B2", 120) + number("C2", 95) + "</row>"
        "<row r=\"3\">" + text("A3", "Q2") + number("B3", 150) + number("C3", 80) + "</row>"
        "<row r=\"4\" hidden=\"1\">" + text("A4", "Q3") + number("B4", 170) + number("C4", 110) + "</row>"
        "</sheetData><drawing r:id=\"rId1\"/></worksheet>";
    xl::Application app;
    xl::Workbook book(&app,
                      xl::ReadWorkbookBytes(fuzzing::SyntheticPackage({{'s', sheet}, {'c', chart}}),
                                            QStringLiteral("c.xlsx")),
                      QStringLiteral("/charts/c.xlsx"));
    // As in ReadChartXml: one chart shape is expected, and it is copied out before the workbook
    // goes.
    const std::vector<xl::Shape*> shapes = book.Sheets().Item(1)->Shapes().All();
    if (shapes.size() != 1 || !shapes.front()->Chart())
        throw std::runtime_error("the workbook's chart was not read");
    return *shapes.front()->Chart();
}

// A chart part of one plot element holding `series`, and `after` it in the chart element.
QByteArray ChartOf(const QByteArray& plot, const QByteArray& series, const QByteArray& axes = {},
                   const QByteArray& after = {}) {
    // Every plot names axis ids 1 and 2 whether or not `axes` defines them. `after` lands after
    // plotArea, inside chart, which is where plotVisOnly is written.
    return "<c:chartSpace " + kChartNs + "><c:chart><c:plotArea><c:" + plot + ">" + series +
           "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:" + plot + ">" + axes + "</c:plotArea>" + after +
           "</c:chart></c:chartSpace>";
}

// `kind` "str" or "num" gives a strRef or numRef. The optional cache follows the formula inside
// the same element.
QByteArray Ref(const char* kind, const char* formula, const QByteArray& cache = {}) {
    return "<c:" + QByteArray(kind) + "Ref><c:f>" + formula + "</c:f>" + cache + "</c:" + kind + "Ref>";
}

}  // namespace

TEST(ChartReading, WhatTheCachesLeaveOutComesFromTheCells) {
    const double gap = std::nan("");
    // (Charts without caches, with short ones, and with dates cached as texts, as Calc saves
    // them, are painted from their cells in painter_calc_chart_test.cpp.)
    const QByteArray twoCached = "<c:numCache><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt>"
                                 "<c:pt idx=\"1\"><c:v>2</c:v></c:pt></c:numCache>";
    // Three cached points for the three cells B2:B4, so the cache covers the whole range.
    const QByteArray threeCached = "<c:numCache><c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt>"
                                   "<c:pt idx=\"1\"><c:v>2</c:v></c:pt><c:pt idx=\"2\"><c:v>3</c:v></c:pt></c:numCache>";
    // An empty `cat` still writes an empty c:cat element, and a series given no category reference
    // reads no categories.
    auto series = [](int idx, const QByteArray& name, const QByteArray& cat, const QByteArray& val) {
        return "<c:ser><c:idx val=\"" + QByteArray::number(idx) + "\"/><c:tx>" + name + "</c:tx><c:cat>" + cat +
               "</c:cat><c:val>" + val + "</c:val></c:ser>";
    };
    // These are passed as ChartOf's `after`, so they follow the plot area.
    const QByteArray visible = "<c:plotVisOnly val=\"1\"/>", all = "<c:plotVisOnly val=\"0\"/>";
    struct Case {
        const char* what;
        QByteArray chart;
        std::vector<QString> names;               // of the series read, in order
        std::vector<double> values;               // of the first series
        QStringList categories;                   // of the first series
    };
    // Traced against the sheet. In the first case the cache 1, 2, 3 wins over the cells 120, 150,
    // 170. In the second, A3:B3 holds the text Q2 and then 150, giving a gap and 150. In the
    // fourth, column C and row 4 are hidden, so South's series is dropped and North keeps 120 and
    // 150 with Q1 and Q2. In the fifth, all three rows are kept.
    const std::vector<Case> cases = {
        {"a whole cache is believed over the cells",
         ChartOf("barChart", series(0, Ref("str", "S!$B$1"), {}, Ref("num", "S!$B$2:$B$4", threeCached)), {}, all),
         {"North"}, {1, 2, 3}, {}},
        {"a quoted sheet name, text where a value should be",
         ChartOf("lineChart", series(0, "<c:v>N</c:v>", {}, Ref("num", "'S'!$A$3:$B$3")), {}, all),
         {"N"}, {gap, 150}, {}},
        {"references that can't be followed keep what the part holds",
         ChartOf("barChart", series(0, Ref("str", "Missing!$B$1"), {}, Ref("num", "[1]S!$B$2:$B$4", twoCached)), {}, all),
         {""}, {1, 2}, {}},
        {"visible cells only: the hidden column's series and the hidden row's point are left out",
         ChartOf("barChart", series(0, Ref("str", "S!$B$1"), Ref("str", "S!$A$2:$A$4"), Ref("num", "S!$B$2:$B$4")) +
                                 series(1, Ref("str", "S!$C$1"), Ref("str", "S!$A$2:$A$4"), Ref("num", "S!$C$2:$C$4")),
                 {}, visible),
         {"North"}, {120, 150}, {"Q1", "Q2"}},
        {"hidden cells shown when the chart says so",
         ChartOf("barChart", series(0, Ref("str", "S!$B$1"), {}, Ref("num", "S!$B$2:$B$4")) +
                                 series(1, Ref("str", "S!$C$1"), {}, Ref("num", "S!$C$2:$C$4")),
                 {}, all),
         {"North", "South"}, {120, 150, 170}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const xl::ChartData chart = ReadChartOverCells(c.chart);
        ASSERT_EQ(chart.plots.size(), 1u);
        std::vector<QString> names;
        // Names are gathered in plot order, so a dropped series shows as a shorter list.
        for (const xl::ChartSeries& s : chart.plots.front().series)
            names.push_back(s.name);
        EXPECT_EQ(names, c.names);
        const xl::ChartSeries& first = chart.plots.front().series.front();
        ASSERT_EQ(first.values.size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_TRUE(std::isnan(c.values[i]) ? std::isnan(first.values[i]) : first.values[i] == c.values[i]) << i;
        EXPECT_EQ(first.categories, c.categories);
    }
}

TEST(ChartReading, AxesPointsAndBlanksAreReadAsExcelWritesThem) {
    // A column and line chart as Excel writes it: the line on a second value axis at the right,
    // crossing at the maximum, over a hidden category axis; a logarithmic axis; a date axis.
    const QByteArray series = "<c:ser><c:idx val=\"0\"/><c:dPt><c:idx val=\"2\"/>"
                              "<c:spPr><a:solidFill><a:srgbClr val=\"2E7D32\"/></a:solidFill></c:spPr><c:explosion val=\"25\"/></c:dPt>"
                              "<c:val><c:numLit><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>4</c:v></c:pt></c:numLit></c:val></c:ser>";
    // Both plots use the same series. The bar plot names axes 10 and 20 and the line plot 30 and
    // 40. The four axis elements follow in the order date, logarithmic value, deleted category,
    // right value, which is the order indexed below.
    const QByteArray xml =
        "<c:chartSpace " + kChartNs + "><c:chart><c:plotArea>"
        "<c:barChart><c:barDir val=\"col\"/>" + series + "<c:axId val=\"10\"/><c:axId val=\"20\"/></c:barChart>"
        "<c:lineChart>" + series + "<c:axId val=\"30\"/><c:axId val=\"40\"/></c:lineChart>"
        "<c:dateAx><c:axId val=\"10\"/><c:crossAx val=\"20\"/><c:crosses val=\"autoZero\"/><c:auto val=\"1\"/>"
        "<c:baseTimeUnit val=\"months\"/></c:dateAx>"
        "<c:valAx><c:axId val=\"20\"/><c:scaling><c:logBase val=\"10\"/><c:orientation val=\"minMax\"/></c:scaling>"
        "<c:crossAx val=\"10\"/><c:crossesAt val=\"100\"/></c:valAx>"
        "<c:catAx><c:axId val=\"30\"/><c:delete val=\"1\"/><c:crossAx val=\"40\"/><c:auto val=\"0\"/></c:catAx>"
        "<c:valAx><c:axId val=\"40\"/><c:axPos val=\"r\"/><c:crossAx val=\"30\"/><c:crosses val=\"max\"/></c:valAx>"
        "</c:plotArea>"
        "<c:plotVisOnly val=\"1\"/><c:dispBlanksAs val=\"span\"/></c:chart></c:chartSpace>";
    const xl::ChartData chart = ReadChartXml(xml);
    ASSERT_EQ(chart.plots.size(), 2u);
    // Axis ids are kept per plot, in the order they are written.
    EXPECT_EQ(chart.plots[0].axisIds, (std::vector<int>{10, 20}));
    EXPECT_EQ(chart.plots[1].axisIds, (std::vector<int>{30, 40}));
    // One entry per axis element, whatever its kind, in document order.
    ASSERT_EQ(chart.axes.size(), 4);
    // Index 2 is the deleted category axis, which is not checked here.
    const xl::ChartAxis &date = chart.axes[0], &log = chart.axes[1], &right = chart.axes[3];
    EXPECT_EQ(date.baseTimeUnit, QStringLiteral("months"));
    EXPECT_EQ(log.logBase, 10);
    EXPECT_EQ(log.crossesAt, 100);
    EXPECT_EQ(right.crosses, QStringLiteral("max"));
    EXPECT_EQ(chart.dispBlanksAs, QStringLiteral("span"));
    // dPt idx 2 gives point 2 its own fill and explosion. Point 1 has no dPt, so Point(1) is null.
    const xl::ChartSeries& s = chart.plots[0].series.front();
    // Asserted first, because the next two lines dereference it.
    ASSERT_NE(s.Point(2), nullptr);
    EXPECT_EQ(s.Point(2)->style.fillColor, QColor(0x2E, 0x7D, 0x32));
    EXPECT_EQ(s.Point(2)->explosion, 25);
    EXPECT_EQ(s.Point(1), nullptr);
    // Unsaid, blanks are zeros and hidden cells are left out (the format's defaults).
    const xl::ChartData plain = ReadChartXml(LineChartOf("<c:ptCount val=\"1\"/>"));
    EXPECT_EQ(plain.dispBlanksAs, QStringLiteral("zero"));
    EXPECT_TRUE(plain.plotVisOnly);
}

TEST(ChartReading, VariedColoursColourEachColumnOnlyInAPlotOfOneSeries) {
    // As Excel writes a column chart that varies its colours by point: without colours of its
    // own, each column takes the next accent; a second series makes Calc colour by series.
    auto columns = [](int seriesCount) {
        // Three columns of 3, 5 and 4 per series, and no colours of their own.
        QByteArray series;
        for (int s = 0; s < seriesCount; ++s)
            series += "<c:ser><c:idx val=\"" + QByteArray::number(s) + "\"/><c:val><c:numLit><c:ptCount val=\"3\"/>"
                      "<c:pt idx=\"0\"><c:v>3</c:v></c:pt><c:pt idx=\"1\"><c:v>5</c:v></c:pt><c:pt idx=\"2\"><c:v>4</c:v></c:pt>"
                      "</c:numLit></c:val></c:ser>";
        return "<c:chartSpace " + kChartNs + "><c:chart><c:plotArea><c:barChart><c:barDir val=\"col\"/>"
               "<c:varyColors val=\"1\"/>" + series + "</c:barChart></c:plotArea></c:chart></c:chartSpace>";
    };
    // A default theme supplies both the painter's accents and the colours expected below.
    const xl::Theme theme;
    auto count = [&](const xl::ChartData& chart, int accent) {
        // Paints each chart at 400 by 300 and counts the pixels exactly equal to one accent, with
        // no tolerance.
        const QImage img = xl::PaintChart(&chart, theme, QStringLiteral("c"), QSize(400, 300)).image;
        const QRgb c = xl::AutomaticSeriesColor(theme, accent).rgb();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == c ? 1 : 0;
        return n;
    };
    const xl::ChartData one = ReadChartXml(columns(1)), two = ReadChartXml(columns(2));
    // One series: each of the first three accents covers more than 500 pixels, so each column
    // takes its own colour.
    for (int accent = 0; accent < 3; ++accent)
        EXPECT_GT(count(one, accent), 500) << accent;
    // Two series: the first two accents colour the series, while the third stays under 20 pixels,
    // so colour goes by series and not by point.
    EXPECT_GT(count(two, 0), 1000);
    EXPECT_GT(count(two, 1), 1000);
    EXPECT_LT(count(two, 2), 20);
}
