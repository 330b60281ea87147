#pragma once
// A sheet's conditional formats as its part gives them: the <conditionalFormatting> elements
// with their rules, and the rules Excel 2010 and later (and LibreOffice Calc) keep in the
// sheet's extension list (data bars with negative colours and an axis, icon sets it added,
// rules with a format of their own). Rules apply the workbook's differential formats (<dxfs>
// of the styles part), read apart from the cell styles, the first time a picture needs them.
// What a rule makes of a cell is ConditionalLook's.

#include "platform/workbook/Address.h"
#include "platform/workbook/Styles.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pugi {
class xml_node;
}

namespace xl {

class Package;

// What a differential format sets; whatever it leaves unset the cell keeps.
struct DiffFormat {
    QColor fill;       // the cell's background; invalid when unset
    QColor fontColor;  // invalid when unset
    std::optional<bool> bold, italic, strike;
    std::optional<Underline> underline;
    std::optional<QString> numFmtCode;
    std::optional<BorderSide> left, right, top, bottom;
};

// A threshold of a colour scale, data bar or icon set.
struct RulePoint {
    enum class Kind : uint8_t { Min, Max, Number, Percent, Percentile, Formula, AutoMin, AutoMax };
    Kind kind = Kind::Min;
    double value = 0;  // Number, Percent, Percentile; a formula that is a plain number too
    QString formula;   // Formula: the text to evaluate
};

struct ColorScale {
    std::vector<RulePoint> points;  // 2 or 3, lowest first
    std::vector<QColor> colors;     // one per point
};

struct DataBar {
    enum class Axis : uint8_t { Automatic, Middle, None };
    RulePoint low = Point(RulePoint::Kind::Min), high = Point(RulePoint::Kind::Max);

    static RulePoint Point(RulePoint::Kind kind) {
        RulePoint p;
        p.kind = kind;
        return p;
    }
    QColor color;
    QColor negativeColor;  // invalid: the spreadsheet's red
    QColor axisColor = Qt::black;
    bool gradient = true;
    bool showValue = true;
    Axis axis = Axis::None;
    // Percent of the cell's width, as the sheet's own list gives them: LibreOffice Calc reads
    // neither these nor "negative bars in the positive colour" from the extension list.
    int minLength = 10, maxLength = 90;
};

// The icon sets by the names the files give them.
enum class IconSetKind : uint8_t {
    Arrows3, ArrowsGray3, Flags3, TrafficLights1, TrafficLights2, Signs3, Symbols3, Symbols2,
    Stars3, Triangles3, Arrows4, ArrowsGray4, RedToBlack4, Rating4, TrafficLights4, Arrows5,
    ArrowsGray5, Rating5, Quarters5, Boxes5, NoIcons
};
// "3Arrows" and the like; nullopt for a name the files never give.
std::optional<IconSetKind> IconSetByName(const QString& name);
// How many icons a set has.
int IconCount(IconSetKind kind);

// One icon: a set and a place in it (0 for the lowest values).
struct IconRef {
    IconSetKind set = IconSetKind::Arrows3;
    int index = 0;
    bool operator==(const IconRef&) const = default;
};

struct IconSet {
    IconSetKind kind = IconSetKind::TrafficLights1;
    std::vector<RulePoint> points;  // one per icon, lowest first; the first is the floor
    std::vector<IconRef> custom;    // x14 sets of mixed icons: one per point
    bool reverse = false;
    bool showValue = true;
};

enum class RuleKind : uint8_t {
    CellIs, Expression, ContainsText, NotContainsText, BeginsWith, EndsWith, ContainsBlanks,
    NotContainsBlanks, ContainsErrors, NotContainsErrors, Top10, AboveAverage, DuplicateValues,
    UniqueValues, TimePeriod, ColorScale, DataBar, IconSet, Unknown
};

enum class CellOperator : uint8_t {
    LessThan, LessThanOrEqual, Equal, NotEqual, GreaterThanOrEqual, GreaterThan, Between, NotBetween
};

struct ConditionalRule {
    RuleKind kind = RuleKind::Unknown;
    int priority = 0;
    bool stopIfTrue = false;
    CellOperator op = CellOperator::Equal;
    std::vector<QString> formulas;  // as written, without "=": relative to the block's top-left cell
    QString text;                   // the text of contains / begins / ends rules
    int rank = 10;
    bool bottom = false, percent = false;
    bool aboveAverage = true, equalAverage = false;
    int stdDev = 0;
    int dxf = -1;                               // into the workbook's differential formats
    std::shared_ptr<const DiffFormat> ownDxf;   // a format the rule carries itself (x14)
    std::shared_ptr<const ColorScale> scale;
    std::shared_ptr<const DataBar> bar;
    std::shared_ptr<const IconSet> icons;
    QString extId;  // the x14 rule that completes this one
};

// One <conditionalFormatting>: its cells and its rules, by priority.
struct ConditionalBlock {
    std::vector<RangeRef> ranges;
    RangeRef bounds;  // around every range
    std::vector<ConditionalRule> rules;
    // The cell rule formulas are relative to: the top-left corner of the ranges.
    int32_t TopRow() const { return bounds.row1; }
    int32_t LeftCol() const { return bounds.col1; }
    [[nodiscard]] bool Contains(int32_t row, int32_t col) const;
};

// A sheet's conditional formats in the order the spreadsheet applies them: blocks as the file
// gives them, those of the extension list after the others.
struct ConditionalFormats {
    std::vector<ConditionalBlock> blocks;
    [[nodiscard]] bool Empty() const { return blocks.empty(); }
};

// The most rules (and the most ranges they name) a sheet may have: past these, a sheet is no
// spreadsheet's, and reading it would only take the memory of the machine.
constexpr int64_t kMaxConditionalRules = 100000;
constexpr int64_t kMaxConditionalRanges = 1000000;
// The longest rule formula the spreadsheet keeps.
constexpr qsizetype kMaxRuleFormulaChars = 8192;

// Reads the conditional formats of a worksheet's root element; nullptr when it has none.
// Throws xl::Error (the bare reason) for a sheet past the limits above.
std::shared_ptr<const ConditionalFormats> ReadConditionalFormats(const pugi::xml_node& worksheet,
                                                                  const Theme& theme,
                                                                  const QList<QColor>& palette);

// The differential formats of the styles part, in order; none without a styles part. Throws
// xl::Error on a part that isn't well formed or holds more than a workbook can.
std::vector<DiffFormat> ReadDiffFormats(const Package& pkg, const QString& stylesPart, const Theme& theme,
                                        const QList<QColor>& palette);

}  // namespace xl
