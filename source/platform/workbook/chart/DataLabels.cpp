/*
 * Chooses, words and places a data label. LabelsOf picks a point's own labels or else the series'
 * labels, LabelText joins the parts those labels ask for, and DrawLabel measures the text in the
 * labels' look and sets its box around an anchor.
 */
#include "platform/workbook/chart/DataLabels.h"

#include <QStringList>

namespace xl::charting {

const ChartLabels& LabelsOf(const ChartSeries& s, size_t point) {
    // Linear search of the overrides, and the first match wins, so a later entry with the same
    // index is never used.
    for (const auto& [idx, labels] : s.pointLabels)
        if (size_t(idx) == point)
            return labels;
    return s.labels;
}

QString LabelText(const ChartLabels& l, const ChartSeries& s, size_t point, double share) {
    QStringList parts;
    if (l.showSeries)
        parts << s.name;
    if (l.showCategory)
        parts << (point < size_t(s.categories.size()) ? s.categories[qsizetype(point)]
                                                      : QString::number(point + 1));
    if (l.showValue && point < s.values.size() && Finite(s.values[point]))
        parts << Label(s.values[point], l.numberFormat.isEmpty() ? s.valueFormat : l.numberFormat);
    if (l.showPercent && Finite(share))
        parts << Label(share, l.numberFormat.contains(QLatin1Char('%')) ? l.numberFormat
                                                                        : QStringLiteral("0%"));
    return parts.join(l.separator.isEmpty() ? QStringLiteral(" ") : l.separator);
}

void DrawLabel(const ChartCanvas& canvas, const QString& text, const ChartLabels& l, QPointF anchor,
               Qt::Alignment align) {
    if (text.isEmpty())
        return;
    const TextLook look = canvas.Look(l.text, kDefaultPoints, false);
    const QSizeF size = look.Size(text);
    // The box starts centred on the anchor. Vertical alignment then moves only y and AlignLeft
    // moves only x, so AlignBottom|AlignLeft puts the box above the anchor and to its right.
    QPointF topLeft(anchor.x() - size.width() / 2, anchor.y() - size.height() / 2);
    if (align & Qt::AlignBottom)
        topLeft.setY(anchor.y() - size.height());
    else if (align & Qt::AlignTop)
        topLeft.setY(anchor.y());
    if (align & Qt::AlignLeft)
        topLeft.setX(anchor.x());
    canvas.DrawText(text, look, QRectF(topLeft, size + QSizeF(2, 0)));
}

}  // namespace xl::charting
