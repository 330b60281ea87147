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

    struct Options {
        bool wideToZero = true;     // all values on one side and wide apart: start at zero
        bool narrowToZero = true;   // close together: widen by half their range towards zero
        bool closeToBorder = true;  // a value within 1/21 of an end: one step more
        int maxSteps = 10;          // as many steps as labels fit along the axis, 2 to 10
    };

    // The scale for values from `lo` to `hi`, with what `axis` (may be null) fixes of it.
    static ValueScale Of(double lo, double hi, const ChartAxis* axis, const Options& o);
    // The values of its tick marks, from `min` to `max`.
    std::vector<double> Ticks() const;
    // Where `v` lies from `min` (0) to `max` (1).
    double Frac(double v) const { return (v - min) / (max - min); }
};

}  // namespace charting
}  // namespace xl
