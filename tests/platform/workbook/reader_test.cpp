// Reading workbooks made by two independent producers: openpyxl, and LibreOffice saving a
// copy of each. What both must give alike is tested on both.

#include "platform/workbook/CopyPicture.h"
#include "platform/workbook/NumberFormat.h"
#include "platform/workbook/Workbook.h"

#include "WorkbookFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace xl;

namespace {

// Tests that reading the same workbooks gives the same cell values, styles, number formats,
// merges, pictures, sizes, panes and charts, whichever of two producers wrote the file. Producer
// pairs a display name with a function that maps a fixture name to that producer's file.
// BothProducers runs each TEST_P once per entry of kProducers: its Open resolves the path through
// the current parameter and opens it through its own Application's Workbooks. The plain TEST cases
// cover what only one producer's files show, packages that must be refused or still read, the
// parse cache, and the conversions between character widths and pixels.
struct Producer {
    const char* name;
    QString (*path)(const QString&);
};

// The name becomes the suffix of each generated test name (see the generator below), so a new
// entry needs a name of letters, digits or underscores only.
const Producer kProducers[] = {{"openpyxl", &fixtures::Path},
                               {"LibreOffice", &fixtures::LibreOfficeCopy}};

}  // namespace

class BothProducers : public ::testing::TestWithParam<Producer> {
protected:
    // Returns null when the producer's copy is absent, which is why tests open through
    // OPEN_OR_FAIL: it checks the same path with ASSERT_FIXTURE before this runs.
    Workbook* Open(const QString& name) {
        const QString path = GetParam().path(name);
        if (!fixtures::Exists(path))
            return nullptr;
        return app_.Workbooks().Open(path);
    }
    // gtest builds a new fixture object for every test, so each test gets a new Application and
    // sees no workbook opened by another.
    Application app_;
};

// Expands to two statements and declares var in the caller's scope, so it can't be the body of an
// unbraced if. ASSERT_FIXTURE is given the same path that Open will use.
#define OPEN_OR_FAIL(var, file)                                                             \
    ASSERT_FIXTURE(GetParam().path(QStringLiteral(file)));                                  \
    Workbook* var = Open(QStringLiteral(file))

// The lambda names each instance after Producer::name, giving CellValuesOfEveryKind/openpyxl and
// CellValuesOfEveryKind/LibreOffice.
INSTANTIATE_TEST_SUITE_P(Producers, BothProducers, ::testing::ValuesIn(kProducers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(BothProducers, CellValuesOfEveryKind) {
    OPEN_OR_FAIL(wb, "cells_styles.xlsx");
    Worksheet* ws = wb->Sheets().Item(QStringLiteral("Values"));
    EXPECT_EQ(ws->Range(QStringLiteral("A1")).Value(), CellValue::Text(QStringLiteral("Shared text")));
    EXPECT_EQ(ws->Range(QStringLiteral("A2")).Value(), CellValue::Number(1234.5));
    EXPECT_EQ(ws->Range(QStringLiteral("A3")).Value(), CellValue::Boolean(true));
    EXPECT_EQ(ws->Range(QStringLiteral("A4")).Value(), CellValue::Boolean(false));
    EXPECT_EQ(ws->Range(QStringLiteral("A5")).Value(), CellValue::Error(QStringLiteral("#N/A")));
    // Formula cells give their cached results; nothing is evaluated.
    EXPECT_EQ(ws->Range(QStringLiteral("A6")).Value(), CellValue::Number(2469));
    EXPECT_EQ(ws->Range(QStringLiteral("A7")).Value(), CellValue::Text(QStringLiteral("Shared text more")));
    EXPECT_EQ(ws->Range(QStringLiteral("A8")).Value(), CellValue::Text(QStringLiteral("Inline text")));
    // Rich text flattened; the phonetic run is no part of the text.
    EXPECT_EQ(ws->Range(QStringLiteral("A9")).Value(), CellValue::Text(QStringLiteral("Rich text")));
    EXPECT_EQ(ws->Range(QStringLiteral("A10")).Value(), CellValue::Number(-0.000123));
    EXPECT_EQ(ws->Range(QStringLiteral("A11")).Value(), CellValue::Text(QStringLiteral("  padded  ")));
    // A13 has nothing written to it, so it reads as empty rather than as zero or empty text.
    EXPECT_TRUE(ws->Range(QStringLiteral("A13")).Value().IsEmpty());
    // XFD1048576 is the last cell of the grid, column 16384 and row 1048576; reading it must give
    // empty, not fail.
    EXPECT_TRUE(ws->Range(QStringLiteral("XFD1048576")).Value().IsEmpty());
}

TEST_P(BothProducers, StylesResolvedWithTheirColours) {
    OPEN_OR_FAIL(wb, "cells_styles.xlsx");
    Worksheet* ws = wb->Sheets().Item(QStringLiteral("Values"));
    const Styles& st = wb->Data().Look().styles;
    // ws->Style takes row then column, so rows 1 to 15 with column 2 are B1 to B15; FontOf, FillOf
    // and BorderOf look the parts of that style up in the workbook's shared Styles.
    const Font& b1 = st.FontOf(ws->Style(1, 2));
    EXPECT_EQ(b1.name, "Arial");
    EXPECT_DOUBLE_EQ(b1.size, 14);
    EXPECT_TRUE(b1.bold);
    EXPECT_EQ(b1.color, QColor(255, 0, 0));
    const Font& b2 = st.FontOf(ws->Style(2, 2));
    EXPECT_TRUE(b2.italic);
    EXPECT_EQ(b2.underline, Underline::Double);
    const Font& b3 = st.FontOf(ws->Style(3, 2));
    EXPECT_TRUE(b3.strike);
    EXPECT_EQ(b3.color, QColor(0, 0x70, 0xC0));
    EXPECT_EQ(st.FillOf(ws->Style(4, 2)).SolidColor(), QColor(255, 255, 0));
    const Fill& grid = st.FillOf(ws->Style(5, 2));
    // LibreOffice keeps no patterns: it saves the blend of the two colours as a solid fill.
    if (grid.pattern != QLatin1String("solid")) {
        EXPECT_EQ(grid.pattern, "darkGrid");
        EXPECT_EQ(grid.fgColor, QColor(0, 0xB0, 0x50));
        EXPECT_EQ(grid.bgColor, QColor(0xFF, 0xC0, 0));
    } else {
        // A solid fill is accepted only from the LibreOffice copy; the openpyxl file must keep
        // darkGrid and both colours.
        EXPECT_STREQ(GetParam().name, "LibreOffice");
    }
    // Theme accent 1 lightened by 40%: lighter than the accent, same hue.
    const QColor accent = wb->Data().Look().theme.colors[4];
    const QColor tinted = st.FillOf(ws->Style(6, 2)).SolidColor();
    ASSERT_TRUE(tinted.isValid());
    // Only the direction of the tint and a hue within 8 degrees are checked, not an exact colour.
    EXPECT_GT(tinted.lightness(), accent.lightness());
    EXPECT_NEAR(tinted.hslHue(), accent.hslHue(), 8);
    const Border& b7 = st.BorderOf(ws->Style(7, 2));
    EXPECT_EQ(b7.left.style, "thin");
    EXPECT_EQ(b7.left.color, QColor(255, 0, 0));
    EXPECT_EQ(b7.right.style, "medium");
    EXPECT_EQ(b7.top.style, "thick");
    EXPECT_EQ(b7.top.color, QColor(0, 0, 255));
    EXPECT_EQ(b7.bottom.style, "double");
    EXPECT_EQ(st.BorderOf(ws->Style(8, 2)).bottom.style, "dashed");
    // A side the file leaves out reads as not set instead of taking some default line.
    EXPECT_FALSE(st.BorderOf(ws->Style(8, 2)).top.IsSet());
    EXPECT_EQ(ws->Style(9, 2).alignment.horizontal, "center");
    EXPECT_EQ(ws->Style(9, 2).alignment.vertical, "center");
    EXPECT_EQ(ws->Style(10, 2).alignment.horizontal, "right");
    EXPECT_EQ(ws->Style(10, 2).alignment.vertical, "top");
    EXPECT_TRUE(ws->Style(10, 2).alignment.wrapText);
    EXPECT_EQ(ws->Style(11, 2).alignment.indent, 2);
    // Indexed colour 10 of the default palette is red.
    EXPECT_EQ(st.FontOf(ws->Style(15, 2)).color, QColor(255, 0, 0));
    // A cell without a style of its own has the default one.
    EXPECT_EQ(st.FontOf(ws->Style(30, 30)).name, st.DefaultFont().name);
}

TEST_P(BothProducers, NumberFormatCodes) {
    OPEN_OR_FAIL(wb, "cells_styles.xlsx");
    Worksheet* ws = wb->Sheets().Item(QStringLiteral("Formats"));
    // Custom codes come from the workbook; built-in ones are asked of the format engine.
    EXPECT_EQ(ws->Style(12, 1).numFmtCode, QStringLiteral("\"USD \"#,##0.00"));
    // LibreOffice writes codes its own way ("[RED]", "\-"): the same format.
    auto same = [](QString a, const QString& b) {
        // Backslashes are stripped from the first argument only, so b must be written without
        // them: "[RED]0;[BLUE]\-0" becomes "[RED]0;[BLUE]-0" and matches "[Red]0;[Blue]-0".
        return a.remove(QLatin1Char('\\')).compare(b, Qt::CaseInsensitive) == 0;
    };
    EXPECT_TRUE(same(ws->Style(11, 1).numFmtCode, QStringLiteral("[Red]0;[Blue]-0")));
    // Column B of the Formats sheet holds, as text, the code given to column A on the same row. A
    // read code passes if it matches that text loosely or is exactly the built-in code of the
    // cell's format id.
    for (int r = 1; r <= 12; ++r) {
        const QString code = ws->Value(r, 2).text;
        const int id = ws->Style(r, 1).numFmtId;
        const QString read = ws->Style(r, 1).numFmtCode;
        EXPECT_TRUE(same(read, code) || read == BuiltInFormatCode(id))
            << "row " << r << " " << read.toStdString() << " vs " << code.toStdString();
    }
}

TEST_P(BothProducers, MergedCellsAndAPicture) {
    OPEN_OR_FAIL(wb, "cells_styles.xlsx");
    Worksheet* ws = wb->Sheets().Item(QStringLiteral("Values"));
    // RangeRef is {row1, col1, row2, col2}: {1,4,2,5} is D1:E2 and {20,1,20,3} is A20:C20.
    ASSERT_EQ(ws->MergedCells().size(), 2);
    EXPECT_TRUE(ws->MergedCells().contains(RangeRef{1, 4, 2, 5}));
    EXPECT_TRUE(ws->MergedCells().contains(RangeRef{20, 1, 20, 3}));
    // Any cell inside a merge gives the whole merged area; an unmerged cell such as F2 gives
    // itself.
    EXPECT_EQ(ws->Range(QStringLiteral("E2")).MergeArea().Address(), "$D$1:$E$2");
    EXPECT_EQ(ws->Range(QStringLiteral("F2")).MergeArea().Address(), "$F$2");
    ASSERT_EQ(ws->Shapes().Count(), 1);
    Shape* pic = ws->Shapes().Item(1);
    EXPECT_EQ(pic->Type(), ShapeType::Picture);
    EXPECT_TRUE(wb->Data().package.Has(pic->Data().imagePart));
    EXPECT_EQ(pic->TopLeftCell().Address(), "$G$3");
    // At 96 dpi a pixel is 0.75 points, so 40 by 20 pixels is 30 by 15 points.
    EXPECT_NEAR(pic->Width(), 30, 1);   // 40 px
    EXPECT_NEAR(pic->Height(), 15, 1);  // 20 px
}

TEST_P(BothProducers, RowHeightsColumnWidthsAndHiddenOnes) {
    OPEN_OR_FAIL(wb, "sizes.xlsx");
    Worksheet* ws = wb->Sheets().Item(QStringLiteral("Sizes"));
    EXPECT_EQ(ws->MaxDigitWidth(), 7);  // Calibri 11, measured with Carlito
    EXPECT_DOUBLE_EQ(ws->Rows(2).RowHeight(), 30);
    // A hidden row reads as height 0.
    EXPECT_DOUBLE_EQ(ws->Rows(3).RowHeight(), 0);
    // 7.5 points at 0.75 points a pixel is 10 pixels.
    EXPECT_DOUBLE_EQ(ws->Rows(5).RowHeight(), 7.5);
    EXPECT_EQ(ws->RowHeightPixels(5), 10);
    EXPECT_DOUBLE_EQ(ws->Rows(4).RowHeight(), 15);
    // Row 70000 is beyond 65535, the largest 16-bit row number.
    EXPECT_NEAR(ws->Rows(70000).RowHeight(), 20, 0.6);  // beyond 16-bit row numbers
    // Width 20 in the file: Calc shows 143 pixels, 19.71 characters of 7 pixels.
    EXPECT_EQ(ws->ColumnWidthPixels(2), 143);
    // With 7 pixels a digit and 5 of padding, 143 pixels give (143 - 5) / 7 = 19.714, rounded to
    // 19.71.
    EXPECT_DOUBLE_EQ(ws->Columns(2).ColumnWidth(), 19.71);
    EXPECT_DOUBLE_EQ(ws->Columns(QStringLiteral("C")).ColumnWidth(), 0);
    EXPECT_EQ(ws->ColumnWidthPixels(4), 21);
    // 21 pixels give (21 - 5) / 7 = 2.2857, rounded to 2.29.
    EXPECT_DOUBLE_EQ(ws->Range(QStringLiteral("D1")).ColumnWidth(), 2.29);
    // Columns past 256 (IV) take the same width as 256; 11.57 characters is 11.57 * 7 + 5 = 86
    // pixels.
    EXPECT_DOUBLE_EQ(ws->Columns(257).ColumnWidth(), ws->Columns(256).ColumnWidth());
    EXPECT_DOUBLE_EQ(ws->Columns(257).ColumnWidth(), 11.57);
    EXPECT_EQ(ws->Range(QStringLiteral("IW70000")).Value(), CellValue::Text(QStringLiteral("far")));
    // The top of row 4 is the sum of rows 1 to 3: the default 15, then 30, then 0 for the hidden
    // row.
    EXPECT_DOUBLE_EQ(ws->RowTop(4), 15 + 30 + 0);
    // The left edge of column E adds the pixel widths of A to D, with hidden C counting 0.
    EXPECT_EQ(ws->ColumnLeftPixels(5), ws->ColumnWidthPixels(1) + 143 + 0 + 21);
    Worksheet* d = wb->Sheets().Item(QStringLiteral("Defaults"));
    // Rows with no height of their own take the sheet's standard height, even as far down as row
    // 100.
    EXPECT_DOUBLE_EQ(d->StandardHeight(), 18);
    EXPECT_DOUBLE_EQ(d->Rows(100).RowHeight(), 18);
}

// Uses only the openpyxl copy of sizes.xlsx.
TEST(WorkbookReader, DefaultColumnWidthFollowsTheBaseWidth) {
    const QString path = fixtures::Path(QStringLiteral("sizes.xlsx"));
    ASSERT_FIXTURE(path);
    Application app;
    Workbook* wb = app.Workbooks().Open(path);
    // openpyxl writes only baseColWidth: Calc shows 8 characters and its padding as 62
    // pixels (8.14 characters of 7 pixels), 10 as 76.
    EXPECT_EQ(wb->Sheets().Item(1)->ColumnWidthPixels(1), 62);
    EXPECT_DOUBLE_EQ(wb->Sheets().Item(1)->StandardWidth(), 8.14);
    EXPECT_EQ(wb->Sheets().Item(2)->ColumnWidthPixels(1), 76);
    EXPECT_DOUBLE_EQ(wb->Sheets().Item(2)->StandardWidth(), 10.14);
}

TEST_P(BothProducers, FrozenAndSplitPanes) {
    OPEN_OR_FAIL(wb, "panes.xlsx");
    EXPECT_EQ(wb->ActiveSheet()->Name(), "FrozenBoth");
    Window* win = wb->ActiveWindow();
    // Lists the visible range of each pane in the order Panes gives them.
    auto addresses = [&] {
        QStringList out;
        for (const Pane& pane : win->Panes())
            out << pane.VisibleRange().Address();
        return out;
    };

    // The panes hold the selection beside the fixed rows and columns; where the lower pane was
    // scrolled (row 10) plays no part.
    wb->Sheets().Item(QStringLiteral("FrozenRows"))->Activate();
    EXPECT_TRUE(win->FreezePanes());
    // SplitRow 2 with SplitColumn 0 freezes rows 1 and 2 only.
    EXPECT_EQ(win->SplitRow(), 2);
    EXPECT_EQ(win->SplitColumn(), 0);
    EXPECT_EQ(win->ActiveCell().Address(), "$B$12");
    EXPECT_EQ(win->RangeSelection().Row(), 12);
    wb->ActiveSheet()->Range(QStringLiteral("B12:C14")).Select();
    // The frozen pane shows rows 1 to 2 in the selection's columns; the lower pane runs from row
    // 3, the first row after the freeze, to the selection's last row.
    EXPECT_EQ(addresses(), (QStringList{"$B$1:$C$2", "$B$3:$C$14"}));

    // Selecting on FrozenCols with no Activate call makes it the sheet that win reports on, as the
    // next checks show.
    wb->Sheets().Item(QStringLiteral("FrozenCols"))->Range(QStringLiteral("D3:F6")).Select();
    EXPECT_EQ(win->SplitColumn(), 2);
    EXPECT_EQ(addresses(), (QStringList{"$A$3:$B$6", "$C$3:$F$6"}));

    wb->Sheets().Item(QStringLiteral("FrozenBoth"))->Range(QStringLiteral("C6:E9")).Select();
    // Panes come top-left, top-right, bottom-left, bottom-right. With column A and rows 1 to 3
    // frozen, each unfrozen side starts right after the freeze line (B, row 4) rather than at C6,
    // and ends at the selection's last cell.
    EXPECT_EQ(addresses(), (QStringList{"$A$1:$A$3", "$B$1:$E$3", "$A$4:$A$9", "$B$4:$E$9"}));

    wb->Sheets().Item(QStringLiteral("Split"))->Activate();
    EXPECT_FALSE(win->FreezePanes());
    const SheetView& v = wb->ActiveSheet()->View();
    // LibreOffice keeps a split on its own pixel grid and writes it back rounded (1870 for 2000).
    EXPECT_NEAR(v.pane.xSplit, 2000, 200);
    EXPECT_NEAR(v.pane.ySplit, 1500, 200);
    EXPECT_EQ(win->ActiveCell().Address(), "$E$12");
    // The top-left pane shows what fits in the split's size from A1; the main pane the rest
    // of the selection E12:F13, from the row and column after it.
    wb->ActiveSheet()->Range(QStringLiteral("E12:F13")).Select();
    const auto panes = win->Panes();
    ASSERT_EQ(panes.size(), 4u);
    // panes[0] is the top-left pane and panes[3] the bottom-right, main one.
    const RangeRef fixed = panes[0].VisibleRange().Ref(), main = panes[3].VisibleRange().Ref();
    EXPECT_EQ(fixed.row1, 1);
    EXPECT_EQ(fixed.col1, 1);
    // Only bounds are checked, since how many rows and columns fit in the split's size depends on
    // their pixel sizes.
    EXPECT_GE(fixed.row2, 4);
    EXPECT_LE(fixed.row2, 6);
    EXPECT_GE(fixed.col2, 2);
    EXPECT_LE(fixed.col2, 3);
    // The main pane begins one row and one column past the fixed pane and ends at F13, the end of
    // the selection.
    EXPECT_EQ(main, (RangeRef{fixed.row2 + 1, fixed.col2 + 1, 13, 6}));

    wb->Sheets().Item(QStringLiteral("Plain"))->Activate();
    EXPECT_EQ(win->ActiveCell().Address(), "$B$7");
    // Saved scrolled to C5: the selection B7:D9 shows whole.
    wb->ActiveSheet()->Range(QStringLiteral("B7:D9")).Select();
    // Only one pane, since the Plain sheet has neither a freeze nor a split.
    EXPECT_EQ(addresses(), (QStringList{"$B$7:$D$9"}));
}

TEST_P(BothProducers, ChartsOfEachKind) {
    OPEN_OR_FAIL(wb, "charts.xlsx");
    Worksheet* ws = wb->Sheets().Item(QStringLiteral("Charts"));
    ASSERT_EQ(ws->ChartObjects().Count(), 9);
    struct Expect {
        const char* title;
        ChartKind kind;
        const char* direction;
        const char* grouping;
        size_t series;
    };
    // An empty direction means barDirection is not checked; grouping is checked for Bar charts
    // only.
    const Expect expected[] = {{"Column Clustered", ChartKind::Bar, "col", "clustered", 3},
                               {"Column Stacked", ChartKind::Bar, "col", "stacked", 3},
                               {"Bar Clustered", ChartKind::Bar, "bar", "clustered", 3},
                               {"Bar Stacked", ChartKind::Bar, "bar", "stacked", 3},
                               {"Line", ChartKind::Line, "", "standard", 3},
                               {"Area", ChartKind::Area, "", "standard", 3},
                               {"Pie", ChartKind::Pie, "", "", 1},
                               {"Doughnut", ChartKind::Doughnut, "", "", 1},
                               {"Scatter", ChartKind::Scatter, "", "", 1}};
    for (const Expect& e : expected) {
        ChartObject* found = nullptr;
        // Charts are found by title, not by position; should two share a title, the last one is
        // taken.
        for (ChartObject* c : ws->ChartObjects().All())
            if (c->Chart() && c->Chart()->title == QLatin1String(e.title))
                found = c;
        ASSERT_TRUE(found) << e.title;
        const ChartData& chart = *found->Chart();
        EXPECT_EQ(chart.Kind(), e.kind) << e.title;
        EXPECT_TRUE(chart.hasLegend) << e.title;
        const ChartPlot& plot = chart.plots.front();
        // *e.direction is nonzero for a non-empty string only.
        if (*e.direction) {
            EXPECT_EQ(plot.barDirection, e.direction) << e.title;
        }
        if (e.kind == ChartKind::Bar) {
            EXPECT_EQ(plot.grouping, e.grouping) << e.title;
        }
        ASSERT_EQ(plot.series.size(), e.series) << e.title;
        const ChartSeries& s0 = plot.series.front();
        // A scatter chart's first series has numeric x values in place of text categories and a
        // series name.
        if (e.kind == ChartKind::Scatter) {
            EXPECT_EQ(s0.xValues, (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
            EXPECT_EQ(s0.values, (std::vector<double>{2, 4, 3, 7, 6, 9, 8}));
        } else {
            EXPECT_EQ(s0.name, "North") << e.title;
            EXPECT_EQ(s0.categories, (QStringList{"Q1", "Q2", "Q3", "Q4"})) << e.title;
            EXPECT_EQ(s0.values, (std::vector<double>{10, 20, 30, 40})) << e.title;
        }
        EXPECT_GT(found->Width(), 300);
        EXPECT_GT(found->Height(), 190);
    }
    // Item is 1-based; the first chart object must carry both axis titles.
    const ChartData* col = ws->ChartObjects().Item(1)->Chart();
    QStringList axisTitles;
    for (const ChartAxis& a : col->axes)
        axisTitles << a.title;
    EXPECT_TRUE(axisTitles.contains("Quarter"));
    EXPECT_TRUE(axisTitles.contains("Sales"));
    // The line's first series was given a red line.
    for (ChartObject* c : ws->ChartObjects().All()) {
        if (c->Chart()->title == QLatin1String("Line")) {
            EXPECT_EQ(c->Chart()->plots.front().series.front().style.lineColor, QColor(255, 0, 0));
        }
    }
    // Only nine charts exist, so "Chart 10" finds nothing, while "chart 1" must find the shape
    // named with a capital C.
    EXPECT_TRUE(Shapes(ws).Find(QStringLiteral("chart 1")));  // names ignore case
    EXPECT_FALSE(Shapes(ws).Find(QStringLiteral("Chart 10")));
}

TEST(WorkbookReader, RefusesWhatItCannotRead) {
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {{"not_a_zip.xlsx", "not a zip"},
                          {"empty.xlsx", "empty"},
                          {"legacy.xlsx", "97-2003"},
                          {"opendocument.xlsx", "OpenDocument"},
                          {"no_workbook_part.xlsx", "workbook part"},
                          {"no_sheet_part.xlsx", "Sheet1"},
                          {"malformed_sheet.xlsx", "not well-formed"},
                          {"malformed_styles.xlsx", "xl/styles.xml"},
                          {"bomb_part.xlsx", "inflates to more than"},
                          {"bomb_total.xlsx", "inflates to more than"},
                          {"shared_string_range.xlsx", "shared string 7"},
                          {"style_range.xlsx", "style 9"},
                          {"anchor_outside.xlsx", "outside the grid"},
                          // Which of two entries of one name counts differs between programs:
                          // the picture would not be what the spreadsheet shows.
                          {"duplicate_part.xlsx", "two entries named xl/worksheets/sheet1.xml (programs differ"},
                          {"duplicate_case.xlsx",
                           "two entries named xl/worksheets/sheet1.xml and xl/worksheets/Sheet1.xml"}};
    // Every case must throw Error whose message starts with the path and a fixed sentence, then
    // names the reason.
    for (const Case& c : cases) {
        const QString path = fixtures::Bad(QString::fromUtf8(c.file));
        ASSERT_FIXTURE(path);
        // A new Application per case, so no parse of one bad file is cached for the next.
        Application app;
        try {
            // Opened, then its sheet read as a picture of it reads it.
            Worksheet* ws = app.Workbooks().Open(path)->Sheets().Item(1);
            (void)RangePicture(ws->UsedRange());
            (void)ws->Shapes().Count();
            // Reached only when opening, reading the used range as a picture and counting shapes
            // all went through without an Error.
            ADD_FAILURE() << c.file << " was read";
        } catch (const Error& e) {
            const QString msg = e.Message();
            // The prefix holds the full path given to Open, so the message names the file the user
            // asked for.
            EXPECT_TRUE(msg.startsWith(path + QStringLiteral(" is not an .xlsx workbook this program can read: ")))
                << msg.toStdString();
            EXPECT_TRUE(msg.contains(QLatin1String(c.reason))) << msg.toStdString();
        }
    }
}

TEST(WorkbookReader, ReadsOddButValidPackages) {
    const QString huge = fixtures::Bad(QStringLiteral("huge_dimension.xlsx"));
    ASSERT_FIXTURE(huge);
    Application app;
    Workbook* wb = app.Workbooks().Open(huge);
    Worksheet* ws = wb->Sheets().Item(1);
    // The sheet's dimension declares a large range, yet only the one written cell is stored.
    EXPECT_EQ(ws->Data().cells.size(), 1u);  // the dimension allocates nothing
    // The used range comes from the stored cells, so it is C3 alone, not the declared dimension.
    EXPECT_EQ(ws->UsedRange().Address(), "$C$3");
    EXPECT_EQ(ws->Range(QStringLiteral("C3")).Value(), CellValue::Number(42));

    Workbook* prefixed = app.Workbooks().Open(fixtures::Bad(QStringLiteral("prefixed.xlsx")));
    Worksheet* p = prefixed->Sheets().Item(QStringLiteral("Sheet1"));
    EXPECT_EQ(p->Range(QStringLiteral("A1")).Value(), CellValue::Text(QStringLiteral("hello")));
    EXPECT_EQ(p->Range(QStringLiteral("B1")).Value(), CellValue::Number(1.5));
}

TEST(WorkbookReader, MissingFileGivesAClearError) {
    Application app;
    try {
        app.Workbooks().Open(QStringLiteral("/nonexistent/folder/Sales.xlsx"));
        // Reached only when Open returned instead of throwing.
        FAIL() << "opened a missing file";
    } catch (const Error& e) {
        // The message must name the exact path asked for and say the file does not exist.
        EXPECT_TRUE(e.Message().contains(QLatin1String("/nonexistent/folder/Sales.xlsx")));
        EXPECT_TRUE(e.Message().contains(QLatin1String("does not exist")));
    }
}

// Uses only the openpyxl copy of charts.xlsx.
TEST(WorkbookReader, KeepsEveryPartsBytesForTheWriter) {
    const QString path = fixtures::Path(QStringLiteral("charts.xlsx"));
    ASSERT_FIXTURE(path);
    Application app;
    Workbook* wb = app.Workbooks().Open(path);
    const Package& pkg = wb->Data().package;
    EXPECT_TRUE(pkg.Has(QStringLiteral("[Content_Types].xml")));
    EXPECT_TRUE(pkg.Has(QStringLiteral("xl/charts/chart1.xml")));
    // Part returns the stored bytes of the part as they are in the package.
    EXPECT_TRUE(pkg.Part(QStringLiteral("xl/charts/chart1.xml")).startsWith("<chartSpace"));
    EXPECT_EQ(pkg.ContentType(QStringLiteral("xl/worksheets/sheet2.xml")),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
    const SheetData& charts = wb->Sheets().Item(QStringLiteral("Charts"))->Data();
    EXPECT_EQ(charts.drawingPart, "xl/drawings/drawing1.xml");
    EXPECT_FALSE(charts.drawingRels.isEmpty());
    // The first shape's chart part is the target of the drawing's first relationship.
    EXPECT_EQ(charts.shapes.front().chartPart, charts.drawingRels.front().target);
}

TEST(WorkbookCache, ReopeningAnUnchangedFileReusesItsParse) {
    const QString src = fixtures::Path(QStringLiteral("relocation.xlsx"));
    ASSERT_FIXTURE(src);
    // The copy sits in a temporary folder so the file at that path can be replaced later in the
    // test.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Sales.xlsx"));
    ASSERT_TRUE(QFile::copy(src, path));
    Application app;
    Workbook* first = app.Workbooks().Open(path);
    // Kept to compare by identity after the workbook is closed and opened again.
    auto data = first->SharedData();
    first->Sheets().Item(1)->Range(QStringLiteral("A1")).SetValue(CellValue::Number(5));
    first->Close();
    Workbook* again = app.Workbooks().Open(path);
    // The file is unchanged, so the second Open must hand back the same shared parse.
    EXPECT_EQ(again->SharedData(), data);  // the same parse
    // ...but not the edits of the closed workbook.
    EXPECT_EQ(again->Sheets().Item(1)->Range(QStringLiteral("A1")).Value(),
              CellValue::Text(QStringLiteral("Region")));
    again->Close();
    // A different file at the same path is read anew.
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(fixtures::Path(QStringLiteral("sizes.xlsx")), path));
    Workbook* changed = app.Workbooks().Open(path);
    EXPECT_NE(changed->SharedData(), data);
    EXPECT_EQ(changed->Sheets().Item(1)->Name(), "Sizes");
    // After the new parse, the cache holds one file, not one for each version seen at that path.
    EXPECT_EQ(app.CachedFiles(), 1);
}

TEST(WorkbookGeometry, MaxDigitWidthOfTheStandInFonts) {
    // The widths the spreadsheet uses at 96 dpi for its usual default fonts.
    EXPECT_EQ(MaxDigitWidth(QStringLiteral("Calibri"), 11), 7);
    EXPECT_EQ(MaxDigitWidth(QStringLiteral("Arial"), 10), 7);
    EXPECT_EQ(MaxDigitWidth(QStringLiteral("Courier New"), 10), 8);
    EXPECT_EQ(MaxDigitWidth(QStringLiteral("Times New Roman"), 12), 8);
    EXPECT_GT(MaxDigitWidth(QStringLiteral("Calibri"), 20), 7);
    // An unknown font still gives a width of at least one pixel, never zero.
    EXPECT_GE(MaxDigitWidth(QStringLiteral("No Such Font Anywhere"), 11), 1);
    // Calc's rule for the file's widths: 9.140625 digits of 111 twips are 1015 twips, 65
    // pixels on its screen; ColumnWidth's characters keep 7 pixels a digit and 5 of padding.
    EXPECT_EQ(Worksheet::PixelsFromFileWidth(9.140625, 111), 65);
    // 8.43 * 7 + 5 = 64.01, which rounds to 64; back again, (64 - 5) / 7 = 8.43.
    EXPECT_EQ(Worksheet::PixelsFromCharacters(8.43, 7), 64);
    EXPECT_DOUBLE_EQ(Worksheet::CharactersFromPixels(64, 7), 8.43);
    // Below one character the width doesn't follow 7 * w + 5: 0.5 gives 6 pixels, not 8.5, and 6
    // pixels give 0.5 back.
    EXPECT_EQ(Worksheet::PixelsFromCharacters(0.5, 7), 6);
    EXPECT_DOUBLE_EQ(Worksheet::CharactersFromPixels(6, 7), 0.5);
    // A width of 0 characters is 0 pixels, as for the hidden column C.
    EXPECT_EQ(Worksheet::PixelsFromCharacters(0, 7), 0);
}
