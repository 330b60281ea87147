#pragma once
// The formulas of conditional format rules, evaluated by the engine itself: the workbook's own
// formulas are never evaluated here (their cached results are shown), but a rule's formula has
// no cached result, so the rules that workbooks use in practice are evaluated for each cell:
// comparisons, arithmetic, text joined with "&", references relative to the rule's cells, and
// the functions rules are written with (AND, OR, NOT, IF, ISBLANK, MOD, ROW, COUNTIF, SEARCH,
// ...). A formula with a function outside that list, or a reference to another sheet, is not
// evaluated: its rule leaves the cells as they are, and Problem() says why.

#include "platform/workbook/Address.h"
#include "platform/workbook/CellValue.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace xl {

// What formulas read of the sheet: a cell's value, or the cells of a range that hold values.
class RuleCells {
public:
    virtual ~RuleCells() = default;
    virtual CellValue Value(int32_t row, int32_t col) const = 0;
    // Each cell of `range` that holds a value, row by row; `visit` returns false to stop.
    virtual void ForEach(const RangeRef& range,
                         const std::function<bool(int32_t row, int32_t col, const CellValue& value)>& visit) const = 0;
};

// The deepest a rule formula may nest (parentheses, functions, signs): the spreadsheet's own
// limit for functions. A deeper one is not evaluated.
constexpr int kMaxRuleNesting = 64;

class RuleFormula {
public:
    RuleFormula() = default;
    // Parses `text` (with or without a leading "="); a formula that can't be evaluated is
    // returned not valid, with its Problem().
    static RuleFormula Parse(QStringView text);

    [[nodiscard]] bool IsValid() const { return code_ != nullptr; }
    // Why the formula is not evaluated: "VLOOKUP", "a reference to another sheet", ...
    const QString& Problem() const { return problem_; }
    // Whether it gives every cell the same value (no relative reference, no ROW or COLUMN).
    [[nodiscard]] bool IsConstant() const { return constant_; }

    // The formula's value at cell (row, col), for a formula written for the cell (anchorRow,
    // anchorCol): relative references move with the cell. #NAME? when not valid.
    CellValue Evaluate(const RuleCells& cells, int32_t row, int32_t col, int32_t anchorRow,
                       int32_t anchorCol) const;

    struct Op;

private:
    std::shared_ptr<const std::vector<Op>> code_;
    QString problem_;
    bool constant_ = true;
};

// Whether a value holds as a rule's condition: TRUE, or a number other than 0.
[[nodiscard]] bool IsTrue(const CellValue& value);
// Two numbers the spreadsheet takes for equal (their difference is lost in the last bits).
[[nodiscard]] bool ApproxEqual(double a, double b);
// Compares as the spreadsheet's comparison operators do: numbers before texts before truth
// values, texts without regard to case, an empty value as 0, "" or FALSE beside the other.
// Negative, 0 or positive.
int CompareValues(const CellValue& a, const CellValue& b);
// A value as text: a number as General shows it, TRUE / FALSE, an error's code.
QString ValueText(const CellValue& value);

}  // namespace xl
