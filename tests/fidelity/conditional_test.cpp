// Conditional formats against LibreOffice Calc's window, for a workbook Calc made itself and one
// written as Excel writes them (calc_conditional_workbooks.py): in every cell the fill, the
// colour of the text, the reach and colour of a data bar and the colour of an icon, Calc's and
// ours. A rule left out, a style half applied or a bar of another length shows in its cells.
// Each range's two pictures go side by side into the evidence folder with the figures.

#include "IconColour.h"
#include "PictureCompare.h"

#include "platform/workbook/Address.h"
#include "platform/workbook/ConditionalLook.h"

#include <gtest/gtest.h>

namespace {

using namespace fidelity;

// Tolerances: fills and bars as exact as Calc's own colours on screen; text drawn by another
// rasterizer (compared where it is strongest); a bar's ends rounded a pixel either way by where
// Calc's window lies; icons drawn by the program in Calc's colours.
constexpr int kFillSlack = 10, kTextSlack = 56, kBarEndSlack = 2, kBarColourSlack = 40;

struct Case {
    const char* file;
    const char* sheet;
    const char* range;
};

const Case kCases[] = {
    {"cf_calc.xlsx", "Styles", "A1:L10"},  // rules applying Calc's cell styles and the user's
    {"cf_calc.xlsx", "Bars", "A1:D10"},
    {"cf_calc.xlsx", "Scales", "A1:D10"},
    {"cf_calc.xlsx", "Icons", "A1:F5"},
    {"cf_excel.xlsx", "Rules", "A1:K10"},   // column L's rule is a VLOOKUP, which is not evaluated
    {"cf_excel.xlsx", "Rules", "M1:P10"},
    {"cf_excel.xlsx", "Scales", "A1:C10"},  // D names theme colours, of which Calc 7.4 draws none
    {"cf_excel.xlsx", "Bars", "A1:E10"},
    {"cf_excel.xlsx", "Icons", "A1:E5"},
};

// What the rules change in a cell, as one picture shows it.
struct Shown {
    QRgb fill = 0;
    Ink text;
    int barFrom = -1, barTo = -1;  // from the cell's left line, along the bar's first row
    QRgb barColour = 0;            // where the bar stands out most
    QChar icon;
};

// `icon`: whether the engine puts an icon in the cell, whose place the text and bar are read beside.
Shown Read(const QImage& img, const Lines& l, int c, int r, bool icon) {
    const int x0 = l.cols[size_t(c)], x1 = l.cols[size_t(c) + 1], y0 = l.rows[size_t(r)], y1 = l.rows[size_t(r) + 1];
    Shown s;
    s.fill = img.pixel(x0 + 1, y0 + 1) & 0xFFFFFF;
    // An icon stands at the cell's left: the text beside it.
    s.text = InkOf(img, QRect(QPoint(x0 + (icon ? 19 : 2), y0 + 2), QPoint(x1 - 2, y1 - 2)));
    int far = 0;
    // A bar starts two pixels below the cell's top, where an icon would be.
    for (int x = x0 + 2; x <= x1 - 2 && !icon; ++x) {
        const QRgb p = img.pixel(x, y0 + 2);
        const int d = Distance(p, s.fill);
        if (d <= kBarColourSlack)
            continue;
        s.barFrom = s.barFrom < 0 ? x - x0 : s.barFrom;
        s.barTo = x - x0;
        if (d > far)
            far = d, s.barColour = p & 0xFFFFFF;
    }
    // Where an icon stands: text there is the same in both pictures when the icon is in neither.
    s.icon = testsupport::IconColour(img, QRect(QPoint(x0 + 2, y0 + 2), QPoint(std::min(x0 + 18, x1 - 2), y1 - 2)));
    return s;
}

bool Coloured(QChar icon) { return QStringLiteral("RYGB").contains(icon); }

// Where two cells differ, "" where they agree. Icons are compared where the engine draws one or
// either picture shows a coloured one: elsewhere the icon's place holds text, whose grey edges
// the two rasterizers draw apart.
QString Differences(const Shown& a, const Shown& b, bool icon) {
    QStringList out;
    if (Distance(a.fill, b.fill) > kFillSlack)
        out << QStringLiteral("fill %1, ours %2").arg(Hex(a.fill), Hex(b.fill));
    if (a.text.box.isNull() != b.text.box.isNull())
        out << QStringLiteral("text only in %1").arg(a.text.box.isNull() ? "ours" : "Calc's");
    else if (!a.text.box.isNull() && Distance(a.text.colour, b.text.colour) > kTextSlack)
        out << QStringLiteral("text in %1, ours %2").arg(Hex(a.text.colour), Hex(b.text.colour));
    if ((a.barFrom < 0) != (b.barFrom < 0) || std::abs(a.barFrom - b.barFrom) > kBarEndSlack ||
        std::abs(a.barTo - b.barTo) > kBarEndSlack)
        out << QStringLiteral("bar %1-%2, ours %3-%4").arg(a.barFrom).arg(a.barTo).arg(b.barFrom).arg(b.barTo);
    else if (a.barFrom >= 0 && Distance(a.barColour, b.barColour) > kBarColourSlack)
        out << QStringLiteral("bar in %1, ours %2").arg(Hex(a.barColour), Hex(b.barColour));
    if ((icon || Coloured(a.icon) || Coloured(b.icon)) && a.icon != b.icon)
        out << QStringLiteral("icon %1, ours %2").arg(a.icon).arg(b.icon);
    return out.join(QStringLiteral("; "));
}

TEST(ConditionalFormatsAsCalcShowsThem, FillsTextBarsAndIconsMatchCalcsWindow) {
    CalcScreen& calc = CalcScreen::Shared();
    ASSERT_TRUE(calc.Ready()) << calc.Why().toStdString();
    QString why;
    const QString folder = calc.Folder(QStringLiteral("conditional"));
    const QStringList made = calc.MakeWorkbooks(QStringLiteral("calc_conditional_workbooks.py"), folder, &why);
    ASSERT_EQ(made.size(), 2) << why.toStdString();

    xl::Application app;
    for (const Case& k : kCases) {
        const QString file = folder + QLatin1Char('/') + QLatin1String(k.file);
        const QString sheet = QLatin1String(k.sheet), range = QLatin1String(k.range);
        const QString name = QStringLiteral("%1_%2_%3")
                                 .arg(QString(QLatin1String(k.file)).section(QLatin1Char('.'), 0, 0), sheet,
                                      QString(range).replace(QLatin1Char(':'), QLatin1Char('_')));
        SCOPED_TRACE(name.toStdString());
        const std::optional<Pictures> both = ShowBoth(calc, app, file, sheet, range, name, 40, &why);
        ASSERT_TRUE(both) << why.toStdString();
        const ShownRange& shown = both->calc;
        const QImage& ours = both->ours;
        const xl::RangeRef ref = both->ref;
        const Lines& engine = both->engine;
        const Lines theirs{shown.cols, shown.rows};
        ASSERT_EQ(engine.cols, theirs.cols) << "column lines";
        ASSERT_EQ(engine.rows, theirs.rows) << "row lines";

        const xl::ConditionalLook rules(*both->sheet, ref);
        QStringList wrong;
        int marked = 0;
        for (int32_t r = ref.row1; r <= ref.row2; ++r)
            for (int32_t c = ref.col1; c <= ref.col2; ++c) {
                const xl::CellLook& look = rules.At(r, c);
                marked += look.Empty() ? 0 : 1;
                const bool icon = look.icon.has_value();
                const int ci = c - ref.col1, ri = r - ref.row1;
                const QString d =
                    Differences(Read(shown.picture, theirs, ci, ri, icon), Read(ours, engine, ci, ri, icon), icon);
                if (!d.isEmpty())
                    wrong << xl::CellAddress(r, c, false, false) + QStringLiteral(": ") + d;
            }
        std::printf("fidelity %s: %lld cells, %d of them formatted by rules, %lld differ; pixels that differ: "
                    "%.2f %%\n",
                    qPrintable(name), static_cast<long long>(ref.Cells()), marked, static_cast<long long>(wrong.size()),
                    100 * DifferentShare(shown.picture, ours, 40));
        EXPECT_GT(marked, 0) << "the range shows no rule";
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
    }
}

}  // namespace
