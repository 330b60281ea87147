/*
 * Turns serial day numbers into a date axis. Of scans the dates for their range and for whether
 * all of them fall on month or year starts. It picks the unit, taking the axis's base unit first,
 * converts the range to units and sizes the tick step. Units and Serial map between serial days
 * and fractional units, Frac places a date on the axis from 0 to 1, and Ticks lists the tick
 * units. Of sets unit before it calls Units, because the conversion depends on it.
 */
#include "platform/workbook/chart/DateScale.h"

#include "platform/workbook/Chart.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace xl::charting {

namespace {

// Serial numbers count days from the spreadsheet's day 0.
const QDate kDayZero(1899, 12, 30);

// The most tick marks an axis gets: past them the step widens.
constexpr double kMostTicks = 400;

QDate DateOf(double serial) { return kDayZero.addDays(qint64(std::floor(serial))); }

}  // namespace

DateScale DateScale::Of(const std::vector<double>& dates, const ChartAxis* axis, bool shifted) {
    DateScale s;
    s.shifted = shifted;
    double lo = INFINITY, hi = -INFINITY;
    bool firstOfMonth = true, firstOfYear = true;
    for (double d : dates) {
        // Dates the spreadsheet can show: from its day 1 to the year 9999.
        if (!std::isfinite(d) || d < 1 || d > 2958465)
            continue;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
        const QDate date = DateOf(d);
        // A fractional serial carries a time of day, so it rules out month resolution even on the
        // 1st.
        firstOfMonth = firstOfMonth && date.day() == 1 && d == std::floor(d);
        // Year resolution also needs month resolution, so a date on 1 February rules out both.
        firstOfYear = firstOfYear && firstOfMonth && date.month() == 1;
    }
    if (lo > hi) {
        lo = hi = 36526;  // no dates at all: 1 January 2000
        firstOfMonth = firstOfYear = false;
    }
    const QString base = axis ? axis->baseTimeUnit : QString();
    s.unit = base == QLatin1String("years")    ? Unit::Years
             : base == QLatin1String("months") ? Unit::Months
             : base == QLatin1String("days")   ? Unit::Days
             : firstOfYear                     ? Unit::Years
             : firstOfMonth                    ? Unit::Months
                                               : Unit::Days;
    // An axis minimum below 1 is ignored, and a maximum counts only when it is not before lo.
    if (axis && axis->hasMin && axis->min >= 1)
        lo = axis->min;
    if (axis && axis->hasMax && axis->max >= lo)
        hi = axis->max;
    s.first = std::floor(s.Units(lo));
    s.last = std::floor(s.Units(hi));
    // Shifted points sit in the middle of their unit, so one more unit holds the last point's
    // second half.
    if (shifted)
        s.last += 1;
    if (s.last <= s.first)
        s.last = s.first + 1;
    // For example, a span of 1000 days gives ceil(1000 / 400) = 3, so there is a tick every 3
    // days.
    s.step = std::max(1, int(std::ceil((s.last - s.first) / kMostTicks)));
    return s;
}

double DateScale::Units(double serial) const {
    const QDate d = DateOf(serial);
    switch (unit) {
    case Unit::Days: return serial;
    case Unit::Months:
        // For example, 16 March 2021 gives 2021 * 12 + 2 + 15 / 31.
        return d.year() * 12.0 + (d.month() - 1) + (d.day() - 1) / double(d.daysInMonth());
    case Unit::Years: return d.year() + (d.dayOfYear() - 1) / double(d.daysInYear());
    }
    return serial;
}

double DateScale::Serial(double units) const {
    switch (unit) {
    case Unit::Days: return units;
    case Unit::Months: {
        const int n = int(std::floor(units));
        // n holds year * 12 + month index: n = 24254 splits into year 2021 and remainder 2, which
        // is March.
        return double(kDayZero.daysTo(QDate(n / 12, n % 12 + 1, 1)));
    }
    case Unit::Years: return double(kDayZero.daysTo(QDate(int(std::floor(units)), 1, 1)));
    }
    return units;
}

double DateScale::Frac(double serial) const {
    // When shifted, a date at the first unit lands at 0.5 / (last - first) rather than at 0.
    return (Units(serial) + (shifted ? 0.5 : 0.0) - first) / (last - first);
}

std::vector<double> DateScale::Ticks() const {
    std::vector<double> t;
    for (double u = first; u <= last + 1e-9; u += step)
        t.push_back(u);
    return t;
}

}  // namespace xl::charting
