// A page kept frame to frame and redrawn only in the tiles its painter reports changed shows
// what the page drawn whole shows, pixel for pixel, at 1 and 2 pixels a point: on its paper,
// while the writer reveals a block, the tutor thinks and reads, the learner draws with the
// marker and types a note; and at rest a frame redraws nothing.
#include "PageViewSupport.h"

#include "platform/Damage.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace nolby;
using namespace nolby::testing;

namespace {

constexpr double kFrame = 1.0 / 60;

struct Frames {
    PageRig rig{titled("Fractions", 7)};
    double scale;
    std::unique_ptr<PagePainter> painter;
    std::unique_ptr<Canvas> kept;
    bool drawn = false;
    int compared = 0;
    long long tilesDrawn = 0;

    explicit Frames(double scale) : scale(scale) {
        painter = rig.painter(0, true, true, true, scale);
        kept = std::make_unique<Canvas>(400, 869, scale);
    }

    // One frame: what changed drawn into the kept picture; every `every`th compared with the
    // page drawn whole at the same moment.
    void frames(double seconds, int every = 4) {
        const int n = int(std::lround(seconds / kFrame));
        for (int i = 0; i < n; ++i) {
            rig.scheduler().drain();
            rig.scheduler().advance(kFrame);
            rig.scheduler().runPosted();
            const double now = rig.now();
            Damage d = painter->damage(now);
            if (!drawn) d = Damage::all();
            const auto tiles = redraw(kept->surface(), scale, d, [&](cairo_t* cr) { painter->paintInside(cr, now); });
            tilesDrawn += (long long)tiles.size();
            drawn = true;
            if (i % every == 0 || i == n - 1) check(now);
        }
    }

    void check(double now) {
        ++compared;
        Canvas whole(400, 869, scale);
        redraw(whole.surface(), scale, Damage::all(), [&](cairo_t* cr) { painter->paint(cr, now); });
        cairo_surface_flush(kept->surface());
        cairo_surface_flush(whole.surface());
        const size_t bytes = size_t(cairo_image_surface_get_stride(whole.surface())) * size_t(whole.pixelHeight());
        EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(kept->surface()), cairo_image_surface_get_data(whole.surface()),
                              bytes),
                  0)
            << "at " << now;
    }
};

class PageFrames : public ::testing::TestWithParam<double> {};

TEST_P(PageFrames, AFrameDrawnWhereItChangedEqualsThePageDrawnWhole) {
    Frames f(GetParam());
    f.frames(0.1, 1);

    NotebookModel::TutorStatus t;
    t.thinking = true;
    t.thinkingAt = NotebookModel::TutorStatus::Mark{0, {100, 300}};
    f.rig.m->tutor.set(t);
    f.frames(0.6, 6);
    t = {};
    t.reading = NotebookModel::TutorStatus::Reading{0, {{40, 400, 200, 18}, {40, 424, 180, 18}}, f.rig.now()};
    f.rig.m->tutor.set(t);
    f.frames(1.6, 6);
    f.rig.m->tutor.set({});

    f.rig.write(f.rig.blocks[1]);
    f.frames(1);
    NotebookModel::Live live;
    live.tool = NotebookModel::Tool::marker;
    for (int i = 0; i <= 20; ++i) {
        live.samples.push_back({{200.0 + 5 * i, 600.0 + (i % 3)}, 0.5});
        f.rig.m->live.set(live);
        f.frames(kFrame, i % 4 == 0 ? 1 : 2);
    }
    f.rig.m->live.set(NotebookModel::Live{});
    NotebookModel::Editing e;
    e.page = 0;
    e.x = 40, e.y = 700, e.width = 300;
    for (const char* text : {"w", "why", "why hal", "why halves?"}) {
        e.text = text;
        f.rig.m->editing.set(e);
        f.frames(0.1, 3);
    }
    f.rig.m->editing.set(std::nullopt);
    f.rig.write(f.rig.blocks[2]);
    f.frames(2);
    EXPECT_GT(f.compared, 25);

    // At rest: no tile is drawn again.
    f.frames(1);
    const long long before = f.tilesDrawn;
    f.frames(0.5);
    EXPECT_EQ(f.tilesDrawn, before);
}

INSTANTIATE_TEST_SUITE_P(AtOneAndTwoPixelsAPoint, PageFrames, ::testing::Values(1.0, 2.0));

}  // namespace
