/*
 * Builds the outline of a pen stroke from samples in fixed stages: mend the samples and the
 * options, fall back to a round dot when there is one sample or the pen barely moved, smooth the
 * points with `streamlined`, fill the gaps with `resampled`, then give each point a pressure and
 * radius. Each point is offset both ways along the normal of its neighbours, and one closed path
 * runs out along one side, round an end cap, back along the other side and round a start cap.
 * `referenceOutline` alone calls the helpers, each taking the previous stage's whole list.
 */
#pragma once
// A plain pen outline for the tests to hold the real one against: every step written out
// once, in order, over whole lists, the way the steps read on paper. It computes the same
// floating-point operations in the same order as the outline (that is what is being checked),
// so the two must agree to the last bit; it makes no attempt to be fast.

#include "ink/Freehand.h"
#include "ink/FreehandSteps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace nolby::testing {

namespace reference {

inline double apart(Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Points that are no number are dropped; the rest are brought within a million points of
// the page, their pressures within 0...1 (an unknown pressure is 0.5).
inline std::vector<Freehand::Sample> mended(const std::vector<Freehand::Sample>& in) {
    std::vector<Freehand::Sample> out;
    for (Freehand::Sample s : in) {
        if (!std::isfinite(s.point.x) || !std::isfinite(s.point.y)) continue;
        s.point = {std::clamp(s.point.x, -1e6, 1e6), std::clamp(s.point.y, -1e6, 1e6)};
        s.pressure = std::isnan(s.pressure) ? 0.5 : std::clamp(s.pressure, 0.0, 1.0);
        out.push_back(s);
    }
    return out;
}

inline std::vector<Freehand::Sample> streamlined(const std::vector<Freehand::Sample>& s, double streamline) {
    std::vector<Freehand::Sample> out{s.front()};
    for (size_t i = 1; i < s.size(); ++i) {
        const Point last = out.back().point, p = s[i].point;
        const Point candidate{last.x + (1 - streamline) * (p.x - last.x), last.y + (1 - streamline) * (p.y - last.y)};
        if (apart(last, candidate) > 0.25) out.push_back({candidate, s[i].pressure});
    }
    if (apart(out.back().point, s.back().point) > 0.25) out.push_back(s.back());
    return out;
}

// A cubic through `e` and `f`: at u = 0 it gives e, and at u = 1 the terms sum to 2f, giving f, so
// the inserted points join the kept ones without a jump.
inline double along(double b, double e, double f, double c, double u) {
    return 0.5 * (2 * e + (f - b) * u + (2 * b - 5 * e + 4 * f - c) * (u * u) + (3 * e - b - 3 * f + c) * (u * u * u));
}

inline std::vector<Freehand::Sample> resampled(const std::vector<Freehand::Sample>& s) {
    // Under three samples there is no curve to fill, so the list is returned as it is.
    if (s.size() < 3) return s;
    const size_t last = s.size() - 1;
    std::vector<Freehand::Sample> out{s.front()};
    for (size_t j = 0; j < last; ++j) {
        // At the ends, the missing neighbour is the end sample itself: `b` is s[0] for the first
        // segment and `c` is clamped to the last.
        const Freehand::Sample &b = s[j == 0 ? 0 : j - 1], &e = s[j], &f = s[j + 1], &c = s[std::min(j + 2, last)];
        // About one step every 1.4 points, at most 4096, and one only past 65536 points.
        const double d = std::floor(apart(e.point, f.point) / 1.4);
        int n = 1;
        // A segment 7 long gives d = 5, so n = 5 and four points at u = 0.2, 0.4, 0.6, 0.8 before
        // `f`; one 2 long gives d = 1, so n = 1 and only `f` is added.
        if (out.size() < 65536 && d > 1) n = d < 4096 ? static_cast<int>(d) : 4096;
        const double step = 1.0 / n;
        for (int k = 1; k < n; ++k) {
            const double u = k * step;
            out.push_back({{along(b.point.x, e.point.x, f.point.x, c.point.x, u), along(b.point.y, e.point.y, f.point.y, c.point.y, u)},
                           e.pressure + (f.pressure - e.pressure) * u});
        }
        out.push_back(f);
    }
    return out;
}

inline void cap(Path& path, Point center, Point from, Point outward) {
    constexpr double c1 = 0.9238795325112867, c2 = 0.7071067811865476, c3 = 0.3826834323650898;
    constexpr double cosines[8] = {c1, c2, c3, 0, -c3, -c2, -c1, -1}, sines[8] = {c3, c2, c1, 1, c1, c2, c3, 0};
    const Point d{from.x - center.x, from.y - center.y};
    // `from` within 0.01 of the centre adds no cap points.
    if (std::sqrt(d.x * d.x + d.y * d.y) <= 0.01) return;
    // The sign of the cross product picks which way round the cap turns, so that it bulges along
    // `outward` and not back over the stroke.
    const double turn = -outward.x * d.y + outward.y * d.x >= 0 ? 1 : -1;
    for (int k = 0; k < 8; ++k) {
        const double c = cosines[k], s = turn * sines[k];
        // Rotating `d` by each pair in turn puts eight points on a half circle; the last pair (-1,
        // 0) lands exactly opposite `from`, where the other side of the stroke begins.
        path.lineTo({center.x + (d.x * c - d.y * s), center.y + (d.x * s + d.y * c)});
    }
}

inline Path dot(Point center, double size) {
    const double r = 0.62 * size;
    Path path;
    path.addEllipse({center.x - r, center.y - r, 2 * r, 2 * r});
    return path;
}

}  // namespace reference

inline Path referenceOutline(const std::vector<Freehand::Sample>& given, const Freehand::Options& givenOptions) {
    using namespace reference;
    // Options are mended as the outline mends them: that is not what this reference checks.
    const Freehand::Options o = Freehand::steps::sane(givenOptions);
    const std::vector<Freehand::Sample> samples = mended(given);
    if (samples.empty()) return Path();
    const Point first = samples.front().point;
    const bool still = std::all_of(samples.begin(), samples.end(),
                                   [&](const Freehand::Sample& s) { return apart(first, s.point) < 0.6; });
    // A single sample, or one where every point stays within 0.6 of the first, is drawn as a dot,
    // as is a list that smoothing leaves with under two points.
    if (samples.size() == 1 || still) return dot(first, o.size);

    const std::vector<Freehand::Sample> p = resampled(streamlined(samples, o.streamline));
    const size_t m = p.size();
    if (m < 2) return dot(first, o.size);

    std::vector<double> walked(m, 0.0), pressure(m, 0.0);
    const double perSpeed = 1 / (1.6 * o.size);
    double o_ = 0.5;
    for (size_t j = 0; j < m; ++j) {
        const double step = j == 0 ? 0 : apart(p[j - 1].point, p[j].point);
        walked[j] = j == 0 ? 0 : walked[j - 1] + step;
        if (o.simulatePressure) {
            const double v = j == 0 ? 0 : step * perSpeed;
            const double target = std::min(std::max(1 - v, 0.25), 1.0);
            // Simulated pressure eases 0.28 of the way toward a target that falls as steps
            // lengthen. With size 10, a step of 8 gives v = 0.5 and a target of 0.5.
            o_ = o_ + (target - o_) * 0.28;
        } else {
            o_ = p[j].pressure;
        }
        pressure[j] = o_;
    }
    const double total = walked[m - 1];

    std::vector<Point> a(m), b(m);
    for (size_t j = 0; j < m; ++j) {
        double r = o.size * (0.5 - o.thinning * (0.5 - pressure[j]));
        // Written as `!(r >= 0.35)` so that a NaN radius is also raised to 0.35.
        if (!(r >= 0.35)) r = 0.35;
        if (o.taperStart > 0 && walked[j] < o.taperStart)
            r = r * std::max(o.taperFloor, std::sin(walked[j] / o.taperStart * M_PI / 2));
        if (o.taperEnd > 0 && total - walked[j] < o.taperEnd)
            r = r * std::max(o.taperFloor + 0.05, std::sin((total - walked[j]) / o.taperEnd * M_PI / 2));
        const Point prev = p[j == 0 ? 0 : j - 1].point, next = p[j + 1 < m ? j + 1 : j].point;
        const Point d{next.x - prev.x, next.y - prev.y};
        const double len = std::sqrt(d.x * d.x + d.y * d.y);
        Point n{0, 1};
        if (len > 0.0001) {
            const double inv = 1 / len;
            // The normal is the direction from the previous to the next point turned a quarter;
            // when those points nearly coincide it stays (0,1).
            n = {-d.y * inv, d.x * inv};
        }
        a[j] = {p[j].point.x + r * n.x, p[j].point.y + r * n.y};
        b[j] = {p[j].point.x - r * n.x, p[j].point.y - r * n.y};
    }

    const size_t last = m - 1;
    Path path;
    path.moveTo(a[0]);
    for (size_t j = 1; j < m; ++j) path.lineTo(a[j]);
    // The end cap turns away from the point two before the last, the start cap away from the point
    // two after the first.
    const Point endFrom = p[last].point, endBack = p[m >= 3 ? last - 2 : 0].point;
    cap(path, endFrom, a[last], {endFrom.x - endBack.x, endFrom.y - endBack.y});
    for (size_t j = m; j-- > 0;) path.lineTo(b[j]);
    const Point startFrom = p[0].point, startOn = p[m >= 3 ? 2 : last].point;
    cap(path, startFrom, b[0], {startFrom.x - startOn.x, startFrom.y - startOn.y});
    path.close();
    return path;
}

}  // namespace nolby::testing
