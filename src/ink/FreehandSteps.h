#pragma once
// The steps a pen outline is made of, shared by the outline of a whole stroke and by the
// trail that grows one sample at a time (Freehand.h). Both must give the same numbers bit
// for bit, so each step exists once, here.

#include "ink/Freehand.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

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

// Two doubles in one register, worked on together: a point's x and y, or one quantity of two
// points. Each lane gets the same IEEE operation a single double would, so every result has
// the bits the same steps written for single doubles have; it only takes half the
// instructions. (GCC's and Clang's vector types: SSE2 on x86-64, pairs of doubles elsewhere.)
typedef double Lanes __attribute__((vector_size(16)));

inline Lanes lanesOf(Point p) { return Lanes{p.x, p.y}; }
inline Point pointOf(Lanes v) { return {v[0], v[1]}; }
// Writes v where a point is kept, in one move. A point's bytes are its two doubles (the
// assertion holds it), so copying the lanes into them is sound; std::bit_cast would say the
// same but GCC 12 routes it through the stack.
static_assert(std::is_trivially_copyable_v<Point> && sizeof(Point) == sizeof(Lanes));
inline void store(Point& to, Lanes v) { std::memcpy(static_cast<void*>(&to), &v, sizeof to); }
// {a[0], b[0]} and {a[1], b[1]}.
inline Lanes firsts(Lanes a, Lanes b) { return __builtin_shufflevector(a, b, 0, 2); }
inline Lanes seconds(Lanes a, Lanes b) { return __builtin_shufflevector(a, b, 1, 3); }
// x² + y² of a point's lanes.
inline double squaredLength(Lanes d) {
    const Lanes s = d * d;
    return s[0] + s[1];
}
// The lanes' square roots (the root is correctly rounded however it is taken).
inline Lanes roots(Lanes v) {
#if defined(__SSE2__)
    return _mm_sqrt_pd(v);
#else
    return Lanes{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

// length (√(dx² + dy²)) rather than hypot: the coordinates are clamped (kReach) far below
// where the squares could overflow.
inline double distanceOf(Point a, Point b) { return length(b - a); }

// Whether the distance from a to b is over `limit`, as distance(a, b) > limit decides it:
// the squared distance settles all but a hair's breadth around the limit without a root.
inline bool fartherThan(Lanes a, Lanes b, double limit) {
    const double q = squaredLength(b - a), l2 = limit * limit;
    if (q > l2 * (1 + 1e-9)) return true;
    if (q < l2 * (1 - 1e-9)) return false;
    return std::sqrt(q) > limit;
}
inline bool fartherThan(Point a, Point b, double limit) { return fartherThan(lanesOf(a), lanesOf(b), limit); }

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

// The smoothed point that follows `last` towards the pen at `p`: `keep` = 1 − streamline of
// the way.
inline Lanes smoothedToward(Lanes last, Lanes p, double keep) { return last + keep * (p - last); }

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
inline int stepsBetween(Lanes e, Lanes f, size_t made, double spacing = kSpacing) {
    const double q = squaredLength(f - e);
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

// The uniform Catmull-Rom curve from e to f (b before e, c after f), at u
// 0.5 × (2e + (f − b)·u + (2b − 5e + 4f − c)·u² + (3e − b − 3f + c)·u³), x and y at once; the
// terms that do not depend on u are worked out once for all the steps between e and f.
struct Along {
    Lanes e2, k1, k2, k3;
    Along(Lanes b, Lanes e, Lanes f, Lanes c)
        : e2(2.0 * e), k1(f - b), k2(2.0 * b - 5.0 * e + 4.0 * f - c), k3(3.0 * e - b - 3.0 * f + c) {}
    Lanes at(double u) const { return 0.5 * (e2 + k1 * u + k2 * (u * u) + k3 * (u * u * u)); }
};

// The curve's points from e to f (pressures eP and fP; b the point before them, c the point
// after) taken in n steps, each handed to `put` with its pressure: the points between, then f
// itself (the curve ends on the sample).
template <class Put>
[[gnu::always_inline]] inline void curveSteps(Lanes b, Lanes e, double eP, Lanes f, double fP, Lanes c, int n, Put&& put) {
    if (n > 1) {
        const Along curve(b, e, f, c);
        const double from = eP, by = fP - eP;
        const double step = inverseOf(n);
        for (int k = 1; k < n; ++k) {
            const double u = k * step;
            put(curve.at(u), from + by * u);
        }
    }
    put(f, fP);
}

// The pen's pressure at a curve point: the sample's, or (simulated) eased towards what the
// pen's speed says: slow pen, thick line; fast pen, thin line. `last` is the pressure at the
// point before (0.5 before the first), `stepLength` the distance from it (0 for the first),
// `perSpeed` is 1 / (1.6 × the pen's size).
inline double pressureAt(bool simulate, double perSpeed, double last, double stepLength, double sample, bool first) {
    if (!simulate) return sample;
    const double v = first ? 0 : stepLength * perSpeed;
    const double target = std::min(std::max(1 - v, 0.25), 1.0);
    return last + (target - last) * 0.28;
}

// Each lane of r, or `floor` where it is less (or not a number). SSE2's max answers its second
// operand unless the first is greater: it differs from r >= floor ? r : floor only where r
// equals the floor, and answers the floor there too.
inline Lanes atLeast(Lanes r, double floor) {
#if defined(__SSE2__)
    return _mm_max_pd(r, _mm_set1_pd(floor));
#else
    return Lanes{r[0] >= floor ? r[0] : floor, r[1] >= floor ? r[1] : floor};
#endif
}

// The pen's radius from its pressure at two curve points: the pen's width thinned by the
// pressure, never under 0.35.
inline Lanes penRadius(const Options& o, Lanes pressure) { return atLeast(o.size * (0.5 - o.thinning * (0.5 - pressure)), 0.35); }

// A taper's factor at x (0 ≤ x < π/2, how far into the taper a point lies): max(floor, sin x).
// sin x is at most x (to within its last bit), so where x lies clearly below the floor the
// factor is the floor whatever the sine, and the sine is not taken.
inline double taperFactor(double floor, double x) { return x < floor * (1 - 1e-9) ? floor : std::max(floor, std::sin(x)); }

// The pen's radius at a curve point: pressure and thinning, then the start and end tapers
// (`walked` along the curve to the point, `total` the curve's length).
inline double radiusAt(const Options& o, double pressure, double walked, double total) {
    double r = penRadius(o, Lanes{pressure, pressure})[0];
    if (o.taperStart > 0 && walked < o.taperStart) r = r * taperFactor(o.taperFloor, walked / o.taperStart * M_PI / 2);
    if (o.taperEnd > 0 && total - walked < o.taperEnd)
        r = r * taperFactor(o.taperFloor + 0.05, (total - walked) / o.taperEnd * M_PI / 2);
    return r;
}

// The unit normal of the curve at a point whose neighbours lie `d` apart (`len` = |d|, next
// minus previous; `inv` = 1 / len): (−d.y, d.x) / len, or (0, 1) where they coincide.
inline Lanes normalOf(Lanes d, double len, double inv) {
    if (len > 0.0001) return __builtin_shufflevector(d, d, 1, 0) * inv * Lanes{-1.0, 1.0};
    return Lanes{0, 1};
}

// The eight points of a round cap from `from` half-way round `center`, bulging towards
// `outward`; none (0 answered) when `from` is (almost) the centre.
int capPoints(Point center, Point from, Point outward, Point out[8]);

// A still pen's dot.
Path dot(Point center, double size);

}  // namespace nolby::Freehand::steps
