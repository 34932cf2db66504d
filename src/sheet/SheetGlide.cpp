#include "sheet/SheetGlide.h"

#include <algorithm>
#include <cmath>

namespace nolby {

namespace {

// Cubic ease-in-out, and its slope.
double glideEased(double u) {
    if (u < 0.5) return 4 * u * u * u;
    const double w = 2 - 2 * u;
    return 1 - w * w * w / 2;
}

double glideEasedSlope(double u) {
    if (u < 0.5) return 12 * u * u;
    const double w = 2 - 2 * u;
    return 3 * w * w;
}

}  // namespace

double SheetGlide::progress(double now) const {
    if (!(duration > 0)) return 1;
    return std::clamp((now - start) / duration, 0.0, 1.0);
}

double SheetGlide::at(double now) const {
    const double u = progress(now);
    if (u >= 1) return to;
    const double d = to - from;
    if (speed == 0) return from + d * glideEased(u);
    // Leaves at `speed` and comes to rest on `to`: a cubic through both ends.
    return from + duration * speed * (u - 2 * u * u + u * u * u) + d * (3 * u * u - 2 * u * u * u);
}

double SheetGlide::velocity(double now) const {
    const double u = progress(now);
    if (u >= 1 || !(duration > 0)) return 0;
    const double d = to - from;
    if (speed == 0) return d * glideEasedSlope(u) / duration;
    return speed * (1 - 4 * u + 3 * u * u) + d * (6 * u - 6 * u * u) / duration;
}

SheetGlide SheetGlide::takenOver(double now, double here, double target) const {
    const double d = target - here;
    const double v = velocity(now);
    // Turning back, or taking over from a sheet at rest, is a new move from rest.
    if (!(v * d > 0)) return SheetGlide{here, target, now};
    SheetGlide next{here, target, now, std::clamp(kPaced * (now - start), kShortest, kSeconds), 0};
    // It goes on at the speed the sheet has, but no faster than three times its mean speed,
    // beyond which the curve would run past the target and come back.
    next.speed = std::copysign(std::min(std::fabs(v), 3 * std::fabs(d) / next.duration), d);
    return next;
}

}  // namespace nolby
