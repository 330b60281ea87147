#pragma once
// Reading and comparing two pictures of one range, Calc's window's and the engine's: colours,
// the ink of a cell's text, the lines of the engine's layout, and both pictures side by side
// with where they differ, for the evidence folder.

#include "CalcScreen.h"

#include "platform/workbook/Workbook.h"

#include <QHash>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace fidelity {

inline int Distance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

inline QString Hex(QRgb c) { return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper(); }

// The colour most pixels of a rectangle (or a line) have.
inline QRgb Commonest(const QImage& img, const QRect& r) {
    QHash<QRgb, int> counts;
    QRgb best = 0xFFFFFF;
    int bestCount = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = img.pixel(x, y) & 0xFFFFFF;
            if (int n = ++counts[c]; n > bestCount)
                best = c, bestCount = n;
        }
    return best;
}

// The share of the pixels that differ by more than `slack`, leaving out those in `skip`.
inline double DifferentShare(const QImage& a, const QImage& b, int slack, const QRegion& skip = {}) {
    const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
    int64_t off = int64_t(a.width()) * a.height() - int64_t(w) * h;  // what only one of them has
    int64_t all = std::max(int64_t(a.width()) * a.height(), int64_t(b.width()) * b.height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (skip.contains(QPoint(x, y))) {
                --all;
                continue;
            }
            off += Distance(a.pixel(x, y), b.pixel(x, y)) > slack;
        }
    return double(off) / double(std::max<int64_t>(1, all));
}

// A cell's text as drawn: the box of the pixels that stand out from its background by
// `threshold` (96: the faint edges of the glyphs left out), and the colour of the one that
// stands out most.
struct Ink {
    QRect box;
    QRgb colour = 0;
};

inline Ink InkOf(const QImage& img, const QRect& inside, int threshold = 96) {
    Ink ink;
    if (inside.width() <= 0 || inside.height() <= 0)
        return ink;
    const QRgb back = Commonest(img, inside);
    int strongest = -1;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            const int d = Distance(c, back);
            if (d < threshold)
                continue;
            ink.box |= QRect(x, y, 1, 1);
            if (d > strongest)
                strongest = d, ink.colour = c & 0xFFFFFF;
        }
    return ink;
}

// Lines of a picture of a range: cols[0] is the line before the first column, cols[i + 1] the
// line after column i.
struct Lines {
    std::vector<int> cols, rows;
};

// Where the engine puts the range's lines.
inline Lines EngineLines(xl::Worksheet* ws, const xl::RangeRef& ref) {
    Lines lines{{0}, {0}};
    for (int32_t c = ref.col1; c <= ref.col2; ++c)
        lines.cols.push_back(lines.cols.back() + ws->ColumnWidthPixels(c));
    for (int32_t r = ref.row1; r <= ref.row2; ++r)
        lines.rows.push_back(lines.rows.back() + ws->RowHeightPixels(r));
    return lines;
}

// The pixels the text of a cell (or a merged area) may take: inside its lines, off them.
inline QRect Inside(const Lines& l, int c1, int r1, int c2, int r2) {
    return QRect(QPoint(l.cols[c1] + 2, l.rows[r1] + 2), QPoint(l.cols[c2 + 1] - 2, l.rows[r2 + 1] - 2));
}

// Calc's picture, ours, and where they differ by more than `slack` (red) side by side.
inline void SideBySide(const QImage& calc, const QImage& ours, const QString& name, int slack) {
    QImage diff(calc.size(), QImage::Format_RGB32);
    diff.fill(Qt::white);
    for (int y = 0; y < std::min(calc.height(), ours.height()); ++y)
        for (int x = 0; x < std::min(calc.width(), ours.width()); ++x)
            if (Distance(calc.pixel(x, y), ours.pixel(x, y)) > slack)
                diff.setPixel(x, y, qRgb(255, 0, 0));
    const int gap = 12;
    QImage both(calc.width() * 2 + ours.width() + 2 * gap, std::max(calc.height(), ours.height()), QImage::Format_RGB32);
    both.fill(QColor(255, 0, 255));
    QPainter p(&both);
    p.drawImage(0, 0, calc);
    p.drawImage(calc.width() + gap, 0, ours);
    p.drawImage(calc.width() + ours.width() + 2 * gap, 0, diff);
    p.end();
    both.save(CalcScreen::EvidenceFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// One range of a workbook as Calc's window shows it and as the engine paints it.
struct Pictures {
    ShownRange calc;
    QImage ours;
    xl::Worksheet* sheet = nullptr;  // as `app` opened the workbook
    xl::RangeRef ref;
    Lines engine;  // where the engine puts the range's lines
};

// Shows `range` of `sheet` in Calc's window and paints it, both side by side under `name` in the
// evidence folder; nothing, with the reason, when either can't be had.
inline std::optional<Pictures> ShowBoth(CalcScreen& calc, xl::Application& app, const QString& file,
                                        const QString& sheet, const QString& range, const QString& name, int slack,
                                        QString* why) {
    std::optional<ShownRange> shown = calc.ShowRange(file, sheet, range, why);
    if (!shown)
        return std::nullopt;
    Pictures p;
    p.calc = std::move(*shown);
    p.ours = calc.Render(file, sheet, range, why);
    if (p.ours.isNull())
        return std::nullopt;
    SideBySide(p.calc.picture, p.ours, name, slack);
    p.sheet = app.Workbooks().Open(file)->Sheets().Item(sheet);
    p.ref = *xl::ParseRange(range);
    p.engine = EngineLines(p.sheet, p.ref);
    return p;
}

}  // namespace fidelity
