// The evaluator of conditional format formulas: the formulas rules are written with, cell by
// cell as a rule moves over its range, and the formulas it must leave alone (a function it
// doesn't know, another sheet, nesting far deeper than a spreadsheet allows).

#include "platform/workbook/RuleFormula.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <map>

using namespace xl;

namespace {

// A sheet of a few cells: A1..A5 = 10, 20, 30, 20, 5; B1 = 2; C1 empty; D1 = "apple pie".
class FakeCells : public RuleCells {
public:
    FakeCells() {
        const double a[] = {10, 20, 30, 20, 5};
        for (int r = 1; r <= 5; ++r)
            cells_[{r, 1}] = CellValue::Number(a[r - 1]);
        cells_[{1, 2}] = CellValue::Number(2);
        cells_[{1, 4}] = CellValue::Text(QStringLiteral("apple pie"));
        cells_[{2, 4}] = CellValue::Error(QStringLiteral("#N/A"));
    }
    CellValue Value(int32_t row, int32_t col) const override {
        auto it = cells_.find({row, col});
        return it == cells_.end() ? CellValue{} : it->second;
    }
    void ForEach(const RangeRef& range,
                 const std::function<bool(int32_t, int32_t, const CellValue&)>& visit) const override {
        for (const auto& [at, v] : cells_)
            if (range.Contains(at.first, at.second) && !visit(at.first, at.second, v))
                return;
    }

private:
    std::map<std::pair<int32_t, int32_t>, CellValue> cells_;
};

QString Show(const CellValue& v) {
    switch (v.type) {
    case ValueType::Empty: return QStringLiteral("(empty)");
    case ValueType::Number: return QString::number(v.number, 'g', 15);
    case ValueType::Text: return QLatin1Char('"') + v.text + QLatin1Char('"');
    case ValueType::Boolean: return v.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case ValueType::Error: return v.text;
    }
    return {};
}

struct Case {
    const char* formula;
    int32_t row, col;  // the cell evaluated, the formula written for A1
    const char* expected;
};

// Each formula's value at a cell, as the spreadsheet computes it.
const Case kCases[] = {
    {"1+2*3", 1, 1, "7"},
    {"-2^2", 1, 1, "4"},  // the sign binds first
    {"(1+2)*3%", 1, 1, "0.09"},
    {"10/4", 1, 1, "2.5"},
    {"1/0", 1, 1, "#DIV/0!"},
    {"\"a\"&\"b\"&1.5", 1, 1, "\"ab1.5\""},
    {"A1>15", 1, 1, "FALSE"},
    {"A1>15", 2, 1, "TRUE"},      // moved down a row, it reads A2
    {"$A$1*B1", 3, 1, "0"},       // A1 stays, B1 moves to B3, which is empty
    {"$A$1*$B$1", 3, 1, "20"},
    {"MOD(ROW(),2)=0", 4, 1, "TRUE"},
    {"MOD(ROW(),2)=0", 3, 1, "FALSE"},
    {"MOD(-3,2)", 1, 1, "1"},     // the divisor's sign
    {"AND(A1>5,$B$1<3)", 1, 1, "TRUE"},
    {"OR(FALSE,A1=20)", 2, 1, "TRUE"},
    {"NOT(A1)", 1, 1, "FALSE"},
    {"ISBLANK(C1)", 1, 1, "TRUE"},
    {"ISBLANK(A1)", 1, 1, "FALSE"},
    {"ISERROR(D2)", 1, 1, "TRUE"},
    {"ISNA(1/0)", 1, 1, "FALSE"},
    {"COUNTIF($A$1:$A$5,A1)>1", 2, 1, "TRUE"},   // 20 twice
    {"COUNTIF($A$1:$A$5,A1)>1", 3, 1, "FALSE"},
    {"COUNTIF($A$1:$A$5,\">=20\")", 1, 1, "3"},
    {"COUNTIF($D$1:$D$5,\"app*\")", 1, 1, "1"},
    {"SUM(A1:A5)", 1, 1, "85"},
    {"AVERAGE($A$1:$A$5)", 1, 1, "17"},
    {"A1>AVERAGE($A$1:$A$5)", 3, 1, "TRUE"},
    {"MAX(A1:A5,B1)-MIN(A1:A5)", 1, 1, "25"},
    {"IF(A1>15,\"big\",\"small\")", 1, 1, "\"small\""},
    {"IF(A1>15,\"big\")", 1, 1, "FALSE"},
    {"LEFT(D1,5)=\"APPLE\"", 1, 1, "TRUE"},  // texts compare without regard to case
    {"SEARCH(\"PIE\",D1)", 1, 1, "7"},
    {"FIND(\"PIE\",D1)", 1, 1, "#VALUE!"},
    {"LEN(TRIM(\"  x  y \"))", 1, 1, "3"},
    {"1<\"a\"", 1, 1, "TRUE"},   // numbers before texts before truth values
    {"TRUE>\"z\"", 1, 1, "TRUE"},
    {"C1=0", 1, 1, "TRUE"},      // an empty cell is 0 beside a number, "" beside a text
    {"C1=\"\"", 1, 1, "TRUE"},
    {"A1+\"3\"", 1, 1, "13"},
    {"A1+\"x\"", 1, 1, "#VALUE!"},
    {"D2>1", 1, 1, "#N/A"},
    {"ROW(C5)+COLUMN(C5)", 1, 1, "8"},
    {"_xlfn.IFERROR(1/0,7)", 1, 1, "7"},
    {"A1", 1, 2, "2"},           // moved a column right: B1
};

TEST(RuleFormula, EvaluatesAsTheSpreadsheetDoesCellByCell) {
    const FakeCells cells;
    QStringList wrong;
    for (const Case& k : kCases) {
        const RuleFormula f = RuleFormula::Parse(QString::fromUtf8(k.formula));
        const QString got = f.IsValid() ? Show(f.Evaluate(cells, k.row, k.col, 1, 1)) : f.Problem();
        if (got != QString::fromUtf8(k.expected))
            wrong << QStringLiteral("%1 at %2: %3, expected %4")
                         .arg(QString::fromUtf8(k.formula), CellAddress(k.row, k.col, false, false), got,
                              QString::fromUtf8(k.expected));
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

TEST(RuleFormula, LeavesAloneWhatItDoesNotEvaluateAndSaysWhy) {
    const struct {
        QString formula, problem;
    } cases[] = {
        {QStringLiteral("VLOOKUP(A1,$A$1:$B$5,2,FALSE)>0"), QStringLiteral("VLOOKUP")},
        {QStringLiteral("Sheet2!A1>1"), QStringLiteral("a reference to another sheet")},
        {QStringLiteral("'My sheet'!A1>1"), QStringLiteral("a reference to another sheet or workbook")},
        {QStringLiteral("Target>1"), QStringLiteral("the name Target, which is no cell")},
        {QString(10000, QLatin1Char('(')) + QLatin1Char('1') + QString(10000, QLatin1Char(')')),
         QStringLiteral("a formula nested more than 64 deep")},
        {QString(10000, QLatin1Char('-')) + QLatin1Char('1'), QStringLiteral("a formula nested more than 64 deep")},
        {QStringLiteral("1+"), QStringLiteral("a formula cut short")},
        {QStringLiteral("MOD(1)"), QStringLiteral("MOD with 1 arguments")},
    };
    const FakeCells cells;
    for (const auto& c : cases) {
        const RuleFormula f = RuleFormula::Parse(c.formula);
        EXPECT_FALSE(f.IsValid()) << c.formula.left(40).toStdString();
        EXPECT_EQ(f.Problem().toStdString(), c.problem.toStdString());
        EXPECT_EQ(f.Evaluate(cells, 1, 1, 1, 1).text.toStdString(), "#NAME?");
    }
    // A long formula that is not deep evaluates without a stack of its own.
    QString sum = QStringLiteral("1");
    for (int i = 0; i < 4000; ++i)
        sum += QStringLiteral("+1");
    EXPECT_EQ(RuleFormula::Parse(sum).Evaluate(cells, 1, 1, 1, 1).number, 4001);
}

TEST(RuleFormula, KnowsWhichFormulasGiveEveryCellTheSameValue) {
    EXPECT_TRUE(RuleFormula::Parse(u"$A$1>AVERAGE($A:$A)").IsConstant());
    EXPECT_FALSE(RuleFormula::Parse(u"A1>1").IsConstant());
    EXPECT_FALSE(RuleFormula::Parse(u"$A1>1").IsConstant());
    EXPECT_FALSE(RuleFormula::Parse(u"MOD(ROW(),2)=0").IsConstant());
    // Moved off the grid, a reference is no cell.
    EXPECT_EQ(RuleFormula::Parse(u"A1").Evaluate(FakeCells(), 1, 1, 5, 1).text, QStringLiteral("#REF!"));
}

}  // namespace
