// A reply written out on the page stage from start to end: a heading, maths, a figure and a
// sketch whose painting comes three seconds later. Once written, the page shows exactly the
// blocks drawn whole.
#include "StageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nolby;
using namespace nolby::testing;

namespace {

// How a frame differs from the page drawn whole: pixels far apart, ink pixels of the whole
// page, and the largest difference of a channel.
struct Difference {
    int differ = 0, inked = 0;
    double worst = 0;
};

Difference compared(const Canvas& last, const Canvas& whole) {
    Difference d;
    for (int y = 0; y < last.pixelHeight(); ++y)
        for (int x = 0; x < last.pixelWidth(); ++x) {
            const Color a = last.pixel(x, y), b = whole.pixel(x, y);
            const double gap = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            d.worst = std::max(d.worst, gap);
            d.differ += gap > 40 / 255.0;
            d.inked += nolby::testing::inked(whole, x, y);
        }
    return d;
}

// Writes the pizza reply (whose items are `ids`) to its end, its sketch's painting coming
// three seconds in; true when every item was reported once per job in the order written, the
// painting a job of its own after its caption and placeholder.
bool writtenToTheEnd(StageDesk& d, const std::vector<Uuid>& ids) {
    d.run(3);
    if (!d.paint(ids[3], tools::samplePainting(704, 324)) || !d.runUntilIdle(120)) return false;
    d.run(1);
    std::vector<Uuid> expected = ids;
    expected.push_back(ids[3]);
    return d.finished() == expected;
}

}  // namespace

TEST(WritingAReply, TheLastFrameIsTheReplyDrawnWhole) {
    StageDesk d;
    const std::vector<Uuid> ids = d.reply(pizzaReply(), 11);
    ASSERT_TRUE(writtenToTheEnd(d, ids));

    auto last = d.frame(d.clock->now());
    auto whole = d.whole();
    ASSERT_EQ(last->pixelWidth(), whole->pixelWidth());
    const Difference diff = compared(*last, *whole);
    EXPECT_GT(diff.inked, 20000);
    // Antialiasing at the edges of strokes drawn as shapes rather than bitmaps, no more.
    EXPECT_LT(diff.differ, diff.inked / 100) << "worst " << diff.worst * 255;
    // Nothing is left animating: no drops, no sheets.
    EXPECT_FALSE(d.stage().animating(d.clock->now()));
}

TEST(WritingAReply, StrokesFollowOneAnotherDownThePage) {
    StageDesk d;
    d.reply(pizzaReply(), 11);
    ASSERT_TRUE(d.runUntilIdle(120));
    double end = 0;
    for (const auto& s : d.scheduled()) {
        EXPECT_FALSE(s.stroke.beside);
        EXPECT_GE(s.stroke.start, end - 1e-9);  // no overlap
        EXPECT_GE(s.stroke.start, s.at);
        end = s.stroke.start + s.stroke.dur;
    }
    EXPECT_GT(d.scheduled().size(), 10u);
}

// The learner opens a note where the rest of a reply is still to be written: the blocks the
// pen has not reached move on below it, some of them built ahead of their time already. They
// are written where they now stand, after what was being written, and nothing is written
// where they stood.
TEST(WritingAReply, BlocksMovedBeforeThePenReachedThemAreWrittenWhereTheyGo) {
    StageDesk d;
    const std::vector<Uuid> ids = d.reply(pizzaReply(), 11);
    d.run(0.6);  // the first block is being written
    ASSERT_FALSE(d.writer().untouched(ids[0]));
    for (size_t i = 1; i < ids.size(); ++i) {
        ASSERT_TRUE(d.writer().untouched(ids[i])) << i;
        d.move(ids[i], 160);
        ASSERT_TRUE(d.writer().shift(ids[i], 160)) << i;
    }
    d.sync();
    ASSERT_TRUE(writtenToTheEnd(d, ids)) << "written in the same order";
    const Difference diff = compared(*d.frame(d.clock->now()), *d.whole());
    EXPECT_GT(diff.inked, 20000);
    EXPECT_LT(diff.differ, diff.inked / 100) << "worst " << diff.worst * 255;
}
