// A picture kept tile by tile: a tile is drawn once and copied after, until it is said to have
// changed or the picture takes another size; what is copied is what was drawn.
#include "platform/Canvas.h"
#include "platform/KeptTiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

using namespace nolby;

namespace {

uint32_t pixel(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x];
}

Damage at(const Rect& r) {
    Damage d;
    d.add(r);
    return d;
}

}  // namespace

TEST(KeptTiles, ATileIsDrawnOnceAndCopiedUntilItChanges) {
    Canvas frame(300, 200, 2);  // 600 × 400 pixels
    KeptTiles kept;
    uint32_t colour = 0xff336699;
    const auto paint = [&](cairo_t* cr) {
        cairo_set_source_rgb(cr, (colour >> 16 & 0xff) / 255.0, (colour >> 8 & 0xff) / 255.0, (colour & 0xff) / 255.0);
        cairo_paint(cr);
    };
    const PixelBox tile{128, 0, 256, 128}, other{0, 128, 128, 256};
    struct Step {
        const char* name;
        std::function<void()> before;
        PixelBox box;
        int drawn;  // tiles drawn into the picture so far
    };
    const Step steps[] = {
        {"first", [] {}, tile, 1},
        {"again", [] {}, tile, 1},
        {"another tile", [] {}, other, 2},
        {"a change elsewhere", [&] { kept.forget(at({0, 0, 10, 10}), 2); }, tile, 2},
        {"a change in it", [&] { colour = 0xffcc3322, kept.forget(at({80, 10, 4, 4}), 2); }, tile, 3},
        {"the whole picture changed", [&] { kept.forget(Damage::all(), 2); }, other, 4},
        {"a box off the grid", [] {}, PixelBox{10, 10, 20, 20}, 5},
        {"still off the grid", [] {}, PixelBox{10, 10, 20, 20}, 6},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.before();
        ASSERT_TRUE(kept.copy(frame.surface(), s.box, 2, paint));
        EXPECT_EQ(kept.drawn(), s.drawn);
    }
    // Each tile shows what was drawn into it last, and nothing was drawn outside the boxes.
    EXPECT_EQ(pixel(frame.surface(), 200, 50), 0xffcc3322u);
    EXPECT_EQ(pixel(frame.surface(), 50, 200), 0xffcc3322u);
    EXPECT_EQ(pixel(frame.surface(), 500, 300), 0u);

    // A picture of another size holds nothing: its tiles are drawn again.
    Canvas larger(400, 200, 2);
    ASSERT_TRUE(kept.copy(larger.surface(), tile, 2, paint));
    EXPECT_EQ(kept.drawn(), 7);
    kept.release();
    EXPECT_FALSE(kept.held());
}
