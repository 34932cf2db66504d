// What a layer tree tells of its changes from one frame to the next, and a render that draws
// only what meets its clip; the tiles a damage is redrawn by.
#include "LayerProbe.h"
#include "platform/Canvas.h"
#include "platform/Damage.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/LayerDamage.h"
#include "platform/layers/LayerRender.h"
#include "platform/layers/ShapeLayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace nolby;
using nolby::test::filled;

namespace {


// A stroked curve across a frame, corner to corner.
std::shared_ptr<ShapeLayer> curve(Rect frame, double width) {
    auto l = std::make_shared<ShapeLayer>();
    l->setFrame(frame);
    Path p;
    p.moveTo({2, 2});
    p.curveTo({frame.w / 3, frame.h * 1.2}, {frame.w * 2 / 3, -frame.h / 3}, {frame.w - 2, frame.h - 2});
    l->path = p;
    l->fillColor = std::nullopt;
    l->strokeColor = Color{0.2, 0.3, 0.8, 1};
    l->lineWidth = width;
    return l;
}

// Whether the damage covers every point of `r`, and whether it reaches into `far`.
bool covers(const Damage& d, const Rect& r) {
    if (d.whole()) return true;
    // Sampled on a grid of points inside r (the rectangles are boxes, so corners and middles
    // tell).
    for (double fx : {0.01, 0.5, 0.99})
        for (double fy : {0.01, 0.5, 0.99}) {
            const Point p{r.x + fx * r.w, r.y + fy * r.h};
            bool in = false;
            for (const Rect& q : d.rects()) in = in || q.contains(p);
            if (!in) return false;
        }
    return true;
}
bool reaches(const Damage& d, const Rect& far) {
    if (d.whole()) return true;
    for (const Rect& q : d.rects())
        if (q.intersects(far)) return true;
    return false;
}

// A container holding two strokes' worth of layers, and one more layer far away.
struct Tree {
    LayerRef root = std::make_shared<Layer>();
    LayerRef container = std::make_shared<Layer>();
    LayerRef a = filled({10, 10, 20, 10});
    LayerRef b = filled({40, 10, 20, 10});
    LayerRef far = filled({200, 200, 30, 30});
    Tree() {
        root->anchorPoint = container->anchorPoint = {0, 0};
        root->addSublayer(container);
        container->addSublayer(a);
        container->addSublayer(b);
        root->addSublayer(far);
    }
};

}  // namespace

TEST(LayerDamage, TheFirstFrameDamagesWhereTheTreeDrawsAndAStillTreeNothing) {
    Tree tree;
    LayerDamage damage;
    const Damage first = damage.take(*tree.root, 1);
    EXPECT_TRUE(covers(first, {10, 10, 50, 10}));
    EXPECT_TRUE(covers(first, {200, 200, 30, 30}));
    EXPECT_TRUE(damage.take(*tree.root, 2).empty());
    EXPECT_TRUE(damage.take(*tree.root, 2).empty());
}

TEST(LayerDamage, EachChangeDamagesWhereItWasAndIsAndNothingElse) {
    struct Case {
        const char* name;
        std::function<void(Tree&)> change;
        std::vector<Rect> damaged;  // each must be covered
    };
    const Case cases[] = {
        {"a colour changes", [](Tree& t) { t.a->backgroundColor = {1, 0, 0, 1}; }, {{10, 10, 20, 10}}},
        {"a layer moves", [](Tree& t) { t.a->setFrame({10, 60, 20, 10}); }, {{10, 10, 20, 10}, {10, 60, 20, 10}}},
        {"a layer is added", [](Tree& t) { t.container->addSublayer(filled({10, 80, 5, 5})); }, {{10, 80, 5, 5}}},
        {"a layer goes", [](Tree& t) { t.b->removeFromSuperlayer(); }, {{40, 10, 20, 10}}},
        {"a layer comes between", [](Tree& t) { t.container->insertSublayer(filled({70, 10, 5, 5}), 1); },
         {{70, 10, 5, 5}}},
        {"two swap", [](Tree& t) { t.container->insertSublayer(t.b, 0); }, {{10, 10, 20, 10}, {40, 10, 20, 10}}},
        {"one is hidden", [](Tree& t) { t.b->hidden = true; }, {{40, 10, 20, 10}}},
        {"a mask comes",
         [](Tree& t) {
             t.a->mask = filled({0, 0, 10, 10});
         },
         {{10, 10, 20, 10}}},
        {"another layer in the same place",
         [](Tree& t) {
             t.a->removeFromSuperlayer();
             t.container->insertSublayer(filled({10, 10, 20, 10}, {0, 1, 0, 1}), 0);
         },
         {{10, 10, 20, 10}}},
        {"the container moves", [](Tree& t) { t.container->transform = Affine::translation(0, 30); },
         {{10, 10, 50, 10}, {10, 40, 50, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        LayerDamage damage;
        damage.take(*tree.root, 1);
        c.change(tree);
        const Damage d = damage.take(*tree.root, 2);
        for (const Rect& r : c.damaged) EXPECT_TRUE(covers(d, r)) << r.x << " " << r.y;
        EXPECT_FALSE(reaches(d, {200, 200, 30, 30}));
        EXPECT_TRUE(damage.take(*tree.root, 3).empty());
    }
}

TEST(LayerDamage, AnAnimationDamagesFromItsBeginToItsEndAndAKeptOneNoMore) {
    Tree tree;
    BasicAnimation fade(KeyPath::opacity, 0.0, 1.0);
    fade.beginTime = 5;
    fade.duration = 1;
    fade.fillMode = FillMode::both;
    fade.removedOnCompletion = false;
    tree.b->add(fade, "reveal", 5);
    LayerDamage damage;
    damage.take(*tree.root, 1);
    struct Step {
        double t;
        bool damaged;
    };
    // Before its begin it shows its first frame; once past its end, its last one.
    for (const Step& s : {Step{3, false}, Step{4.9, false}, Step{5.2, true}, Step{5.6, true}, Step{6.1, true},
                          Step{7, false}, Step{9, false}}) {
        const Damage d = damage.take(*tree.root, s.t);
        EXPECT_EQ(!d.empty(), s.damaged) << s.t;
        if (s.damaged) {
            EXPECT_TRUE(covers(d, {40, 10, 20, 10})) << s.t;
            EXPECT_FALSE(reaches(d, {10, 10, 20, 10})) << s.t;
        }
    }
    // A mask's animation changes the masked layer.
    auto mask = std::make_shared<GradientLayer>();
    mask->setFrame({0, 0, 20, 10});
    mask->colors = {Color{0, 0, 0, 1}, Color{0, 0, 0, 0}};
    BasicAnimation wipe(KeyPath::endPoint, Point{0, 0.5}, Point{1, 0.5});
    wipe.duration = 1;
    mask->add(wipe, "reveal", 10);
    tree.a->mask = mask;
    damage.take(*tree.root, 9.5);
    EXPECT_TRUE(covers(damage.take(*tree.root, 10.5), {10, 10, 20, 10}));
    // A slide of the container moves everything in it: where it was and where it is.
    BasicAnimation slide(KeyPath::transform, Affine(), Affine::translation(0, 100));
    slide.duration = 1;
    tree.container->add(slide, "slide", 20);
    damage.take(*tree.root, 19);
    const Damage moved = damage.take(*tree.root, 20.5);
    EXPECT_TRUE(covers(moved, {10, 10, 50, 10}));
    EXPECT_TRUE(covers(moved, {10, 60, 50, 10}));
    // The clock going back shows the tree as it stands: all of it.
    EXPECT_TRUE(covers(damage.take(*tree.root, 2), {200, 200, 30, 30}));
}

// The tree's owner vouches for what it did not change: those layers are not looked at again,
// the others are, and a tree the owner says is unchanged costs nothing.
TEST(LayerDamage, WhatTheOwnerVouchesForIsNotComparedAgain) {
    Tree tree;
    LayerDamage damage;
    damage.take(*tree.root, 1);
    // Both change; the owner vouches for `far` alone, so only `a` is seen.
    tree.a->backgroundColor = {1, 0, 0, 1};
    tree.far->backgroundColor = {1, 0, 0, 1};
    const LayerDamage::Still still = [&](const Layer& l) { return &l == tree.far.get(); };
    const Damage d = damage.take(*tree.root, 2, still);
    EXPECT_TRUE(covers(d, {10, 10, 20, 10}));
    EXPECT_FALSE(reaches(d, {200, 200, 30, 30}));
    // A layer above it that moves takes what it vouched for along: all of it is kept anew.
    tree.container->transform = Affine::translation(0, 30);
    const LayerDamage::Still a = [&](const Layer& l) { return &l == tree.a.get(); };
    EXPECT_TRUE(covers(damage.take(*tree.root, 3, a), {10, 40, 20, 10}));
    // Unchanged: nothing is looked at, and the render inside a clip trusts the kept footprints.
    EXPECT_TRUE(damage.unchanged(*tree.root, 4));
    EXPECT_FALSE(damage.unchanged(*tree.root, 3.5));  // the clock going back
    EXPECT_FALSE(damage.unchanged(*tree.container, 5));  // another tree
    EXPECT_TRUE(damage.take(*tree.root, 6).empty());
}

// The render inside a clip leaves out what lies outside it and draws the rest exactly as a
// whole render does.
TEST(LayerDamage, ARenderInsideAClipEqualsAWholeRenderThere) {
    Tree tree;
    tree.container->addSublayer(curve({0, 0, 120, 60}, 3));
    auto multiplied = filled({50, 5, 30, 40}, {0.9, 0.8, 0.1, 1});
    multiplied->compositingFilter = BlendMode::multiply;
    multiplied->opacity = 0.7;
    tree.container->addSublayer(multiplied);

    LayerDamage damage;
    damage.take(*tree.root, 1);
    for (const Rect clip : {Rect{0, 0, 64, 32}, Rect{32, 16, 64, 32}, Rect{192, 192, 32, 32}, Rect{100, 100, 16, 16}}) {
        Canvas whole(256, 256, 2), inside(256, 256, 2);
        whole.fill({0.98, 0.97, 0.94, 1});
        inside.fill({0.98, 0.97, 0.94, 1});
        for (Canvas* c : {&whole, &inside}) {
            cairo_identity_matrix(c->cr());
            cairo_rectangle(c->cr(), clip.x * 2, clip.y * 2, clip.w * 2, clip.h * 2);
            cairo_clip(c->cr());
            cairo_scale(c->cr(), 2, 2);
        }
        layers::render(whole.cr(), *tree.root, 1);
        damage.render(inside.cr(), *tree.root, 1);
        cairo_surface_flush(whole.surface());
        cairo_surface_flush(inside.surface());
        const size_t bytes = size_t(cairo_image_surface_get_stride(whole.surface())) * 512;
        EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(whole.surface()),
                              cairo_image_surface_get_data(inside.surface()), bytes),
                  0)
            << clip.x << " " << clip.y;
    }
}

TEST(Damage, TilesHoldEveryPixelTouchedAndOneMore) {
    const int w = 300, h = 200, t = Damage::kTile;
    struct Case {
        Rect r;
        double scale;
        std::vector<PixelBox> tiles;
    };
    const Case cases[] = {
        {{10, 10, 5, 5}, 1, {{0, 0, t, t}}},
        // One pixel of margin reaches into the next tile.
        {{122, 10, 6, 5}, 1, {{0, 0, t, t}, {t, 0, 2 * t, t}}},
        // At 2 pixels a point, the same rectangle lies further in; the last tile is cut.
        {{70, 70, 5, 5}, 2, {{t, t, 2 * t, h}}},
        {{290, 150, 50, 50}, 1, {{2 * t, t, w, h}}},
        {{-50, -50, 10, 10}, 1, {}},
        {Rect::null(), 1, {}},
    };
    for (const Case& c : cases) {
        Damage d;
        d.add(c.r);
        EXPECT_EQ(d.tiles(c.scale, w, h), c.tiles) << c.r.x << " " << c.r.y << " at " << c.scale;
    }
    Damage unknown;
    unknown.add(Rect{0, 0, std::numeric_limits<double>::infinity(), 4});
    EXPECT_TRUE(unknown.whole());
    EXPECT_EQ(unknown.tiles(1, w, h), Damage::allTiles(w, h));
    EXPECT_EQ(Damage::allTiles(w, h).size(), 6u);
    EXPECT_TRUE(Damage().tiles(1, w, h).empty());
}

// A settled layer is drawn once into a picture on the pixel grid and copied after: moved by
// whole pixels it shows the same pixels; moved by a fraction of one, or changed, it is drawn
// again.
TEST(LayerRender, ASettledLayerIsDrawnOnceOnThePixelGridAndCopiedAfter) {
    auto root = std::make_shared<Layer>();
    root->anchorPoint = {0, 0};
    auto stroke = curve({10.3, 7.6, 60, 30}, 2.5);
    root->addSublayer(stroke);

    auto drawnAt = [&](double dx, double dy) {
        auto c = std::make_unique<Canvas>(100, 60, 2);
        cairo_translate(c->cr(), dx, dy);
        layers::render(c->cr(), *root, 1);
        cairo_surface_flush(c->surface());
        return c;
    };
    const auto first = drawnAt(0, 0);
    const void* picture = stroke->renderKept.get();
    ASSERT_NE(picture, nullptr);
    // Three whole device pixels right (1.5 points at 2 pixels a point), one down.
    const auto moved = drawnAt(1.5, 0.5);
    EXPECT_EQ(stroke->renderKept.get(), picture);
    int differ = 0;
    for (int y = 0; y + 1 < first->pixelHeight(); ++y)
        for (int x = 0; x + 3 < first->pixelWidth(); ++x) differ += !(first->pixel(x, y) == moved->pixel(x + 3, y + 1));
    EXPECT_EQ(differ, 0);
    drawnAt(0.25, 0);
    EXPECT_NE(stroke->renderKept.get(), picture);
    const void* quarter = stroke->renderKept.get();
    stroke->strokeColor = Color{0.8, 0.1, 0.1, 1};
    drawnAt(0.25, 0);
    EXPECT_NE(stroke->renderKept.get(), quarter);
    // A layer that moves is drawn as it goes, not kept.
    BasicAnimation fade(KeyPath::strokeEnd, 0.0, 1.0);
    fade.duration = 1;
    auto revealed = curve({0, 0, 20, 20}, 1);
    revealed->add(fade, "reveal", 0);
    root->addSublayer(revealed);
    drawnAt(0, 0);
    EXPECT_EQ(revealed->renderKept, nullptr);
}
