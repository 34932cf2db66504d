// The outline of a stroke being drawn, grown sample by sample, against the outline of the
// whole stroke made at once: element for element after every sample; every piece a sample
// changes lies inside what the trail says changed; and the pieces that meet a region fill it
// as the whole outline does.
#include "ink/Freehand.h"
#include "platform/Canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace nolby;
using Freehand::Options;
using Freehand::Sample;

namespace {

Options pen(bool simulate) { return {2.5, 0.55, 0.42, 6, 8, 0.25, simulate}; }
Options marker() { return {11, 0, 0.55, 0, 0, 0.25, false}; }

// Handwriting-like: loops advancing to the right, the pen speeding up and slowing down.
std::vector<Sample> script(int n, double step, bool pressure, Point at = {20, 40}) {
    std::vector<Sample> out;
    for (int i = 0; i < n; ++i) {
        const double t = i * step;
        const double speed = 1 + 0.5 * std::sin(t * 0.7);
        out.push_back({{at.x + 3.1 * t * speed + 6 * std::cos(t * 2.3), at.y + 7 * std::sin(t * 2.3) + 2 * std::sin(t * 0.4)},
                       pressure ? 0.35 + 0.3 * std::sin(t * 1.3) * std::sin(t * 1.3) : 0.5});
    }
    return out;
}

struct Stroke {
    const char* what;
    std::vector<Sample> samples;
    Options options;
};

std::vector<Stroke> strokes() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Stroke> out{
        {"a stylus's script", script(120, 0.11, true), pen(false)},
        {"a mouse's script", script(120, 0.11, false), pen(true)},
        {"a highlighter's sweep", script(90, 0.09, false), marker()},
        {"a slow pen, samples closer than the smoothing keeps", script(160, 0.02, true), pen(false)},
        {"a fast pen, long jumps", script(40, 0.6, false), pen(true)},
    };
    // Still at first, then away; back on itself; a dropped sample.
    std::vector<Sample> still{{{50, 50}, 0.5}, {{50.2, 50.1}, 0.5}, {{50.1, 49.9}, 0.5}, {{50.3, 50}, 0.5}};
    for (int i = 1; i < 30; ++i) still.push_back({{50 + i * 1.5, 50 + i * 0.3}, 0.5});
    out.push_back({"a pen resting, then moving off", still, pen(true)});
    std::vector<Sample> back;
    for (int i = 0; i < 25; ++i) back.push_back({{30 + i * 2.0, 60}, 0.6});
    for (int i = 0; i < 25; ++i) back.push_back({{80 - i * 2.0, 60.5}, 0.6});
    out.push_back({"a stroke turning back on itself", back, pen(false)});
    std::vector<Sample> holed = script(30, 0.2, true);
    holed.insert(holed.begin() + 10, Sample{{nan, 3}, 0.5});
    out.push_back({"a sample that is no number", holed, pen(false)});
    out.push_back({"two samples", {{{10, 10}, 0.5}, {{40, 22}, 0.5}}, pen(true)});
    return out;
}

// The whole outline or the given pieces filled opaque at 3 pixels a point, clipped to
// `clip` (points; null: no clip); the bitmap's bytes.
std::vector<uint8_t> render(const Path& path, const Rect& clip = Rect::null()) {
    Canvas c(160, 100, 3);
    if (!clip.isNull()) draw::clipRect(c.cr(), clip);
    draw::fillPath(c.cr(), path, Color{0.1, 0.2, 0.5, 1});
    cairo_surface_flush(c.surface());
    const auto* data = cairo_image_surface_get_data(c.surface());
    return std::vector<uint8_t>(data, data + size_t(cairo_image_surface_get_stride(c.surface())) * size_t(c.pixelHeight()));
}

// The pieces of the whole outline, each a closed sub-path of its own.
std::vector<Path> piecesOf(const Freehand::Trail& trail) {
    Path all;
    trail.pieces({-1e7, -1e7, 2e7, 2e7}, all);
    std::vector<Path> out;
    for (const Path::Element& e : all.elements()) {
        if (e.verb == Path::Verb::move) out.emplace_back();
        if (e.verb == Path::Verb::move) out.back().moveTo(e.pts[0]);
        else if (e.verb == Path::Verb::line) out.back().lineTo(e.pts[0]);
        else if (e.verb == Path::Verb::cubic) out.back().curveTo(e.pts[0], e.pts[1], e.pts[2]);
        else if (e.verb == Path::Verb::close) out.back().close();
    }
    return out;
}

bool inside(const Rect& small, const Rect& big) {
    return !small.isNull() && !big.isNull() && small.minX() >= big.minX() && small.maxX() <= big.maxX() &&
           small.minY() >= big.minY() && small.maxY() <= big.maxY();
}

std::string text(const Rect& r) {
    if (r.isNull()) return "null";
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

}  // namespace

TEST(FreehandTrail, GrownSampleBySampleItIsTheWholeOutlineAtEveryStep) {
    for (const Stroke& s : strokes()) {
        Freehand::Trail trail(s.options);
        std::vector<Sample> so_far;
        for (const Sample& sample : s.samples) {
            so_far.push_back(sample);
            trail.add(sample);
            ASSERT_EQ(trail.path(), Freehand::outline(so_far, s.options)) << s.what << " after " << so_far.size();
        }
        // Fed at once, or in two runs, it is the same again.
        Freehand::Trail whole(s.options);
        whole.add(std::vector<Sample>(s.samples.begin(), s.samples.begin() + long(s.samples.size() / 2)));
        whole.add(std::vector<Sample>(s.samples.begin() + long(s.samples.size() / 2), s.samples.end()));
        EXPECT_EQ(whole.path(), trail.path()) << s.what;
        EXPECT_EQ(trail.bounds(), trail.path().controlBox()) << s.what;
    }
}

TEST(FreehandTrail, WhatASampleChangesLiesWithinWhatTheTrailSaysChanged) {
    for (const Stroke& s : strokes()) {
        Freehand::Trail trail(s.options);
        std::vector<Path> before;
        for (const Sample& sample : s.samples) {
            const uint64_t revision = trail.revision();
            trail.add(sample);
            const std::vector<Path> after = piecesOf(trail);
            // Every piece that went or came lies within what the trail says changed.
            const Rect said = trail.changedSince(revision);
            auto within = [&](const Path& piece) { return inside(piece.controlBox(), said); };
            for (const Path& piece : before)
                if (std::find(after.begin(), after.end(), piece) == after.end()) {
                    ASSERT_TRUE(within(piece)) << s.what << " at " << revision << ": gone " << text(piece.controlBox()) << " outside " << text(said);
                }
            for (const Path& piece : after)
                if (std::find(before.begin(), before.end(), piece) == before.end()) {
                    ASSERT_TRUE(within(piece)) << s.what << " at " << revision << ": new " << text(piece.controlBox()) << " outside " << text(said);
                }
            before = after;
        }
        // Nothing since the last revision; everything since the start.
        EXPECT_TRUE(trail.changedSince(trail.revision()).isNull()) << s.what;
        EXPECT_TRUE(inside(trail.bounds(), trail.changedSince(0))) << s.what;
    }
}

TEST(FreehandTrail, ThePiecesMeetingARegionFillItAsTheWholeOutlineDoes) {
    // Regions on the pixel grid (3 a point), as the tiles of a frame are. Cairo steps a pixel
    // row whole or in sub-rows by every edge that crosses it, so an edge pixel can come out up
    // to some 7 % apart; a piece missing or too many would be a whole stroke apart.
    const Rect regions[] = {{20, 30, 16, 16}, {37, 33, 8.0 / 3, 30}, {0, 0, 160, 100}, {60, 45, 31.0 / 3, 7}, {5, 55, 70, 10}};
    for (const Stroke& s : strokes()) {
        Freehand::Trail trail(s.options);
        int step = 0;
        for (const Sample& sample : s.samples) {
            trail.add(sample);
            if (++step % 7 && step != int(s.samples.size())) continue;
            for (const Rect& region : regions) {
                Path pieces;
                trail.pieces(region, pieces);
                const std::vector<uint8_t> a = render(pieces, region), b = render(trail.path(), region);
                int most = 0;
                for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
                ASSERT_LE(most, 24) << s.what << " after " << step << " in " << text(region);
            }
        }
    }
}
