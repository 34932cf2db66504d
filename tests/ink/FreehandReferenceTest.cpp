// The pen outline against the plain one in FreehandReference.h, on thousands of strokes made
// at random (handwriting, random walks, jumps, stops, turns back, damaged samples and options):
// the same elements with the same doubles, bit for bit, whether the stroke is outlined whole or
// grown in runs of samples as the pen draws it.
#include "FreehandReference.h"
#include "ink/Freehand.h"
#include "ink/Rng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace nolby;
using Freehand::Options;
using Freehand::Sample;

namespace {

// Where two paths first differ in any bit ("" when they are the same).
std::string firstDifference(const Path& got, const Path& want) {
    const auto &g = got.elements(), &w = want.elements();
    for (size_t i = 0; i < std::min(g.size(), w.size()); ++i) {
        if (g[i].verb != w[i].verb) return "verb of element " + std::to_string(i);
        for (int k = 0; k < w[i].count(); ++k)
            if (std::memcmp(&g[i].pts[k], &w[i].pts[k], sizeof(Point)) != 0)
                return "element " + std::to_string(i) + ": " + std::to_string(g[i].pts[k].x) + "," +
                       std::to_string(g[i].pts[k].y) + " for " + std::to_string(w[i].pts[k].x) + "," +
                       std::to_string(w[i].pts[k].y);
    }
    if (g.size() != w.size()) return std::to_string(g.size()) + " elements for " + std::to_string(w.size());
    return "";
}

struct ReferenceStroke {
    std::string what;
    std::vector<Sample> samples;
    Options options;
};

Options referencePen(bool simulate) { return {2.5, 0.55, 0.42, 6, 8, 0.25, simulate}; }
Options referenceMarker() { return {11, 0, 0.55, 0, 0, 0.25, false}; }

Options anyOptions(Rng& rng) {
    switch (rng.next() % 4) {
        case 0: return referencePen(rng.next() % 2 == 0);
        case 1: return referenceMarker();
        default:
            return {rng.range(0.2, 24), rng.range(-1, 1.5), rng.range(0, 0.97), rng.range(0, 30), rng.range(0, 30),
                    rng.range(0, 1), rng.next() % 2 == 0};
    }
}

// Loops advancing to the right with the pen speeding up and slowing down, as script is written.
std::vector<Sample> script(Rng& rng, int n) {
    const double step = rng.range(0.01, 0.7), size = rng.range(0.3, 3), x0 = rng.range(0, 300), y0 = rng.range(0, 300);
    const bool pressure = rng.next() % 2 == 0;
    std::vector<Sample> out;
    for (int i = 0; i < n; ++i) {
        const double t = i * step, speed = 1 + 0.5 * std::sin(t * 0.7);
        out.push_back({{x0 + size * (3.1 * t * speed + 6 * std::cos(t * 2.3)), y0 + size * (7 * std::sin(t * 2.3) + 2 * std::sin(t * 0.4))},
                       pressure ? 0.35 + 0.3 * std::sin(t * 1.3) * std::sin(t * 1.3) : 0.5});
    }
    return out;
}

// Steps of any length in any direction: pauses (the same point again), crawls below the
// smoothing's quarter point, turns back, and now and then a long jump.
std::vector<Sample> walk(Rng& rng, int n) {
    std::vector<Sample> out;
    Point p{rng.range(-50, 400), rng.range(-50, 400)};
    double pressure = rng.unit();
    for (int i = 0; i < n; ++i) {
        const uint64_t kind = rng.next() % 16;
        const double reach = kind == 0 ? 0 : kind < 4 ? 0.2 : kind == 15 ? rng.range(10, 80) : rng.range(0.3, 6);
        if (kind == 5 && !out.empty()) p = out[out.size() / 2].point;  // back over itself
        p = {p.x + rng.jitter(reach), p.y + rng.jitter(reach)};
        if (rng.next() % 3 == 0) pressure = rng.unit();
        out.push_back({p, pressure});
    }
    return out;
}

std::vector<Sample> walkFrom(uint64_t seed, int n) {
    Rng rng(seed);
    return walk(rng, n);
}

// Samples a file or a device may hold: points that are no number or lie far off, pressures
// that are no number or out of range. (Far-off points make the longest curves there are, so
// few strokes get them.)
void damage(Rng& rng, std::vector<Sample>& s) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double bad[] = {nan, inf, -inf, 2.5, -0.5, 1e300, -3e6};
    const uint64_t kinds = rng.next() % 5 == 0 ? 7 : 5;
    for (int k = int(rng.next() % 4); k >= 0 && !s.empty(); --k) {
        Sample& x = s[rng.next() % s.size()];
        const double v = bad[rng.next() % kinds];
        switch (rng.next() % 3) {
            case 0: x.point.x = v; break;
            case 1: x.point.y = v; break;
            default: x.pressure = v; break;
        }
    }
}

std::vector<ReferenceStroke> randomStrokes(int count, int longest) {
    Rng rng(61);
    std::vector<ReferenceStroke> out;
    for (int i = 0; i < count; ++i) {
        const int n = rng.next() % 8 == 0 ? int(rng.next() % 6) : int(rng.next() % uint64_t(longest));
        ReferenceStroke s{"stroke " + std::to_string(i), rng.next() % 2 ? script(rng, n) : walk(rng, n), anyOptions(rng)};
        if (rng.next() % 10 == 0) damage(rng, s.samples), s.what += " (damaged samples)";
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

TEST(FreehandAgainstReference, EveryRandomStrokeIsTheReferenceOutlineBitForBit) {
    for (const ReferenceStroke& s : randomStrokes(3000, 500))
        ASSERT_EQ(firstDifference(Freehand::outline(s.samples, s.options), nolby::testing::referenceOutline(s.samples, s.options)), "")
            << s.what << " of " << s.samples.size() << " samples";
}

TEST(FreehandAgainstReference, OddStrokesAndOptionsAreTheReferenceOutlineBitForBit) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    std::vector<Sample> jumps;  // segments long enough for the most steps one may take, and past the budget
    for (int i = 0; i < 40; ++i) jumps.push_back({{i % 2 ? 9000.0 : -9000.0, i * 700.0}, 0.5});
    std::vector<Sample> still{{{5, 5}, 0.5}, {{5.3, 5.1}, 0.5}, {{5.1, 4.8}, 0.5}};
    std::vector<Sample> away = still;
    away.push_back({{5.7, 5}, 0.5});
    std::vector<Sample> backAndForth;
    for (int i = 0; i < 30; ++i) backAndForth.push_back({{i % 2 ? 10.0 : 14.0, 10}, 0.7});
    const ReferenceStroke cases[] = {
        {"no samples", {}, referencePen(true)},
        {"one sample", {{{3, 4}, 0.2}}, referencePen(false)},
        {"resting within 0.6", still, referencePen(true)},
        {"just past 0.6", away, referencePen(true)},
        {"two samples", {{{0, 0}, 0.1}, {{30, 4}, 0.9}}, referencePen(false)},
        {"three samples", {{{0, 0}, 0.1}, {{3, 4}, 0.9}, {{9, 1}, 0.4}}, referenceMarker()},
        {"long jumps", jumps, referencePen(true)},
        {"back and forth on one line", backAndForth, referencePen(false)},
        {"a size that is no number", walkFrom(7, 60), {nan, 0.55, 0.42, 6, 8, 0.25, true}},
        {"no size", walkFrom(8, 60), {0, 0.55, 0.42, 6, 8, 0.25, true}},
        {"a negative size", walkFrom(9, 60), {-4, 0.55, 0.42, 6, 8, 0.25, false}},
        {"options that are no numbers", walkFrom(10, 60), {3, nan, inf, -inf, nan, nan, true}},
        {"full streamline", walkFrom(11, 60), {3, 0.5, 1, 6, 8, 0.25, false}},
        {"tapers longer than the stroke", walkFrom(12, 20), {3, 0.5, 0.3, 500, 900, 0.1, true}},
    };
    for (const ReferenceStroke& s : cases)
        ASSERT_EQ(firstDifference(Freehand::outline(s.samples, s.options), nolby::testing::referenceOutline(s.samples, s.options)), "") << s.what;
}

TEST(FreehandAgainstReference, AStrokeGrownInRunsOfSamplesIsTheReferenceOutlineAfterEachRun) {
    Rng runs(5);
    for (const ReferenceStroke& s : randomStrokes(300, 150)) {
        Freehand::Trail trail(s.options);
        std::vector<Sample> so_far;
        size_t next = 0;
        while (next < s.samples.size()) {
            // Mostly one sample a time, as the pen gives them; now and then a queued run.
            const size_t run = runs.next() % 4 == 0 ? 1 + runs.next() % 20 : 1;
            std::vector<Sample> batch;
            for (; next < s.samples.size() && batch.size() < run; ++next) batch.push_back(s.samples[next]);
            so_far.insert(so_far.end(), batch.begin(), batch.end());
            if (batch.size() == 1) trail.add(batch[0]);
            else trail.add(batch);
            ASSERT_EQ(firstDifference(trail.path(), nolby::testing::referenceOutline(so_far, s.options)), "")
                << s.what << " after " << so_far.size() << " samples";
        }
    }
}
