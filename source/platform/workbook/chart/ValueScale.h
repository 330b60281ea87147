#pragma once
// The scale of a value axis as LibreOffice Calc computes it where the file leaves it open: the
// data's range widened to zero when it is wide, towards zero when it is narrow, rounded out to
// whole steps of 1, 2 or 5 times a power of ten with no more steps than the axis has room for
// labels, and one step more where a value would touch the end of the axis.

#include <vector>

namespace xl {

struct ChartAxis;

namespace charting {

struct ValueScale {
    double min = 0, max = 1, step = 0.2;
    // A logarithmic scale's base; 0 for a linear one. Its step is then in powers of the base.
    double logBase = 0;

    struct Options {
        bool wideToZero = true;     // all values on one side and wide apart: start at zero
        bool narrowToZero = true;   // close together: widen by half their range towards zero
        bool closeToBorder = true;  // a value within 1/21 of an end: one step more
        int maxSteps = 10;          // as many steps as labels fit along the axis, 2 to 10
        bool percent = false;       // a 100 % axis: 0 to 1 unless the file says otherwise
    };

    // The scale for values from `lo` to `hi`, with what `axis` (may be null) fixes of it; a
    // logarithmic one when the axis is, for the positive values from `lo` (the smallest
    // positive one) to `hi`.
    static ValueScale Of(double lo, double hi, const ChartAxis* axis, const Options& o);
    // The values of its tick marks, from `min` to `max`.
    std::vector<double> Ticks() const;
    // Where `v` lies from `min` (0) to `max` (1); NaN for a value a logarithmic scale can't show.
    double Frac(double v) const;
    // Where an axis crossing this one stands unless the file says: at zero (a logarithmic
    // scale's one), or at the end nearest it.
    double Origin() const;
};

}  // namespace charting
}  // namespace xl
