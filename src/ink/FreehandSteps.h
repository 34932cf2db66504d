#pragma once
// The steps a pen outline is made of, shared by the outline of a whole stroke and by the
// trail that grows one sample at a time (Freehand.h). Both must give the same numbers bit
// for bit, so each step exists once, here.

#include "ink/Freehand.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The squared distances between two samples at which the curve between them takes k steps
// (k spacings), with a margin far above rounding either side: below `under` it certainly takes
// fewer, from `over` on at least k. Up to kQuickSteps steps are settled on these.
constexpr int kQuickSteps = 8;
struct StepBound {
    double under, over;
};
constexpr std::array<StepBound, kQuickSteps + 2> kStepBounds = [] {
    std::array<StepBound, kQuickSteps + 2> b{};
    for (int k = 0; k < kQuickSteps + 2; ++k) {
        const double d = k * kSpacing;
        b[size_t(k)] = {d * d * (1 - 1e-9), d * d * (1 + 1e-9)};
    }
    return b;
}();

// How many steps the curve takes from e to f when `made` curve points exist already: about
// one per `spacing` of their distance (the integer part of distance / spacing), at least one,
// one only once the budget is spent. The curve of the pen's samples, most of them less than a
// few spacings apart, settles it on the squared distance without a root or a division; past
// that, the integer part of a quotient of 2 or more is the quotient cut short.
inline int stepsBetween(Point e, Point f, size_t made, double spacing = kSpacing) {
    const Point d = f - e;
    const double q = d.x * d.x + d.y * d.y;
    if (spacing == kSpacing) {
        if (q < kStepBounds[2].under || made >= kResampleBudget) return 1;
        for (int k = 2; k <= kQuickSteps && q >= kStepBounds[size_t(k)].over; ++k)
            if (q < kStepBounds[size_t(k) + 1].under) return k;
    }
    const double x = std::sqrt(q) / spacing;
    if (made < kResampleBudget && x >= 2) return x < kMaxSegmentSteps ? static_cast<int>(x) : kMaxSegmentSteps;
    return 1;
}

// 1 / n, from a table for the few steps a curve between two samples mostly takes.
inline double inverseOf(int n) {
    constexpr int kKept = 64;
    static constexpr std::array<double, kKept> kInverse = [] {
        std::array<double, kKept> v{};
        for (int i = 1; i < kKept; ++i) v[size_t(i)] = 1.0 / i;
        return v;
    }();
    return n > 0 && n < kKept ? kInverse[size_t(n)] : 1.0 / n;
}

// One coordinate of the uniform Catmull-Rom curve from e to f (b before e, c after f), at u
// 0.5 × (2e + (f − b)·u + (2b − 5e + 4f − c)·u² + (3e − b − 3f + c)·u³); the terms that do
// not depend on u are worked out once for all the steps between e and f.
struct Along {
    double e2, k1, k2, k3;
    Along(double b, double e, double f, double c) : e2(2 * e), k1(f - b), k2(2 * b - 5 * e + 4 * f - c), k3(3 * e - b - 3 * f + c) {}
    double at(double u) const { return 0.5 * (e2 + k1 * u + k2 * (u * u) + k3 * (u * u * u)); }
};

// The curve's points from e to f taken in n steps, each handed to `put`: the points between,
// then f itself (the curve ends on the sample). The samples are copied first: `put` may store
// where they lie.
template <class Put>
[[gnu::always_inline]] inline void curveSteps(const Sample& b, const Sample& e, const Sample& f, const Sample& c, int n,
                                              Put&& put) {
    const Sample end = f;
    if (n > 1) {
        const Along x(b.point.x, e.point.x, f.point.x, c.point.x), y(b.point.y, e.point.y, f.point.y, c.point.y);
        const double from = e.pressure, by = f.pressure - e.pressure;
        const double step = inverseOf(n);
        for (int k = 1; k < n; ++k) {
            const double u = k * step;
            put(Point{x.at(u), y.at(u)}, from + by * u);
        }
    }
    put(end.point, end.pressure);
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

// The square roots of a and b. Both at once where the processor has a two-lane root (any
// x86-64): the curve's points need two roots each, and the root is the slowest step there is.
// A root is correctly rounded however it is taken, so the bits are the same either way.
inline void roots(double a, double b, double& ra, double& rb) {
#if defined(__SSE2__)
    const __m128d r = _mm_sqrt_pd(_mm_set_pd(b, a));
    ra = _mm_cvtsd_f64(r);
    rb = _mm_cvtsd_f64(_mm_unpackhi_pd(r, r));
#else
    ra = std::sqrt(a);
    rb = std::sqrt(b);
#endif
}

// 1 / a and 1 / b, both at once where the processor can (any x86-64); correctly rounded
// either way.
inline void inverses(double a, double b, double& ia, double& ib) {
#if defined(__SSE2__)
    const __m128d r = _mm_div_pd(_mm_set1_pd(1.0), _mm_set_pd(b, a));
    ia = _mm_cvtsd_f64(r);
    ib = _mm_cvtsd_f64(_mm_unpackhi_pd(r, r));
#else
    ia = 1 / a;
    ib = 1 / b;
#endif
}

// The unit normal of the curve at a point whose neighbours lie `d` apart (`len` = |d|, next
// minus previous; `inv` = 1 / len); (0, 1) where they coincide.
inline Point normalOf(Point d, double len, double inv) {
    if (len > 0.0001) return {-d.y * inv, d.x * inv};
    return {0, 1};
}

// The eight points of a round cap from `from` half-way round `center`, bulging towards
// `outward`; none (0 answered) when `from` is (almost) the centre.
int capPoints(Point center, Point from, Point outward, Point out[8]);

// A still pen's dot.
Path dot(Point center, double size);

}  // namespace nolby::Freehand::steps
