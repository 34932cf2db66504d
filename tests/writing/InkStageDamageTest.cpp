// The page stage tells what each frame changes: while a reply is written out (a heading,
// maths, a figure, a sketch whose painting blooms in over its wet paint), every pixel that
// differs between two frames lies inside what the stage reported for the second; at rest
// the stage reports nothing.
#include "StageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace nolby;
using namespace nolby::testing;

namespace {


bool inside(const Damage& d, double x, double y) {
    if (d.whole()) return true;
    for (const Rect& r : d.rects())
        if (r.contains({x, y})) return true;
    return false;
}

}  // namespace

TEST(StageDamage, EveryPixelAFrameChangesLiesInWhatTheStageReported) {
    StageDesk d;
    const std::vector<Uuid> ids = d.reply(pizzaReply(), 11);
    double t = d.clock->now();
    d.stage().damage(t);
    auto last = d.frame(t);
    int frames = 0, changed = 0, outside = 0;
    bool painted = false;
    while (frames < 900) {
        d.run(1.0 / 30);
        if (!painted && frames == 90) painted = d.paint(ids[3], tools::samplePainting(704, 324));
        t = d.clock->now();
        const Damage damage = d.stage().damage(t);
        auto now = d.frame(t);
        ++frames;
        bool differs = false;
        // The canvas is at 2 pixels a point; a pixel is in the report when its centre's point
        // lies within a pixel of a reported rectangle.
        cairo_surface_flush(now->surface());
        const int stride = cairo_image_surface_get_stride(now->surface());
        for (int y = 0; y < now->pixelHeight(); ++y) {
            const auto* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(now->surface()) + y * stride);
            const auto* b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(last->surface()) + y * stride);
            if (std::memcmp(a, b, size_t(now->pixelWidth()) * 4) == 0) continue;
            for (int x = 0; x < now->pixelWidth(); ++x) {
                if (a[x] == b[x]) continue;
                differs = true;
                const double px = (x + 0.5) / 2, py = (y + 0.5) / 2;
                bool near = false;
                for (double dx : {-0.5, 0.0, 0.5})
                    for (double dy : {-0.5, 0.0, 0.5}) near = near || inside(damage, px + dx, py + dy);
                outside += !near;
            }
        }
        changed += differs;
        last = std::move(now);
        if (d.idle() && frames > 120 && !d.stage().animating(t)) break;
    }
    EXPECT_TRUE(painted);
    EXPECT_GT(changed, 60);
    EXPECT_EQ(outside, 0);
    // At rest, nothing.
    d.run(1);
    d.stage().damage(d.clock->now());
    d.run(1);
    EXPECT_TRUE(d.stage().damage(d.clock->now()).empty());
}
