/*
 * Works out, cell by cell, what a sheet's conditional formats make of it: a differential format, a
 * colour-scale colour, a data bar and an icon. ConditionalLook builds an Impl for one picture
 * range; At computes each cell's CellLook once and keeps it. Values a rule needs of all its cells
 * are gathered once per rule into RuleData, keyed by the rule's address. Formulas a rule can't
 * evaluate are noted once each, for Notes. RuleStyles merges a differential format into a cell
 * style, adding the fonts and borders it needs after the styles' own.
 */
#include "platform/workbook/ConditionalLook.h"

#include "platform/workbook/RuleFormula.h"
#include "platform/workbook/Workbook.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace xl {

namespace {

// The sheet's cells as the rules read them. A rule's result may depend on cells far from the
// picture (the top ten of a whole column, a colour scale's minimum, the cell a formula names):
// every cell a rule reads is asked of the sheet here, a range's through ForEach alone.
class SheetCells : public RuleCells {
public:
    // Keeps a reference to the sheet, so the sheet must outlive this object and every
    // ConditionalLook that holds one.
    explicit SheetCells(const Worksheet& sheet) : sheet_(sheet) {}

    CellValue Value(int32_t row, int32_t col) const override { return sheet_.Value(row, col); }

    // Visits the range's non-empty cells: first the stored ones row by row, then every value set
    // in memory inside the range. Visiting stops as soon as visit returns false.
    void ForEach(const RangeRef& range,
                 const std::function<bool(int32_t, int32_t, const CellValue&)>& visit) const override {
        const SheetData& data = sheet_.Data();
        const StringTable& shared = sheet_.Book().SharedStrings();
        const auto& edited = sheet_.EditedValues();
        const auto editedAt = [&](int32_t r, int32_t c) { return edited.find({r, c}); };
        // Rows are kept sorted by row number, so the binary search lands on the first row at or
        // below range.row1.
        auto row = std::lower_bound(data.rows.begin(), data.rows.end(), range.row1,
                                    [](const RowData& r, int32_t v) { return r.row < v; });
        for (; row != data.rows.end() && row->row <= range.row2; ++row) {
            // Starts at the first stored cell whose column is at least range.col1 and stops past
            // col2, since a row's cells are ordered by column.
            for (uint32_t i = data.cells.LowerBound(*row, range.col1); i < row->cellCount; ++i) {
                const int32_t col = data.cells.Col(*row, i);
                if (col > range.col2)
                    break;
                // A value set in memory takes the stored one's place (below).
                if (!edited.empty() && editedAt(row->row, col) != edited.end())
                    continue;
                // Empty values are never visited, so a rule counting a range's cells sees no
                // blanks.
                const CellValue v = data.ValueOf(data.cells.At(*row, i), shared);
                if (!v.IsEmpty() && !visit(row->row, col, v))
                    return;
            }
        }
        // Edited cells come after the stored ones, so they are not visited in row order.
        for (const auto& [at, v] : edited)
            if (range.Contains(at.first, at.second) && !v.IsEmpty() && !visit(at.first, at.second, v))
                return;
    }

private:
    const Worksheet& sheet_;
};

// The spreadsheet's red for negative data bars that name no colour of their own.
const QColor kNegativeBarRed(0xFF, 0x00, 0x00);

// Rules that pick a differential format for the cells they hold on, as against the three kinds
// that draw a colour, bar or icon; Unknown does neither.
bool IsStyleRule(RuleKind k) {
    return k != RuleKind::ColorScale && k != RuleKind::DataBar && k != RuleKind::IconSet && k != RuleKind::Unknown;
}

// A cell's value as the rules that compare numbers take it: an empty cell is 0.
std::optional<double> NumericOf(const CellValue& v) {
    // A Boolean counts as its number.
    if (v.type == ValueType::Number || v.type == ValueType::Boolean)
        return v.number;
    if (v.IsEmpty())
        return 0.0;
    return std::nullopt;
}

// Linear interpolation between neighbouring ranks of an ascending list. With {10, 20, 30, 40} and
// 0.5: at = 1.5, i = 1, diff = 0.5, giving 20 + 0.5 × 10 = 25. An empty list gives 0 and a
// fraction outside 0..1 is clamped.
double Percentile(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty())
        return 0;
    if (sorted.size() == 1)
        return sorted.front();
    fraction = std::clamp(fraction, 0.0, 1.0);
    const double at = fraction * double(sorted.size() - 1);
    const size_t i = size_t(std::floor(at));
    const double diff = at - std::floor(at);
    if (diff == 0 || i + 1 >= sorted.size())
        return sorted[i];
    return sorted[i] + diff * (sorted[i + 1] - sorted[i]);
}

// One colour channel between two, as Calc blends them: the step truncated toward the first.
int Blend(double v, double v1, int c1, double v2, int c2) {
    if (v <= v1)
        return c1;
    if (v >= v2)
        return c2;
    return (c1 + int((v - v1) / (v2 - v1) * (c2 - c1))) & 0xFF;
}

}  // namespace

struct ConditionalLook::Impl {
    // What a rule needs of the whole of its cells, worked out once for all the cells it colours.
    struct RuleData {
        bool parsed = false;
        std::vector<RuleFormula> formulas;
        bool counted = false;
        std::vector<double> sorted;               // its cells' numbers, ascending
        std::map<double, int64_t> numberCounts;  // each number, how often
        QHash<QString, int64_t> textCounts;      // each text, how often
        double sum = 0;
    };

    // Blocks are gathered only when the sheet has conditional formats; without them nearBlocks
    // stays empty and area is never set.
    Impl(const Worksheet& s, const RangeRef& picture) : sheet(s), cells(s) {
        const SheetData& data = s.Data();
        formats = data.conditional.get();
        if (!formats)
            return;
        // The blocks that can reach the picture's cells or the cells around it it shows.
        constexpr int32_t kAround = 256;
        // The picture grown by 256 rows and columns each way, kept within row and column 1 and the
        // sheet's largest row and column.
        const RangeRef near{std::max(1, picture.row1 - kAround), std::max(1, picture.col1 - kAround),
                            std::min(kMaxRows, picture.row2 + kAround), std::min(kMaxCols, picture.col2 + kAround)};
        // Indices are pushed in file order, so the near list keeps the order the blocks are
        // applied in.
        for (size_t i = 0; i < formats->blocks.size(); ++i)
            if (Intersection(formats->blocks[i].bounds, near))
                nearBlocks.push_back(i);
        area = near;
    }

    // Fetched from the workbook on first use and then kept as a pointer into the book's own list.
    const std::vector<DiffFormat>& Dxfs() const {
        if (!dxfs)
            dxfs = &sheet.Book().DiffFormats();
        return *dxfs;
    }

    // operator[] makes an empty entry on first use. The key is the rule's address, so rules must
    // stay where they are for this object's life.
    RuleData& DataOf(const ConditionalRule& rule) const { return rules[&rule]; }

    // Each formula is parsed once per rule, and an invalid one is noted only on that first parse.
    const std::vector<RuleFormula>& Formulas(const ConditionalRule& rule, const ConditionalBlock& block) const {
        RuleData& d = DataOf(rule);
        if (!d.parsed) {
            d.parsed = true;
            for (const QString& f : rule.formulas) {
                d.formulas.push_back(RuleFormula::Parse(f));
                if (!d.formulas.back().IsValid())
                    Note(block, d.formulas.back().Problem());
            }
        }
        return d.formulas;
    }

    // Names the block's ranges; once the list passes 60 characters it ends with " ..." so a long
    // block doesn't swamp the note. Identical notes are kept once.
    void Note(const ConditionalBlock& block, const QString& problem) const {
        QString where;
        for (const RangeRef& r : block.ranges) {
            if (!where.isEmpty())
                where += QLatin1Char(' ');
            where += FormatAddress(r, false);
            if (where.size() > 60) {
                where += QStringLiteral(" ...");
                break;
            }
        }
        const QString note = QStringLiteral("%1!%2: a conditional format rule uses %3, which is not evaluated; its cells "
                                            "are shown without it")
                                 .arg(sheet.Name(), where, problem);
        if (!notes.contains(note))
            notes.append(note);
    }

    // The numbers and texts of the rule's cells.
    RuleData& Counted(const ConditionalRule& rule, const ConditionalBlock& block) const {
        RuleData& d = DataOf(rule);
        if (d.counted)
            return d;
        d.counted = true;
        // Numbers and Booleans feed the sorted list, the counts and the sum; texts feed the text
        // counts; errors are left out, and empty cells never reach the callback.
        for (const RangeRef& r : block.ranges)
            cells.ForEach(r, [&](int32_t, int32_t, const CellValue& v) {
                if (v.type == ValueType::Number || v.type == ValueType::Boolean) {
                    d.sorted.push_back(v.number);
                    ++d.numberCounts[v.number];
                    d.sum += v.number;
                } else if (v.type == ValueType::Text) {
                    ++d.textCounts[v.text];
                }
                return true;
            });
        std::sort(d.sorted.begin(), d.sorted.end());
        return d;
    }

    // A formula of the rule at (row, col); nullopt when it can't be evaluated.
    std::optional<CellValue> FormulaValue(const ConditionalRule& rule, const ConditionalBlock& block, size_t i,
                                          int32_t row, int32_t col) const {
        // An index past the rule's formulas, as when a between rule has only one, evaluates to
        // nothing rather than failing.
        const std::vector<RuleFormula>& f = Formulas(rule, block);
        if (i >= f.size() || !f[i].IsValid())
            return std::nullopt;
        return f[i].Evaluate(cells, row, col, block.TopRow(), block.LeftCol());
    }

    // A threshold's value: a number, or a formula's, evaluated at the block's first cell.
    double PointValue(const RulePoint& p, const ConditionalBlock& block) const {
        if (p.formula.isEmpty())
            return p.value;
        const RuleFormula f = RuleFormula::Parse(p.formula);
        if (!f.IsValid()) {
            Note(block, f.Problem());
            return 0;
        }
        const CellValue v = f.Evaluate(cells, block.TopRow(), block.LeftCol(), block.TopRow(), block.LeftCol());
        return v.type == ValueType::Number || v.type == ValueType::Boolean ? v.number : 0;
    }

    // A threshold of a colour scale or icon set between the lowest and highest.
    double ScalePoint(const RulePoint& p, double lo, double hi, const RuleData& d, const ConditionalBlock& block) const {
        switch (p.kind) {
        case RulePoint::Kind::Min:
        case RulePoint::Kind::AutoMin: return lo;
        case RulePoint::Kind::Max:
        case RulePoint::Kind::AutoMax: return hi;
        case RulePoint::Kind::Percent: return lo + (hi - lo) * (PointValue(p, block) / 100);
        case RulePoint::Kind::Percentile: return Percentile(d.sorted, PointValue(p, block) / 100);
        default: return PointValue(p, block);
        }
    }
    // The lowest (first point) or highest (last point) of a scale or icon set: its own value
    // when it gives one, else the cells'.
    double End(const RulePoint& p, bool low, const RuleData& d, const ConditionalBlock& block) const {
        // Percent and Percentile points at an end also take the cells' lowest or highest here;
        // only Number and Formula give their own end.
        if (p.kind == RulePoint::Kind::Number || p.kind == RulePoint::Kind::Formula)
            return PointValue(p, block);
        if (d.sorted.empty())
            return 0;
        return low ? d.sorted.front() : d.sorted.back();
    }

    bool CellIsHolds(const ConditionalRule& rule, const ConditionalBlock& block, const CellValue& v, int32_t row,
                     int32_t col) const {
        // A missing or error operand makes the rule fail for every operator, NotEqual included.
        const std::optional<CellValue> a = FormulaValue(rule, block, 0, row, col);
        if (!a || a->type == ValueType::Error)
            return false;
        const bool between = rule.op == CellOperator::Between || rule.op == CellOperator::NotBetween;
        std::optional<CellValue> b;
        if (between) {
            b = FormulaValue(rule, block, 1, row, col);
            if (!b || b->type == ValueType::Error)
                return false;
        }
        const bool textCondition = a->type == ValueType::Text;
        if (v.type == ValueType::Error)
            return false;
        // A number against a text, or a text against a number, is only ever "not equal".
        const bool textCell = v.type == ValueType::Text || (v.IsEmpty() && textCondition);
        if (textCell != textCondition || (between && (b->type == ValueType::Text) != textCondition))
            return rule.op == CellOperator::NotEqual;
        // An empty cell on the number side becomes 0, through NumericOf.
        const CellValue cell = textCell ? CellValue::Text(v.text) : CellValue::Number(NumericOf(v).value_or(0));
        const int c = CompareValues(cell, *a);
        switch (rule.op) {
        case CellOperator::LessThan: return c < 0;
        case CellOperator::LessThanOrEqual: return c <= 0;
        case CellOperator::Equal: return c == 0;
        case CellOperator::NotEqual: return c != 0;
        case CellOperator::GreaterThanOrEqual: return c >= 0;
        case CellOperator::GreaterThan: return c > 0;
        case CellOperator::Between:
        case CellOperator::NotBetween: {
            // The bounds are put in order first, so "between 10 and 5" means 5 to 10.
            CellValue lo = *a, hi = *b;
            if (CompareValues(lo, hi) > 0)
                std::swap(lo, hi);
            const bool in = CompareValues(cell, lo) >= 0 && CompareValues(cell, hi) <= 0;
            return rule.op == CellOperator::Between ? in : !in;
        }
        }
        return false;
    }

    // Decides whether x is among the rule's top (or bottom) rank numbers, tied values sharing a
    // place.
    bool TopHolds(const ConditionalRule& rule, const ConditionalBlock& block, double x) const {
        const RuleData& d = Counted(rule, block);
        const int64_t items = int64_t(d.sorted.size());
        // Percent ranks are truncated: 10 % of 25 numbers gives a limit of 2.
        const int64_t limit = rule.percent ? int64_t(double(items) * rule.rank / 100) : rule.rank;
        // With no more numbers than the rank, every number qualifies.
        if (!rule.percent && items <= limit)
            return true;
        // Walk the numbers from the top (or bottom), a group of equal ones at a time.
        int64_t seen = 0;
        // Each distinct number reached before limit numbers have been passed qualifies. With 9, 9,
        // 8 and rank 2, x = 9 holds; for x = 8 the two nines already fill the limit, so it fails.
        const auto walk = [&](auto begin, auto end, auto reached) {
            for (auto it = begin; it != end; ++it) {
                if (seen >= limit)
                    return false;
                if (reached(it->first))
                    return true;
                seen += it->second;
            }
            return true;
        };
        if (rule.bottom)
            return walk(d.numberCounts.begin(), d.numberCounts.end(), [&](double v) { return v >= x; });
        return walk(d.numberCounts.rbegin(), d.numberCounts.rend(), [&](double v) { return v <= x; });
    }

    bool StyleHolds(const ConditionalRule& rule, const ConditionalBlock& block, const CellValue& v, int32_t row,
                    int32_t col) const {
        switch (rule.kind) {
        // Empty cells compare as described in CellIsHolds.
        case RuleKind::CellIs: return CellIsHolds(rule, block, v, row, col);
        case RuleKind::Expression: {
            const std::optional<CellValue> r = FormulaValue(rule, block, 0, row, col);
            // A failed evaluation counts as false.
            return r && IsTrue(*r);
        }
        case RuleKind::ContainsText:
        case RuleKind::NotContainsText:
        case RuleKind::BeginsWith:
        case RuleKind::EndsWith: {
            if (v.type == ValueType::Error)
                return false;
            const QString text = ValueText(v);
            // Matching ignores case. An empty cell never contains the text, so NotContainsText
            // holds on it.
            const bool holds = v.IsEmpty() ? false
                               : rule.kind == RuleKind::BeginsWith ? text.startsWith(rule.text, Qt::CaseInsensitive)
                               : rule.kind == RuleKind::EndsWith   ? text.endsWith(rule.text, Qt::CaseInsensitive)
                                                                   : text.contains(rule.text, Qt::CaseInsensitive);
            return rule.kind == RuleKind::NotContainsText ? !holds : holds;
        }
        case RuleKind::ContainsBlanks:
        case RuleKind::NotContainsBlanks: {
            if (v.type == ValueType::Error)
                return false;
            // Text that is only white space counts as blank; an error is neither blank nor
            // non-blank.
            const bool blank = ValueText(v).trimmed().isEmpty();
            return rule.kind == RuleKind::ContainsBlanks ? blank : !blank;
        }
        case RuleKind::ContainsErrors: return v.type == ValueType::Error;
        case RuleKind::NotContainsErrors: return v.type != ValueType::Error;
        case RuleKind::Top10: {
            // An empty cell is taken as 0 here and may rank.
            const std::optional<double> x = NumericOf(v);
            return x && TopHolds(rule, block, *x);
        }
        case RuleKind::AboveAverage: {
            const std::optional<double> x = NumericOf(v);
            const RuleData& d = Counted(rule, block);
            if (!x || d.sorted.empty())
                return false;
            // The mean covers only the numbers counted in the block's ranges; empty cells add
            // nothing to it.
            const double mean = d.sum / double(d.sorted.size());
            if (rule.aboveAverage)
                return rule.equalAverage ? *x >= mean : *x > mean;
            return rule.equalAverage ? *x <= mean : *x < mean;
        }
        case RuleKind::DuplicateValues:
        case RuleKind::UniqueValues: {
            const RuleData& d = Counted(rule, block);
            bool duplicate;
            if (v.type == ValueType::Text) {
                // An empty text is neither.
                if (v.text.isEmpty())
                    return false;
                // Texts are matched exactly, case included, since the counts are keyed by the text
                // itself.
                duplicate = d.textCounts.value(v.text) > 1;
            } else if (const std::optional<double> x = NumericOf(v)) {
                // An empty cell looks up 0, which counts as a duplicate only when 0 itself occurs
                // more than once among the stored numbers.
                const auto it = d.numberCounts.find(*x);
                duplicate = it != d.numberCounts.end() && it->second > 1;
            } else {
                return false;
            }
            return rule.kind == RuleKind::DuplicateValues ? duplicate : !duplicate;
        }
        case RuleKind::TimePeriod:
            // Time periods aren't evaluated: each cell reports it (noted once) and the rule never
            // holds.
            Note(block, QStringLiteral("a time period"));
            return false;
        default: return false;
        }
    }

    // Only Number and Boolean cells get a colour; an invalid QColor means none.
    QColor ScaleColor(const ConditionalRule& rule, const ConditionalBlock& block, const CellValue& v) const {
        if (v.type != ValueType::Number && v.type != ValueType::Boolean)
            return {};
        const ColorScale& s = *rule.scale;
        const RuleData& d = Counted(rule, block);
        const double lo = End(s.points.front(), true, d, block), hi = End(s.points.back(), false, d, block);
        // When every value is the same (or the ends are given in the wrong order) there is no
        // range to spread colours over, and no colour is given.
        if (lo >= hi)
            return {};
        size_t i = 0;
        double v1 = ScalePoint(s.points[0], lo, hi, d, block);
        double v2 = ScalePoint(s.points[1], lo, hi, d, block);
        QColor c1 = s.colors[0], c2 = s.colors[1];
        // Moves to the next pair of points while the value lies past the upper one. With points 0,
        // 50, 100 and a value of 70, the colour blends between the second and third colours.
        for (i = 2; i < s.points.size() && v.number > v2; ++i) {
            c1 = c2;
            v1 = v2;
            c2 = s.colors[i];
            v2 = ScalePoint(s.points[i], lo, hi, d, block);
        }
        return QColor(Blend(v.number, v1, c1.red(), v2, c2.red()), Blend(v.number, v1, c1.green(), v2, c2.green()),
                      Blend(v.number, v1, c1.blue(), v2, c2.blue()));
    }

    // Like ScalePoint, except that the automatic kinds reach to zero: cells from 3 to 8 give an
    // automatic minimum of 0; cells from -4 to 8 give -4.
    double BarEnd(const RulePoint& p, bool low, double lo, double hi, const RuleData& d,
                  const ConditionalBlock& block) const {
        switch (p.kind) {
        case RulePoint::Kind::Min: return lo;
        case RulePoint::Kind::Max: return hi;
        case RulePoint::Kind::AutoMin:
        case RulePoint::Kind::AutoMax: return low ? std::min(0.0, lo) : std::max(0.0, hi);
        case RulePoint::Kind::Percent: return lo + (hi - lo) / 100 * PointValue(p, block);
        case RulePoint::Kind::Percentile: return Percentile(d.sorted, PointValue(p, block) / 100);
        default: return PointValue(p, block);
        }
    }

    std::optional<BarLook> Bar(const ConditionalRule& rule, const ConditionalBlock& block, const CellValue& v) const {
        if (v.type != ValueType::Number && v.type != ValueType::Boolean)
            return std::nullopt;
        const DataBar& b = *rule.bar;
        const RuleData& d = Counted(rule, block);
        // With no numbers counted, both ends are 0.
        const double lo = d.sorted.empty() ? 0 : d.sorted.front(), hi = d.sorted.empty() ? 0 : d.sorted.back();
        double min = BarEnd(b.low, true, lo, hi, d, block), max = BarEnd(b.high, false, lo, hi, d, block);
        const double minLength = b.minLength, maxLength = b.maxLength, x = v.number;
        BarLook bar;
        switch (b.axis) {
        case DataBar::Axis::None:
            // Without an axis the length runs from minLength to maxLength across min..max, in the
            // same percent units as those two.
            bar.length = x <= min   ? minLength
                         : x >= max ? maxLength
                                    : minLength + (x - min) / (max - min) * (maxLength - minLength);
            break;
        case DataBar::Axis::Automatic: {
            // Automatic axis: zero is placed at the share of the width below zero. With min -5 and
            // max 15 it sits at 25; x = -2 gives -100 × -2 / -5 = -40, and x = 10 gives 100 × 10 /
            // 15 ≈ 66.7.
            if (b.low.kind == RulePoint::Kind::AutoMin && min > 0)
                min = 0;
            if (b.high.kind == RulePoint::Kind::Max && max < 0)
                max = 0;
            bar.zero = min < 0 ? (max < 0 ? 100 : -100 * min / (max - min)) : 0;
            const double nonNegative = std::max(0.0, min), nonPositive = std::min(0.0, max);
            if (x < 0 && min < 0)
                bar.length = x < min ? -100 : -100 * (x - nonPositive) / (min - nonPositive);
            else
                bar.length = x > max ? 100 : x <= min ? 0 : 100 * (x - nonNegative) / (max - nonNegative);
            break;
        }
        case DataBar::Axis::Middle: {
            // The axis sits in the middle and both sides are scaled by the larger of |min| and
            // |max|. With min -20, max 10 and a maxLength of 90, x = -10 gives -45.
            bar.zero = 50;
            const double absMax = std::max(std::fabs(min), std::fabs(max));
            if (absMax == 0)
                bar.length = 0;
            else if (x < 0 && min < 0)
                bar.length = maxLength * (std::max(x, min) / absMax);
            else
                bar.length = maxLength * (std::min(x > max ? max : std::max(x, min), max) / absMax);
            break;
        }
        }
        // A division by a zero span (min equal to max) would give NaN or infinity; such a bar is
        // given no length.
        if (!std::isfinite(bar.length))
            bar.length = 0;
        bar.length = std::clamp(bar.length, -100.0, 100.0);
        // A negative value takes the rule's negative colour, or red when the rule gives none.
        bar.color = x < 0 ? (b.negativeColor.isValid() ? b.negativeColor : kNegativeBarRed) : b.color;
        bar.axisColor = b.axisColor;
        bar.gradient = b.gradient;
        return bar;
    }

    // An icon set's ends are like a colour scale's, but equal ends are accepted: every cell then
    // reaches every point.
    std::optional<IconRef> Icon(const ConditionalRule& rule, const ConditionalBlock& block, const CellValue& v) const {
        if (v.type != ValueType::Number && v.type != ValueType::Boolean)
            return std::nullopt;
        const IconSet& s = *rule.icons;
        const RuleData& d = Counted(rule, block);
        const double lo = End(s.points.front(), true, d, block), hi = End(s.points.back(), false, d, block);
        if (lo > hi)
            return std::nullopt;
        const auto reaches = [&](size_t i) { return v.number >= ScalePoint(s.points[i], lo, hi, d, block); };
        int index = 0;
        // The first point is the floor, so counting starts at the second. With points at 0, 33 and
        // 67 percent of 0..100, a value of 50 reaches 33 but not 67, so the index is 1; reversed,
        // it becomes 3 - 1 - 1 = 1.
        for (size_t i = 1; i < s.points.size() && reaches(i); ++i)
            ++index;
        if (s.reverse)
            index = int(s.points.size()) - 1 - index;
        IconRef icon{s.kind, index};
        // A custom set holds one icon per point, picked by the same index.
        if (!s.custom.empty())
            icon = s.custom[size_t(index)];
        if (icon.set == IconSetKind::NoIcons)
            return std::nullopt;
        return icon;
    }

    const DiffFormat* FormatOf(const ConditionalRule& rule) const {
        // A format the rule carries itself wins over an index into the workbook's formats; an
        // index out of range gives none.
        if (rule.ownDxf)
            return rule.ownDxf.get();
        const std::vector<DiffFormat>& all = Dxfs();
        return rule.dxf >= 0 && size_t(rule.dxf) < all.size() ? &all[size_t(rule.dxf)] : nullptr;
    }

    // The first block that has anything for the cell (a style, a colour, a bar, an icon) gives
    // it all it has, and no later block is asked.
    CellLook Compute(int32_t row, int32_t col) const {
        CellLook look;
        // Inside the area only the nearby blocks can reach the cell; outside it, as for a far cell
        // a formula names, every block is tried.
        const bool nearby = area.Contains(row, col);
        const size_t count = nearby ? nearBlocks.size() : formats->blocks.size();
        CellValue value;
        bool read = false;
        // The loop stops at the first block that gave the cell anything at all.
        for (size_t k = 0; k < count && look.Empty(); ++k) {
            const ConditionalBlock& block = formats->blocks[nearby ? nearBlocks[k] : k];
            if (!block.Contains(row, col))
                continue;
            // The cell's value is read once, and only when a block covers the cell.
            if (!read) {
                value = cells.Value(row, col);
                read = true;
            }
            bool styled = false;
            for (const ConditionalRule& rule : block.rules) {
                if (IsStyleRule(rule.kind)) {
                    // A rule whose style is missing holds, but gives nothing.
                    if (!styled && StyleHolds(rule, block, value, row, col)) {
                        styled = true;
                        look.format = FormatOf(rule);
                    }
                } else if (rule.kind == RuleKind::ColorScale && !look.scale.isValid()) {
                    look.scale = ScaleColor(rule, block, value);
                } else if (rule.kind == RuleKind::DataBar && !look.bar) {
                    look.bar = Bar(rule, block, value);
                    // The value is hidden when any drawn bar or icon asks for it, whichever rule
                    // drew it.
                    look.hideValue = look.hideValue || (look.bar && !rule.bar->showValue);
                } else if (rule.kind == RuleKind::IconSet && !look.icon) {
                    look.icon = Icon(rule, block, value);
                    look.hideValue = look.hideValue || (look.icon && !rule.icons->showValue);
                }
            }
        }
        return look;
    }

    const Worksheet& sheet;
    SheetCells cells;
    const ConditionalFormats* formats = nullptr;
    std::vector<size_t> nearBlocks;
    RangeRef area;
    mutable const std::vector<DiffFormat>* dxfs = nullptr;
    mutable std::unordered_map<const ConditionalRule*, RuleData> rules;
    // Keyed by the packed row and column; unordered_map elements keep their address as others are
    // added, so At can return references into it.
    mutable std::unordered_map<uint64_t, CellLook> looks;
    mutable QStringList notes;
};

ConditionalLook::ConditionalLook(const Worksheet& sheet, const RangeRef& picture)
    : impl_(std::make_unique<Impl>(sheet, picture)) {}

ConditionalLook::~ConditionalLook() = default;

// True also when the sheet has formats but none lie near the picture.
bool ConditionalLook::Empty() const { return impl_->nearBlocks.empty(); }

const CellLook& ConditionalLook::At(int32_t row, int32_t col) const {
    // Returned for every cell of a sheet without conditional formats.
    static const CellLook none;
    if (!impl_->formats)
        return none;
    const uint64_t key = (uint64_t(uint32_t(row)) << 16) | uint32_t(col);
    auto it = impl_->looks.find(key);
    if (it == impl_->looks.end())
        it = impl_->looks.emplace(key, impl_->Compute(row, col)).first;
    return it->second;
}

// Returns a copy: notes added later don't show in it.
QStringList ConditionalLook::Notes() const { return impl_->notes; }

// Ids at or past the styles' font count name fonts made by Apply, which come after the styles'
// own. A negative id, or styles without fonts, gives the default font.
const Font& RuleStyles::FontOf(int fontId) const {
    if (fontId >= styles_.fonts.size())
        return fonts_[size_t(fontId - styles_.fonts.size())];
    return styles_.fonts.isEmpty() || fontId < 0 ? defaultFont_ : styles_.fonts[fontId];
}

// Border ids past the styles' count index the borders Apply made, in the same way as FontOf does
// for fonts.
const Border& RuleStyles::BorderOf(const CellStyle& style) const {
    if (style.borderId >= styles_.borders.size())
        return borders_[size_t(style.borderId - styles_.borders.size())];
    return styles_.BorderOf(style);
}

// Each pair of a style and a format is merged once; the pair's addresses are the key, so a
// repeated pair returns the style made the first time.
const CellStyle& RuleStyles::Apply(const CellStyle& own, const DiffFormat& f) {
    const CellStyle*& made = madeOf_[{&own, &f}];
    if (made)
        return *made;
    CellStyle st = own;
    if (f.numFmtCode)
        st.numFmtCode = *f.numFmtCode;
    if (f.fontColor.isValid() || f.bold || f.italic || f.strike || f.underline) {
        // Starts from the cell's own font and replaces only what the format sets. With 5 fonts in
        // the styles, the first font made here gets id 5.
        Font font = FontOf(own.fontId);
        if (f.fontColor.isValid())
            font.color = f.fontColor;
        font.bold = f.bold.value_or(font.bold);
        font.italic = f.italic.value_or(font.italic);
        font.strike = f.strike.value_or(font.strike);
        font.underline = f.underline.value_or(font.underline);
        fonts_.push_back(font);
        st.fontId = int(styles_.fonts.size() + qsizetype(fonts_.size()) - 1);
    }
    if (f.left || f.right || f.top || f.bottom) {
        // Sides the format leaves unset keep the cell's own border.
        Border border = BorderOf(own);
        border.left = f.left.value_or(border.left);
        border.right = f.right.value_or(border.right);
        border.top = f.top.value_or(border.top);
        border.bottom = f.bottom.value_or(border.bottom);
        borders_.push_back(border);
        st.borderId = int(styles_.borders.size() + qsizetype(borders_.size()) - 1);
    }
    made_.push_back(st);
    made = &made_.back();
    return *made;
}

}  // namespace xl
