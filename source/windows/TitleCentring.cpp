#include "windows/TitleCentring.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QMdiSubWindow>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include <algorithm>

namespace {
// Room beside a title in its label: styles that elide titles leave a margin of their own, and
// a label only as wide as the title itself would cut it short.
constexpr int kLabelMargin = 16;
}  // namespace

void PanelFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                         QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionTitleBar*>(option);
    if (control != CC_TitleBar || !bar || !painter) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // A title with a time stamp that doesn't fit gives up part of its caption, never the
    // stamp, which says how fresh the picture is.
    QStyleOptionTitleBar fitted = *bar;
    if (const auto* frame = qobject_cast<const QMdiSubWindow*>(widget); frame && paintedTitleWidth_ < 0) {
        // The frame hands over its title already cut short at the end.
        QString text = bar->text;
        const QChar ellipsis(0x2026);
        if (text.endsWith(ellipsis) && frame->windowTitle().startsWith(text.chopped(1)))
            text = frame->windowTitle();
        const qsizetype stamp = text.lastIndexOf(QLatin1String("   ("));
        if (stamp > 0 && text.endsWith(QLatin1Char(')')))
            fitted.text = FitTitle(frame, text.left(stamp), text.mid(stamp));
    }
    // The base centres the title in its label: a label only as wide as the title, starting
    // where the base's label starts, puts it at the left. Some styles paint titles bold.
    QFont bold = painter->font();
    bold.setBold(true);
    const int width = std::max(QFontMetrics(painter->font()).horizontalAdvance(fitted.text),
                               QFontMetrics(bold).horizontalAdvance(fitted.text));
    const int outer = paintedTitleWidth_;
    paintedTitleWidth_ = width;
    QProxyStyle::drawComplexControl(control, &fitted, painter, widget);
    paintedTitleWidth_ = outer;
}

QRect PanelFrameStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                      SubControl sub, const QWidget* widget) const {
    QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
    // Only the painting moves: the label stays as wide as it is for the mouse.
    if (control == CC_TitleBar && sub == SC_TitleBarLabel && paintedTitleWidth_ >= 0 &&
        paintedTitleWidth_ + kLabelMargin < rect.width())
        rect.setWidth(paintedTitleWidth_ + kLabelMargin);
    return rect;
}

QStyle* PanelFrameStyleInstance() {
    // Lives as long as the program, so no frame is ever left with a deleted style.
    static QStyle* style = [] {
        auto* s = new PanelFrameStyle;
        s->setParent(QCoreApplication::instance());
        return s;
    }();
    return style;
}

namespace {

// The font an MDI frame paints its title with.
QFont TitleFont() { return QApplication::font("QMdiSubWindowTitleBar"); }

QStyleOptionTitleBar TitleOption(const QMdiSubWindow* frame, const QString& text) {
    QStyleOptionTitleBar option;
    option.initFrom(frame);
    option.text = text;
    option.icon = frame->windowIcon();
    option.titleBarFlags = frame->windowFlags();
    option.titleBarState = static_cast<int>(frame->windowState());
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    option.fontMetrics = QFontMetrics(TitleFont());
    const int height = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, frame);
    option.rect = QRect(0, 0, frame->width(), height);
    return option;
}

QImage PaintedTitleBar(const QMdiSubWindow* frame, const QString& text) {
    const QStyleOptionTitleBar option = TitleOption(frame, text);
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(TitleFont());
    frame->style()->drawComplexControl(QStyle::CC_TitleBar, &option, &painter, frame);
    return image;
}

// The columns the glyphs of `text` cover in the painted title bar: what differs from the same
// bar painted without a title. {-1, -1} when nothing shows. Compared a row at a time: a title
// is measured several times each time it changes.
std::pair<int, int> TextColumns(const QMdiSubWindow* frame, const QString& text, const QImage& bare) {
    const QImage painted = PaintedTitleBar(frame, text);
    int first = painted.width(), last = -1;
    for (int y = 0; y < painted.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
        const auto* base = reinterpret_cast<const QRgb*>(bare.constScanLine(y));
        int x = 0;
        while (x < first && row[x] == base[x])
            ++x;
        if (x == painted.width())
            continue;  // nothing of the title on this row
        first = std::min(first, x);
        int right = painted.width() - 1;
        while (right > last && row[right] == base[right])
            --right;
        last = std::max(last, right);
    }
    if (last < 0)
        return {-1, -1};
    return {first, last};
}

// What decides where a title bar puts a title: a title is measured again only when one of
// these changed. Being the active window changes the bar's colours, not the title's place.
QString TitleBarKey(const QMdiSubWindow* frame) {
    const QStyleOptionTitleBar option = TitleOption(frame, QString());
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
        .arg(quintptr(frame->style()))
        .arg(option.rect.width())
        .arg(option.rect.height())
        .arg(int(option.titleBarFlags))
        .arg(option.titleBarState & ~Qt::WindowActive)
        .arg(option.icon.cacheKey())
        .arg(TitleFont().key());
}

// A title bar as every title on it is measured against: painted without a title, and how far
// one blank moves a title (0 until a title has measured it).
struct BarMeasure {
    QImage bare;
    double perBlank = 0;
};

double Centre(const std::pair<int, int>& columns) { return (columns.first + columns.second) / 2.0; }
int Width(const std::pair<int, int>& columns) { return columns.second - columns.first; }

int MeasureCentringBlanks(const QMdiSubWindow* frame, const QString& title, BarMeasure& bar) {
    const QStyleOptionTitleBar option = TitleOption(frame, title);
    const QRect area = frame->style()->subControlRect(QStyle::CC_TitleBar, &option,
                                                       QStyle::SC_TitleBarLabel, frame);
    if (bar.bare.isNull())
        bar.bare = PaintedTitleBar(frame, QString());
    const auto plain = TextColumns(frame, title, bar.bare);
    if (plain.first < 0 || area.width() <= 0)
        return 0;
    // Already centred (the style does it), or as wide as the area: nothing to add.
    const double wanted = area.left() + (area.width() - 1) / 2.0;
    const double missing = wanted - Centre(plain);
    if (missing < 2)
        return 0;
    // How far one blank moves the title as this style draws it, measured over as many blanks
    // as still leave the title whole.
    for (const int probe : {16, 4, 1}) {
        if (bar.perBlank >= 0.5)
            break;
        const auto probed = TextColumns(frame, QString(probe, QLatin1Char(' ')) + title, bar.bare);
        if (probed.first >= 0 && Width(probed) >= Width(plain) - 1) {
            bar.perBlank = (Centre(probed) - Centre(plain)) / probe;
            break;
        }
    }
    if (bar.perBlank < 0.5)
        return 0;
    int blanks = static_cast<int>(missing / bar.perBlank + 0.5);
    // A style cuts a title that doesn't fit short; fewer blanks then, never a cut title.
    while (blanks > 0) {
        const auto padded = TextColumns(frame, QString(blanks, QLatin1Char(' ')) + title, bar.bare);
        if (Width(padded) >= Width(plain) - 1)
            break;
        blanks -= std::max(1, blanks / 8);
    }
    return std::max(blanks, 0);
}

}  // namespace

int CentringBlanks(const QMdiSubWindow* frame, const QString& title) {
    if (!frame || title.trimmed().isEmpty() || frame->width() <= 0)
        return 0;
    // A panel's title is set again at every layout of its window (loading, showing, resizing),
    // and a dashboard's panels share their bars' look: the same bar and title measure the same.
    static QHash<QString, BarMeasure> bars;
    static QHash<QString, int> measured;
    if (measured.size() >= 1024) {
        measured.clear();
        bars.clear();
    }
    const QString barKey = TitleBarKey(frame);
    const QString key = barKey + title;
    if (const auto it = measured.constFind(key); it != measured.cend())
        return it.value();
    const int blanks = MeasureCentringBlanks(frame, title, bars[barKey]);
    measured.insert(key, blanks);
    return blanks;
}

QString FitTitle(const QMdiSubWindow* frame, const QString& head, const QString& tail) {
    const QString whole = head + tail;
    if (!frame || frame->width() <= 0 || tail.isEmpty())
        return whole;
    const QStyleOptionTitleBar option = TitleOption(frame, whole);
    const QRect area = frame->style()->subControlRect(QStyle::CC_TitleBar, &option,
                                                       QStyle::SC_TitleBarLabel, frame);
    // Measured as the frame paints it, in its font or the bold one some styles use.
    QFont bold = TitleFont();
    bold.setBold(true);
    const QFontMetrics plain(TitleFont()), strong(bold);
    auto width = [&](const QString& text) {
        return std::max(plain.horizontalAdvance(text), strong.horizontalAdvance(text));
    };
    // Blanks that centre a title are set so that it fits; only a title too wide by itself is cut.
    const int room = area.width() - kLabelMargin;
    if (room <= 0 || width(whole.trimmed()) <= room)
        return whole;
    const QString cut = strong.elidedText(head.trimmed(), Qt::ElideRight, room - width(tail));
    return cut.isEmpty() ? tail.trimmed() : cut + tail;
}
