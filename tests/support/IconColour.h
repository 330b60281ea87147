#pragma once
// The kind of colour an icon in a picture of cells is mostly drawn in, as a user tells icons
// apart at a glance: R(ed), Y(ellow), G(reen), B(lue), g(rey), k (black); "." for no icon. Icons
// are drawn by different programs with different edges, so the kind is read from all of the
// icon's pixels, not from one colour of them.

#include <QColor>
#include <QImage>
#include <QRect>

namespace testsupport {

inline QChar IconColour(const QImage& img, const QRect& box) {
    int hues[4] = {0, 0, 0, 0}, coloured = 0, plain = 0, plainValue = 0;
    const QRect b = box.intersected(img.rect());
    for (int y = b.top(); y <= b.bottom(); ++y)
        for (int x = b.left(); x <= b.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.value() > 235 && c.hsvSaturation() < 30)
                continue;  // the cell's white, and the faint edges of a shape
            if (c.hsvSaturation() > 50) {
                const int h = c.hsvHue();
                ++hues[h < 20 || h > 330 ? 0 : h < 70 ? 1 : h < 170 ? 2 : 3];
                ++coloured;
            } else {
                ++plain;
                plainValue += c.value();
            }
        }
    if (coloured >= 8) {
        int best = 0;
        for (int i = 1; i < 4; ++i)
            if (hues[i] > hues[best])
                best = i;
        return QLatin1Char("RYGB"[best]);
    }
    if (plain < 8)
        return QLatin1Char('.');
    return plainValue / plain < 110 ? QLatin1Char('k') : QLatin1Char('g');
}

}  // namespace testsupport
