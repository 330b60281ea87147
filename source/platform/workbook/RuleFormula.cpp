/*
 * Turns a conditional-format rule formula into a flat list of postfix steps once, then runs that
 * list against cell values each time a cell is tested. Parser reads the text by recursive descent,
 * one method per precedence level from comparisons down to literals, and emits Op records as it
 * returns. Evaluator walks those Op records with a stack of Item values, reading areas through
 * RuleCells only when a value is needed. Evaluator shifts every relative reference by the offset
 * between the tested cell and the rule's anchor. Parsing also notes whether the result can depend
 * on the cell: any corner that moves, and ROW() or COLUMN() with no argument, clear that flag.
 * CompareValues, ValueText and IsTrue are the shared rules for comparing, printing and testing
 * values.
 */
#include "platform/workbook/RuleFormula.h"

#include "platform/workbook/NumberFormat.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace xl {

namespace {

// The functions a rule may call; Functions maps each spreadsheet name onto exactly one of these.
enum class Func : uint8_t {
    And, Or, Not, If, IfError, True, False, IsBlank, IsError, IsErr, IsNA, IsNumber, IsText, IsNonText,
    IsLogical, IsEven, IsOdd, Mod, Abs, Int, Round, RoundDown, RoundUp, Sum, Min, Max, Average, Count,
    CountA, CountBlank, CountIf, Row, Column, Len, Trim, Left, Right, Mid, Upper, Lower, Search, Find,
    Exact, Today
};

// Argument-count bounds that Parser::Call checks once the arguments are counted, so MID with two
// arguments fails at parse time and Evaluator::Call can index args up to minArgs - 1 without
// checking.
struct FuncInfo {
    Func func;
    int minArgs, maxArgs;
};

// Built once on first use as a function-local static. Keys are upper case because Parser::Call
// upper-cases the name and strips a "_XLFN." prefix before the lookup. No entry allows more than
// 255 arguments, which keeps the count within Op's uint8_t.
const QHash<QString, FuncInfo>& Functions() {
    static const QHash<QString, FuncInfo> table = {
        {QStringLiteral("AND"), {Func::And, 1, 255}},         {QStringLiteral("OR"), {Func::Or, 1, 255}},
        {QStringLiteral("NOT"), {Func::Not, 1, 1}},           {QStringLiteral("IF"), {Func::If, 1, 3}},
        {QStringLiteral("IFERROR"), {Func::IfError, 2, 2}},   {QStringLiteral("TRUE"), {Func::True, 0, 0}},
        {QStringLiteral("FALSE"), {Func::False, 0, 0}},       {QStringLiteral("ISBLANK"), {Func::IsBlank, 1, 1}},
        {QStringLiteral("ISERROR"), {Func::IsError, 1, 1}},   {QStringLiteral("ISERR"), {Func::IsErr, 1, 1}},
        {QStringLiteral("ISNA"), {Func::IsNA, 1, 1}},         {QStringLiteral("ISNUMBER"), {Func::IsNumber, 1, 1}},
        {QStringLiteral("ISTEXT"), {Func::IsText, 1, 1}},     {QStringLiteral("ISNONTEXT"), {Func::IsNonText, 1, 1}},
        {QStringLiteral("ISLOGICAL"), {Func::IsLogical, 1, 1}}, {QStringLiteral("ISEVEN"), {Func::IsEven, 1, 1}},
        {QStringLiteral("ISODD"), {Func::IsOdd, 1, 1}},       {QStringLiteral("MOD"), {Func::Mod, 2, 2}},
        {QStringLiteral("ABS"), {Func::Abs, 1, 1}},           {QStringLiteral("INT"), {Func::Int, 1, 1}},
        {QStringLiteral("ROUND"), {Func::Round, 1, 2}},       {QStringLiteral("ROUNDDOWN"), {Func::RoundDown, 1, 2}},
        {QStringLiteral("ROUNDUP"), {Func::RoundUp, 1, 2}},   {QStringLiteral("SUM"), {Func::Sum, 1, 255}},
        {QStringLiteral("MIN"), {Func::Min, 1, 255}},         {QStringLiteral("MAX"), {Func::Max, 1, 255}},
        {QStringLiteral("AVERAGE"), {Func::Average, 1, 255}}, {QStringLiteral("COUNT"), {Func::Count, 1, 255}},
        {QStringLiteral("COUNTA"), {Func::CountA, 1, 255}},   {QStringLiteral("COUNTBLANK"), {Func::CountBlank, 1, 1}},
        {QStringLiteral("COUNTIF"), {Func::CountIf, 2, 2}},   {QStringLiteral("ROW"), {Func::Row, 0, 1}},
        {QStringLiteral("COLUMN"), {Func::Column, 0, 1}},     {QStringLiteral("LEN"), {Func::Len, 1, 1}},
        {QStringLiteral("TRIM"), {Func::Trim, 1, 1}},         {QStringLiteral("LEFT"), {Func::Left, 1, 2}},
        {QStringLiteral("RIGHT"), {Func::Right, 1, 2}},       {QStringLiteral("MID"), {Func::Mid, 3, 3}},
        {QStringLiteral("UPPER"), {Func::Upper, 1, 1}},       {QStringLiteral("LOWER"), {Func::Lower, 1, 1}},
        {QStringLiteral("SEARCH"), {Func::Search, 2, 3}},     {QStringLiteral("FIND"), {Func::Find, 2, 3}},
        {QStringLiteral("EXACT"), {Func::Exact, 2, 2}},       {QStringLiteral("TODAY"), {Func::Today, 0, 0}},
    };
    return table;
}

// Number through Area push one value; Neg and Percent replace the top value; Add through Ge pop
// two values and push one; Call pops its counted arguments. Additive and Multiplicative also use
// Call as a "no operator here" marker, which is safe only because neither method ever emits it.
enum class Kind : uint8_t {
    Number, Text, Bool, Error, Area, Neg, Percent, Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Le, Gt, Ge, Call
};

// The marks of an area's corners that keep them in place when the rule moves to another cell.
enum Fixed : uint8_t { kRow1 = 1, kCol1 = 2, kRow2 = 4, kCol2 = 8 };

}  // namespace

// One postfix step. Bool keeps its truth in `number` as 1 or 0. An Error step with empty `text`
// marks an argument left out, which the parser never produces from a written error literal.
// `fixed` holds Fixed bits for Area, and `func` with `args` hold the call for Call.
struct RuleFormula::Op {
    Kind kind = Kind::Number;
    double number = 0;
    QString text;   // Text, Error
    RangeRef area;  // Area, as written
    uint8_t fixed = 0;
    Func func = Func::And;
    uint8_t args = 0;
};

namespace {

// The result of evaluating a formula that failed to parse.
const CellValue kNameError = CellValue::Error(QStringLiteral("#NAME?"));

CellValue Err(const char* code) { return CellValue::Error(QString::fromLatin1(code)); }

// Reads a formula into postfix order, one step of the grammar a function, nesting counted.
class Parser {
public:
    // Keeps only a view, so the text must outlive Run.
    explicit Parser(QStringView text) : s_(text) {}

    // A leading "=" is optional. Whatever is left after the top expression, bar whitespace, is a
    // failure: in "1 2" the number 1 parses and "2" remains. `constant` is written only on
    // success, and `problem` receives the first recorded reason, or a general one when no step
    // recorded any.
    bool Run(std::vector<RuleFormula::Op>& out, QString& problem, bool& constant) {
        out_ = &out;
        Skip();
        if (pos_ < s_.size() && s_[pos_] == u'=')
            ++pos_;
        if (!Expression() || (Skip(), pos_ != s_.size())) {
            problem = problem_.isEmpty() ? QStringLiteral("a formula it can't read") : problem_;
            return false;
        }
        constant = constant_;
        return true;
    }

private:
    // Keeps the first reason, which is the innermost failure because outer levels fail only after
    // it. The false return lets callers write `return Fail(...)`.
    bool Fail(const QString& why) {
        if (problem_.isEmpty())
            problem_ = why;
        return false;
    }
    void Skip() {
        while (pos_ < s_.size() && (s_[pos_] == u' ' || s_[pos_] == u'\n' || s_[pos_] == u'\r' || s_[pos_] == u'\t'))
            ++pos_;
    }
    // Matches literally after skipping whitespace. Callers try longer tokens first, so "<=" is
    // never read as "<" followed by "=".
    bool Take(QStringView token) {
        Skip();
        if (s_.mid(pos_).startsWith(token)) {
            pos_ += token.size();
            return true;
        }
        return false;
    }
    // Pushes an operator step with every other field left at its default.
    void Emit(Kind k) {
        RuleFormula::Op op;
        op.kind = k;
        out_->push_back(std::move(op));
    }

    // Each level of nesting passes here: parentheses, arguments, signs.
    struct Deeper {
        // Counts one nesting level for the lifetime of the object, so the count drops on every
        // return path.
        explicit Deeper(Parser& p) : p(p) { ++p.depth_; }
        ~Deeper() { --p.depth_; }
        Parser& p;
    };
    // Checked right after a Deeper is made. Recursion is therefore bounded at kMaxRuleNesting
    // levels, and deeply nested input fails with a reason instead of running out of stack.
    bool TooDeep() {
        if (depth_ <= kMaxRuleNesting)
            return false;
        Fail(QStringLiteral("a formula nested more than %1 deep").arg(kMaxRuleNesting));
        return true;
    }

    // Lowest precedence: comparisons, left to right, so "1<2=TRUE" becomes 1 2 Lt TRUE Eq. Each
    // call counts as one nesting level, which is what bounds parentheses and call arguments.
    bool Expression() {
        Deeper d(*this);
        if (TooDeep() || !Concat())
            return false;
        for (;;) {
            Kind k;
            // Two-character operators are tried before their one-character prefixes.
            if (Take(u"<>"))
                k = Kind::Ne;
            else if (Take(u"<="))
                k = Kind::Le;
            else if (Take(u">="))
                k = Kind::Ge;
            else if (Take(u"="))
                k = Kind::Eq;
            else if (Take(u"<"))
                k = Kind::Lt;
            else if (Take(u">"))
                k = Kind::Gt;
            else
                return true;
            if (!Concat())
                return false;
            Emit(k);
        }
    }
    // "&" binds looser than arithmetic, so "1+2&3" becomes 1 2 Add 3 Concat, and the result is the
    // text "33".
    bool Concat() {
        if (!Additive())
            return false;
        while (Take(u"&")) {
            if (!Additive())
                return false;
            Emit(Kind::Concat);
        }
        return true;
    }
    // Left to right: "5-2-1" becomes 5 2 Sub 1 Sub, which gives 2.
    bool Additive() {
        if (!Multiplicative())
            return false;
        for (;;) {
            const Kind k = Take(u"+") ? Kind::Add : Take(u"-") ? Kind::Sub : Kind::Call;
            if (k == Kind::Call)
                return true;
            if (!Multiplicative())
                return false;
            Emit(k);
        }
    }
    // Left to right like Additive: "8/4/2" becomes 8 4 Div 2 Div, which gives 1.
    bool Multiplicative() {
        if (!Power())
            return false;
        for (;;) {
            const Kind k = Take(u"*") ? Kind::Mul : Take(u"/") ? Kind::Div : Kind::Call;
            if (k == Kind::Call)
                return true;
            if (!Power())
                return false;
            Emit(k);
        }
    }
    // Also left to right: "2^3^2" becomes 2 3 Pow 2 Pow, which is 64.
    bool Power() {
        if (!Unary())
            return false;
        while (Take(u"^")) {
            if (!Unary())
                return false;
            Emit(Kind::Pow);
        }
        return true;
    }
    // A sign binds tighter than "^", as in the spreadsheet: -2^2 is 4.
    bool Unary() {
        // Each sign is one nesting level, so "---1" costs three. Neg is emitted after its operand,
        // so "-2^2" becomes 2 Neg 2 Pow.
        if (Take(u"-")) {
            Deeper d(*this);
            if (TooDeep() || !Unary())
                return false;
            Emit(Kind::Neg);
            return true;
        }
        // A plus sign emits nothing. It still counts toward the depth so that a long run of signs
        // is bounded.
        if (Take(u"+")) {
            Deeper d(*this);
            return !TooDeep() && Unary();
        }
        if (!Primary())
            return false;
        // Postfix and repeatable: "50%" becomes 50 Percent, which is 0.5, and "5%%" gives 0.0005.
        while (Take(u"%"))
            Emit(Kind::Percent);
        return true;
    }

    // Chooses the kind of operand from its first character alone.
    bool Primary() {
        Skip();
        if (pos_ >= s_.size())
            return Fail(QStringLiteral("a formula cut short"));
        const QChar c = s_[pos_];
        if (c == u'(') {
            ++pos_;
            // Parentheses emit nothing, because postfix order already carries the grouping. When
            // the inner expression failed, its own reason stays, since Fail keeps the first.
            if (!Expression() || !Take(u")"))
                return Fail(QStringLiteral("a formula with unbalanced parentheses"));
            return true;
        }
        if (c == u'"')
            return String();
        if (c == u'#')
            return ErrorLiteral();
        if (c == u'\'' || c == u'[')
            return Fail(QStringLiteral("a reference to another sheet or workbook"));
        if (c == u'{')
            return Fail(QStringLiteral("an array constant"));
        if (c.isDigit() || c == u'.')
            return NumberOrRows();
        if (c.isLetter() || c == u'$' || c == u'_')
            return Name();
        return Fail(QStringLiteral("a formula it can't read"));
    }

    // A doubled quote inside the text stands for one quote, so "a""b" gives the three characters
    // a"b.
    bool String() {
        ++pos_;
        QString text;
        for (;;) {
            if (pos_ >= s_.size())
                return Fail(QStringLiteral("a text without its closing quote"));
            if (s_[pos_] == u'"') {
                if (pos_ + 1 < s_.size() && s_[pos_ + 1] == u'"') {
                    text += u'"';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            text += s_[pos_++];
        }
        RuleFormula::Op op;
        op.kind = Kind::Text;
        op.text = std::move(text);
        out_->push_back(std::move(op));
        return true;
    }

    // Matched without regard to case, but stored as spelled in the table, so "#n/a" becomes
    // "#N/A". The stored text is never empty, which keeps these apart from the missing-argument
    // marker.
    bool ErrorLiteral() {
        static const char* codes[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
        for (const char* code : codes) {
            const QString c = QString::fromLatin1(code);
            if (s_.mid(pos_).startsWith(c, Qt::CaseInsensitive)) {
                pos_ += c.size();
                RuleFormula::Op op;
                op.kind = Kind::Error;
                op.text = c;
                out_->push_back(std::move(op));
                return true;
            }
        }
        return Fail(QStringLiteral("an unknown error value"));
    }

    // A number, or whole rows ("3:5", "$3:$5").
    bool NumberOrRows() {
        const qsizetype start = pos_;
        while (pos_ < s_.size() && (s_[pos_].isDigit() || s_[pos_] == u'.'))
            ++pos_;
        if (pos_ < s_.size() && (s_[pos_] == u'e' || s_[pos_] == u'E')) {
            qsizetype p = pos_ + 1;
            if (p < s_.size() && (s_[p] == u'+' || s_[p] == u'-'))
                ++p;
            if (p < s_.size() && s_[p].isDigit()) {
                pos_ = p;
                while (pos_ < s_.size() && s_[pos_].isDigit())
                    ++pos_;
            }
        }
        if (pos_ < s_.size() && s_[pos_] == u':') {
            pos_ = start;
            return Name();
        }
        bool ok = false;
        const double v = s_.mid(start, pos_ - start).toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return Fail(QStringLiteral("a number it can't read"));
        RuleFormula::Op op;
        op.kind = Kind::Number;
        op.number = v;
        out_->push_back(std::move(op));
        return true;
    }

    // A function call, TRUE / FALSE, or a reference.
    bool Name() {
        // The scan takes ".", ":" and "!" as part of the name, so "A1:B2" or "Sheet1!A1" is one
        // token. A "(" after it, even past whitespace, makes it a call. Otherwise "!" is refused,
        // TRUE and FALSE become truth values, and anything else must be a reference.
        const qsizetype start = pos_;
        while (pos_ < s_.size() && (s_[pos_].isLetterOrNumber() || s_[pos_] == u'$' || s_[pos_] == u'_' ||
                                    s_[pos_] == u'.' || s_[pos_] == u':' || s_[pos_] == u'!'))
            ++pos_;
        QString name = s_.mid(start, pos_ - start).toString();
        Skip();
        if (pos_ < s_.size() && s_[pos_] == u'(') {
            ++pos_;
            return Call(name);
        }
        if (name.contains(u'!'))
            return Fail(QStringLiteral("a reference to another sheet"));
        const QString upper = name.toUpper();
        if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE")) {
            RuleFormula::Op op;
            op.kind = Kind::Bool;
            op.number = upper == QLatin1String("TRUE") ? 1 : 0;
            out_->push_back(std::move(op));
            return true;
        }
        return Reference(name);
    }

    // The "$" marks of one corner of a reference: "$B$3", "B$3", "$B" (a column), "$3" (a row).
    static RefMarks Marks(QStringView corner) {
        // Column fixed only when "$" is followed by a letter, and row fixed when the last "$" is
        // followed by a digit. "$B$3" fixes both, "B$3" only the row, "$B" only the column, and
        // "$3" only the row, because its "$" precedes a digit.
        RefMarks m;
        m.colAbsolute = corner.startsWith(u'$') && corner.size() > 1 && corner[1].isLetter();
        const qsizetype dollar = corner.lastIndexOf(u'$');
        m.rowAbsolute = dollar >= 0 && dollar + 1 < corner.size() && corner[dollar + 1].isDigit();
        return m;
    }

    // The range itself comes from ParseRange; the "$" marks are read separately from the text on
    // each side of the colon. A single cell uses the same marks for both corners.
    bool Reference(const QString& text) {
        const qsizetype colon = text.indexOf(u':');
        std::optional<RangeRef> r = ParseRange(text);
        if (!r)
            return Fail(QStringLiteral("the name %1, which is no cell").arg(text.left(40)));
        const RefMarks first = Marks(QStringView(text).left(colon < 0 ? text.size() : colon));
        const RefMarks second = colon < 0 ? first : Marks(QStringView(text).mid(colon + 1));
        RuleFormula::Op op;
        op.kind = Kind::Area;
        op.area = *r;
        // Whole columns and rows stay whole wherever the rule goes.
        const bool wholeCols = r->IsWholeColumns(), wholeRows = r->IsWholeRows();
        // "$A1" sets kCol1 and kCol2, so only its rows move. "A:A" is whole columns, so both row
        // bits are set and "$" marks decide only the columns.
        op.fixed = uint8_t(((first.rowAbsolute || wholeCols) ? kRow1 : 0) | ((first.colAbsolute || wholeRows) ? kCol1 : 0) |
                           ((second.rowAbsolute || wholeCols) ? kRow2 : 0) | ((second.colAbsolute || wholeRows) ? kCol2 : 0));
        // Any corner part that can move makes the result depend on the tested cell.
        if (op.fixed != (kRow1 | kCol1 | kRow2 | kCol2))
            constant_ = false;
        out_->push_back(std::move(op));
        return true;
    }

    // The "(" has already been consumed. A left-out argument pushes an Error step with empty text:
    // "IF(A1,,2)" becomes A1, missing, 2, Call If with 3 arguments. Commas and semicolons both
    // separate arguments.
    bool Call(QString name) {
        name = name.toUpper();
        if (name.startsWith(QLatin1String("_XLFN.")))
            name.remove(0, 6);
        const auto it = Functions().constFind(name);
        if (it == Functions().constEnd())
            return Fail(name.left(40));
        int args = 0;
        if (!Take(u")")) {
            for (;;) {
                Deeper d(*this);
                if (TooDeep())
                    return false;
                Skip();
                // An argument left out counts as an empty one.
                if (pos_ < s_.size() && (s_[pos_] == u',' || s_[pos_] == u';' || s_[pos_] == u')')) {
                    RuleFormula::Op op;
                    op.kind = Kind::Error;  // marks a missing argument
                    out_->push_back(std::move(op));
                } else if (!Expression()) {
                    return false;
                }
                ++args;
                if (Take(u")"))
                    break;
                if (!Take(u",") && !Take(u";"))
                    return Fail(QStringLiteral("a formula it can't read"));
            }
        }
        // The count is checked against the table before it is narrowed to uint8_t.
        if (args < it->minArgs || args > it->maxArgs)
            return Fail(QStringLiteral("%1 with %2 arguments").arg(name).arg(args));
        // With no argument these return the tested cell's own row or column, so the result varies
        // from cell to cell.
        if ((it->func == Func::Row || it->func == Func::Column) && args == 0)
            constant_ = false;
        RuleFormula::Op op;
        op.kind = Kind::Call;
        op.func = it->func;
        op.args = uint8_t(args);
        out_->push_back(std::move(op));
        return true;
    }

    // `s_` is the whole formula and `pos_` the next unread index into it. `out_` is set by Run,
    // and `constant_` starts true until a moving reference or a bare ROW() or COLUMN() clears it.
    QStringView s_;
    qsizetype pos_ = 0;
    int depth_ = 0;
    std::vector<RuleFormula::Op>* out_ = nullptr;
    QString problem_;
    bool constant_ = true;
};

// One value on the evaluation stack: a value, or an area not yet read.
struct Item {
    // An area stays unread until a function decides how to use it. SUM walks all its cells; a
    // single-cell area used as a value is read through ValueOf. `missing` marks an argument left
    // out, which most functions treat as empty or 0.
    CellValue value;
    bool isArea = false;
    bool missing = false;  // an argument left out
    RangeRef area;

    Item() = default;
    explicit Item(CellValue v) : value(std::move(v)) {}
    static Item Missing() {
        Item i;
        i.missing = true;
        return i;
    }
};

// Leading and trailing whitespace is ignored, and results that are not finite are refused: " 12 "
// gives 12, and "1e999" gives nothing.
std::optional<double> TextNumber(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// A value as a number for arithmetic: empty is 0, TRUE 1, a text that reads as a number that
// number; anything else an error (returned in `error`).
std::optional<double> AsNumber(const CellValue& v, CellValue& error) {
    // A Boolean is handled like a number because its truth is held in `number` as 1 or 0.
    switch (v.type) {
    case ValueType::Empty: return 0.0;
    case ValueType::Number:
    case ValueType::Boolean: return v.number;
    case ValueType::Text:
        if (auto n = TextNumber(v.text))
            return n;
        error = Err("#VALUE!");
        return std::nullopt;
    case ValueType::Error: error = v; return std::nullopt;
    }
    return std::nullopt;
}

// Overflow and NaN become #NUM!, so "10^400" evaluates to that error.
CellValue Num(double v) { return std::isfinite(v) ? CellValue::Number(v) : Err("#NUM!"); }

// Digits are clamped to ±15. RoundTo(2.341, 2, 1) scales to 234.1, ceil gives 235, and the result
// is 2.35. RoundTo(1234, -2, 0) scales to 12.34, rounds to 12, and gives 1200. std::round sends
// halves away from zero, so -2.5 becomes -3.
double RoundTo(double v, int digits, int mode) {  // mode: 0 nearest, -1 down (to 0), 1 up (away)
    const double scale = std::pow(10.0, std::clamp(digits, -15, 15));
    const double x = v * scale;
    double r;
    if (mode == 0)
        r = std::round(x);
    else if (mode < 0)
        r = std::trunc(x);
    else
        r = x < 0 ? std::floor(x) : std::ceil(x);
    return r / scale;
}

// Whether text matches a COUNTIF pattern ("*" any run, "?" one character, "~" escapes).
bool WildcardMatch(QStringView text, QStringView pattern) {
    // Greedy matching that, on a mismatch, goes back to the last "*" and lets it take one more
    // character. With "abc" against "a*c", "a" matches and "*" is noted. "c" fails against "b", so
    // the star takes "b" and "c" then matches "c". Comparison is by case folding. "~" followed by
    // a character matches that character literally; a "~" at the end of the pattern is an ordinary
    // character.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'~' && p + 1 < pattern.size()) {
            if (text[t].toCaseFolded() == pattern[p + 1].toCaseFolded()) {
                ++t;
                p += 2;
                continue;
            }
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starT = t;
            continue;
        } else if (p < pattern.size() && (pattern[p] == u'?' || text[t].toCaseFolded() == pattern[p].toCaseFolded())) {
            ++t;
            ++p;
            continue;
        }
        if (starP < 0)
            return false;
        p = starP + 1;
        t = ++starT;
    }
    // Trailing stars match the empty rest of the text.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

class Evaluator {
public:
    // `row`/`col` is the cell being tested. `dRow`/`dCol` is how far it lies from the rule's
    // anchor, and every relative corner moves by that much.
    Evaluator(const RuleCells& cells, int32_t row, int32_t col, int32_t dRow, int32_t dCol)
        : cells_(cells), row_(row), col_(col), dRow_(dRow), dCol_(dCol) {}

    // Only code from a successful parse reaches here, so each step finds the operands it needs on
    // the stack. A final multi-cell area gives #VALUE! through ValueOf.
    CellValue Run(const std::vector<RuleFormula::Op>& code) {
        std::vector<Item> st;
        st.reserve(16);
        for (const RuleFormula::Op& op : code) {
            switch (op.kind) {
            case Kind::Number: st.push_back(Item(CellValue::Number(op.number))); break;
            case Kind::Text: st.push_back(Item(CellValue::Text(op.text))); break;
            case Kind::Bool: st.push_back(Item(CellValue::Boolean(op.number != 0))); break;
            case Kind::Error:
                if (op.text.isEmpty())
                    st.push_back(Item::Missing());
                else
                    st.push_back(Item(CellValue::Error(op.text)));
                break;
            // Pushed unread so that functions such as SUM or COUNTIF can walk the whole area.
            case Kind::Area: st.push_back(Moved(op)); break;
            case Kind::Neg:
            case Kind::Percent: {
                CellValue err;
                const std::optional<double> v = AsNumber(ValueOf(st.back()), err);
                // Replaces the top item in place. An area is read as its single cell first, so
                // "-A1" negates A1's value.
                st.back() = Item(v ? Num(op.kind == Kind::Neg ? -*v : *v / 100) : err);
                break;
            }
            case Kind::Call: {
                const size_t n = op.args;
                // The last `n` items are the arguments in written order. They are moved out and
                // replaced by the single result.
                std::vector<Item> args(std::make_move_iterator(st.end() - std::ptrdiff_t(n)), std::make_move_iterator(st.end()));
                st.resize(st.size() - n);
                st.push_back(Item(Call(op.func, args)));
                break;
            }
            default: {
                // The right operand is on top, so it is popped first.
                const CellValue b = ValueOf(st.back());
                st.pop_back();
                const CellValue a = ValueOf(st.back());
                st.back() = Item(Binary(op.kind, a, b));
                break;
            }
            }
        }
        return st.empty() ? CellValue{} : ValueOf(st.back());
    }

private:
    // An area as it stands for this cell: its relative corners moved with it.
    Item Moved(const RuleFormula::Op& op) const {
        // A rule anchored at B2 and tested at D5 has offsets 3 and 2, so "A1" reads C4 while
        // "$A$1" stays put. A corner pushed off the sheet, or past the other corner, gives #REF!.
        const auto move = [](int32_t v, int32_t d, bool fixed) { return fixed ? v : v + d; };
        RangeRef r{move(op.area.row1, dRow_, op.fixed & kRow1), move(op.area.col1, dCol_, op.fixed & kCol1),
                   move(op.area.row2, dRow_, op.fixed & kRow2), move(op.area.col2, dCol_, op.fixed & kCol2)};
        if (r.row1 < 1 || r.col1 < 1 || r.row2 > kMaxRows || r.col2 > kMaxCols || r.row1 > r.row2 || r.col1 > r.col2)
            return Item(Err("#REF!"));
        Item item;
        item.isArea = true;
        item.area = r;
        return item;
    }

    // An area stands for a value only when it is one cell; any larger area gives #VALUE!.
    CellValue ValueOf(const Item& item) const {
        if (!item.isArea)
            return item.value;
        if (item.area.Cells() != 1)
            return Err("#VALUE!");
        return cells_.Value(item.area.row1, item.area.col1);
    }

    // Each value an argument holds: an area's stored cells (blanks left out), or the value.
    template <class Visit>
    void Values(const Item& item, const Visit& visit) const {
        // An argument left out contributes nothing, unlike NumberArg and TextArg, which read it as
        // 0 or empty.
        if (item.missing)
            return;
        if (!item.isArea) {
            visit(item.value, false);
            return;
        }
        cells_.ForEach(item.area, [&](int32_t, int32_t, const CellValue& v) {
            visit(v, true);
            return true;
        });
    }

    // Comparisons and "&" return the first error, checking the left side first. Arithmetic
    // converts both sides with AsNumber: "3"+1 gives 4, and "x"+1 gives #VALUE!.
    CellValue Binary(Kind k, const CellValue& a, const CellValue& b) const {
        switch (k) {
        case Kind::Eq:
        case Kind::Ne:
        case Kind::Lt:
        case Kind::Le:
        case Kind::Gt:
        case Kind::Ge: {
            if (a.type == ValueType::Error)
                return a;
            if (b.type == ValueType::Error)
                return b;
            const int c = CompareValues(a, b);
            const bool r = k == Kind::Eq ? c == 0 : k == Kind::Ne ? c != 0 : k == Kind::Lt ? c < 0
                           : k == Kind::Le ? c <= 0 : k == Kind::Gt ? c > 0 : c >= 0;
            return CellValue::Boolean(r);
        }
        case Kind::Concat:
            if (a.type == ValueType::Error)
                return a;
            if (b.type == ValueType::Error)
                return b;
            return CellValue::Text(ValueText(a) + ValueText(b));
        default: break;
        }
        CellValue err;
        const std::optional<double> x = AsNumber(a, err);
        if (!x)
            return err;
        const std::optional<double> y = AsNumber(b, err);
        if (!y)
            return err;
        switch (k) {
        case Kind::Add: return Num(*x + *y);
        case Kind::Sub: return Num(*x - *y);
        case Kind::Mul: return Num(*x * *y);
        // Division by zero is tested before dividing, so it gives #DIV/0! rather than the #NUM!
        // that Num would give for an infinite result.
        case Kind::Div: return *y == 0 ? Err("#DIV/0!") : Num(*x / *y);
        case Kind::Pow: return Num(std::pow(*x, *y));
        default: return Err("#VALUE!");
        }
    }

    // The argument as a number (an area's single cell read), or the error it gives.
    std::optional<double> NumberArg(const Item& item, CellValue& err) const {
        if (item.missing)
            return 0.0;
        return AsNumber(ValueOf(item), err);
    }
    // A missing argument reads as empty text. `ok` is false only for an error value, which is
    // passed back in `err`. Numbers become text through ValueText, so LEN(12.5) is 4.
    QString TextArg(const Item& item, CellValue& err, bool& ok) const {
        const CellValue v = item.missing ? CellValue{} : ValueOf(item);
        ok = v.type != ValueType::Error;
        if (!ok)
            err = v;
        return ValueText(v);
    }

    // `arg(i)` reads argument i as a single value, or gives empty when it is missing or absent.
    // The parse-time bounds guarantee the `args[k]` used by each case exists.
    CellValue Call(Func f, std::vector<Item>& args) const {
        CellValue err;
        bool ok = true;
        const auto arg = [&](size_t i) { return i < args.size() && !args[i].missing ? ValueOf(args[i]) : CellValue{}; };
        switch (f) {
        case Func::True: return CellValue::Boolean(true);
        case Func::False: return CellValue::Boolean(false);
        case Func::And:
        case Func::Or: {
            // The first error ends the call. When nothing countable was seen, for instance AND
            // over an area that holds only text, the result is #VALUE!.
            bool any = false, all = true, seen = false;
            for (const Item& a : args) {
                bool failed = false;
                Values(a, [&](const CellValue& v, bool fromArea) {
                    if (failed)
                        return;
                    if (v.type == ValueType::Error) {
                        err = v;
                        failed = true;
                        return;
                    }
                    // In an area only numbers and truth values count; a text given
                    // directly is an error unless it reads as one.
                    double x = 0;
                    if (v.type == ValueType::Number || v.type == ValueType::Boolean)
                        x = v.number;
                    else if (v.type == ValueType::Text && !fromArea) {
                        // AND("true") counts as TRUE, while AND("yes") is #VALUE!.
                        const QString t = v.text.trimmed().toUpper();
                        if (t == QLatin1String("TRUE"))
                            x = 1;
                        else if (t != QLatin1String("FALSE")) {
                            err = Err("#VALUE!");
                            failed = true;
                            return;
                        }
                    } else {
                        return;
                    }
                    seen = true;
                    any = any || x != 0;
                    all = all && x != 0;
                });
                if (failed)
                    return err;
            }
            if (!seen)
                return Err("#VALUE!");
            return CellValue::Boolean(f == Func::And ? all : any);
        }
        case Func::Not: {
            const CellValue v = arg(0);
            if (v.type == ValueType::Error)
                return v;
            const std::optional<double> x = AsNumber(v, err);
            if (!x)
                return err;
            return CellValue::Boolean(*x == 0);
        }
        case Func::If: {
            // IF(1) and IF(1,) give 0. IF(0) gives FALSE, but IF(0,1,) gives 0, because a
            // written-but-empty third argument differs from none at all.
            const CellValue c = arg(0);
            if (c.type == ValueType::Error)
                return c;
            const std::optional<double> x = AsNumber(c, err);
            if (!x)
                return err;
            if (*x != 0)
                return args.size() > 1 && !args[1].missing ? arg(1) : CellValue::Number(0);
            return args.size() > 2 ? (args[2].missing ? CellValue::Number(0) : arg(2)) : CellValue::Boolean(false);
        }
        case Func::IfError: {
            const CellValue v = arg(0);
            // Both arguments were already evaluated on the stack; this only picks which value to
            // return.
            return v.type == ValueType::Error ? arg(1) : v;
        }
        // A missing argument reads as empty, so ISBLANK() is TRUE. A multi-cell area reads as
        // #VALUE!, so ISERROR(A1:B2) is TRUE.
        case Func::IsBlank: return CellValue::Boolean(arg(0).IsEmpty());
        case Func::IsError: return CellValue::Boolean(arg(0).type == ValueType::Error);
        case Func::IsErr: {
            const CellValue v = arg(0);
            return CellValue::Boolean(v.type == ValueType::Error && v.text != QLatin1String("#N/A"));
        }
        case Func::IsNA: {
            const CellValue v = arg(0);
            return CellValue::Boolean(v.type == ValueType::Error && v.text == QLatin1String("#N/A"));
        }
        case Func::IsNumber: return CellValue::Boolean(arg(0).type == ValueType::Number);
        case Func::IsText: return CellValue::Boolean(arg(0).type == ValueType::Text);
        case Func::IsNonText: return CellValue::Boolean(arg(0).type != ValueType::Text);
        case Func::IsLogical: return CellValue::Boolean(arg(0).type == ValueType::Boolean);
        case Func::IsEven:
        case Func::IsOdd: {
            const std::optional<double> x = NumberArg(args[0], err);
            if (!x)
                return err;
            // The fraction is dropped first, so ISEVEN(-3.7) looks at 3 and is FALSE.
            const bool even = std::fmod(std::trunc(std::fabs(*x)), 2.0) == 0;
            return CellValue::Boolean(f == Func::IsEven ? even : !even);
        }
        case Func::Mod: {
            const std::optional<double> x = NumberArg(args[0], err);
            if (!x)
                return err;
            const std::optional<double> y = NumberArg(args[1], err);
            if (!y)
                return err;
            if (*y == 0)
                return Err("#DIV/0!");
            // The result takes the divisor's sign, as the spreadsheet's MOD does.
            return Num(*x - *y * std::floor(*x / *y));
        }
        case Func::Abs:
        case Func::Int: {
            const std::optional<double> x = NumberArg(args[0], err);
            if (!x)
                return err;
            // INT rounds toward minus infinity, so INT(-2.5) is -3.
            return Num(f == Func::Abs ? std::fabs(*x) : std::floor(*x));
        }
        case Func::Round:
        case Func::RoundDown:
        case Func::RoundUp: {
            const std::optional<double> x = NumberArg(args[0], err);
            if (!x)
                return err;
            std::optional<double> d = 0.0;
            if (args.size() > 1 && !(d = NumberArg(args[1], err)))
                return err;
            // The digit count is cut toward zero by int(), so ROUND(2.567, 1.9) rounds to one
            // digit and gives 2.6.
            return Num(RoundTo(*x, int(*d), f == Func::Round ? 0 : f == Func::RoundDown ? -1 : 1));
        }
        case Func::Sum:
        case Func::Min:
        case Func::Max:
        case Func::Average:
        case Func::Count:
        case Func::CountA: {
            // Values read from areas count only if they are numbers. Truth values and numeric text
            // count only when given directly, as in SUM(TRUE,"2"), which is 3. An error ends every
            // function here except COUNT and COUNTA, which skip it. `all` counts every non-empty
            // value, errors and text included, and is what COUNTA returns. MIN and MAX with no
            // numbers give 0; AVERAGE gives #DIV/0!.
            double sum = 0, lo = 0, hi = 0;
            int64_t n = 0, all = 0;
            bool failed = false;
            for (const Item& a : args) {
                Values(a, [&](const CellValue& v, bool fromArea) {
                    if (failed || v.IsEmpty())
                        return;
                    ++all;
                    double x;
                    if (v.type == ValueType::Number || (v.type == ValueType::Boolean && !fromArea)) {
                        x = v.number;
                    } else if (v.type == ValueType::Error) {
                        if (f != Func::Count && f != Func::CountA) {
                            err = v;
                            failed = true;
                        }
                        return;
                    } else if (v.type == ValueType::Text && !fromArea && f != Func::Count && f != Func::CountA) {
                        const std::optional<double> t = TextNumber(v.text);
                        if (!t) {
                            err = Err("#VALUE!");
                            failed = true;
                            return;
                        }
                        x = *t;
                    } else {
                        return;
                    }
                    lo = n == 0 ? x : std::min(lo, x);
                    hi = n == 0 ? x : std::max(hi, x);
                    sum += x;
                    ++n;
                });
                if (failed)
                    return err;
            }
            switch (f) {
            case Func::Sum: return Num(sum);
            case Func::Min: return Num(lo);
            case Func::Max: return Num(hi);
            case Func::Average: return n == 0 ? Err("#DIV/0!") : Num(sum / double(n));
            case Func::Count: return CellValue::Number(double(n));
            default: return CellValue::Number(double(all));
            }
        }
        case Func::CountBlank: {
            // Only stored cells holding empty text count as blank besides cells with nothing
            // stored. For A1:A4 holding one number and one "", that is 4 - 1 = 3.
            if (!args[0].isArea)
                return Err("#VALUE!");
            int64_t filled = 0;
            cells_.ForEach(args[0].area, [&](int32_t, int32_t, const CellValue& v) {
                if (!(v.type == ValueType::Text && v.text.isEmpty()))
                    ++filled;
                return true;
            });
            return CellValue::Number(double(args[0].area.Cells() - filled));
        }
        case Func::CountIf: return CountIf(args[0], arg(1));
        case Func::Row:
        case Func::Column: {
            // With an area, the result is its top row or left column after the move, so ROW(B3:C9)
            // is 3.
            if (args.empty())
                return CellValue::Number(f == Func::Row ? row_ : col_);
            if (!args[0].isArea)
                return args[0].value.type == ValueType::Error ? args[0].value : Err("#VALUE!");
            return CellValue::Number(f == Func::Row ? args[0].area.row1 : args[0].area.col1);
        }
        case Func::Len: {
            const QString t = TextArg(args[0], err, ok);
            // Counts UTF-16 code units, so a character outside the basic plane counts as 2.
            return ok ? CellValue::Number(double(t.size())) : err;
        }
        case Func::Trim: {
            const QString t = TextArg(args[0], err, ok);
            // simplified() also collapses inner runs of whitespace to one space, so "  a   b "
            // becomes "a b".
            return ok ? CellValue::Text(t.simplified()) : err;
        }
        case Func::Upper:
        case Func::Lower: {
            const QString t = TextArg(args[0], err, ok);
            return ok ? CellValue::Text(f == Func::Upper ? t.toUpper() : t.toLower()) : err;
        }
        case Func::Left:
        case Func::Right: {
            const QString t = TextArg(args[0], err, ok);
            if (!ok)
                return err;
            std::optional<double> n = 1.0;
            if (args.size() > 1 && !(n = NumberArg(args[1], err)))
                return err;
            if (*n < 0)
                return Err("#VALUE!");
            // The count defaults to 1, is capped at the text's length and loses its fraction in
            // the cast, so LEFT("abc",2.7) is "ab".
            const qsizetype k = qsizetype(std::min(*n, double(t.size())));
            return CellValue::Text(f == Func::Left ? t.left(k) : t.right(k));
        }
        case Func::Mid: {
            const QString t = TextArg(args[0], err, ok);
            if (!ok)
                return err;
            const std::optional<double> start = NumberArg(args[1], err);
            if (!start)
                return err;
            const std::optional<double> n = NumberArg(args[2], err);
            if (!n)
                return err;
            if (*start < 1 || *n < 0)
                return Err("#VALUE!");
            if (*start > double(t.size()))
                return CellValue::Text(QString());
            // The start is 1-based: MID("hello",2,3) is "ell". A start past the end gives empty
            // text.
            return CellValue::Text(t.mid(qsizetype(*start) - 1, qsizetype(std::min(*n, double(t.size())))));
        }
        case Func::Search:
        case Func::Find: {
            const QString what = TextArg(args[0], err, ok);
            if (!ok)
                return err;
            const QString in = TextArg(args[1], err, ok);
            if (!ok)
                return err;
            std::optional<double> start = 1.0;
            if (args.size() > 2 && !(start = NumberArg(args[2], err)))
                return err;
            // The start may be one past the end, where only an empty search text is found.
            // SEARCH("","abc") gives 1.
            if (*start < 1 || *start > double(in.size()) + 1)
                return Err("#VALUE!");
            const qsizetype from = qsizetype(*start) - 1;
            qsizetype at = -1;
            if (f == Func::Find) {
                at = in.indexOf(what, from, Qt::CaseSensitive);
            } else if (what.contains(u'*') || what.contains(u'?') || what.contains(u'~')) {
                // Tries each start and then each length from the shortest, so the first matching
                // position wins. SEARCH("b?d","abcde") matches "bcd" at index 1 and returns 2.
                for (qsizetype i = from; i <= in.size() && at < 0; ++i)
                    for (qsizetype len = 0; i + len <= in.size() && at < 0; ++len)
                        if (WildcardMatch(QStringView(in).mid(i, len), what))
                            at = i;
            } else {
                at = in.indexOf(what, from, Qt::CaseInsensitive);
            }
            return at < 0 ? Err("#VALUE!") : CellValue::Number(double(at + 1));
        }
        case Func::Exact: {
            const QString a = TextArg(args[0], err, ok);
            if (!ok)
                return err;
            const QString b = TextArg(args[1], err, ok);
            if (!ok)
                return err;
            // Compared with case, after ValueText, so EXACT(1,"1") is TRUE.
            return CellValue::Boolean(a == b);
        }
        // The spreadsheet's day count from 1899-12-30, so 1900-01-01 is 2. The value follows the
        // local system date.
        case Func::Today: return CellValue::Number(double(QDate(1899, 12, 30).daysTo(QDate::currentDate())));
        }
        return kNameError;
    }

    // COUNTIF: a criterion "<5", ">=x", "<>a", "=b", a pattern with wildcards, or a value.
    CellValue CountIf(const Item& range, const CellValue& criterion) const {
        if (!range.isArea)
            return Err("#VALUE!");
        if (criterion.type == ValueType::Error)
            return criterion;
        Kind op = Kind::Eq;
        CellValue target = criterion;
        bool pattern = false;
        if (criterion.type == ValueType::Text) {
            QString t = criterion.text;
            // Two-character operators come first, so "<=5" is not read as "<" with "=5".
            static const std::pair<const char*, Kind> ops[] = {{"<>", Kind::Ne}, {"<=", Kind::Le}, {">=", Kind::Ge},
                                                                {"=", Kind::Eq},  {"<", Kind::Lt},  {">", Kind::Gt}};
            for (const auto& [text, k] : ops) {
                if (t.startsWith(QLatin1String(text))) {
                    op = k;
                    t.remove(0, qsizetype(std::strlen(text)));
                    break;
                }
            }
            if (const std::optional<double> n = TextNumber(t))
                target = CellValue::Number(*n);
            else
                target = CellValue::Text(t);
            pattern = target.type == ValueType::Text && (op == Kind::Eq || op == Kind::Ne) &&
                      (t.contains(u'*') || t.contains(u'?') || t.contains(u'~'));
        }
        int64_t count = 0, seen = 0;
        const auto matches = [&](const CellValue& v) {
            if (pattern) {
                const bool m = v.type == ValueType::Text && WildcardMatch(v.text, target.text);
                return op == Kind::Eq ? m : !m;
            }
            // Comparisons other than "<>" hold only between values of the same kind.
            const bool sameKind = (v.type == ValueType::Text) == (target.type == ValueType::Text);
            // ">5" skips text cells, and "<>5" counts them.
            if (!sameKind)
                return op == Kind::Ne;
            const int c = CompareValues(v, target);
            return op == Kind::Eq ? c == 0 : op == Kind::Ne ? c != 0 : op == Kind::Lt ? c < 0
                   : op == Kind::Le ? c <= 0 : op == Kind::Gt ? c > 0 : c >= 0;
        };
        cells_.ForEach(range.area, [&](int32_t, int32_t, const CellValue& v) {
            ++seen;
            if (matches(v))
                ++count;
            return true;
        });
        // The range's empty cells count for "<>x" and for an empty criterion.
        const int64_t empty = range.area.Cells() - seen;
        if (op == Kind::Ne || (target.type == ValueType::Text && target.text.isEmpty() && op == Kind::Eq))
            count += empty;
        return CellValue::Number(double(count));
    }

    // Held by reference, so the RuleCells must outlive the Evaluator.
    const RuleCells& cells_;
    int32_t row_, col_, dRow_, dCol_;
};

}  // namespace

// On failure `code_` stays null and `problem_` holds the reason; Evaluate then returns #NAME?.
RuleFormula RuleFormula::Parse(QStringView text) {
    RuleFormula f;
    auto code = std::make_shared<std::vector<Op>>();
    if (Parser(text).Run(*code, f.problem_, f.constant_))
        f.code_ = std::move(code);
    return f;
}

CellValue RuleFormula::Evaluate(const RuleCells& cells, int32_t row, int32_t col, int32_t anchorRow,
                                int32_t anchorCol) const {
    if (!code_)
        return kNameError;
    // Testing row 5 with the anchor on row 2 shifts relative rows by 3.
    return Evaluator(cells, row, col, row - anchorRow, col - anchorCol).Run(*code_);
}

bool IsTrue(const CellValue& value) {
    // Text, errors and empty are never true; only a non-zero number or TRUE is.
    return (value.type == ValueType::Number || value.type == ValueType::Boolean) && value.number != 0;
}

bool ApproxEqual(double a, double b) {
    if (a == b)
        return true;
    // The spreadsheet's own test: equal but for the last bits of the larger.
    const double d = std::fabs(a - b);
    // 0.1+0.2 against 0.3 differs by about 5.6e-17, well under 0.3 times the factor (about
    // 1.07e-15), so they count as equal. The finiteness test keeps an infinity from equalling a
    // finite value, while two equal infinities already passed the first test.
    return std::isfinite(d) && d < std::max(std::fabs(a), std::fabs(b)) * 3.552713678800501e-15;
}

int CompareValues(const CellValue& a, const CellValue& b) {
    // Kinds rank numbers below text and text below truth values. An empty side becomes the other
    // side's kind, so empty equals 0, "" and FALSE. Text compares without case, and numbers
    // through ApproxEqual. Callers use only the sign of the result, since QString::compare may
    // return other values than -1 and 1.
    const auto rank = [](ValueType t) { return t == ValueType::Text ? 1 : t == ValueType::Boolean ? 2 : 0; };
    CellValue x = a, y = b;
    // An empty value takes the other's kind.
    if (x.IsEmpty())
        x = y.type == ValueType::Text ? CellValue::Text(QString()) : y.type == ValueType::Boolean ? CellValue::Boolean(false)
                                                                                               : CellValue::Number(0);
    if (y.IsEmpty())
        y = x.type == ValueType::Text ? CellValue::Text(QString()) : x.type == ValueType::Boolean ? CellValue::Boolean(false)
                                                                                               : CellValue::Number(0);
    if (rank(x.type) != rank(y.type))
        return rank(x.type) < rank(y.type) ? -1 : 1;
    if (x.type == ValueType::Text)
        return QString::compare(x.text, y.text, Qt::CaseInsensitive);
    if (ApproxEqual(x.number, y.number))
        return 0;
    return x.number < y.number ? -1 : 1;
}

QString ValueText(const CellValue& value) {
    switch (value.type) {
    case ValueType::Empty: return {};
    case ValueType::Text:
    case ValueType::Error: return value.text;
    case ValueType::Boolean: return value.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    // Numbers take the General format through FormatValue, so "&" and the text functions see them
    // as the sheet would show them.
    case ValueType::Number: return FormatValue(value, QStringLiteral("General"), false).text;
    }
    return {};
}

}  // namespace xl
