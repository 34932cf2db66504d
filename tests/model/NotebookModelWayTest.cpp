// The next step a notebook offers and what it is decided from: the open question, new ink,
// later ink, the turn cue, the next label; following a step; the review list; prompts.
#include "NoteTestSupport.h"

#include <gtest/gtest.h>

using namespace nolby;
using namespace nolby::test;

namespace {

using Way = NotebookModel::Way;
using Kind = Way::Kind;

// A learner stroke whose ink is exactly the rectangle.
StrokeItem inkedStroke(NotebookModel& m, Rect r, std::optional<int64_t> turn = 1) {
    // penStroke starts the stroke at the rectangle's corner with the given turn stamp; priming the
    // cache with box(r) is what makes the stroke's ink measure as exactly r under m.geo().
    StrokeItem s = penStroke(r.x, r.y, turn);
    m.cache->prime(s, {box(r)}, m.geo());
    return s;
}

// Stamping turn 1 marks the block as read by a finished turn, so it never counts as new ink when
// the way is chosen.
BlockItem read(BlockItem b) {
    b.turn = 1;
    return b;
}

}  // namespace

TEST(NotebookModelWay, TheWayInOrder) {
    // Each row sets six inputs and the way expected from them. Busy writing beats everything.
    // While thinking, new ink gives reading, writing waiting on a later page gives turn, and
    // anything else gives reading. Otherwise new ink gives ask, an open question gives skip,
    // writing waiting later or ink later gives turn, and with nothing at all the way is next with
    // no label.
    struct Case {
        const char* state;
        bool busy, thinking, newInk, question, waitingLater, later;
        Way way;
    };
    const Case cases[] = {
        {"busy, whatever else", true, true, true, true, true, true, Way::of(Kind::writing)},
        {"thinking with new ink", false, true, true, false, true, false, Way::of(Kind::reading)},
        {"thinking, writing waits later", false, true, false, false, true, false, Way::of(Kind::turn)},
        {"thinking", false, true, false, true, false, true, Way::of(Kind::reading)},
        {"new ink", false, false, true, true, true, true, Way::of(Kind::ask)},
        {"a question open", false, false, false, true, true, true, Way::of(Kind::skip)},
        {"writing waits later", false, false, false, false, true, false, Way::of(Kind::turn)},
        {"ink later", false, false, false, false, false, true, Way::of(Kind::turn)},
        {"nothing", false, false, false, false, false, false, Way::next(std::nullopt)},
    };
    for (const Case& c : cases) {
        ModelRig rig;
        // Both blocks are read, so only the note at 700 can be new ink; the first page holds the
        // question or the paragraph, never both, and that decides whether a question is open.
        BlockItem question = read(askBlock(200)), para = read(paragraph(200));
        std::vector<PageItem> first{c.question ? question : para};
        if (c.newInk) first.push_back(note(700, "new"));
        // The notebook always has a second page; later only decides whether it holds a read
        // paragraph, which is what later ink looks for.
        NotebookModel& m = rig.open(notebookOf({first, c.later ? std::vector<PageItem>{read(paragraph(300))} : std::vector<PageItem>{}}));
        // Without the question, the paragraph gets primed ink from 200 to 300.
        if (!c.question) primeInk(m, para, 200, 300);
        m.scribe->busy.set(c.busy);
        NotebookModel::TutorStatus status;
        status.thinking = c.thinking;
        m.tutor.set(status);
        // Listing the second page's id as waiting makes the writer hold work on a page that is not
        // in view.
        if (c.waitingLater) m.scribe->waiting.set({m.nb->pages[1].id});
        EXPECT_EQ(m.way(), c.way) << c.state;
    }
}

TEST(NotebookModelWay, WaysCompare) {
    // Ways of kind next compare by their label too, and an absent label differs from any present
    // one.
    EXPECT_EQ(Way::next("a"), Way::next("a"));
    EXPECT_NE(Way::next("a"), Way::next("b"));
    EXPECT_NE(Way::next(std::nullopt), Way::next("a"));
    EXPECT_NE(Way::of(Kind::skip), Way::of(Kind::turn));
}

TEST(NotebookModelWay, NewInk) {
    ModelRig rig;
    NotebookModel& m = rig.open(notebookOf({{read(paragraph(100))}}));
    EXPECT_FALSE(m.hasNewInk());
    // Clicking opens a note at (100, 500) on page 0, and the typing that follows goes into it.
    m.click({100, 500}, 0);
    type(m, "  \t ");
    EXPECT_FALSE(m.hasNewInk());  // a note of spaces is nothing yet
    type(m, "\n");
    EXPECT_TRUE(m.hasNewInk());  // a line break is something
    // Closing the edit and resetting the gap take the open note away, so from here only strokes
    // decide.
    m.editing.set(std::nullopt);
    m.gap.reset();

    // A stroke stamped with turn 3 counts as read; the stroke made without a turn below is one no
    // turn has read.
    StrokeItem stamped = penStroke(40, 600, 3);
    m.mutate(0, false, [&](std::vector<PageItem>& items) { items.push_back(stamped); });
    EXPECT_FALSE(m.hasNewInk());  // a finished turn read it
    m.mutate(0, false, [&](std::vector<PageItem>& items) { items.push_back(penStroke(40, 650)); });
    EXPECT_TRUE(m.hasNewInk());
}

TEST(NotebookModelWay, TheOpenQuestion) {
    ModelRig rig;
    const BlockItem question = read(askBlock(200));
    NotebookModel& m = rig.open(notebookOf({{question}}));
    // The room is the place under the question where its answer goes; the typing checks below
    // compare against its left edge plus 2.
    const Rect room = *NotebookModel::room(question, m.geo());
    ASSERT_TRUE(m.openAsk());
    EXPECT_EQ(m.openAsk()->block.id, question.id);
    EXPECT_EQ(m.openAsk()->room, room);

    struct Case {
        double gapAbove;  // between the stroke's ink and the room
        bool open;
    };
    // The stroke's ink ends gapAbove above the room's top. At 5 the question is no longer open,
    // while at 6.01 and at 7 it stays open, so the cut lies between 5 and 6.01.
    for (const Case& c : {Case{5, false}, Case{7, true}, Case{6.01, true}}) {
        ModelRig r;
        NotebookModel& mm = r.open(notebookOf({{question}}));
        // The ink is 20 high; with gapAbove 7 and a room top at T it runs from T-27 to T-7.
        StrokeItem s = inkedStroke(mm, {100, room.minY() - c.gapAbove - 20, 50, 20});
        mm.mutate(0, false, [&](std::vector<PageItem>& items) { items.push_back(s); });
        EXPECT_EQ(mm.openAsk().has_value(), c.open) << c.gapAbove;
    }

    // Content after the question on the page: no longer open.
    ModelRig later;
    // A read paragraph 20 below the question's bottom, once primed with ink, is content after the
    // question.
    BlockItem after = read(paragraph(question.y + *question.h + 20));
    NotebookModel& ml = later.open(notebookOf({{question, after}}));
    primeInk(ml, after, after.y, after.y + 30);
    EXPECT_FALSE(ml.openAsk());

    // A mark after it is no content: still open.
    ModelRig marked;
    BlockItem mark;
    // A block whose json type is mark stands at 900, after the question, and is passed over as
    // content.
    mark.json = R"({"t":"mark"})";
    mark.y = 900;
    NotebookModel& mm = marked.open(notebookOf({{question, mark}}));
    EXPECT_TRUE(mm.openAsk());

    // Placed but not yet written whole by the writer: the learner cannot read it yet, and it
    // waits for no answer (its room takes no answer, typing does not go there); once written,
    // it does.
    ModelRig writing;
    NotebookModel& mw = writing.open(notebookOf({{question}}));
    // queueWriting hands the question to the writer; until finishPage runs, the question is not
    // written whole.
    const auto stage = queueWriting(mw, writing.scheduler(), question, true);
    EXPECT_FALSE(mw.openAsk()) << "begun, not yet whole";
    // room.minX() + 2 is where typing goes for an answer, so while the question is unwritten the
    // typing spot must lie elsewhere.
    EXPECT_NE(mw.typingSpot().spot->x, room.minX() + 2);
    mw.beginNote({room.midX(), room.midY()}, false);
    ASSERT_TRUE(mw.editing.get());
    EXPECT_NE(mw.editing.get()->x, room.minX() + 2) << "no answer";
    mw.commitEditing();
    // Finishing the page writes the question whole; only then does openAsk return it and the
    // typing spot move to the room.
    mw.scribe->finishPage(mw.nb->pages[0].id);
    ASSERT_TRUE(mw.openAsk());
    EXPECT_EQ(mw.typingSpot().spot->x, room.minX() + 2);
}

// remember appends an idea, moves a repeat to the end instead of adding it twice, and drops the
// oldest once more than six are held.
TEST(NotebookModelWay, TheReviewListKeepsTheNewestSix) {
    ModelRig rig;
    NotebookModel& m = rig.open(notebookOf({{}}));
    // The review list starts absent, not empty.
    EXPECT_FALSE(m.nb->review);
    m.remember("halves");
    EXPECT_EQ(m.nb->review, std::vector<std::string>{"halves"});
    for (const char* idea : {"thirds", "quarters", "fifths", "sixths", "halves"}) m.remember(idea);
    EXPECT_EQ(*m.nb->review, (std::vector<std::string>{"thirds", "quarters", "fifths", "sixths", "halves"}));
    m.remember("sevenths");
    m.remember("eighths");
    EXPECT_EQ(*m.nb->review, (std::vector<std::string>{"quarters", "fifths", "sixths", "halves", "sevenths", "eighths"}));
}

TEST(NotebookModelWay, TheNextLabel) {
    struct Case {
        std::optional<std::string> next, plan;
        int64_t step;
        std::optional<std::string> label;
    };
    const std::string plan = R"({"steps":["Intro","Adding Fractions"]})";
    // A next of only whitespace counts as none and falls back to the plan's step entry,
    // lowercased. A non-blank next is trimmed and kept as written. A step outside the steps list,
    // plan text that is not JSON, or no plan at all gives no label.
    const Case cases[] = {
        {"  \t", plan, 1, "adding fractions"},
        {"  Common Denominators\t", plan, 1, "Common Denominators"},
        {std::nullopt, plan, 2, std::nullopt},
        {std::nullopt, plan, 0, "intro"},
        {std::nullopt, plan, -1, std::nullopt},
        {std::nullopt, "not json", 0, std::nullopt},
        {std::nullopt, std::nullopt, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        ModelRig rig;
        Notebook n = notebookOf({{}});
        n.next = c.next;
        n.plan = c.plan;
        n.step = c.step;
        NotebookModel& m = rig.open(n);
        EXPECT_EQ(m.nextLabel(), c.label) << c.next.value_or("-") << " step " << c.step;
        // With nothing else going on, the way is next carrying that label, an absent label
        // included.
        EXPECT_EQ(m.way(), Way::next(c.label));
    }
}

TEST(NotebookModelWay, FollowingAWay) {
    using Pattern = Haptics::Pattern;
    ModelRig rig;
    BlockItem para = read(paragraph(100));
    NotebookModel& m = rig.open(notebookOf({{para}, {}}));
    primeInk(m, para, 100, 140);
    m.pageIndex.set(1);

    m.follow(Way::of(Kind::turn));  // the last page, and empty: no next page, nothing
    EXPECT_EQ(m.nb->pages.size(), 2u);
    EXPECT_EQ(m.pageIndex.get(), 1);
    // Following reading changes nothing and plays no haptic.
    m.follow(Way::of(Kind::reading));
    EXPECT_TRUE(rig.haptics->played.empty());

    // ask and next each send one ask to the tutor and play the generic pattern once.
    m.follow(Way::of(Kind::ask));
    m.follow(Way::next("go on"));
    EXPECT_EQ(rig.tutor->asks, 2);
    EXPECT_EQ(rig.haptics->played, (std::vector<Pattern>{Pattern::generic, Pattern::generic}));

    m.pageIndex.set(0);
    // Queuing the paragraph's ops with the writer on page 0 gives following writing a job to
    // finish.
    m.scribe->enqueue(m.nb->pages[0].id, para.id, m.entry(para).ops, 0, false);
    ASSERT_FALSE(m.scribe->jobs().empty());
    m.follow(Way::of(Kind::writing));  // the pages in view are written at once
    EXPECT_TRUE(m.scribe->jobs().empty());
    EXPECT_EQ(rig.haptics->played.size(), 3u);

    // From page 0, turn moves to page 1 and plays no haptic.
    m.follow(Way::of(Kind::turn));
    EXPECT_EQ(m.pageIndex.get(), 1);
    EXPECT_EQ(rig.haptics->played.size(), 3u);
}

TEST(NotebookModelWay, SkippingAQuestion) {
    struct Case {
        std::string text;
        std::optional<std::vector<std::string>> review;
    };
    // A question with text puts that text on the review list; a question with empty text leaves
    // the list absent.
    const Case cases[] = {{"What is half of 8?", std::vector<std::string>{"What is half of 8?"}}, {"", std::nullopt}};
    for (const Case& c : cases) {
        ModelRig rig;
        Notebook n = notebookOf({{read(askBlock(200, c.text))}});
        // A verdict of wrong with two misses makes missed() true; skipping clears both and sends
        // one ask.
        n.verdict = "wrong";
        n.misses = 2;
        NotebookModel& m = rig.open(n);
        ASSERT_TRUE(m.openAsk());
        EXPECT_TRUE(m.missed());
        m.follow(Way::of(Kind::skip));
        EXPECT_EQ(m.nb->review, c.review);
        EXPECT_EQ(m.nb->misses, 0);
        EXPECT_FALSE(m.nb->verdict);
        EXPECT_EQ(rig.tutor->asks, 1);
        EXPECT_EQ(rig.haptics->played.size(), 1u);
    }
}

TEST(NotebookModelWay, TheTurnCueAndLaterInk) {
    ModelRig rig;
    NotebookModel& m = rig.open(notebookOf({{}, {}, {}}));
    EXPECT_FALSE(m.turnCue());
    EXPECT_FALSE(m.laterInk());

    // With page 0 in view, only page 2 waiting on the writer shows the cue.
    m.scribe->waiting.set({m.nb->pages[2].id});
    EXPECT_TRUE(m.turnCue());
    m.scribe->waiting.set({m.nb->pages[0].id, m.nb->pages[2].id});
    EXPECT_FALSE(m.turnCue());  // writing waits in view too: that comes first
    m.scribe->waiting.set({});

    // With the tutor running and composing set to 1, the cue shows while page 0 is in view and not
    // once pageIndex is 1.
    rig.tutor->running = true;
    rig.tutor->composing = 1;
    EXPECT_TRUE(m.turnCue());
    m.pageIndex.set(1);
    EXPECT_FALSE(m.turnCue());

    // Content on page 2 is later ink as seen from page 1.
    m.mutate(2, false, [](std::vector<PageItem>& items) { items.push_back(paragraph(100)); });
    EXPECT_TRUE(m.laterInk());
    // While a page curl is set, there is no later ink.
    m.curl.set(NotebookModel::Curl{});
    EXPECT_FALSE(m.laterInk());
    m.curl.set(std::nullopt);
    m.scroll.set(true);
    EXPECT_FALSE(m.laterInk());  // every page is in view
}

TEST(NotebookModelWay, FieldPrompts) {
    using Prompts = std::vector<std::string>;
    {
        ModelRig rig;
        Notebook n = notebookOf({{read(askBlock(200))}});
        NotebookModel& m = rig.open(n);
        // An open question gives answer prompts, longest first; once a verdict is set, the one
        // prompt is Try again.
        EXPECT_EQ(m.fieldPrompts(), (Prompts{"Your answer", "Answer"}));
        m.nb.modify([](Notebook& nb) { nb.verdict = "partly"; });
        EXPECT_EQ(m.fieldPrompts(), (Prompts{"Try again"}));
    }
    ModelRig rig;
    NotebookModel& m = rig.open(notebookOf({{}}));
    // An empty notebook gives learning prompts; once a note is on the page, they become asking
    // prompts, longest first.
    EXPECT_EQ(m.fieldPrompts(), (Prompts{"What do you want to learn?", "Learn anything"}));
    m.mutate(0, false, [](std::vector<PageItem>& items) { items.push_back(note(100, "hi")); });
    EXPECT_EQ(m.fieldPrompts(), (Prompts{"Ask about anything", "Ask anything", "Ask"}));
}
