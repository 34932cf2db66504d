// Pages in view, the reading page, the next page, and moving to a page: plain sets, leaf
// flips and curls that land on the manual clock, and the live pen's look.
#include "NoteTestSupport.h"

#include "ink/Freehand.h"

#include <gtest/gtest.h>

using namespace nolby;
using namespace nolby::test;

namespace {

Notebook pages(size_t count) { return notebookOf(std::vector<std::vector<PageItem>>(count)); }

using Pattern = Haptics::Pattern;

}  // namespace

// Spreads pair pages (1, 2), (3, 4) and so on, with page 0 alone, so index 3 or 4 of five pages
// shows {3, 4}; scrolling shows every page whatever the spread.
TEST(NotebookModelNavigation, PagesInView) {
    struct Case {
        size_t pages;
        int index;
        bool spread, scroll;
        std::vector<int> view;
    };
    const Case cases[] = {
        {5, 0, true, false, {0}},     {2, 1, true, false, {1}},       {5, 4, true, false, {3, 4}},
        {5, 3, true, false, {3, 4}},  {5, 2, false, false, {2}},      {3, 1, false, true, {0, 1, 2}},
        {3, 1, true, true, {0, 1, 2}},
    };
    // Each case gets a fresh rig, so no setting carries over from the case before.
    for (const Case& c : cases) {
        ModelRig rig;
        NotebookModel& m = rig.open(pages(c.pages));
        m.pageIndex.set(c.index);
        m.spread.set(c.spread);
        m.scroll.set(c.scroll);
        EXPECT_EQ(m.inView(), c.view) << c.pages << " pages at " << c.index;
    }
}

// Ink is what primeInk gives; page 2's block has none, so in the scrolled view {0, 1, 2, 3} the
// last page with ink is 1.
TEST(NotebookModelNavigation, TheReadingPageIsTheLastInViewWithInk) {
    ModelRig rig;
    BlockItem inked = paragraph(200);
    BlockItem empty;  // a block without ink
    empty.json = R"({"t":"nothing"})";
    NotebookModel& m = rig.open(notebookOf({{}, {inked}, {empty}, {}}));
    primeInk(m, inked, 200, 240);
    m.pageIndex.set(3);
    // With no ink in view, the reading page falls back to the page at the index.
    EXPECT_EQ(m.readingPage(), 3);  // one page at a time: no ink in view
    m.scroll.set(true);
    EXPECT_EQ(m.readingPage(), 1);
}

TEST(NotebookModelNavigation, TheNextPage) {
    struct Case {
        std::vector<bool> written;  // per page: holds an item
        int index;
        bool spread, scroll;
        std::optional<int> next;
        size_t pagesAfter;
    };
    // For example, a spread at index 1 shows (1, 2); page 2 is written and page 3 exists, so 3 is
    // the answer and the page count stays 5. At index 2 with three pages, the same spread needs a
    // fourth page, which is appended.
    const Case cases[] = {
        {{false, false}, 1, false, false, std::nullopt, 2},   // nothing in view written
        {{true, false}, 0, false, false, 1, 2},               // an existing page
        {{false, true}, 1, false, false, 2, 3},               // a new page after a written one
        {{true, false, false}, 0, false, true, 3, 4},         // scrolling: always a new page
        {{false, false, false}, 0, false, true, std::nullopt, 3},
        {{false, true, true, false, false}, 1, true, false, 3, 5},  // spread (1, 2) → 3
        {{false, true, true}, 2, true, false, 3, 4},          // the next spread begins on a new page
    };
    for (const Case& c : cases) {
        ModelRig rig;
        std::vector<std::vector<PageItem>> items;
        for (bool w : c.written) items.push_back(w ? std::vector<PageItem>{paragraph(200)} : std::vector<PageItem>{});
        NotebookModel& m = rig.open(notebookOf(items));
        m.pageIndex.set(c.index);
        m.spread.set(c.spread);
        m.scroll.set(c.scroll);
        // nextPageIndex may append a page, so the count is checked after the call.
        EXPECT_EQ(m.nextPageIndex(), c.next) << c.written.size() << " pages at " << c.index;
        EXPECT_EQ(m.nb->pages.size(), c.pagesAfter);
        // An appended page is no undo step.
        EXPECT_TRUE(m.undoStack.empty());
    }
}

// Page 0 is the current page, and 3 and -1 lie off the three pages.
TEST(NotebookModelNavigation, NoMoveToTheCurrentPageOrOffThePagesButThenRuns) {
    ModelRig rig;
    NotebookModel& m = rig.open(pages(3));
    m.click({100, 300}, 0);
    type(m, "open");
    int ran = 0;
    // Each refused move still runs its completion at once.
    for (int to : {0, 3, -1}) m.go(to, true, false, [&] { ++ran; });
    EXPECT_EQ(ran, 3);
    EXPECT_TRUE(m.editing.get());  // not committed
    EXPECT_EQ(m.nb->lastPage, 0);
    rig.settle();
    // The open note is neither committed nor saved after the scheduler settles.
    EXPECT_FALSE(rig.store.onDisk(m.nb->id));  // nothing saved
}

TEST(NotebookModelNavigation, PlainMovesCommitAndSave) {
    struct Case {
        bool spread, scroll;
        Size view;
        int from, to;
    };
    // None of these cases animates: scrolling, a target inside the shown spread, and a zero view
    // size all set the index directly.
    const Case cases[] = {
        {false, true, {800, 600}, 0, 3},  // scrolling
        {true, false, {800, 600}, 4, 3},  // the same spread (3, 4)
        {false, false, {0, 0}, 0, 2},     // one page, the view not measured yet
    };
    for (const Case& c : cases) {
        ModelRig rig;
        NotebookModel& m = rig.open(pages(5));
        m.pageIndex.set(c.from);
        m.spread.set(c.spread);
        m.scroll.set(c.scroll);
        m.viewSize.set(c.view);
        m.click({100, 300}, c.from);
        type(m, "note");
        bool ran = false;
        m.go(c.to, true, false, [&] { ran = true; });
        EXPECT_TRUE(ran);
        EXPECT_EQ(m.pageIndex.get(), c.to);
        EXPECT_FALSE(m.turning());
        EXPECT_FALSE(m.editing.get());
        // The note is committed onto the page it was opened on, not the target.
        EXPECT_EQ(m.nb->pages[c.from].items.size(), 1u);
        EXPECT_EQ(m.nb->lastPage, c.to);
        // Plain moves play no haptic pattern.
        EXPECT_TRUE(rig.haptics->played.empty());
    }
}

TEST(NotebookModelNavigation, AFlipLandsWhenItsTimeIsUp) {
    ModelRig rig;
    NotebookModel& m = rig.open(pages(5));
    m.spread.set(true);
    m.pageIndex.set(2);  // spread (1, 2)
    // Moving the clock to 3 first shows that the motion's begin is the clock time at the call.
    rig.scheduler().advance(3);
    bool landed = false;
    m.go(4, true, false, [&] { landed = true; });

    ASSERT_TRUE(m.leaf.get());
    // The leaf carries 1 and 3, the first pages of the spreads (1, 2) and (3, 4), not the indexes
    // 2 and 4.
    EXPECT_EQ(*m.leaf.get(), (NotebookModel::Leaf{true, 1, 3, 1}));
    ASSERT_TRUE(m.motion.get());
    const NotebookModel::Motion& flip = *m.motion.get();
    EXPECT_EQ(flip.from, (Point{0, 0}));
    EXPECT_EQ(flip.to, (Point{1, 0}));
    EXPECT_EQ(flip.curve, (TimingFunction{0.3, 0.1, 0.2, 1.0}));
    EXPECT_EQ(flip.begin, 3);
    EXPECT_EQ(flip.duration, 0.5);
    EXPECT_EQ(rig.haptics->played, std::vector<Pattern>{Pattern::levelChange});
    EXPECT_TRUE(m.turning());

    // After 0.49 of the 0.5 flip nothing has landed; the last 0.01 lands it, runs the completion,
    // clears leaf and motion and records lastPage.
    rig.scheduler().advance(0.49);
    EXPECT_EQ(m.pageIndex.get(), 2);
    EXPECT_FALSE(landed);
    rig.scheduler().advance(0.01);
    EXPECT_EQ(m.pageIndex.get(), 4);
    EXPECT_TRUE(landed);
    EXPECT_FALSE(m.leaf.get());
    EXPECT_FALSE(m.motion.get());
    EXPECT_EQ(m.nb->lastPage, 4);
}

TEST(NotebookModelNavigation, CurlsForwardAndBack) {
    struct Case {
        int from, to;
        bool slow;
        NotebookModel::Curl curl;  // as it stands once started: the finger at its end
        Point start;
        TimingFunction curve;
        double seconds;
    };
    const double w = 800, h = 600;
    // With an 800 by 600 view, away is (-1080, 576) and corner is (800, 600).
    const Point away{-1.35 * w, h - 0.04 * h}, corner{w, h};
    // Forward curls run from just inside the corner, at (798, 598), out to away, and back curls
    // run the other way. Both carry the pages 1 and 3, and slow lengthens 0.72 to 1.05 and 0.7 to
    // 1.0.
    const Case cases[] = {
        {1, 3, false, {true, 1, 3, corner, away}, {w - 2, h - 2}, {0.4, 0.05, 0.25, 1.0}, 0.72},
        {1, 3, true, {true, 1, 3, corner, away}, {w - 2, h - 2}, {0.4, 0.05, 0.25, 1.0}, 1.05},
        {3, 1, false, {false, 1, 3, corner, corner}, away, {0.3, 0.1, 0.25, 1.0}, 0.7},
        {3, 1, true, {false, 1, 3, corner, corner}, away, {0.3, 0.1, 0.25, 1.0}, 1.0},
    };
    for (const Case& c : cases) {
        ModelRig rig;
        NotebookModel& m = rig.open(pages(5));
        m.pageIndex.set(c.from);
        m.viewSize.set({w, h});
        m.go(c.to, true, c.slow);
        ASSERT_TRUE(m.curl.get());
        EXPECT_EQ(*m.curl.get(), c.curl);
        const NotebookModel::Motion& motion = *m.motion.get();
        EXPECT_EQ(motion.from, c.start);
        EXPECT_EQ(motion.to, c.curl.finger);
        EXPECT_EQ(motion.curve, c.curve);
        // The curve meets its ends exactly at begin and at begin plus the case's seconds, so the
        // curl lasts that long.
        EXPECT_EQ(motion.at(motion.begin), c.start);
        EXPECT_EQ(motion.at(motion.begin + c.seconds), c.curl.finger);

        // The page changes only when the full duration has passed.
        rig.scheduler().advance(c.seconds - 0.01);
        EXPECT_EQ(m.pageIndex.get(), c.from);
        rig.scheduler().advance(0.01);
        EXPECT_EQ(m.pageIndex.get(), c.to);
        EXPECT_FALSE(m.curl.get());
    }
}

TEST(NotebookModelNavigation, AMoveDuringAFlipLandsTheFlipFirst) {
    ModelRig rig;
    NotebookModel& m = rig.open(pages(7));
    m.spread.set(true);
    m.pageIndex.set(1);
    int firstDone = 0;
    m.go(3, true, false, [&] { ++firstDone; });
    rig.scheduler().advance(0.2);
    // The second go comes 0.2 into the first flip.
    m.go(5, true, false);  // the first flip lands on 3 at once, then the second starts
    EXPECT_EQ(firstDone, 1);
    EXPECT_EQ(m.pageIndex.get(), 3);
    EXPECT_EQ(m.leaf.get()->from, 3);
    EXPECT_EQ(m.leaf.get()->to, 5);

    // The clock is now at 0.5 from the first go; its landing has already happened and must not
    // fire again.
    rig.scheduler().advance(0.3);  // when the first flip would have landed: nothing moves
    EXPECT_EQ(m.pageIndex.get(), 3);
    EXPECT_EQ(firstDone, 1);
    // The second flip began at 0.2, so it lands 0.5 later.
    rig.scheduler().advance(0.2);
    EXPECT_EQ(m.pageIndex.get(), 5);
    EXPECT_FALSE(m.turning());
}

TEST(NotebookModelNavigation, TheCompletionRunsWhenTheModelIsGone) {
    ModelRig rig;
    NotebookModel& m = rig.open(pages(3));
    // A 400 by 869 view shows one page at a time, so this go curls rather than setting the index.
    m.viewSize.set({400, 869});
    bool ran = false;
    m.go(1, true, false, [&] { ran = true; });
    // The model is destroyed mid-curl; one second covers a 0.72 forward curl.
    rig.model.reset();
    rig.scheduler().advance(1);
    EXPECT_TRUE(ran);
}

TEST(NotebookModelNavigation, ACurlEndingOutsideThePagesOnlyClearsAndSaves) {
    ModelRig rig;
    NotebookModel& m = rig.open(pages(3));
    m.pageIndex.set(2);
    // Set directly, with no motion running.
    m.curl.set(NotebookModel::Curl{true, 2, 1, {400, 869}, {0, 0}});  // as a launch hook may
    // -3 is outside the three pages, so only the curl is cleared and the current page is saved as
    // lastPage.
    m.finishCurl(-3);
    EXPECT_FALSE(m.curl.get());
    EXPECT_EQ(m.pageIndex.get(), 2);
    EXPECT_EQ(m.nb->lastPage, 2);
    m.curl.set(NotebookModel::Curl{true, 2, 1, {400, 869}, {0, 0}});
    // An index inside the pages lands there.
    m.finishCurl(1);
    EXPECT_EQ(m.pageIndex.get(), 1);
}

TEST(NotebookModelNavigation, TheLivePen) {
    struct Case {
        std::string pen, marker;
        Color color;
    };
    // learner and ink both map to the yellow marker; an unknown name keeps its own name as marker
    // and falls back to Ink::ink for colour.
    const Case cases[] = {
        {"learner", "yellow", Ink::learner},
        {"ink", "yellow", Ink::color(std::string("ink"), Ink::ink)},
        {"red", "red", Ink::color(std::string("red"), Ink::ink)},
        {"no such ink", "no such ink", Ink::ink},
    };
    for (const Case& c : cases) {
        ModelRig rig;
        NotebookModel& m = rig.open(pages(1));
        m.pen.set(c.pen);
        EXPECT_EQ(m.markerName(), c.marker);
        EXPECT_EQ(m.penColor(), c.color) << c.pen;
    }

    ModelRig rig;
    NotebookModel& m = rig.open(pages(1));
    // Without a live stroke there is no outline.
    EXPECT_FALSE(m.liveOutline());
    NotebookModel::Live live;
    // Six samples all at pressure 0.5 count as having no real pressure, so the outline is built
    // with simulated pressure.
    for (int i = 0; i < 6; ++i) live.samples.push_back({{10.0 + 8 * i, 50.0 + i}, 0.5});
    m.live.set(live);
    const Path simulated = *m.liveOutline();
    Freehand::Options pen{2.5, 0.55, 0.42, 6, 8, 0.25, true};
    std::vector<Freehand::Sample> samples;
    for (const auto& s : live.samples) samples.push_back({s.point, s.pressure});
    // Only bounding boxes are compared, which is enough to tell the option sets apart.
    EXPECT_EQ(simulated.boundingBox(), Freehand::outline(samples, pen).boundingBox());

    live.samples[3].pressure = 0.6;  // a real pressure: no simulation
    samples[3].pressure = 0.6;
    m.live.set(live);
    pen.simulatePressure = false;
    EXPECT_EQ(m.liveOutline()->boundingBox(), Freehand::outline(samples, pen).boundingBox());

    // The highlighter's stroke in progress is outlined as it will be stored.
    live.tool = NotebookModel::Tool::marker;
    m.live.set(live);
    // The marker uses its own options whatever the samples' pressures.
    const Freehand::Options marker{11, 0, 0.55, 0, 0, 0.25, false};
    EXPECT_EQ(m.liveOutline()->boundingBox(), Freehand::outline(samples, marker).boundingBox());
}

TEST(NotebookModelNavigation, UndoOnAnotherPageFlipsThere) {
    ModelRig rig;
    NotebookModel& m = rig.open(pages(5));
    m.spread.set(true);
    m.click({100, 300}, 1);
    type(m, "on page 1");
    m.commitEditing();
    m.pageIndex.set(4);
    // Undo of a note on page 1, while page 4 is shown in spreads, starts a leaf flip instead of
    // changing the index at once.
    ASSERT_TRUE(m.undo());
    EXPECT_TRUE(m.leaf.get());
    rig.scheduler().advance(NotebookModel::flipSeconds);
    EXPECT_EQ(m.pageIndex.get(), 1);
}
