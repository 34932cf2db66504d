// Bounds without ink: what the sheet asks of pages far from view.
#include "model/InkCache.h"
#include "model/ModelTestSupport.h"

#include "ink/Ink.h"

#include <gtest/gtest.h>

using namespace nolby;
using namespace nolby::test;

namespace {

const Geo kBoundsGeo{400, 869};
const Color kBoundsAccent = Ink::color(std::string("blue"), Ink::ink);

std::vector<PageItem> items() {
    const TextItem plain = note(100, "a note with {red:colour} and $\\frac{1}{2}$");
    TextItem margin = note(100, "a note about colour");
    margin.anchor = Rect{40, 300, 80, 20};
    margin.about = "colour";
    StrokeItem stroke{{10, 400, 0.5, 30, 420, 0.7, 60, 410, 0.4}, "blue", 2.4, "pen"};
    BlockItem block;
    block.json = R"({"t":"p","text":"Fractions are parts of a whole."})";
    block.y = 500;
    block.h = 60;
    block.seed = 7;
    BlockItem box;
    box.json = R"({"t":"mark","style":"ring"})";
    box.box = Rect{50, 600, 100, 30};
    box.seed = 8;
    BlockItem empty;
    empty.json = "{}";
    return {plain, margin, stroke, block, box, empty};
}

}  // namespace

// The bounds asked for alone are those of the item's entry, and keep no operations.
TEST(InkCacheBounds, BoundsAloneAreTheEntrysBoundsWithoutItsInk) {
    for (const PageItem& item : items()) {
        InkCache alone, whole;
        const Rect bounds = alone.inkBounds(item, kBoundsGeo, kBoundsAccent);
        EXPECT_EQ(bounds, whole.entry(item, kBoundsGeo, kBoundsAccent).bounds) << item.value.index();
        EXPECT_TRUE(alone.store().empty());
        EXPECT_EQ(alone.boundsStore().count(item.id()), 1u);
        EXPECT_EQ(alone.inkBounds(item, kBoundsGeo, kBoundsAccent), bounds);  // kept
        // The ink is laid out when asked for, and answers from then on.
        EXPECT_EQ(alone.entry(item, kBoundsGeo, kBoundsAccent).bounds, bounds);
        EXPECT_EQ(alone.inkBounds(item, kBoundsGeo, kBoundsAccent), bounds);
    }
}

// An item moved up or down keeps its bounds, moved with it, as an entry does; other changes
// lay it out again.
TEST(InkCacheBounds, MovedOrChangedAsAnEntryIs) {
    for (const PageItem& item : items()) {
        InkCache alone, whole;
        alone.inkBounds(item, kBoundsGeo, kBoundsAccent);
        whole.entry(item, kBoundsGeo, kBoundsAccent);
        const PageItem moved = item.shifted(37.5, 0);
        EXPECT_EQ(alone.inkBounds(moved, kBoundsGeo, kBoundsAccent), whole.entry(moved, kBoundsGeo, kBoundsAccent).bounds);
        EXPECT_EQ(alone.boundsStore().at(item.id()).key, moved.contentHash());
    }
    BlockItem block = *items()[3].block();
    InkCache cache;
    const Rect before = cache.inkBounds(PageItem(block), kBoundsGeo, kBoundsAccent);
    block.json = R"({"t":"p","text":"Fractions are parts of a whole, and a whole is made of parts again."})";
    const Rect after = cache.inkBounds(PageItem(block), kBoundsGeo, kBoundsAccent);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, InkCache().entry(PageItem(block), kBoundsGeo, kBoundsAccent).bounds);
}

// Items never seen are laid out for their bounds together, on background threads and the
// caller's; what was laid out before, or has an entry, is left as it is.
TEST(InkCacheBounds, PreparedTogetherAsEachAlone) {
    std::vector<PageItem> many;
    for (int i = 0; i < 40; ++i)
        for (const PageItem& item : items()) {
            PageItem copy = item.shifted(i, 0);
            std::visit([](auto& v) { v.id = Uuid::random(); }, copy.value);
            many.push_back(copy);
        }
    std::vector<const PageItem*> pointers;
    for (const PageItem& item : many) pointers.push_back(&item);

    InkCache prepared;
    prepared.entry(many[0], kBoundsGeo, kBoundsAccent);
    {
        LoopScheduler threads;
        prepared.prepareBounds(pointers, kBoundsGeo, kBoundsAccent, threads);
    }
    EXPECT_EQ(prepared.store().size(), 1u);
    EXPECT_EQ(prepared.boundsStore().size(), many.size() - 1);
    InkCache alone;
    for (const PageItem& item : many) {
        const InkCache::Bounds* kept = prepared.boundsStore().count(item.id()) ? &prepared.boundsStore().at(item.id()) : nullptr;
        if (kept) {
            EXPECT_EQ(kept->key, item.contentHash());
        }
        EXPECT_EQ(prepared.inkBounds(item, kBoundsGeo, kBoundsAccent), alone.inkBounds(item, kBoundsGeo, kBoundsAccent));
    }
    // On a scheduler whose jobs wait, the caller lays every item out itself.
    ManualScheduler manual;
    InkCache waiting;
    waiting.prepareBounds(pointers, kBoundsGeo, kBoundsAccent, manual);
    EXPECT_EQ(waiting.boundsStore().size(), many.size());
}
