#pragma once
// The steps a pen outline is made of, shared by the outline of a whole stroke and by the
// trail that grows one sample at a time (Freehand.h). Both must give the same numbers bit
// for bit, so each step exists once, here.

#include "ink/Freehand.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace nolby::Freehand::steps {

// Stored strokes come from files, not only from the pointer: coordinates are kept within
// this reach of the page, widths within kMaxSize, and resampling within a point budget, so
// a damaged file cannot make an endless outline or hand cairo a non-number.
constexpr double kReach = 1e6;
constexpr double kMaxSize = 1000;
constexpr int kMaxSegmentSteps = 4096;
constexpr size_t kResampleBudget = 65536;
// The curve through the smoothed samples has a point about every kSpacing points.
constexpr double kSpacing = 1.4;

// length (√(dx² + dy²)) rather than hypot: the coordinates are clamped (kReach) far below
// where the squares could overflow.
inline double distanceOf(Point a, Point b) { return length(b - a); }

// Whether the distance from a to b is over `limit`, as distance(a, b) > limit decides it:
// the squared distance settles all but a hair's breadth around the limit without a root.
inline bool fartherThan(Point a, Point b, double limit) {
    const double dx = b.x - a.x, dy = b.y - a.y, q = dx * dx + dy * dy, l2 = limit * limit;
    if (q > l2 * (1 + 1e-9)) return true;
    if (q < l2 * (1 - 1e-9)) return false;
    return distanceOf(a, b) > limit;
}

inline double finiteOr0(double v) { return std::isfinite(v) ? v : 0; }

inline bool isSane(const Sample& s) {
    return std::abs(s.point.x) <= kReach && std::abs(s.point.y) <= kReach && s.pressure >= 0 && s.pressure <= 1;
}

// A sample fit for an outline: false when its point is not a number (it is dropped);
// otherwise `s` clamped to the reach, its pressure to 0...1 (an unknown pressure is 0.5).
inline bool mend(Sample& s) {
    if (isSane(s)) return true;
    if (!std::isfinite(s.point.x) || !std::isfinite(s.point.y)) return false;
    s.pressure = std::isnan(s.pressure) ? 0.5 : std::clamp(s.pressure, 0.0, 1.0);
    s.point = {std::clamp(s.point.x, -kReach, kReach), std::clamp(s.point.y, -kReach, kReach)};
    return true;
}

inline Options sane(Options o) {
    o.size = std::clamp(finiteOr0(o.size), -kMaxSize, kMaxSize);
    o.thinning = finiteOr0(o.thinning);
    o.streamline = finiteOr0(o.streamline);
    o.taperStart = finiteOr0(o.taperStart);
    o.taperEnd = finiteOr0(o.taperEnd);
    o.taperFloor = finiteOr0(o.taperFloor);
    return o;
}

// The smoothed point that follows `last` towards the pen at `p`: (1 − streamline) of the way.
inline Point smoothedToward(Point last, Point p, double streamline) {
    return {last.x + (1 - streamline) * (p.x - last.x), last.y + (1 - streamline) * (p.y - last.y)};
}

// How many steps the curve takes from e to f when `made` curve points exist already: about
// one per `spacing` of their distance, at least one, one only once the budget is spent.
inline int stepsBetween(Point e, Point f, size_t made, double spacing = kSpacing) {
    const double d = std::floor(length(f - e) / spacing);
    if (made < kResampleBudget && d > 1) return d < kMaxSegmentSteps ? static_cast<int>(d) : kMaxSegmentSteps;
    return 1;
}

// One coordinate of the uniform Catmull-Rom curve from e to f (b before e, c after f) at u.
inline double along(double b, double e, double f, double c, double u) {
    return 0.5 * (2 * e + (f - b) * u + (2 * b - 5 * e + 4 * f - c) * (u * u) + (3 * e - b - 3 * f + c) * (u * u * u));
}

// The curve's points from e to f taken in n steps, each handed to `put`: the points between,
// then f itself (the curve ends on the sample).
template <class Put>
void curveSteps(const Sample& b, const Sample& e, const Sample& f, const Sample& c, int n, Put&& put) {
    const double step = 1.0 / n;
    for (int k = 1; k < n; ++k) {
        const double u = k * step;
        put(Sample{{along(b.point.x, e.point.x, f.point.x, c.point.x, u), along(b.point.y, e.point.y, f.point.y, c.point.y, u)},
                   e.pressure + (f.pressure - e.pressure) * u});
    }
    put(f);
}

// The pen's pressure at a curve point: the sample's, or (simulated) eased towards what the
// pen's speed says: slow pen, thick line; fast pen, thin line. `last` is the pressure at the
// point before (0.5 before the first), `stepLength` the distance from it (0 for the first),
// `perSpeed` is 1 / (1.6 × the pen's size).
inline double pressureAt(const Options& o, double perSpeed, double last, double stepLength, double sample, bool first) {
    if (!o.simulatePressure) return sample;
    const double v = first ? 0 : stepLength * perSpeed;
    const double target = std::min(std::max(1 - v, 0.25), 1.0);
    return last + (target - last) * 0.28;
}

// The pen's radius at a curve point: pressure and thinning, then the start and end tapers
// (`walked` along the curve to the point, `total` the curve's length).
inline double radiusAt(const Options& o, double pressure, double walked, double total) {
    double r = o.size * (0.5 - o.thinning * (0.5 - pressure));
    if (!(r >= 0.35)) r = 0.35;
    if (o.taperStart > 0 && walked < o.taperStart) r = r * std::max(o.taperFloor, std::sin(walked / o.taperStart * M_PI / 2));
    if (o.taperEnd > 0 && total - walked < o.taperEnd)
        r = r * std::max(o.taperFloor + 0.05, std::sin((total - walked) / o.taperEnd * M_PI / 2));
    return r;
}

// The unit normal of the curve at j from its neighbours; (0, 1) where they coincide.
inline Point normalAt(const Sample* p, size_t count, size_t j) {
    const Point prev = p[j == 0 ? 0 : j - 1].point, next = p[j + 1 < count ? j + 1 : j].point;
    const Point d = next - prev;
    const double len = length(d);
    if (len > 0.0001) {
        const double inv = 1 / len;
        return {-d.y * inv, d.x * inv};
    }
    return {0, 1};
}

// The eight points of a round cap from `from` half-way round `center`, bulging towards
// `outward`; none (0 answered) when `from` is (almost) the centre.
int capPoints(Point center, Point from, Point outward, Point out[8]);

// A still pen's dot.
Path dot(Point center, double size);

}  // namespace nolby::Freehand::steps
