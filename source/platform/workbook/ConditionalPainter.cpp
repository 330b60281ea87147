#include "platform/workbook/ConditionalPainter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace xl {

namespace {

// A bar fading from `start` to white across `bar` (pixels, both edges inside), as Calc's
// linear gradient turned a quarter draws it: bands of its colour steps over the bar's bounding
// box as turned, each pixel column taking the last band that reaches it. `fromRight` puts the
// colour at the right end (a negative bar, whose colour is at the axis).
void FadingBar(QPainter& p, const QRect& bar, const QColor& start, bool fromRight) {
    // Calc widens the gradient's box by a pixel all round, then turns it.
    const int l = bar.left() - 1, t = bar.top() - 1, r = bar.right() + 1, b = bar.bottom() + 1;
    const int w = r - l + 1, h = b - t + 1;
    const int cx = (l + r) / 2, cy = (t + b) / 2;
    const long grow = long((w - h) * 0.5 + 0.5);
    const long top = t - grow, bottom = b + grow;
    const double height = double(bottom - top + 1);
    const int c0[3] = {start.red(), start.green(), start.blue()};
    int steps = 0;
    for (int c : c0)
        steps = std::max(steps, 255 - c);
    steps = std::clamp(steps, 3, 255);
    const double inc = height / steps;
    for (int x = bar.left(); x <= bar.right(); ++x) {
        // Turned the other way, Calc's bands land a pixel further left.
        const long k = fromRight ? long(cx) + cy - x - 1 : long(x) - cx + cy;
        // The last band whose top has reached this column.
        int i = int(std::ceil((double(k) + 1 - double(top)) / inc)) - 1;
        i = std::clamp(i, 0, steps - 1);
        while (i + 1 < steps && long(double(top) + (i + 1) * inc) <= k)
            ++i;
        while (i > 0 && long(double(top) + i * inc) > k)
            --i;
        const double a = double(i) / double(steps - 1);
        const auto channel = [&](int c) { return c == 255 ? 255 : int(double(c) * (1 - a) + 255.0 * a); };
        p.fillRect(QRect(x, bar.top(), 1, bar.height()), QColor(channel(c0[0]), channel(c0[1]), channel(c0[2])));
    }
}

// ---- icons, drawn in a box of 16 units as Calc's own pictures are ----------------------------

struct Tone {
    QColor fill, line;
};

const Tone kRed{QColor(0xFF, 0x91, 0x98), QColor(0xD4, 0x23, 0x14)};
const Tone kYellow{QColor(0xF8, 0xDB, 0x8F), QColor(0xED, 0x87, 0x33)};
const Tone kGreen{QColor(0xA1, 0xDD, 0xAA), QColor(0x3F, 0x9A, 0x4E)};
const Tone kGray{QColor(0x79, 0x77, 0x74), QColor(0x60, 0x5F, 0x5D)};
const Tone kBlack{QColor(0x3A, 0x3A, 0x38), QColor(0x3A, 0x3A, 0x38)};
const Tone kLightGray{QColor(0xC8, 0xC6, 0xC4), QColor(0xAC, 0xAC, 0xAC)};
const Tone kDarkRed{QColor(0xD4, 0x23, 0x14), QColor(0xB8, 0x1E, 0x12)};
const Tone kLightRed{QColor(0xED, 0x3D, 0x3B), QColor(0xED, 0x3D, 0x3B)};
const Tone kGold{QColor(0xF8, 0xDB, 0x8F), QColor(0xE0, 0x9A, 0x4A)};

void Shape(QPainter& p, const QPainterPath& path, const Tone& tone) {
    p.setPen(QPen(tone.line, 1.25, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    p.setBrush(tone.fill);
    p.drawPath(path);
}

// A block arrow pointing up, turned by `degrees` clockwise about the box's middle.
void Arrow(QPainter& p, double degrees, const Tone& tone) {
    QPainterPath a;
    a.moveTo(7.5, 0.5);
    a.lineTo(14.5, 7.5);
    a.lineTo(10.5, 7.5);
    a.lineTo(10.5, 14.5);
    a.lineTo(4.5, 14.5);
    a.lineTo(4.5, 7.5);
    a.lineTo(0.5, 7.5);
    a.closeSubpath();
    p.save();
    p.translate(7.5, 7.5);
    p.rotate(degrees);
    // Turned half way, the arrow fills the box's diagonal, as Calc's do.
    if (std::fmod(degrees, 90.0) != 0)
        p.scale(1.25, 1.25);
    p.translate(-7.5, -7.5);
    Shape(p, a, tone);
    p.restore();
}

void Circle(QPainter& p, const Tone& tone, double radius = 6.8) {
    QPainterPath c;
    c.addEllipse(QPointF(7.5, 7.5), radius, radius);
    Shape(p, c, tone);
}

void Flag(QPainter& p, const Tone& tone) {
    p.fillRect(QRectF(1, 0.5, 1.5, 14.5), QColor(0x3A, 0x3A, 0x38));
    QPainterPath f;
    f.moveTo(2.5, 0.5);
    f.lineTo(13.5, 1.5);
    f.lineTo(13.5, 7.5);
    f.lineTo(2.5, 7.5);
    f.closeSubpath();
    Shape(p, f, tone);
}

void TrafficLight(QPainter& p, const QColor& light) {
    QPainterPath box;
    box.addRoundedRect(QRectF(0, 0.5, 15, 15), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3A, 0x3A, 0x38));
    p.drawPath(box);
    p.setPen(QPen(QColor(0xE8, 0xE8, 0xE8), 1.0));
    p.setBrush(light);
    p.drawEllipse(QPointF(7.5, 8), 5.2, 5.2);
}

void Sign(QPainter& p, int index) {
    QPainterPath s;
    if (index == 0) {
        s.moveTo(7.5, 0.5);
        s.lineTo(14.5, 7.5);
        s.lineTo(7.5, 14.5);
        s.lineTo(0.5, 7.5);
        s.closeSubpath();
        Shape(p, s, kRed);
    } else if (index == 1) {
        s.moveTo(7.5, 1);
        s.lineTo(14.5, 14.5);
        s.lineTo(0.5, 14.5);
        s.closeSubpath();
        Shape(p, s, kYellow);
    } else {
        Circle(p, kGreen, 6.5);
    }
}

void Symbol(QPainter& p, int index) {
    const Tone& tone = index == 0 ? kRed : index == 1 ? kYellow : kGreen;
    Circle(p, tone, 7);
    QPen mark(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(mark);
    p.setBrush(Qt::NoBrush);
    if (index == 0) {
        p.drawLine(QPointF(4.5, 4.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 4.5), QPointF(4.5, 10.5));
    } else if (index == 1) {
        p.drawLine(QPointF(7.5, 3.5), QPointF(7.5, 8.5));
        p.drawPoint(QPointF(7.5, 11.5));
    } else {
        QPainterPath check;
        check.moveTo(3.5, 7.5);
        check.lineTo(6.5, 10.5);
        check.lineTo(11.5, 4.5);
        p.drawPath(check);
    }
}

void Star(QPainter& p, int index) {
    QPainterPath star;
    for (int k = 0; k < 10; ++k) {
        const double radius = k % 2 == 0 ? 7.2 : 3.0;
        const double angle = -M_PI / 2 + k * M_PI / 5;
        const QPointF pt(7.5 + radius * std::cos(angle), 8 + radius * std::sin(angle));
        if (k == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    Shape(p, star, index == 2 ? kGold : kLightGray);
    if (index == 1) {
        p.save();
        p.setClipRect(QRectF(0, 0, 7.5, 16));
        Shape(p, star, kGold);
        p.restore();
    }
}

void Triangle(QPainter& p, int index) {
    QPainterPath t;
    if (index == 1) {
        t.addRect(QRectF(1.5, 6.5, 12, 3));
        Shape(p, t, kYellow);
        return;
    }
    const bool up = index == 2;
    t.moveTo(0.5, up ? 11.5 : 4.5);
    t.lineTo(14.5, up ? 11.5 : 4.5);
    t.lineTo(7.5, up ? 4.5 : 11.5);
    t.closeSubpath();
    Shape(p, t, up ? kGreen : kRed);
}

// Signal bars, four of them rising: `lit` blue, the others grey, each framed in its darker tone.
void Rating(QPainter& p, int lit) {
    const Tone blue{QColor(0xA0, 0xCA, 0xEB), QColor(0x11, 0x6E, 0xB8)};
    const Tone gray{QColor(0xA4, 0xA3, 0xA1), QColor(0x6A, 0x6A, 0x68)};
    const double left[4] = {0, 3.2, 7.4, 10.6}, height[4] = {6.4, 9.6, 12.8, 16};
    for (int i = 0; i < 4; ++i) {
        const Tone& tone = i < lit ? blue : gray;
        const QRectF bar(left[i], 16 - height[i], 3.2, height[i]);
        p.fillRect(bar, tone.line);
        p.fillRect(bar.adjusted(1.05, 1.05, -1.05, -1.05), tone.fill);
    }
}

// A circle filled in quarters from twelve o'clock on; a full one is filled whole.
void Quarters(QPainter& p, int quarters) {
    const QColor gray(0x79, 0x77, 0x74);
    const QRectF box(1, 1, 13.5, 13.5);
    p.setPen(QPen(quarters >= 4 ? gray : QColor(0x8A, 0x88, 0x86), 1.25));
    p.setBrush(quarters >= 4 ? gray : QColor(0xFA, 0xFA, 0xFA));
    p.drawEllipse(box);
    if (quarters > 0 && quarters < 4) {
        p.setPen(Qt::NoPen);
        p.setBrush(quarters == 1 ? QColor(0x3A, 0x3A, 0x38) : gray);
        p.drawPie(box.adjusted(1.8, 1.8, -1.8, -1.8), 90 * 16, -quarters * 90 * 16);
    }
}

void Boxes(QPainter& p, int lit) {
    const Tone blue{QColor(0xC1, 0xDE, 0xF5), QColor(0x00, 0x63, 0xB1)};
    const Tone gray{QColor(0xBC, 0xBB, 0xB9), QColor(0x3A, 0x3A, 0x38)};
    // Lit from the bottom left, then bottom right, top left, top right.
    const QPointF at[4] = {{0.5, 8.5}, {8.5, 8.5}, {0.5, 0.5}, {8.5, 0.5}};
    for (int i = 0; i < 4; ++i) {
        QPainterPath b;
        b.addRect(QRectF(at[i], QSizeF(6, 6)));
        Shape(p, b, i < lit ? blue : gray);
    }
}

// Arrows of the colourful and the grey sets: down, then turning, to up.
void SetArrow(QPainter& p, int index, int count, bool gray) {
    static const double turns3[] = {180, 90, 0};
    static const double turns4[] = {180, 135, 45, 0};
    static const double turns5[] = {180, 135, 90, 45, 0};
    const double* turns = count == 3 ? turns3 : count == 4 ? turns4 : turns5;
    const Tone& tone = gray ? kGray : index == 0 ? kRed : index == count - 1 ? kGreen : kYellow;
    Arrow(p, turns[index], tone);
}

void DrawIcon(QPainter& p, const IconRef& icon) {
    const int i = icon.index;
    switch (icon.set) {
    case IconSetKind::Arrows3: SetArrow(p, i, 3, false); break;
    case IconSetKind::ArrowsGray3: SetArrow(p, i, 3, true); break;
    case IconSetKind::Arrows4: SetArrow(p, i, 4, false); break;
    case IconSetKind::ArrowsGray4: SetArrow(p, i, 4, true); break;
    case IconSetKind::Arrows5: SetArrow(p, i, 5, false); break;
    case IconSetKind::ArrowsGray5: SetArrow(p, i, 5, true); break;
    case IconSetKind::Flags3: Flag(p, i == 0 ? kRed : i == 1 ? kYellow : kGreen); break;
    case IconSetKind::TrafficLights1: Circle(p, i == 0 ? kLightRed : i == 1 ? kYellow : kGreen); break;
    case IconSetKind::TrafficLights2:
        TrafficLight(p, i == 0 ? QColor(0xED, 0x3D, 0x3B) : i == 1 ? QColor(0xFB, 0x98, 0x3B) : QColor(0x18, 0xAB, 0x50));
        break;
    case IconSetKind::Signs3: Sign(p, i); break;
    case IconSetKind::Symbols3:
    case IconSetKind::Symbols2: Symbol(p, i); break;
    case IconSetKind::Stars3: Star(p, i); break;
    case IconSetKind::Triangles3: Triangle(p, i); break;
    case IconSetKind::RedToBlack4: Circle(p, i == 0 ? kBlack : i == 1 ? kLightGray : i == 2 ? kRed : kDarkRed); break;
    case IconSetKind::TrafficLights4: Circle(p, i == 0 ? kGray : i == 1 ? kLightRed : i == 2 ? kYellow : kGreen); break;
    case IconSetKind::Rating4: Rating(p, i + 1); break;
    case IconSetKind::Rating5: Rating(p, i); break;
    case IconSetKind::Quarters5: Quarters(p, i); break;
    case IconSetKind::Boxes5: Boxes(p, i); break;
    case IconSetKind::NoIcons: break;
    }
}

}  // namespace

void PaintDataBar(QPainter& p, const QRect& cell, const BarLook& bar) {
    // Calc measures the bar in twips (15 to a pixel at 96 dpi), cutting each length to a whole
    // twip, and rounds to pixels when it draws.
    constexpr long kTwips = 15;
    const auto toPixel = [](long twips) { return int(std::lround(double(twips) / kTwips)); };
    const long left = (cell.left() + 2) * kTwips, right = (cell.right() - 2) * kTwips;
    const int top = cell.top() + 2, bottom = cell.bottom() - 2;
    if (right < left || bottom < top || bar.length == 0)
        return;
    const long zero = bar.zero != 0 ? left + long(double(right - left) * bar.zero / 100) : left;
    QRect r;
    if (bar.length < 0)
        r = QRect(QPoint(toPixel(zero + long(double(zero - left) * bar.length / 100)), top), QPoint(toPixel(zero), bottom));
    else
        r = QRect(QPoint(toPixel(zero), top), QPoint(toPixel(zero + long(double(right - zero) * bar.length / 100)), bottom));
    if (bar.gradient)
        FadingBar(p, r, bar.color, bar.length < 0);
    else
        p.fillRect(r, bar.color);
    if (bar.zero != 0 && bar.zero != 100)
        p.fillRect(QRect(toPixel(zero), cell.top() + 1, 1, cell.height() - 1), bar.axisColor);
}

void PaintIcon(QPainter& p, const QRect& cell, const IconRef& icon, double fontPoints) {
    const int size = std::max(1, int(std::lround(fontPoints * 96.0 / 72.0)));
    const QRect inside(cell.left() + 1, cell.top() + 1, cell.width() - 2, cell.height() - 2);
    if (inside.isEmpty())
        return;
    p.save();
    p.setClipRect(inside);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(cell.left() + 2, cell.bottom() - 2 - size);
    p.scale(size / 16.0, size / 16.0);
    DrawIcon(p, icon);
    p.restore();
}

}  // namespace xl
