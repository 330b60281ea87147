#pragma once
// What a sheet's conditional formats make of the cells of one picture, as LibreOffice Calc 7.4
// shows them: the blocks of rules in the order the file gives them, each block's rules by
// priority. The first block that has something for a cell gives it all it has and the blocks
// after it are not asked: the style of its first style rule that holds, and the colour, bar
// or icon of its first colour scale, data bar and icon set. "Stop if true" is not honoured, as
// Calc honours it not, whatever the priorities across blocks. Each cell's look is worked out
// the first time it is asked for.

#include "platform/workbook/ConditionalFormat.h"

#include <QColor>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace xl {

class Worksheet;

// A data bar in a cell: its length and where its axis is, in percent of the room the cell has
// for it (its width but a margin).
struct BarLook {
    QColor color;
    QColor axisColor;
    double zero = 0;    // the axis's place from the left; 0 (or 100) draws no axis
    double length = 0;  // of the room right of the axis, or (negative) left of it; 0 draws nothing
    bool gradient = true;
    bool operator==(const BarLook&) const = default;
};

struct CellLook {
    const DiffFormat* format = nullptr;  // the style a rule gives the cell
    QColor scale;                        // a colour scale's background; invalid when none
    std::optional<BarLook> bar;
    std::optional<IconRef> icon;
    bool hideValue = false;  // a data bar or icon set shown without the cell's value
    [[nodiscard]] bool Empty() const { return !format && !scale.isValid() && !bar && !icon; }
};

class ConditionalLook {
public:
    // The looks of `picture`'s cells and of the cells around it the picture shows something
    // of (merged areas, spilling text, borders beyond its edge).
    ConditionalLook(const Worksheet& sheet, const RangeRef& picture);
    ~ConditionalLook();
    ConditionalLook(const ConditionalLook&) = delete;
    ConditionalLook& operator=(const ConditionalLook&) = delete;

    // Whether no rule of the sheet touches the picture: then every cell looks as its style says.
    [[nodiscard]] bool Empty() const;
    // The look the rules give cell (row, col); an empty one where none does.
    const CellLook& At(int32_t row, int32_t col) const;
    // What the rules could not show, for the caller's log: each rule formula not evaluated,
    // once ("Data!B2:B9: VLOOKUP is not evaluated; ...").
    QStringList Notes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The cell styles the rules make of the cells' own, for one picture: a style with a
// differential format over it. The fonts and borders made are numbered on from the workbook's
// (a font id or border id past theirs), so that a style made here is looked up as any other.
class RuleStyles {
public:
    explicit RuleStyles(const Styles& styles) : styles_(styles) {}
    const CellStyle& Apply(const CellStyle& own, const DiffFormat& format);
    // Any font of a style: the workbook's, or one made here.
    const Font& FontOf(int fontId) const;
    const Border& BorderOf(const CellStyle& style) const;
    [[nodiscard]] bool IsMade(int fontId) const {
        return fontId >= styles_.fonts.size() && fontId - styles_.fonts.size() < qsizetype(fonts_.size());
    }

private:
    const Styles& styles_;
    std::deque<CellStyle> made_;
    std::map<std::pair<const CellStyle*, const DiffFormat*>, const CellStyle*> madeOf_;
    std::deque<Font> fonts_;
    std::deque<Border> borders_;
    Font defaultFont_;
};

}  // namespace xl
