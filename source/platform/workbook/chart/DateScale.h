#pragma once
// A date axis as LibreOffice Calc draws one: points placed by their dates in days, months or
// years (its resolution: years when every date is the first of a year, months when every date
// is the first of a month, else days, unless the file names its base unit), a tick mark at
// each unit from the first date to the last (a unit more where the points sit in the middle
// of their unit, as columns do), each labelled with the date it starts, in the dates' format.

#include <QString>

#include <vector>

namespace xl {

struct ChartAxis;

namespace charting {

struct DateScale {
    enum class Unit { Days, Months, Years };
    Unit unit = Unit::Days;
    double first = 0, last = 1;  // the axis's ends, in units
    int step = 1;                // units from one tick mark to the next
    bool shifted = false;        // points in the middle of their unit

    // The scale of `dates` (spreadsheet serial numbers; NaN ones left out), with what `axis`
    // (may be null) fixes of it.
    static DateScale Of(const std::vector<double>& dates, const ChartAxis* axis, bool shifted);
    // Where a date lies in units: whole ones at the start of each day, month or year.
    double Units(double serial) const;
    // The date a unit starts, as a serial number.
    double Serial(double units) const;
    // Where a date (a point's, in the middle of its unit when shifted) lies from the axis's
    // start (0) to its end (1).
    double Frac(double serial) const;
    // The units of the tick marks, from the first to the last.
    std::vector<double> Ticks() const;
};

}  // namespace charting
}  // namespace xl
