/*
 * Reads a worksheet's conditional formats and the workbook's differential formats from their XML.
 * RulesReader goes through the sheet's own conditionalFormatting elements first and then those of
 * its extension list, turning each into a block of ranges and rules. An extension rule whose id a
 * rule of the own list names in its extLst completes that rule instead of standing alone, so the
 * own list must be read first. Thresholds, colour scales, data bars and icon sets each have their
 * own reader, and a rule missing what its kind needs is dropped. Counts of ranges, rules and
 * differential formats, and formula lengths, are held to fixed limits, past which an Error is
 * thrown.
 */
#include "platform/workbook/ConditionalFormat.h"

#include "platform/workbook/Error.h"
#include "platform/workbook/NumberFormat.h"
#include "platform/workbook/Package.h"

#include <QHash>

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

namespace xl {

namespace {

// One icon set: its name as the part writes it, its kind, and how many icons it has.
struct IconSetName {
    const char* name;
    IconSetKind kind;
    int count;
};

constexpr IconSetName kIconSets[] = {
    {"3Arrows", IconSetKind::Arrows3, 3},          {"3ArrowsGray", IconSetKind::ArrowsGray3, 3},
    {"3Flags", IconSetKind::Flags3, 3},            {"3TrafficLights1", IconSetKind::TrafficLights1, 3},
    {"3TrafficLights2", IconSetKind::TrafficLights2, 3}, {"3Signs", IconSetKind::Signs3, 3},
    {"3Symbols", IconSetKind::Symbols3, 3},        {"3Symbols2", IconSetKind::Symbols2, 3},
    {"3Stars", IconSetKind::Stars3, 3},            {"3Triangles", IconSetKind::Triangles3, 3},
    {"4Arrows", IconSetKind::Arrows4, 4},          {"4ArrowsGray", IconSetKind::ArrowsGray4, 4},
    {"4RedToBlack", IconSetKind::RedToBlack4, 4},  {"4Rating", IconSetKind::Rating4, 4},
    {"4TrafficLights", IconSetKind::TrafficLights4, 4}, {"5Arrows", IconSetKind::Arrows5, 5},
    {"5ArrowsGray", IconSetKind::ArrowsGray5, 5},  {"5Rating", IconSetKind::Rating5, 5},
    {"5Quarters", IconSetKind::Quarters5, 5},      {"5Boxes", IconSetKind::Boxes5, 5},
    {"NoIcons", IconSetKind::NoIcons, 1},
};

// A missing attribute gives `absent`. Only "0" and "false" read as false; any other value, even
// "no" or "", reads as true.
bool Flag(const pugi::xml_node& n, const char* name, bool absent) {
    const pugi::xml_attribute a = n.attribute(name);
    if (!a)
        return absent;
    const char* v = a.value();
    return !(std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0);
}

// An element flag of a font, <b/> or <b val="0"/>; nullopt when the font doesn't say.
std::optional<bool> FontFlag(const pugi::xml_node& font, const char* local) {
    const pugi::xml_node n = Child(font, local);
    if (!n)
        return std::nullopt;
    return Flag(n, "val", true);
}

// Parses the whole trimmed text as a finite number, allowing one leading '+'. For example, "+12.5"
// gives 12.5, while "12 %", "1e999" (out of range) and "" give nullopt.
std::optional<double> Number(const QString& text) {
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty())
        return std::nullopt;
    double v = 0;
    const char* begin = bytes.constData() + (bytes.front() == '+' ? 1 : 0);
    const auto res = std::from_chars(begin, bytes.constData() + bytes.size(), v);
    if (res.ec != std::errc() || res.ptr != bytes.constData() + bytes.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// A formula as the rule keeps it: without a leading "=", refused past the spreadsheet's length.
QString FormulaText(const char* utf8) {
    QString f = QString::fromUtf8(utf8).trimmed();
    if (f.startsWith(QLatin1Char('=')))
        f.remove(0, 1);
    // The length is counted after the "=" is removed, in UTF-16 units.
    if (f.size() > kMaxRuleFormulaChars)
        throw Error(QStringLiteral("a conditional format has a formula of %1 characters, more than the %2 a "
                                   "formula can have")
                        .arg(f.size())
                        .arg(kMaxRuleFormulaChars));
    return f;
}

// A threshold: <cfvo type= val=>, its value in `val` or, in the extension list, in <xm:f>. Its
// "gte" (a value equal to the threshold does not reach it) LibreOffice Calc does not honour.
RulePoint ReadPoint(const pugi::xml_node& cfvo) {
    RulePoint p;
    const QString type = AttrText(cfvo, "type");
    // An unknown or missing type reads as Min.
    p.kind = type == QLatin1String("max")          ? RulePoint::Kind::Max
             : type == QLatin1String("num")        ? RulePoint::Kind::Number
             : type == QLatin1String("percent")    ? RulePoint::Kind::Percent
             : type == QLatin1String("percentile") ? RulePoint::Kind::Percentile
             : type == QLatin1String("formula")    ? RulePoint::Kind::Formula
             : type == QLatin1String("autoMin")    ? RulePoint::Kind::AutoMin
             : type == QLatin1String("autoMax")    ? RulePoint::Kind::AutoMax
                                                   : RulePoint::Kind::Min;
    // The value is the val attribute when present, else the text of an f child. It goes through
    // FormulaText, so "=5" becomes "5" and an over-long value throws.
    QString val = cfvo.attribute("val") ? QString::fromUtf8(cfvo.attribute("val").value())
                                         : QString::fromUtf8(Child(cfvo, "f").text().get());
    val = FormulaText(val.toUtf8().constData());
    // Min, max and their automatic forms take their value from the cells, so any val they give is
    // ignored.
    if (p.kind == RulePoint::Kind::Min || p.kind == RulePoint::Kind::Max || p.kind == RulePoint::Kind::AutoMin ||
        p.kind == RulePoint::Kind::AutoMax)
        return p;
    // A number, percent or percentile may be given by a formula, as a formula may be a number.
    if (std::optional<double> v = Number(val)) {
        p.value = *v;
        if (p.kind == RulePoint::Kind::Formula)
            p.kind = RulePoint::Kind::Number;
    } else {
        p.formula = val;
    }
    return p;
}

RuleKind KindOf(const QString& type) {
    static const QHash<QString, RuleKind> kinds = {
        {QStringLiteral("cellIs"), RuleKind::CellIs},
        {QStringLiteral("expression"), RuleKind::Expression},
        {QStringLiteral("containsText"), RuleKind::ContainsText},
        {QStringLiteral("notContainsText"), RuleKind::NotContainsText},
        {QStringLiteral("beginsWith"), RuleKind::BeginsWith},
        {QStringLiteral("endsWith"), RuleKind::EndsWith},
        {QStringLiteral("containsBlanks"), RuleKind::ContainsBlanks},
        {QStringLiteral("notContainsBlanks"), RuleKind::NotContainsBlanks},
        {QStringLiteral("containsErrors"), RuleKind::ContainsErrors},
        {QStringLiteral("notContainsErrors"), RuleKind::NotContainsErrors},
        {QStringLiteral("top10"), RuleKind::Top10},
        {QStringLiteral("aboveAverage"), RuleKind::AboveAverage},
        {QStringLiteral("duplicateValues"), RuleKind::DuplicateValues},
        {QStringLiteral("uniqueValues"), RuleKind::UniqueValues},
        {QStringLiteral("timePeriod"), RuleKind::TimePeriod},
        {QStringLiteral("colorScale"), RuleKind::ColorScale},
        {QStringLiteral("dataBar"), RuleKind::DataBar},
        {QStringLiteral("iconSet"), RuleKind::IconSet}};
    // Any type not listed gives Unknown, which ReadBlock drops.
    return kinds.value(type, RuleKind::Unknown);
}

CellOperator OperatorOf(const QString& op) {
    static const QHash<QString, CellOperator> ops = {
        {QStringLiteral("lessThan"), CellOperator::LessThan},
        {QStringLiteral("lessThanOrEqual"), CellOperator::LessThanOrEqual},
        {QStringLiteral("equal"), CellOperator::Equal},
        {QStringLiteral("notEqual"), CellOperator::NotEqual},
        {QStringLiteral("greaterThanOrEqual"), CellOperator::GreaterThanOrEqual},
        {QStringLiteral("greaterThan"), CellOperator::GreaterThan},
        {QStringLiteral("between"), CellOperator::Between},
        {QStringLiteral("notBetween"), CellOperator::NotBetween}};
    // An unknown or missing operator reads as Equal.
    return ops.value(op, CellOperator::Equal);
}

// Reads colours; the theme and palette of the workbook resolve them.
class ColorReader {
public:
    // Keeps references to the theme and palette, so it must not outlive them.
    ColorReader(const Theme& theme, const QList<QColor>& palette) : theme_(theme), palette_(palette) {}
    QColor operator()(const pugi::xml_node& n) const { return ReadColor(n, theme_, palette_); }

private:
    const Theme& theme_;
    const QList<QColor>& palette_;
};

DiffFormat ReadDiffFormat(const pugi::xml_node& dxf, const ColorReader& color) {
    DiffFormat d;
    if (const pugi::xml_node font = Child(dxf, "font")) {
        // Each flag stays nullopt when the font element lacks it, which tells it apart from an
        // explicit off.
        d.bold = FontFlag(font, "b");
        d.italic = FontFlag(font, "i");
        d.strike = FontFlag(font, "strike");
        if (const pugi::xml_node u = Child(font, "u"))
            d.underline = ReadUnderline(u);
        d.fontColor = color(Child(font, "color"));
    }
    if (const pugi::xml_node numFmt = Child(dxf, "numFmt")) {
        const QString code = AttrText(numFmt, "formatCode");
        // A format without a code falls back to the built-in code for its numFmtId, or for 0 when
        // that is missing.
        d.numFmtCode = code.isEmpty() ? BuiltInFormatCode(numFmt.attribute("numFmtId").as_int(0)) : code;
    }
    if (const pugi::xml_node fill = Child(dxf, "fill")) {
        if (const pugi::xml_node p = Child(fill, "patternFill")) {
            const QString type = AttrText(p, "patternType");
            // A differential fill's colour is its background one, as the spreadsheet's own
            // dialogs write it; a solid pattern given in its foreground alone shows that.
            if (type != QLatin1String("none")) {
                const QColor bg = color(Child(p, "bgColor")), fg = color(Child(p, "fgColor"));
                // With type "" or "solid" and a valid background, the background wins. Otherwise a
                // valid foreground is used, and failing that the background, which may be invalid.
                d.fill = bg.isValid() && (type.isEmpty() || type == QLatin1String("solid")) ? bg
                         : fg.isValid()                                                    ? fg
                                                                                           : bg;
            }
        } else if (const pugi::xml_node g = Child(fill, "gradientFill")) {
            // A gradient fill gives only the colour of its first stop.
            if (const pugi::xml_node stop = Child(g, "stop"))
                d.fill = color(Child(stop, "color"));
        }
    }
    if (const pugi::xml_node border = Child(dxf, "border")) {
        // Reads one side, trying the second name (start, end) when the first element is absent. A
        // side without a style attribute stays unset even if it has a colour.
        const auto side = [&](const char* name, const char* alt) -> std::optional<BorderSide> {
            pugi::xml_node e = Child(border, name);
            if (!e && alt)
                e = Child(border, alt);
            if (!e || !e.attribute("style"))
                return std::nullopt;
            BorderSide s;
            s.style = AttrText(e, "style");
            s.color = color(Child(e, "color"));
            return s;
        };
        d.left = side("left", "start");
        d.right = side("right", "end");
        d.top = side("top", nullptr);
        d.bottom = side("bottom", nullptr);
    }
    return d;
}

class RulesReader {
public:
    RulesReader(const Theme& theme, const QList<QColor>& palette) : color_(theme, palette) {}

    ConditionalFormats Read(const pugi::xml_node& worksheet) {
        // The own blocks are read first so that completes_ holds every id before any extension
        // rule looks one up. The own list gives its ranges in an sqref attribute, and the
        // extension list in an sqref child.
        for (pugi::xml_node cf : worksheet.children())
            if (cf.type() == pugi::node_element && Is(cf, "conditionalFormatting"))
                ReadBlock(cf, QString::fromUtf8(cf.attribute("sqref").value()), false);
        for (pugi::xml_node ext : Child(worksheet, "extLst").children())
            for (pugi::xml_node cf : Child(ext, "conditionalFormattings").children())
                if (cf.type() == pugi::node_element && Is(cf, "conditionalFormatting"))
                    ReadBlock(cf, QString::fromUtf8(Child(cf, "sqref").text().get()), true);
        // What an extension rule completes is no rule of its own.
        std::vector<ConditionalBlock> kept;
        // Rules are ordered by priority within each block, keeping file order among equal
        // priorities. Blocks left without rules, such as extension blocks whose rules all
        // completed others, are dropped.
        for (ConditionalBlock& b : formats_.blocks) {
            std::stable_sort(b.rules.begin(), b.rules.end(),
                             [](const ConditionalRule& x, const ConditionalRule& y) { return x.priority < y.priority; });
            if (!b.rules.empty())
                kept.push_back(std::move(b));
        }
        formats_.blocks.swap(kept);
        // formats_ is moved out, so a reader serves a single Read call.
        return std::move(formats_);
    }

private:
    void ReadBlock(const pugi::xml_node& cf, const QString& sqref, bool extension) {
        ConditionalBlock block;
        // Ranges are separated by spaces. A range that ParseRange refuses is skipped, but it still
        // counts toward kMaxConditionalRanges.
        for (QStringView part : QStringView(sqref).split(u' ', Qt::SkipEmptyParts)) {
            if (++ranges_ > kMaxConditionalRanges)
                throw Error(QStringLiteral("the sheet's conditional formats name more than %1 ranges, more than "
                                           "a sheet can have")
                                .arg(kMaxConditionalRanges));
            if (std::optional<RangeRef> r = ParseRange(part))
                block.ranges.push_back(*r);
        }
        // A block without a usable range is ignored along with its rules, which then don't count
        // toward the rule limit.
        if (block.ranges.empty())
            return;
        // bounds is the smallest rectangle holding every range, and Contains checks it first:
        // A1:B2 and D5:D9 give A1:D9.
        block.bounds = block.ranges.front();
        for (const RangeRef& r : block.ranges)
            block.bounds = {std::min(block.bounds.row1, r.row1), std::min(block.bounds.col1, r.col1),
                            std::max(block.bounds.row2, r.row2), std::max(block.bounds.col2, r.col2)};
        for (pugi::xml_node n : cf.children()) {
            if (n.type() != pugi::node_element || !Is(n, "cfRule"))
                continue;
            // Every cfRule counts toward the limit, including ones later dropped as Unknown.
            if (++rules_ > kMaxConditionalRules)
                throw Error(QStringLiteral("the sheet has more than %1 conditional format rules, more than a "
                                           "sheet can have")
                                .arg(kMaxConditionalRules));
            // An extension rule that completes a rule of the sheet's own list changes that one;
            // the others are rules of their own.
            ConditionalRule* base = nullptr;
            // Looks the rule's id up among the own list's rules that named it in their extLst.
            if (extension)
                if (auto it = completes_.find(AttrText(n, "id")); it != completes_.end())
                    base = &formats_.blocks[it->second.first].rules[it->second.second];
            // The rule is read with its base so that a data bar can start from the base's
            // settings.
            ConditionalRule rule = ReadRule(n, extension, base);
            if (base) {
                // A completing rule never becomes a rule of its own, even when Complete leaves the
                // base unchanged.
                Complete(*base, rule);
                continue;
            }
            if (rule.kind == RuleKind::Unknown)
                continue;
            block.rules.push_back(std::move(rule));
        }
        // Ids are recorded before the block is pushed, so formats_.blocks.size() is the index the
        // block is about to take.
        if (!extension)
            for (size_t i = 0; i < block.rules.size(); ++i)
                if (!block.rules[i].extId.isEmpty())
                    completes_[block.rules[i].extId] = {formats_.blocks.size(), i};
        formats_.blocks.push_back(std::move(block));
    }

    ConditionalRule ReadRule(const pugi::xml_node& n, bool extension, const ConditionalRule* base) {
        ConditionalRule r;
        r.kind = KindOf(AttrText(n, "type"));
        // A missing priority reads as 0, which sorts first.
        r.priority = n.attribute("priority").as_int(0);
        r.stopIfTrue = Flag(n, "stopIfTrue", false);
        r.op = OperatorOf(AttrText(n, "operator"));
        r.text = AttrText(n, "text");
        // rank defaults to 10 and is clamped to 0..kMaxRows; stdDev is clamped to 0..3.
        r.rank = std::clamp(n.attribute("rank").as_int(10), 0, kMaxRows);
        r.bottom = Flag(n, "bottom", false);
        r.percent = Flag(n, "percent", false);
        r.aboveAverage = Flag(n, "aboveAverage", true);
        r.equalAverage = Flag(n, "equalAverage", false);
        r.stdDev = std::clamp(n.attribute("stdDev").as_int(0), 0, 3);
        // A dxfId that is present but unreadable gives -1.
        if (pugi::xml_attribute dxf = n.attribute("dxfId"))
            r.dxf = dxf.as_int(-1);
        for (pugi::xml_node c : n.children()) {
            if (c.type() != pugi::node_element)
                continue;
            // At most three formulas are kept, and further ones are ignored.
            if ((Is(c, "formula") || Is(c, "f")) && r.formulas.size() < 3)
                r.formulas.push_back(FormulaText(c.text().get()));
            else if (Is(c, "colorScale"))
                r.scale = ReadScale(c);
            else if (Is(c, "dataBar"))
                r.bar = ReadBar(c, extension, base && base->bar ? base->bar.get() : nullptr);
            else if (Is(c, "iconSet"))
                r.icons = ReadIcons(c);
            else if (Is(c, "dxf") && extension)
                r.ownDxf = std::make_shared<const DiffFormat>(ReadDiffFormat(c, color_));
            else if (Is(c, "extLst"))
                for (pugi::xml_node ext : c.children())
                    if (pugi::xml_node id = Child(ext, "id"))
                        r.extId = QString::fromUtf8(id.text().get()).trimmed();
        }
        // A rule without what its kind needs does nothing.
        if ((r.kind == RuleKind::ColorScale && !r.scale) || (r.kind == RuleKind::DataBar && !r.bar) ||
            (r.kind == RuleKind::IconSet && !r.icons))
            r.kind = RuleKind::Unknown;
        return r;
    }

    std::shared_ptr<const ColorScale> ReadScale(const pugi::xml_node& n) const {
        auto s = std::make_shared<ColorScale>();
        for (pugi::xml_node c : n.children()) {
            if (c.type() != pugi::node_element)
                continue;
            // At most three thresholds and three colours are read, and an invalid colour becomes
            // black.
            if (Is(c, "cfvo") && s->points.size() < 3)
                s->points.push_back(ReadPoint(c));
            else if (Is(c, "color") && s->colors.size() < 3)
                s->colors.push_back(color_(c).isValid() ? color_(c) : QColor(Qt::black));
        }
        // A scale needs two or three thresholds and exactly one colour per threshold. Three
        // thresholds with two colours give nullptr, which makes the rule Unknown.
        if (s->points.size() < 2 || s->colors.size() != s->points.size())
            return nullptr;
        return s;
    }

    // A data bar of the sheet's own list, or one of the extension list, which completes `base`
    // (the list's rule it belongs to) where it has one.
    std::shared_ptr<const DataBar> ReadBar(const pugi::xml_node& n, bool extension, const DataBar* base) const {
        // An extension bar starts from the own list's bar it completes, so its lengths and
        // showValue come from there while the extension sets gradient and axis.
        DataBar b = base ? *base : DataBar{};
        if (!extension) {
            // minLength is clamped to 0..100 and maxLength to minLength..100, so the maximum is
            // never below the minimum.
            b.minLength = std::clamp(n.attribute("minLength").as_int(b.minLength), 0, 100);
            b.maxLength = std::clamp(n.attribute("maxLength").as_int(b.maxLength), b.minLength, 100);
            b.showValue = Flag(n, "showValue", b.showValue);
        } else {
            b.gradient = Flag(n, "gradient", true);
            const QString axis = AttrText(n, "axisPosition");
            b.axis = axis == QLatin1String("middle") ? DataBar::Axis::Middle
                     : axis == QLatin1String("none") ? DataBar::Axis::None
                                                     : DataBar::Axis::Automatic;
        }
        int points = 0;
        for (pugi::xml_node c : n.children()) {
            if (c.type() != pugi::node_element)
                continue;
            if (Is(c, "cfvo")) {
                (points++ == 0 ? b.low : b.high) = ReadPoint(c);
            } else if (Is(c, "color") || Is(c, "fillColor")) {
                if (QColor col = color_(c); col.isValid())
                    b.color = col;
            } else if (Is(c, "negativeFillColor")) {
                b.negativeColor = color_(c);
            } else if (Is(c, "axisColor")) {
                if (QColor col = color_(c); col.isValid())
                    b.axisColor = col;
            }
        }
        // A bar without a valid colour gets a fixed default colour.
        if (!b.color.isValid())
            b.color = QColor(0x63, 0x8E, 0xC6);
        return std::make_shared<const DataBar>(b);
    }

    std::shared_ptr<const IconSet> ReadIcons(const pugi::xml_node& n) const {
        auto s = std::make_shared<IconSet>();
        const QString name = AttrText(n, "iconSet");
        // A set without a name is TrafficLights1, and a name not in kIconSets falls back to
        // Arrows3.
        s->kind = name.isEmpty() ? IconSetKind::TrafficLights1 : IconSetByName(name).value_or(IconSetKind::Arrows3);
        s->reverse = Flag(n, "reverse", false);
        s->showValue = Flag(n, "showValue", true);
        for (pugi::xml_node c : n.children()) {
            if (c.type() != pugi::node_element)
                continue;
            if (Is(c, "cfvo") && s->points.size() < 5) {
                s->points.push_back(ReadPoint(c));
            } else if (Is(c, "cfIcon") && s->custom.size() < 5) {
                const IconSetKind set = IconSetByName(AttrText(c, "iconSet")).value_or(IconSetKind::NoIcons);
                // iconId is clamped into the chosen set, so an unknown set (NoIcons, one icon)
                // always gives icon 0.
                s->custom.push_back({set, std::clamp(c.attribute("iconId").as_int(0), 0, IconCount(set) - 1)});
            }
        }
        // The thresholds must number from two up to the set's icon count, so 4 thresholds for
        // 3Arrows give nullptr.
        if (s->points.size() < 2 || s->points.size() > size_t(IconCount(s->kind)))
            return nullptr;
        // Custom icons are kept only when there is one per threshold.
        if (!s->custom.empty() && s->custom.size() != s->points.size())
            s->custom.clear();
        return s;
    }

    // What an extension rule (read with the rule it completes as its base) makes of that rule.
    static void Complete(ConditionalRule& rule, const ConditionalRule& ext) {
        // An extension rule of another kind, or of no known kind, leaves the base as it is.
        if (ext.kind == RuleKind::Unknown || ext.kind != rule.kind)
            return;
        // The extension's settings replace the base's wholesale. The base's priority is kept, and
        // so is its dxfId when the extension gives neither a dxfId nor a format of its own.
        ConditionalRule merged = ext;
        merged.priority = rule.priority;
        if (merged.dxf < 0 && !merged.ownDxf)
            merged.dxf = rule.dxf;
        rule = std::move(merged);
    }

    ColorReader color_;
    ConditionalFormats formats_;
    // Maps an id written in the own list's extLst to the block index and rule index of that rule.
    std::map<QString, std::pair<size_t, size_t>> completes_;  // extension id -> block, rule
    // Counted across every block of the sheet, own and extension, for the limits.
    int64_t rules_ = 0, ranges_ = 0;
};

}  // namespace

std::optional<IconSetKind> IconSetByName(const QString& name) {
    // A linear search by exact, case-sensitive name.
    for (const IconSetName& s : kIconSets)
        if (name == QLatin1String(s.name))
            return s.kind;
    return std::nullopt;
}

int IconCount(IconSetKind kind) {
    for (const IconSetName& s : kIconSets)
        if (s.kind == kind)
            return s.count;
    // A kind missing from the table counts as three icons.
    return 3;
}

bool ConditionalBlock::Contains(int32_t row, int32_t col) const {
    // The bounding rectangle turns away most cells before each range is tried.
    if (!bounds.Contains(row, col))
        return false;
    for (const RangeRef& r : ranges)
        if (r.Contains(row, col))
            return true;
    return false;
}

std::shared_ptr<const ConditionalFormats> ReadConditionalFormats(const pugi::xml_node& worksheet,
                                                                  const Theme& theme,
                                                                  const QList<QColor>& palette) {
    ConditionalFormats formats = RulesReader(theme, palette).Read(worksheet);
    // A sheet without any rule gives nullptr rather than an empty set.
    if (formats.Empty())
        return nullptr;
    return std::make_shared<const ConditionalFormats>(std::move(formats));
}

std::vector<DiffFormat> ReadDiffFormats(const Package& pkg, const QString& stylesPart, const Theme& theme,
                                        const QList<QColor>& palette) {
    std::vector<DiffFormat> out;
    // Without a styles part the list is empty.
    if (stylesPart.isEmpty() || !pkg.Has(stylesPart))
        return out;
    const QByteArray& xml = pkg.Part(stylesPart);
    // The styles part was read once already for the cell styles, which refused it past the
    // spreadsheet's limits; its differential formats are held to the same.
    constexpr int64_t kMaxDiffFormats = 64000;
    // Counting happens on the raw bytes before the XML is parsed, so an oversized part is refused
    // without building its tree.
    if (CountElements(xml, "dxf") > kMaxDiffFormats)
        throw Error(QStringLiteral("the workbook defines more than %1 conditional formats' styles, more than a "
                                   "workbook can have")
                        .arg(kMaxDiffFormats));
    pugi::xml_document doc;
    LoadXml(doc, xml, stylesPart);
    const pugi::xml_node root = doc.document_element();
    const ColorReader color(theme, palette);
    // Formats are appended in document order, so a rule's dxfId indexes this list directly.
    for (pugi::xml_node d : Child(root, "dxfs").children())
        if (d.type() == pugi::node_element && Is(d, "dxf"))
            out.push_back(ReadDiffFormat(d, color));
    return out;
}

}  // namespace xl
