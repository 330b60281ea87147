// Conditional formats in range pictures: which cells each kind of rule colours, the colours of
// scales, the bars and icons, for conditional.xlsx as Excel writes it and as LibreOffice saves
// it again. The colours, bar ends and icons expected are LibreOffice Calc 7.4's in its window
// (tests/fidelity compares the two pictures whole); a rule the program can't evaluate leaves its
// cells as they are and says so.

#include "IconColour.h"
#include "PainterSupport.h"

#include <gtest/gtest.h>

#include <QColor>

using painting::Ink;

namespace {

constexpr int kCol = 62, kRow = 20;  // the fixture's cells, in both producers' files

QRect Cell(int col, int row) { return QRect(QPoint((col - 1) * kCol, (row - 1) * kRow), QPoint(col * kCol, row * kRow)); }

QString Hex(QRgb c) { return QStringLiteral("%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper(); }

// The colour of the text of a cell: its pixel farthest from the cell's background.
QRgb TextColour(const QImage& img, const QRect& cell) {
    const QRgb back = img.pixel(cell.left() + 2, cell.top() + 2);
    QRgb best = back;
    int far = -1;
    for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
        for (int x = cell.left() + 2; x < cell.right() - 1; ++x) {
            const QRgb p = img.pixel(x, y);
            const int d = std::abs(qRed(p) - qRed(back)) + std::abs(qGreen(p) - qGreen(back)) + std::abs(qBlue(p) - qBlue(back));
            if (d > far)
                far = d, best = p;
        }
    return best;
}

bool Near(QRgb a, QRgb b, int slack) {
    return std::abs(qRed(a) - qRed(b)) <= slack && std::abs(qGreen(a) - qGreen(b)) <= slack &&
           std::abs(qBlue(a) - qBlue(b)) <= slack;
}

class ConditionalTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const QString name = QStringLiteral("conditional.xlsx");
        path = GetParam() ? fixtures::LibreOfficeCopy(name) : fixtures::Path(name);
        ASSERT_FIXTURE(path);
        wb = painting::Open(path);
    }
    QString path;
    painting::Opened wb;
};

// A column of the sheet "Rules": the rows whose cells its rule colours, in which fill and text.
struct Colored {
    int col;
    const char* rows;  // "x" for a coloured row, "." for one the rule leaves as it is, rows 1-10
    QRgb fill, text;
    QRgb otherText = 0x000000;  // the text of the other rows
};

constexpr QRgb kBadFill = 0xFFC7CE, kBadText = 0x9C0006, kNeutralFill = 0xFFEB9C, kNeutralText = 0x9C5700;
constexpr QRgb kGoodFill = 0xC6EFCE, kGoodText = 0x006100, kWhite = 0xFFFFFF, kBlack = 0x000000;

const Colored kRules[] = {
    {1, ".....xxxxx", kBadFill, kBadText},          // greater than 50
    {2, "..xxxxx...", kNeutralFill, kNeutralText},  // between 70 and 30
    {3, "xxx...x...", kGoodFill, kGoodText},        // contains "apple", any case
    {4, ".xx...xx..", kBadFill, kBadText},          // duplicates: 2, 2, "b", "b" ("a" and "A" differ)
    {5, ".......xxx", kGoodFill, kGoodText},        // top 3
    {6, "xx........", kBadFill, kBadText},          // bottom 20 %
    {7, ".....xxxxx", kNeutralFill, kNeutralText},  // above the average
    {8, ".x.x.x.x.x", kGoodFill, kGoodText},        // MOD(ROW(),2)=0
    {9, ".x.x.x.xxx", kNeutralFill, kNeutralText},  // OR(ISBLANK(I1),$A1>=90)
    {10, ".x.x......", kBadFill, kBadText},         // errors
    {11, ".x.x.x...x", kGoodFill, kGoodText},       // blanks, spaces too
    {12, "..........", kBadFill, kBadText},         // VLOOKUP: not evaluated
    {13, ".....xxxxx", kGoodFill, kGoodText, 0xFF0000},  // the first rule of two that holds
    {14, "xxxxx.....", kBadFill, kBadText, 0x0000FF},    // the first block of two that has a style
    {15, ".....xxxxx", 0xDDEBF7, kBlack},           // a fill and a number format
    {16, "x..x..x..x", kGoodFill, kGoodText},       // unique values
};

TEST_P(ConditionalTest, StyleRulesColourTheCellsTheyHoldFor) {
    const QImage img = wb.Picture(QStringLiteral("Rules"), QStringLiteral("A1:P10"));
    QStringList wrong;
    for (const Colored& c : kRules) {
        QString fills, texts;
        for (int row = 1; row <= 10; ++row) {
            const QRect cell = Cell(c.col, row);
            const bool on = c.rows[row - 1] == 'x';
            const QRgb fill = img.pixel(cell.left() + 2, cell.top() + 2) & 0xFFFFFF;
            fills += fill == (on ? c.fill : kWhite) ? QLatin1Char(c.rows[row - 1]) : QLatin1Char('?');
            const QRgb text = TextColour(img, cell);
            texts += Near(text, on ? c.text : c.otherText, 80) || Ink(img, cell.adjusted(1, 1, -1, -1)).isNull()
                         ? QLatin1Char(c.rows[row - 1])
                         : QLatin1Char('?');
        }
        if (fills != QLatin1String(c.rows) || texts != QLatin1String(c.rows))
            wrong << QStringLiteral("column %1: fills %2, text %3, expected %4 (fill %5, text %6)")
                         .arg(xl::ColumnName(c.col), fills, texts, QLatin1String(c.rows), Hex(c.fill), Hex(c.text));
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();

    // Column N: bold and framed where the first block holds.
    const QRect framed = Cell(14, 7);
    EXPECT_NE(img.pixel(framed.left(), framed.center().y()) & 0xFFFFFF, 0xC0C0C0u) << "the rule's border";
    // Its "70" bold takes more ink than the "70" beside it (M7) in a regular font.
    const auto inked = [&](const QRect& r) {
        const QRgb back = img.pixel(r.left() + 2, r.top() + 2);
        return painting::Count(img, r.adjusted(2, 2, -2, -2), [&](QColor c) { return !Near(c.rgb(), back, 70); });
    };
    EXPECT_GT(inked(framed), inked(Cell(13, 7)) * 6 / 5) << "bold text";
    // Column O: 0.6 shown through the rule's "0.0%" as 60.0%, wider than 0.5 as General.
    EXPECT_GT(Ink(img, Cell(15, 6).adjusted(1, 1, -1, -1)).width(), Ink(img, Cell(15, 5).adjusted(1, 1, -1, -1)).width() + 10);
}

TEST_P(ConditionalTest, ColourScalesBlendAsCalcDoes) {
    const QImage img = wb.Picture(QStringLiteral("Scales"), QStringLiteral("A1:D10"));
    // Calc's colours, row by row: two colours from min to max; three with the 50th percentile
    // between; numbers as the ends (the cells beyond take the end's colour); Excel's theme
    // colours through the middle of the range, text and empty cells left white.
    const char* expected[] = {
        "FFFFFF E3E3FF C7C7FF AAAAFF 8E8EFF 7272FF 5555FF 3939FF 1D1DFF 0000FF",
        "F8696B F98570 FBA276 FCBF7B FEDC81 EEE683 CBDC81 A9D27F 86C87D 63BE7B",
        "00FF00 00FF00 2AD500 55AA00 7F8000 AA5500 D42B00 FF0000 FF0000 FF0000",
        "FFFFFF FFFFFF ED7D31 F2A26B FFFFFF FCECE1 FFFFFF AFC3E6 7A9BD5 4472C4",
    };
    for (int col = 1; col <= 4; ++col) {
        QStringList got;
        for (int row = 1; row <= 10; ++row)
            got << Hex(img.pixel(Cell(col, row).left() + 3, Cell(col, row).top() + 3));
        EXPECT_EQ(got.join(QLatin1Char(' ')).toStdString(), expected[col - 1]) << "column " << col;
    }
}

INSTANTIATE_TEST_SUITE_P(BothProducers, ConditionalTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LibreOfficeCopy" : "AsExcelWrites"; });

// The pixels of a bar across its cell, five pixels below the cell's top: from its first to its
// last pixel that is not white (the axis included), "-" where there is none.
// Whether two lists of spans agree to a pixel: Calc rounds the ends of a bar to whole pixels
// from where its window lies, a pixel one way or the other.
bool SameSpans(const QString& got, const QString& expected) {
    const QStringList a = got.split(QLatin1Char(' ')), b = expected.split(QLatin1Char(' '));
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QStringList x = a[i].split(QLatin1Char('-'), Qt::SkipEmptyParts), y = b[i].split(QLatin1Char('-'), Qt::SkipEmptyParts);
        if (x.size() != y.size())
            return false;
        for (qsizetype k = 0; k < x.size(); ++k)
            if (std::abs(x[k].toInt() - y[k].toInt()) > 1)
                return false;
    }
    return true;
}

QString BarSpan(const QImage& img, int col, int row) {
    const QRect cell = Cell(col, row);
    const int y = cell.top() + 5;
    int first = -1, last = -1;
    for (int x = cell.left() + 1; x < cell.right(); ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) != kWhite) {
            first = first < 0 ? x : first;
            last = x;
        }
    return first < 0 ? QStringLiteral("-") : QStringLiteral("%1-%2").arg(first - cell.left()).arg(last - cell.left());
}

TEST(ConditionalBars, BarsReachAsFarAsCalcDrawsThem) {
    const QString path = fixtures::Path(QStringLiteral("conditional.xlsx"));
    ASSERT_FIXTURE(path);
    const painting::Opened wb = painting::Open(path);
    const QImage img = wb.Picture(QStringLiteral("Bars"), QStringLiteral("A1:E10"));
    // Values -40 -10 0 5 20 35 50 75 90 100, Calc's pixels: a gradient bar from 10 to 90 % of the
    // cell; solid ones beside an axis; bars from 0 to 80 % of the range; a middle axis.
    const char* expected[] = {
        "2-8 2-18 2-21 2-23 2-28 2-33 2-38 2-46 2-51 2-54",
        "2-19 14-19 - 19-21 19-27 19-33 19-39 19-50 19-56 19-60",
        "2-8 2-8 2-8 2-11 2-21 2-30 2-40 2-54 2-54 2-54",
        "21-31 28-31 - 31-32 31-36 31-40 31-44 31-51 31-55 31-57",
    };
    for (int col = 1; col <= 4; ++col) {
        QStringList got;
        for (int row = 1; row <= 10; ++row)
            got << BarSpan(img, col, row);
        EXPECT_TRUE(SameSpans(got.join(QLatin1Char(' ')), QLatin1String(expected[col - 1])))
            << "column " << col << ": " << got.join(QLatin1Char(' ')).toStdString() << ", Calc " << expected[col - 1];
    }
    // Negative values in red, the others in the bar's colour; the axis in black.
    EXPECT_EQ(img.pixel(Cell(2, 1).left() + 5, Cell(2, 1).top() + 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(Cell(2, 10).left() + 25, Cell(2, 10).top() + 4) & 0xFFFFFF, 0x63BE7Bu);
    EXPECT_EQ(img.pixel(Cell(2, 10).left() + 19, Cell(2, 10).top() + 10) & 0xFFFFFF, 0x000000u);
    // A bar (C) and an icon set (E) shown without the values: no text in their cells.
    for (int row = 1; row <= 10; ++row) {
        EXPECT_TRUE(Ink(img, Cell(3, row).adjusted(20, 1, -1, -1)).isNull()) << "C" << row;
        EXPECT_TRUE(Ink(img, Cell(5, row).adjusted(20, 1, -1, -1)).isNull()) << "E" << row;
    }
}

// The colour of the icon of a cell: where a 20 px row's icon of an 11 pt font stands.
QChar IconColour(const QImage& img, int col, int row) {
    const QRect cell = Cell(col, row);
    return testsupport::IconColour(img, QRect(QPoint(cell.left() + 2, cell.bottom() - 17), QPoint(cell.left() + 17, cell.bottom() - 3)));
}

TEST(ConditionalIcons, EachCellShowsTheIconOfItsValue) {
    const QString path = fixtures::Path(QStringLiteral("conditional.xlsx"));
    ASSERT_FIXTURE(path);
    const painting::Opened wb = painting::Open(path);
    const QImage img = wb.Picture(QStringLiteral("Icons"), QStringLiteral("A1:E5"));
    // Values 1 to 5: arrows by thirds; traffic lights reversed; red to black by quarters; flags
    // at 2 and 4, 2 reached though the file says "passed", as Calc reads it; a set of mixed
    // icons: a red cross, none, a full pie.
    const char* expected[] = {"RRYGG", "GGYRR", "kgRRR", "RYYGG", "RR.gg"};
    for (int col = 1; col <= 5; ++col) {
        QString got;
        for (int row = 1; row <= 5; ++row)
            got += IconColour(img, col, row);
        EXPECT_EQ(got.toStdString(), expected[col - 1]) << "column " << col;
    }
}

TEST(ConditionalNotes, ARuleNotEvaluatedIsToldOnceForTheLog) {
    const QString path = fixtures::Path(QStringLiteral("conditional.xlsx"));
    ASSERT_FIXTURE(path);
    const painting::Opened wb = painting::Open(path);
    QStringList notes;
    (void)xl::RangePicture(wb.Sheet(QStringLiteral("Rules"))->Range(QStringLiteral("K1:M10")), &notes);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.front(), QStringLiteral("Rules!L1:L10: a conditional format rule uses VLOOKUP, which is not "
                                            "evaluated; its cells are shown without it"));
    notes.clear();
    (void)xl::RangePicture(wb.Sheet(QStringLiteral("Rules"))->Range(QStringLiteral("A1:G10")), &notes);
    EXPECT_TRUE(notes.isEmpty());
}

}  // namespace
