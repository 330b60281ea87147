/*
 * Fills a chart's series from the workbook's cells where the chart part's caches fall short.
 * FillChartFromCells walks each plot's series. ParseReference splits a series' name, value and
 * category references into sheet and range areas, and ReadReference reads their cells with each
 * cell's format and hidden state; the results replace the series' name, values, categories and x
 * values. One budget of kMaxCells is shared by every reference the chart reads, so all its
 * references together can't read more than that many cells. When the chart plots visible cells
 * only, cells of hidden rows and columns are dropped afterwards.
 */
#include "platform/workbook/ChartCells.h"

#include "platform/workbook/Address.h"
#include "platform/workbook/Chart.h"
#include "platform/workbook/NumberFormat.h"
#include "platform/workbook/WorkbookData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace xl {

namespace {

// The cells of one chart that are read at the most: as many as its caches may hold.
constexpr int64_t kMaxCells = 1000000;

// One area of a reference: the sheet name as written, without its quotes, and the cell range on
// it.
struct Area {
    QString sheet;
    RangeRef range;
};

// The areas of a reference: "Data!$B$2:$B$6", "'My data'!B2:B6", "(Data!$B$2,Data!$D$2)".
// Empty when it names anything else (another workbook, a defined name, a formula).
std::vector<Area> ParseReference(QString f) {
    // Example: "(Data!$B$2,Data!$D$2)" loses its parentheses and gives two one-cell areas on the
    // sheet Data, while "'My data'!B2:B6" gives the sheet My data with B2:B6.
    f = f.trimmed();
    if (f.startsWith(QLatin1Char('(')) && f.endsWith(QLatin1Char(')')))
        f = f.mid(1, f.size() - 2);
    std::vector<Area> out;
    qsizetype i = 0;
    while (i < f.size()) {
        QString sheet;
        if (f[i] == QLatin1Char('\'')) {
            // A quoted name doubles its apostrophes.
            ++i;
            while (i < f.size()) {
                if (f[i] == QLatin1Char('\'')) {
                    if (i + 1 < f.size() && f[i + 1] == QLatin1Char('\'')) {
                        sheet += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                sheet += f[i++];
            }
        } else {
            // An unquoted name runs up to the '!'. Reaching a ',' first means the area has no
            // sheet, which the check below refuses.
            while (i < f.size() && f[i] != QLatin1Char('!') && f[i] != QLatin1Char(','))
                sheet += f[i++];
        }
        // Every area needs a sheet name followed by '!', and a name holding '[' points at another
        // workbook. Any failing area empties the whole result, not just that area.
        if (i >= f.size() || f[i] != QLatin1Char('!') || sheet.isEmpty() ||
            sheet.contains(QLatin1Char('[')))
            return {};
        ++i;
        // The cells run to the next ',' or to the end. If ParseRange refuses them (a defined name,
        // a formula), the result is emptied too.
        const qsizetype end = f.indexOf(QLatin1Char(','), i);
        const QStringView cells = QStringView(f).mid(i, end < 0 ? f.size() - i : end - i);
        const std::optional<RangeRef> range = ParseRange(cells);
        if (!range)
            return {};
        out.push_back({sheet, *range});
        i = end < 0 ? f.size() : end + 1;
    }
    return out;
}

// One cell of a reference as a chart takes it.
struct RefCell {
    CellValue value;
    QString format = QStringLiteral("General");
    bool hidden = false;
};

// The cells of a reference, area after area, each area's row after row; nullopt when it can't
// be followed.
std::optional<std::vector<RefCell>> ReadReference(const QString& formula, const WorkbookData& book,
                                                  int64_t& budget) {
    const std::vector<Area> areas = ParseReference(formula);
    if (areas.empty())
        return std::nullopt;
    std::vector<RefCell> out;
    for (const Area& a : areas) {
        // The budget is shared by every reference of the chart. An area larger than what is left
        // refuses the whole reference, while the cells of earlier areas stay subtracted from it.
        if (a.range.Cells() > budget)
            return std::nullopt;
        budget -= a.range.Cells();
        // The last worksheet whose name matches, compared without regard to case, is the one read;
        // sheets of other kinds are passed over.
        size_t index = book.sheets.size();
        for (size_t k = 0; k < book.sheets.size(); ++k)
            if (book.sheets[k].name.compare(a.sheet, Qt::CaseInsensitive) == 0 &&
                book.sheets[k].kind == SheetKind::Worksheet)
                index = k;
        if (index == book.sheets.size())
            return std::nullopt;
        const SheetData& sheet = book.Sheet(index);
        const StringTable& shared = book.SharedStrings();
        const Styles& styles = book.Look().styles;
        for (int32_t r = a.range.row1; r <= a.range.row2; ++r) {
            const RowData* row = sheet.FindRow(r);
            // A row without its own record takes the sheet's default, which is hidden when the
            // sheet gives rows zero height.
            const bool rowHidden = row ? (row->flags & kRowHidden) != 0 : sheet.zeroHeight;
            for (int32_t c = a.range.col1; c <= a.range.col2; ++c) {
                RefCell cell;
                const ColSpan* col = sheet.FindCol(c);
                cell.hidden = rowHidden || (col && col->hidden);
                // A cell absent from the sheet stays empty with the format "General" and ends up
                // as a missing point.
                if (const std::optional<Cell> found = sheet.FindCell(r, c)) {
                    cell.value = sheet.ValueOf(*found, shared);
                    cell.format = styles.Xf(found->style).numFmtCode;
                }
                out.push_back(std::move(cell));
            }
        }
    }
    return out;
}

// Numbers and booleans give their number. Text, errors and empty cells give NaN, which marks a
// missing point.
double NumberOf(const RefCell& c) {
    return c.value.type == ValueType::Number || c.value.type == ValueType::Boolean
               ? c.value.number
               : std::numeric_limits<double>::quiet_NaN();
}

// The text is what the cell's number format shows, so a date cell gives its formatted date; an
// empty cell gives "".
QString TextOf(const RefCell& c, bool date1904) {
    if (c.value.IsEmpty())
        return {};
    return FormatValue(c.value, c.format, date1904).text;
}

// The count of cells a reference holds, or -1 when it can't be followed.
int64_t CellCount(const QString& formula) {
    const std::vector<Area> areas = ParseReference(formula);
    if (areas.empty())
        return -1;
    // Counts without reading any cell or touching the budget, so the caller can compare a cache's
    // length with the reference's before deciding to read.
    int64_t n = 0;
    for (const Area& a : areas)
        n += a.range.Cells();
    return n;
}

// Whether the category axis of `plot` may show its categories as dates: a date axis, or an
// automatic category axis whose labels have a date format.
bool DateCategories(const ChartData& chart, const ChartPlot& plot) {
    // Only the plot's first axis id is looked up. A plot without axes, such as a pie, never has
    // date categories.
    if (plot.axisIds.empty())
        return false;
    for (const ChartAxis& a : chart.axes)
        if (a.id == plot.axisIds.front())
            return a.kind == QLatin1String("dateAx") ||
                   (a.kind == QLatin1String("catAx") && a.automatic &&
                    IsDateFormat(a.numberFormat));
    return false;
}

template <class T>
void Drop(std::vector<T>& v, const std::vector<bool>& hidden) {
    // A list whose length differs from the hidden flags, such as x values left empty, is left
    // unchanged.
    if (v.size() != hidden.size())
        return;
    // Keeps the visible entries in place and in order: the flags {false, true, false} over {1, 2,
    // 3} leave {1, 3}.
    size_t k = 0;
    for (size_t i = 0; i < v.size(); ++i)
        if (!hidden[i])
            v[k++] = std::move(v[i]);
    v.resize(k);
}

void Drop(QStringList& v, const std::vector<bool>& hidden) {
    if (size_t(v.size()) != hidden.size())
        return;
    QStringList kept;
    for (qsizetype i = 0; i < v.size(); ++i)
        if (!hidden[size_t(i)])
            kept << v[i];
    v = kept;
}

}  // namespace

void FillChartFromCells(ChartData& chart, const WorkbookData& book) {
    int64_t budget = kMaxCells;
    for (ChartPlot& plot : chart.plots) {
        const bool dates = DateCategories(chart, plot);
        for (auto it = plot.series.begin(); it != plot.series.end();) {
            ChartSeries& s = *it;
            bool allHidden = false;
            try {
                // A cached name is kept. Otherwise the cells of the name reference are joined with
                // spaces, each shown as its format gives it.
                if (!s.nameRef.isEmpty() && s.name.isEmpty())
                    if (const auto cells = ReadReference(s.nameRef, book, budget)) {
                        QStringList parts;
                        for (const RefCell& c : *cells)
                            parts << TextOf(c, book.date1904);
                        s.name = parts.join(QLatin1Char(' '));
                    }
                std::vector<bool> hidden;
                const int64_t valueCount = CellCount(s.valueRef);
                // Values are read when the cache holds fewer points than the reference (5 cached
                // of 6 cells) or when hidden cells may need dropping. A reference that can't be
                // counted (-1) or counts 0 is not read.
                if (valueCount > 0 && (int64_t(s.values.size()) < valueCount || chart.plotVisOnly))
                    if (const auto cells = ReadReference(s.valueRef, book, budget)) {
                        // A cache as long as the reference keeps its values, even when the cells
                        // are read only for their hidden state.
                        if (int64_t(s.values.size()) < valueCount) {
                            s.values.clear();
                            for (const RefCell& c : *cells)
                                s.values.push_back(NumberOf(c));
                            // The first number cell's format becomes the series' value format, but
                            // only while the cache left it at "General".
                            for (const RefCell& c : *cells)
                                if (c.value.type == ValueType::Number &&
                                    s.valueFormat == QLatin1String("General")) {
                                    s.valueFormat = c.format;
                                    break;
                                }
                        }
                        // Hidden flags are collected only when some cell is hidden, so an empty
                        // list below means there is nothing to drop.
                        if (chart.plotVisOnly &&
                            std::any_of(cells->begin(), cells->end(),
                                        [](const RefCell& c) { return c.hidden; })) {
                            for (const RefCell& c : *cells)
                                hidden.push_back(c.hidden);
                            allHidden =
                                std::all_of(hidden.begin(), hidden.end(), [](bool h) { return h; });
                        }
                    }
                const int64_t categoryCount = CellCount(s.categoryRef);
                // Categories are also read when the axis may show dates but no x values were
                // taken, since the cache may hold the dates as texts.
                if (categoryCount > 0 &&
                    (int64_t(s.categories.size()) < categoryCount || (dates && s.xValues.empty())))
                    if (const auto cells = ReadReference(s.categoryRef, book, budget)) {
                        s.categories.clear();
                        s.xValues.clear();
                        // The x values are kept only when at least one category cell gives a
                        // finite number; categories that are all text leave them empty.
                        bool numbers = false;
                        for (const RefCell& c : *cells) {
                            s.categories << TextOf(c, book.date1904);
                            s.xValues.push_back(NumberOf(c));
                            numbers = numbers || std::isfinite(s.xValues.back());
                        }
                        if (!numbers)
                            s.xValues.clear();
                        s.categoryFormat.clear();
                        for (const RefCell& c : *cells)
                            if (c.value.type == ValueType::Number) {
                                s.categoryFormat = c.format;
                                break;
                            }
                    }
                // The value reference's flags are applied to the categories and x values as well,
                // which changes them only where their lengths match.
                if (!hidden.empty() && !allHidden) {
                    Drop(s.values, hidden);
                    Drop(s.categories, hidden);
                    Drop(s.xValues, hidden);
                }
            } catch (const Error&) {
                // A sheet that can't be read leaves the series as its part gives it.
            }
            // A series whose cells are all hidden is not shown at all, as the spreadsheet
            // leaves it out.
            if (allHidden)
                it = plot.series.erase(it);
            else
                ++it;
        }
    }
}

}  // namespace xl
