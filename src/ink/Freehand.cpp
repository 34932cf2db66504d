#include "ink/Freehand.h"

#include "ink/FreehandSteps.h"

namespace nolby::Freehand {

namespace steps {

namespace {
// cos and sin of k·π/8 for k = 1…8: the cap's points are its radius turned by these steps.
constexpr double kC1 = 0.9238795325112867, kC2 = 0.7071067811865476, kC3 = 0.3826834323650898;
constexpr double kCapCos[8] = {kC1, kC2, kC3, 0, -kC3, -kC2, -kC1, -1};
constexpr double kCapSin[8] = {kC3, kC2, kC1, 1, kC1, kC2, kC3, 0};
}  // namespace

int capPoints(Point center, Point from, Point outward, Point out[8]) {
    const Point d = from - center;
    if (length(d) <= 0.01) return 0;
    // Round the side `outward` points to: turning d a quarter turn anticlockwise gives
    // (−d.y, d.x); the cap turns that way when outward leans the same way.
    const double side = -outward.x * d.y + outward.y * d.x;
    const double turn = side >= 0 ? 1 : -1;
    for (int k = 0; k < 8; ++k) {
        const double c = kCapCos[k], s = turn * kCapSin[k];
        out[k] = {center.x + (d.x * c - d.y * s), center.y + (d.x * s + d.y * c)};
    }
    return 8;
}

Path dot(Point center, double size) {
    const double r = 0.62 * size;
    Path path;
    path.addEllipse({center.x - r, center.y - r, 2 * r, 2 * r});
    return path;
}

}  // namespace steps

void cap(Path& path, Point center, Point from, Point outward) {
    Point points[8];
    const int n = steps::capPoints(center, from, outward, points);
    for (int k = 0; k < n; ++k) path.lineTo(points[k]);
}

std::vector<Sample> resample(const std::vector<Sample>& s, double spacing) {
    if (s.size() < 3) return s;
    const size_t last = s.size() - 1;
    std::vector<Sample> out{s.front()};
    for (size_t j = 0; j < last; ++j) {
        const Sample& e = s[j];
        const Sample& f = s[j + 1];
        const int n = steps::stepsBetween(steps::lanesOf(e.point), steps::lanesOf(f.point), out.size(), spacing);
        steps::curveSteps(steps::lanesOf(s[j == 0 ? 0 : j - 1].point), steps::lanesOf(e.point), e.pressure,
                          steps::lanesOf(f.point), f.pressure, steps::lanesOf(s[std::min(j + 2, last)].point), n,
                          [&](steps::Lanes p, double pressure) { out.push_back({steps::pointOf(p), pressure}); });
    }
    return out;
}

Path outline(const std::vector<Sample>& samples, const Options& options) {
    // One trail per thread, fed every sample at once: after the first strokes an outline
    // allocates nothing but its path.
    thread_local Trail trail;
    trail.reset(options);
    trail.add(samples);
    Path path = trail.path();
    trail.trim();
    return path;
}

}  // namespace nolby::Freehand
