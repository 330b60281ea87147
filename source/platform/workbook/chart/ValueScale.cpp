/*
 * Derives a value axis's ends and step from the data range and whatever the axis fixes. Of first
 * sets aside non-finite or reversed input and takes the axis's fixed ends. It mirrors an
 * all-negative range to positive and moves an automatic minimum to zero, or halfway towards it. It
 * then tries steps of 1, 2 and 5 times a power of ten until the rounded range has few enough
 * steps. If the result is unusable, it falls back to 0 to 1 by 0.2. Ticks lists the multiples of
 * the chosen step that lie within the scale.
 */
#include "platform/workbook/chart/ValueScale.h"

#include "platform/workbook/Chart.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace xl::charting {

namespace {

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

ValueScale ValueScale::Of(double lo, double hi, const ChartAxis* axis, const Options& o) {
    ValueScale s;
    // Non-finite or reversed data counts as the single value 0.
    if (!Finite(lo) || !Finite(hi) || hi < lo) {
        lo = 0;
        hi = 0;
    }
    const bool autoMin = !(axis && axis->hasMin), autoMax = !(axis && axis->hasMax);
    double srcMin = autoMin ? lo : axis->min;
    double srcMax = autoMax ? hi : axis->max;
    // When the ends cross, the maximum is raised to the minimum, except where only the maximum is
    // fixed, and then the minimum comes down to it.
    if (srcMin > srcMax) {
        if (autoMax || !autoMin)
            srcMax = srcMin;
        else
            srcMin = srcMax;
    }
    // Negative ranges are worked out as positive ones and turned back at the end.
    const bool negate = srcMin < 0 && srcMax <= 0;
    bool aMin = autoMin, aMax = autoMax;
    // Mirroring also swaps which end is automatic, since the fixed minimum becomes the fixed
    // maximum.
    if (negate) {
        std::tie(srcMin, srcMax) = std::pair(-srcMax, -srcMin);
        std::swap(aMin, aMax);
    }
    double tMin = srcMin, tMax = srcMax;
    if (aMin && tMin > 0) {
        // Data from 10 to 100 (ratio 0.1 < 5/6) starts at 0. Data from 90 to 100 (ratio 0.9)
        // widens by half its range towards zero, to 85.
        if (tMin == tMax || tMin / tMax < 5.0 / 6.0) {
            if (o.wideToZero)
                tMin = 0;
        } else if (o.narrowToZero) {
            tMin -= (tMax - tMin) / 2;
        }
    }
    // An empty range is opened at the automatic end: 0..0 becomes 0..1, and 3..3 becomes 3..6 (or
    // 1.5..3 when only the minimum is automatic).
    if (tMin == tMax) {
        if (aMax || !aMin)
            tMax = tMax == 0 ? 1 : tMax * 2;
        else
            tMin = tMin == 0 ? -1 : tMin / 2;
    }
    const int maxSteps = std::clamp(o.maxSteps, 2, 10);
    bool autoStep = !(axis && axis->majorUnit > 0);
    double step = autoStep ? 0 : axis->majorUnit;
    // Rounding is anchored at a fixed end, so the ticks pass through it; with both ends automatic
    // it is anchored at zero.
    const double base = !aMin ? tMin : !aMax ? tMax : 0.0;
    double mag = 1, norm = 0;
    bool normalised = false;
    double axMin = tMin, axMax = tMax;
    // The guard bounds the search; each later pass tries the next larger step.
    for (int guard = 0; guard < 400; ++guard) {
        if (autoStep) {
            if (!normalised) {
                const double rough = (tMax - tMin) / maxSteps;
                if (rough <= 1e-300) {
                    norm = 1;
                    mag = 1e-300;
                } else {
                    mag = std::pow(10.0, std::floor(std::log10(rough)));
                    norm = rough / mag;
                    // Data from 0 to 100 over 10 steps gives a rough step of 10, so mag 10 and
                    // norm 1, a step of 10. A rough step of 7 gives norm 7, above 5, so mag
                    // becomes 10 with norm 1.
                    norm = norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : (mag *= 10, 1);
                }
                normalised = true;
            } else if (norm == 1) {
                norm = 2;
            } else if (norm == 2) {
                norm = 5;
            } else {
                norm = 1;
                mag *= 10;
            }
            step = norm * mag;
        }
        axMin = tMin;
        axMax = tMax;
        if (aMin) {
            // The 1e-9 tolerance keeps an end already on a step from being pushed a whole step out
            // by rounding error.
            axMin = base + std::floor((axMin - base) / step + 1e-9) * step;
            // When the data fills more than 20/21 of the span up to the low end, one more step is
            // added there; an end at exactly zero never gets one.
            if (o.closeToBorder && axMin != 0 && (axMax - srcMin) / (axMax - axMin) > 20.0 / 21.0)
                axMin -= step;
        }
        if (aMax) {
            axMax = base + std::ceil((axMax - base) / step - 1e-9) * step;
            if (o.closeToBorder && axMax != 0 && (srcMax - axMin) / (axMax - axMin) > 20.0 / 21.0)
                axMax += step;
        }
        const double count = std::floor((axMax - axMin) / step + 1e-9);
        const int limit = autoStep ? maxSteps : 500;
        // A fixed step is allowed up to 500 steps; more than that discards it for the automatic
        // search.
        if (count <= limit || !Finite(count))
            break;
        autoStep = true;
    }
    if (negate)
        std::tie(axMin, axMax) = std::pair(-axMax, -axMin);
    s.min = axMin;
    s.max = axMax;
    s.step = step;
    if (!Finite(s.step) || s.step <= 0 || !Finite(s.min) || !Finite(s.max) || s.max <= s.min) {
        s.min = 0;
        s.max = 1;
        s.step = 0.2;
    }
    // Doubling keeps the scale at no more than 50 steps, which matters chiefly for a fixed step.
    while ((s.max - s.min) / s.step > 50)
        s.step *= 2;
    return s;
}

std::vector<double> ValueScale::Ticks() const {
    std::vector<double> t;
    // The first tick is the first multiple of step at or above min, which differs from min when a
    // fixed minimum is off the step. The list stops at 60 ticks.
    const double first = std::ceil(min / step - 1e-9) * step;
    for (double v = first; v <= max + step * 1e-9 && t.size() < 60; v += step)
        t.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return t;
}

}  // namespace xl::charting
