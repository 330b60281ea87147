#include "platform/workbook/chart/ValueScale.h"

#include "platform/workbook/Chart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace xl::charting {

namespace {

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

namespace {

// A scale's ends in order (the automatic one moved to the other, or the maximum when both are
// fixed), a range at or below zero worked out as its mirror above it: negated, the ends and
// their automatic flags swapped, to be turned back at the end.
struct Ends {
    double min = 0, max = 0;
    bool autoMin = true, autoMax = true;
    bool negated = false;
};

Ends Ordered(double srcMin, double srcMax, bool autoMin, bool autoMax) {
    if (srcMin > srcMax) {
        if (autoMax || !autoMin)
            srcMax = srcMin;
        else
            srcMin = srcMax;
    }
    Ends e{srcMin, srcMax, autoMin, autoMax, srcMin < 0 && srcMax <= 0};
    if (e.negated) {
        std::tie(e.min, e.max) = std::pair(-srcMax, -srcMin);
        std::swap(e.autoMin, e.autoMax);
    }
    return e;
}

// A logarithmic scale as Calc computes it: in powers of the base, the smallest value's power
// down to the power 0 (the value 1) when the values are wide apart or small, else a power
// lower; whole steps of powers, as many as labels fit.
ValueScale LogScale(double lo, double hi, const ChartAxis& axis, const ValueScale::Options& o) {
    const double base = axis.logBase;
    auto power = [&](double v) { return std::log(v) / std::log(base); };
    bool autoMin = !(axis.hasMin && axis.min > 0), autoMax = !(axis.hasMax && axis.max > 0);
    double srcMin = autoMin ? (lo > 0 && Finite(lo) ? power(lo) : 0) : power(axis.min);
    double srcMax = autoMax ? (hi > 0 && Finite(hi) ? power(hi) : 0) : power(axis.max);
    if (!Finite(srcMin))
        srcMin = 0;
    if (!Finite(srcMax))
        srcMax = 0;
    auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-9 ? std::round(v) : v; };
    // Values below 1 are worked out as their inverses.
    const Ends ends = Ordered(whole(srcMin), whole(srcMax), autoMin, autoMax);
    const bool negate = ends.negated;
    autoMin = ends.autoMin;
    autoMax = ends.autoMax;
    double tMin = ends.min, tMax = ends.max;
    if (autoMin && tMin > 0) {
        const double minFloor = std::floor(tMin);
        double maxFloor = std::floor(tMax);
        if (tMax == maxFloor)
            maxFloor -= 1;
        if (minFloor < 5 || minFloor < maxFloor) {
            if (o.wideToZero)
                tMin = 0;
        } else if (o.narrowToZero) {
            tMin -= 1;
        }
    }
    if (tMin == tMax) {
        if (autoMin && tMax > 0)
            tMin = 0;
        else
            tMax += 1;
    }
    const double anchor = !autoMin ? tMin : !autoMax ? tMax : 0.0;
    const int maxSteps = std::clamp(o.maxSteps, 2, 10);
    const bool autoStep = !(axis.majorUnit > 0);
    double step = autoStep ? std::ceil((std::ceil(tMax) - std::floor(tMin)) / maxSteps)
                           : power(axis.majorUnit);
    if (!Finite(step) || step <= 0)
        step = 1;
    double axMin = tMin, axMax = tMax;
    for (int guard = 0; guard < 100; ++guard) {
        axMin = autoMin ? anchor + std::floor((tMin - anchor) / step + 1e-9) * step : tMin;
        axMax = autoMax ? anchor + std::ceil((tMax - anchor) / step - 1e-9) * step : tMax;
        if (std::floor((axMax - axMin) / step + 1e-9) <= (autoStep ? maxSteps : 500))
            break;
        step += 1;
    }
    if (negate)
        std::tie(axMin, axMax) = std::pair(-axMax, -axMin);
    ValueScale s;
    s.logBase = base;
    s.min = std::pow(base, axMin);
    s.max = std::pow(base, axMax);
    s.step = step;
    if (!Finite(s.min) || !Finite(s.max) || s.min <= 0 || s.max <= s.min) {
        s.min = 1;
        s.max = base;
        s.step = 1;
    }
    return s;
}

}  // namespace

ValueScale ValueScale::Of(double lo, double hi, const ChartAxis* axis, const Options& o) {
    if (axis && axis->logBase > 0)
        return LogScale(lo, hi, *axis, o);
    if (o.percent) {
        // The spreadsheet's 100 % axis: its ends are the whole, whatever the values reach.
        ChartAxis whole = axis ? *axis : ChartAxis();
        if (!whole.hasMin) {
            whole.hasMin = true;
            whole.min = lo < 0 ? -1 : 0;
        }
        if (!whole.hasMax) {
            whole.hasMax = true;
            whole.max = 1;
        }
        Options plain = o;
        plain.percent = false;
        plain.closeToBorder = false;
        return Of(lo, hi, &whole, plain);
    }
    ValueScale s;
    if (!Finite(lo) || !Finite(hi) || hi < lo) {
        lo = 0;
        hi = 0;
    }
    const bool autoMin = !(axis && axis->hasMin), autoMax = !(axis && axis->hasMax);
    // Negative ranges are worked out as positive ones.
    const Ends ends = Ordered(autoMin ? lo : axis->min, autoMax ? hi : axis->max, autoMin, autoMax);
    const bool negate = ends.negated;
    const bool aMin = ends.autoMin, aMax = ends.autoMax;
    const double srcMin = ends.min, srcMax = ends.max;
    double tMin = srcMin, tMax = srcMax;
    if (aMin && tMin > 0) {
        if (tMin == tMax || tMin / tMax < 5.0 / 6.0) {
            if (o.wideToZero)
                tMin = 0;
        } else if (o.narrowToZero) {
            tMin -= (tMax - tMin) / 2;
        }
    }
    if (tMin == tMax) {
        if (aMax || !aMin)
            tMax = tMax == 0 ? 1 : tMax * 2;
        else
            tMin = tMin == 0 ? -1 : tMin / 2;
    }
    const int maxSteps = std::clamp(o.maxSteps, 2, 10);
    bool autoStep = !(axis && axis->majorUnit > 0);
    double step = autoStep ? 0 : axis->majorUnit;
    const double base = !aMin ? tMin : !aMax ? tMax : 0.0;
    double mag = 1, norm = 0;
    bool normalised = false;
    double axMin = tMin, axMax = tMax;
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
            axMin = base + std::floor((axMin - base) / step + 1e-9) * step;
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
    while ((s.max - s.min) / s.step > 50)
        s.step *= 2;
    return s;
}

double ValueScale::Frac(double v) const {
    if (logBase > 0)
        return v > 0 ? std::log(v / min) / std::log(max / min)
                     : std::numeric_limits<double>::quiet_NaN();
    return (v - min) / (max - min);
}

double ValueScale::Origin() const { return std::clamp(logBase > 0 ? 1.0 : 0.0, min, max); }

std::vector<double> ValueScale::Ticks() const {
    std::vector<double> t;
    if (logBase > 0) {
        const double first = std::log(min) / std::log(logBase),
                     last = std::log(max) / std::log(logBase);
        for (double k = std::ceil(first - 1e-9); k <= last + 1e-9 && t.size() < 60; k += step)
            t.push_back(std::pow(logBase, k));
        return t;
    }
    const double first = std::ceil(min / step - 1e-9) * step;
    for (double v = first; v <= max + step * 1e-9 && t.size() < 60; v += step)
        t.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return t;
}

}  // namespace xl::charting
