// A step of the learner's taken back item by item over the page as it stands: what the step
// did goes back, what others did since stays, and what the step can no longer take back is
// named.
#include "ModelTestSupport.h"
#include "model/LearnerChange.h"

#include <gtest/gtest.h>

using namespace nolby;
using namespace nolby::test;

namespace {

using Placed = LearnerChange::Placed;

// A negative `by` is used by the cases below for items the flow carried to the next page (-96,
// -196).
PageItem movedDown(const PageItem& item, double by) { return item.shifted(by, item.top()); }

// Taken by value, so the caller's item keeps its own turn; every alternative of the variant must
// carry a `turn` field for the visit to compile.
PageItem readIn(PageItem item, int64_t turn) {
    std::visit([&](auto& x) { x.turn = turn; }, item.value);
    return item;
}

// Only the text changes, so the copy keeps the id and the cases still match it to the same item.
TextItem rewritten(TextItem t, std::string text) {
    t.text = std::move(text);
    return t;
}

// The samples are floats, so a stroke at 250 and one moved from it are compared after 32-bit
// rounding.
StrokeItem learnerStroke(double y) { return StrokeItem{{40, float(y), 0.5f, 90, float(y + 3.3), 0.5f}, "learner", 2, "pen"}; }

}  // namespace

// Each case gives the page before the step, after it, and as it stands now, and expects the undone
// page, the ids held, and the ids taken off other pages.
TEST(LearnerChange, TakesBackTheStepAloneOverWhatOthersDidSince) {
    const TextItem a = note(100, "a"), b = note(200, "b"), mine = note(300, "mine"), theirs = note(700, "theirs");
    const StrokeItem s = learnerStroke(250);
    const BlockItem reply = paragraph(500);
    // Placed pairs this page id with the item as it stands there.
    const Uuid elsewhere = Uuid::random();  // a page after the step's
    struct Case {
        const char* name;
        std::vector<PageItem> before, after, now;
        // An added id goes on undo unless it was changed since, in which case it stays and is
        // listed in `held`.
        std::vector<Uuid> added;  // by the step
        std::map<Uuid, Placed> afterElsewhere, nowElsewhere;
        std::vector<PageItem> result;
        // Ids of items the undo leaves as they stand now because they were changed or removed
        // since the step.
        std::vector<Uuid> held;
        // Ids of the step's items that the undo removed from a page other than the step's.
        std::set<Uuid> offOtherPages;
    };
    const std::vector<Case> cases = {
        {"the step's note goes; another's note and edit stay",
         {a, b}, {a, b, mine}, {a, rewritten(b, "b, theirs"), mine, theirs}, {mine.id}, {}, {},
         {a, rewritten(b, "b, theirs"), theirs}, {}, {}},
        {"an erased stroke comes back in its place",
         {a, s, b}, {a, b}, {a, b, theirs}, {}, {}, {},
         {a, s, b, theirs}, {}, {}},
        {"what the step moved goes back where it stood, however far it moved since",
         {a, b}, {a, movedDown(b, 50)}, {a, movedDown(b, 70)}, {}, {}, {},
         {a, b}, {}, {}},
        {"what the step only moved and another changed goes back up, changed",
         {a, b}, {a, movedDown(b, 50)}, {a, movedDown(rewritten(b, "b, theirs"), 50)}, {}, {}, {},
         {a, rewritten(b, "b, theirs")}, {}, {}},
        {"the step's note changed elsewhere since is held",
         {a}, {a, mine}, {a, rewritten(mine, "mine, theirs")}, {mine.id}, {}, {},
         {a, rewritten(mine, "mine, theirs")}, {mine.id}, {}},
        {"a note the step changed, removed elsewhere since, stays gone and is held",
         {a, b}, {a, rewritten(b, "b, mine")}, {a}, {}, {}, {},
         {a}, {b.id}, {}},
        {"a note the step changed, changed elsewhere too, is held",
         {a, b}, {a, rewritten(b, "b, mine")}, {a, rewritten(b, "b, theirs")}, {}, {}, {},
         {a, rewritten(b, "b, theirs")}, {b.id}, {}},
        {"what the step only moved, removed elsewhere since, is not held",
         {a, b}, {a, movedDown(b, 50)}, {a}, {}, {}, {},
         {a}, {}, {}},
        {"the turn that read the step's writing stays on what comes back; read, it still goes",
         {a, s}, {a, movedDown(s, 40), mine}, {a, readIn(movedDown(s, 40), 3), readIn(mine, 3)}, {mine.id}, {}, {},
         {a, readIn(s, 3)}, {}, {}},
        {"what others wrote while the step was made stays",
         {a}, {a, reply, theirs, mine}, {a, reply, theirs, mine}, {mine.id}, {}, {},
         {a, reply, theirs}, {}, {}},
        {"what the step's flow carried to the next page comes back",
         {a, b}, {a}, {a, theirs}, {}, {{b.id, {elsewhere, movedDown(b, -96)}}}, {{b.id, {elsewhere, movedDown(b, -96)}}},
         {a, theirs, b}, {}, {}},
        {"the step's note carried to the next page goes from there",
         {a}, {a}, {a}, {mine.id}, {{mine.id, {elsewhere, movedDown(mine, -196)}}}, {{mine.id, {elsewhere, movedDown(mine, -196)}}},
         {a}, {}, {mine.id}},
    };
    for (const Case& c : cases) {
        // What the step left is worked out once, from before, after and what was carried
        // elsewhere; undo reads it through a pointer.
        const LearnerChange::Left left = LearnerChange::Left::of(c.before, c.after, c.afterElsewhere);
        const LearnerChange::Undone undone = LearnerChange::undo(c.before, &left, c.added, {c.now, c.nowElsewhere});
        EXPECT_EQ(undone.items, c.result) << c.name;
        EXPECT_EQ(undone.held, c.held) << c.name;
        EXPECT_EQ(undone.offOtherPages, c.offOtherPages) << c.name;
    }
}

// A stroke moved by the page's flow is rounded sample by sample (32 bits): it has still
// only moved.
TEST(LearnerChange, AStrokeMovedByFlowHasOnlyMoved) {
    // Values such as 401.13f and 789.01f fall between float steps, so moving them rounds each
    // sample.
    const StrokeItem s{{40.1f, 333.3f, 0.5f, 90.7f, 401.13f, 0.4f, 12, 789.01f, 1}, "learner", 2, "pen"};
    // 1e3 / 7 is about 142.857, which no float sum reproduces exactly; hence the 1e-3 tolerance.
    for (const double by : {46.28, -0.1, 1e3 / 7}) {
        const std::optional<double> moved = LearnerChange::movedBy(s, movedDown(s, by));
        ASSERT_TRUE(moved) << by;
        EXPECT_NEAR(*moved, by, 1e-3);
    }
    StrokeItem other = s;
    // One sample's first value is off by 1, so the stroke no longer matches any shift of `s`.
    other.pts[0] += 1;
    EXPECT_FALSE(LearnerChange::movedBy(s, movedDown(other, 10)));
    // A stroke and a note never count as moved copies of each other, even at the same y.
    EXPECT_FALSE(LearnerChange::movedBy(PageItem(s), PageItem(note(333.3))));
}
