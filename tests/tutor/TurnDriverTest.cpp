// The turn driver: one turn at a time, where the reply goes, what the learner sees, how a
// turn is recorded, and how a failed or cancelled turn leaves the notebook.
#include "TutorTestSupport.h"

#include "tutor/Gateway.h"

namespace nolby::test {
namespace {

const std::string kPara = R"({"t":"p","text":"A fraction is a part of a whole."})";

// Asking twice sends a single request, and cancelling closes the stream and clears thinking. The
// second half shows that a turn started right after a cancel clears the status error, and that
// only the new turn's reply is recorded.
TEST(TurnDriver, OneTurnAtATime) {
    TutorRig rig;
    NotebookModel& m = rig.open(notebookOf({{note(118, "fractions?")}}));
    rig.ask();
    rig.ask();
    EXPECT_EQ(rig.script.requests.size(), 1u);
    // The error is set by hand so the check after the next ask shows that starting a turn clears
    // it.
    m.tutor.modify([](NotebookModel::TutorStatus& s) { s.error = "old"; });
    rig.session().cancel();
    EXPECT_FALSE(rig.script.open());
    EXPECT_FALSE(m.tutor->thinking);
    // A new turn starts at once, and the old one's stream cannot touch it.
    rig.ask();
    ASSERT_EQ(rig.script.requests.size(), 2u);
    EXPECT_FALSE(m.tutor->error);
    // One turn, not two: the cancelled stream, opened earlier, adds nothing to the record.
    rig.reply({kPara});
    EXPECT_EQ(m.nb->turns.size(), 1u);
}

TEST(TurnDriver, WritingAboveATutorBlockIsAnsweredJustBelowIt) {
    // The question's ink ends at 218. A paragraph topped at 400 or 217 makes the turn insert, one
    // topped at 216 does not, and a page turn at 400 never does.
    struct Case {
        double blockTop;  // the ink top of a block below the question, which ends at 218
        // When set, the block below is a page turn rather than a paragraph.
        bool pto;
        bool insert;
    };
    // A block whose top lies 1 point above the question's bottom still counts as below it.
    for (const Case c : {Case{400, false, true}, Case{217, false, true}, Case{216, false, false}, Case{400, true, false}}) {
        TutorRig rig;
        BlockItem below = c.pto ? pageTurn(c.blockTop) : paragraph(c.blockTop);
        NotebookModel& m = rig.open(notebookOf({{note(200, "why?"), below}}));
        primeInk(m, m.nb->pages[0].items[0], 200, 218);
        primeInk(m, m.nb->pages[0].items[1], c.blockTop, c.blockTop + 40);
        rig.ask();
        // The current turn is read as a Run to reach its insert flag and placer. The assert stops
        // a null turn from being dereferenced.
        const auto* turn = static_cast<const TutorSession::Run*>(rig.session().current().get());
        ASSERT_TRUE(turn);
        EXPECT_EQ(turn->insert, c.insert) << c.blockTop << " " << c.pto;
        EXPECT_EQ(turn->placer.inserting, c.insert);
        if (c.insert) {
            // An inserted reply starts at 232, which is 14 points under the question's ink bottom
            // of 218.
            EXPECT_EQ(turn->placer.y, 232);
        }
    }
}

// With no new writing, the turn has no anchor and shows no reading. Its placer sits 14 points
// under the lowest ink at 300, giving 314, and the first reply block lands there.
TEST(TurnDriver, WithoutNewWritingTheReplyFollowsTheLowestInk) {
    TutorRig rig;
    NotebookModel& m = rig.open(notebookOf({{paragraph(120)}}));
    primeInk(m, m.nb->pages[0].items[0], 120, 300);
    // A prior turn, verdict and next are seeded so the test can show that asking clears next and
    // the reply clears the verdict.
    m.nb.modify([](Notebook& n) {
        n.turns.push_back(Turn{});
        n.verdict = "wrong";
        n.next = "Go on";
    });
    rig.ask();
    EXPECT_FALSE(rig.session().anchor());
    EXPECT_FALSE(m.tutor->reading);
    EXPECT_FALSE(m.nb->next);
    EXPECT_EQ(rig.session().current()->placer.y, 314);
    // The thinking mark goes on page 0 at x 30 and y 326, 12 below the placer's 314.
    EXPECT_EQ(m.tutor->thinkingAt, (NotebookModel::TutorStatus::Mark{0, {30, 326}}));
    rig.reply({kPara});
    EXPECT_FALSE(m.nb->verdict);
    EXPECT_EQ(rig.blocks(0).back().y, 314);
}

// Both pages hold new notes while page 0 is in view. The turn anchors and places on page 1, but
// the reading shown is page 0's, with its one line.
TEST(TurnDriver, NewWritingOnTwoPagesIsAnsweredOnTheLastReadOnTheOneInView) {
    TutorRig rig;
    NotebookModel& m = rig.open(notebookOf({{note(118, "first")}, {note(118, "second")}}));
    m.pageIndex.set(0);
    rig.ask();
    EXPECT_EQ(rig.session().anchor()->page, 1);
    EXPECT_EQ(rig.session().current()->placer.page, 1);
    ASSERT_TRUE(m.tutor->reading);
    EXPECT_EQ(m.tutor->reading->page, 0);
    EXPECT_EQ(m.tutor->reading->lines.size(), 1u);
}

TEST(TurnDriver, VerdictsOnAnsweredQuestions) {
    // missesBefore is the count seeded before the turn. verdicts are the tick marks the reply
    // sends, in order, and the last three fields are the expected outcome.
    struct Case {
        std::optional<int64_t> missesBefore;
        std::vector<std::string> verdicts;
        std::optional<std::string> verdict;
        std::optional<int64_t> misses;
        bool reviewed;
    };
    // Traced: a first "wrong" raises misses from none to 1, and "partly" after one miss resets
    // misses to 0 and adds the question to review. In "wrong" then "right" the last mark wins. A
    // reply with no mark leaves no verdict and keeps misses at 1.
    const Case cases[] = {
        {std::nullopt, {"wrong"}, "wrong", 1, false},
        {1, {"partly"}, "partly", 0, true},
        {1, {"wrong", "right"}, "right", 0, false},
        {1, {}, std::nullopt, 1, false},
    };
    for (const Case& c : cases) {
        TutorRig rig;
        BlockItem ask = question(200, 200, "What is ½ + ½?");
        Notebook n = notebookOf({{ask, note(372, "one")}});
        n.misses = c.missesBefore;
        n.turns.push_back(Turn{});
        NotebookModel& m = rig.open(n);
        primeInk(m, m.nb->pages[0].items[1], 372, 389, 30, 60);
        rig.ask();
        std::vector<std::string> lines = {kPara};
        // Each verdict becomes one tick mark line carrying that value.
        for (const std::string& v : c.verdicts) lines.push_back(R"({"t":"mark","on":"u1","kind":"tick","v":")" + v + "\"}");
        rig.reply(lines);
        EXPECT_EQ(m.nb->verdict, c.verdict);
        EXPECT_EQ(m.nb->misses, c.misses);
        // Reviewed means the review list exists and is non-empty. Its newest entry must be the
        // question's own text.
        EXPECT_EQ(m.nb->review.has_value() && !m.nb->review->empty(), c.reviewed);
        if (c.reviewed) {
            EXPECT_EQ(m.nb->review->back(), "What is ½ + ½?");
        }
    }
}

// A stroke at 380 under the question does not mark the turn answered. The tick in the reply
// therefore sets no verdict, and the seeded "wrong" is gone as well.
TEST(TurnDriver, AStrokeInTheAnswerRoomAnswersNothing) {
    TutorRig rig;
    NotebookModel& m = rig.open(notebookOf({{question(200, 200), stroke(40, 380, 60, 5)}}));
    m.nb.modify([](Notebook& n) { n.verdict = "wrong"; });
    rig.ask();
    EXPECT_FALSE(static_cast<const TutorSession::Run*>(rig.session().current().get())->answered);
    rig.reply({R"({"t":"mark","on":"u1","kind":"tick","v":"right"})"});
    EXPECT_FALSE(m.nb->verdict);
}

// A reply that only reads and waits records no turn, stamps no note and leaves no task. Plain text
// with no usable line still records a turn with an empty reply and stamps the note as turn 0.
TEST(TurnDriver, AReplyOfNothingButWaitLeavesNoTrace) {
    TutorRig rig;
    NotebookModel& m = rig.open(notebookOf({{note(118, "hold on")}}));
    rig.ask();
    rig.reply({R"({"t":"read","text":"x","kind":"question"})", R"({"t":"wait"})"});
    EXPECT_TRUE(m.nb->turns.empty());
    EXPECT_FALSE(m.nb->pages[0].items[0].text()->turn);
    EXPECT_FALSE(rig.session().task());

    // A reply with no usable line at all is still a turn.
    rig.ask();
    rig.reply({"Sorry, I can't help with that."});
    ASSERT_EQ(m.nb->turns.size(), 1u);
    EXPECT_EQ(m.nb->turns[0].reply, "");
    EXPECT_EQ(m.nb->pages[0].items[0].text()->turn, 0);
}

// The read line adds nothing to the transcript. The two paragraphs join with " · ", and the cut
// leaves 400 a's, the separator's three characters and 197 b's, 600 in all.
TEST(TurnDriver, TheTranscriptIsCutToSixHundredCharacters) {
    TutorRig rig;
    NotebookModel& m = rig.open(notebookOf({{note(118, "tell me")}}));
    rig.ask();
    rig.reply({R"({"t":"read","text":"tell me","kind":"question"})", R"({"t":"p","text":")" + std::string(400, 'a') + "\"}",
               R"({"t":"p","text":")" + std::string(400, 'b') + "\"}"});
    EXPECT_EQ(m.nb->turns.at(0).reply, std::string(400, 'a') + " · " + std::string(197, 'b'));
}

// Pages inserted by page flow, or inserted and removed by another program's copy merged in,
// move the turn's pages with them.
TEST(TurnDriver, PagesInsertedOrRemovedMoveTheTurnsPages) {
    // The turn runs on page 2 of three. An insert at or before it moves it up one, and an insert
    // after it, at 4, does not. A removal before it moves it down one, and a removal after it, at
    // 3, does not.
    struct Case {
        bool removed;
        int at, page;
    };
    for (const Case c : {Case{false, 2, 3}, Case{false, 4, 2}, Case{false, 0, 3}, Case{true, 0, 1}, Case{true, 1, 1},
                         Case{true, 3, 2}}) {
        TutorRig rig;
        rig.open(notebookOf({{}, {}, {note(118, "q")}}));
        rig.ask();
        TutorSession& s = rig.session();
        ASSERT_EQ(s.current()->placer.page, 2);
        if (c.removed) s.pageRemoved(c.at);
        else s.pageInserted(c.at);
        EXPECT_EQ(s.current()->placer.page, c.page) << c.at;
        EXPECT_EQ(s.composingPage(), c.page);
        EXPECT_EQ(s.anchor()->page, c.page);
    }
    // Without a running turn nothing moves.
    TutorRig idle;
    idle.open(notebookOf({{}}));
    idle.session().pageInserted(0);
    idle.session().pageRemoved(0);
    EXPECT_EQ(idle.session().composingPage(), 0);
}

TEST(TurnDriver, FailuresShowTheirTextAndKeepTheNotebookAsItWas) {
    struct Case {
        // A null error means the turn is cancelled instead of failed, and then no error text is
        // shown.
        std::exception_ptr error;  // none: cancelled
        std::string text;
    };
    // Each failure kind maps to its own message. The cut-off API failure shows Claude::cutOff
    // itself.
    const Case cases[] = {
        {std::make_exception_ptr(Claude::Failure::http(500, "down")),
         "The tutor couldn't write just now (500). Try again in a moment."},
        {std::make_exception_ptr(Claude::Failure::refused("refusal")),
         "The tutor would rather not answer that one. Try asking another way."},
        {std::make_exception_ptr(Claude::Failure::api(Claude::cutOff)), Claude::cutOff},
        {std::make_exception_ptr(Gateway::Failure(Gateway::Failure::Kind::unreachable)),
         "Couldn't reach the press. Check your connection and try again."},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        TutorRig rig;
        Notebook n = notebookOf({{note(118, "why?")}});
        n.turns.push_back(Turn{});
        n.verdict = "partly";
        n.misses = 1;
        NotebookModel& m = rig.open(n);
        rig.ask();
        // These lines are settled before the failure, so the heading and step 3 are applied first
        // and must survive it.
        rig.script.lines({R"({"t":"h","text":"Because"})", R"({"t":"step","n":3})"});
        rig.settle();
        if (c.error) rig.script.fail(c.error);
        else rig.session().cancel();
        rig.settle();
        // Nothing recorded covers memory and disk alike. The turn count, verdict and misses keep
        // their seeded values, and the file neither stamps the note nor gains a turn.
        EXPECT_EQ(m.tutor->error, c.text.empty() ? std::nullopt : std::optional<std::string>(c.text));
        EXPECT_FALSE(m.tutor->thinking);
        EXPECT_FALSE(rig.session().task());
        EXPECT_FALSE(rig.session().current());
        // What was handled stays; nothing is recorded.
        EXPECT_EQ(rig.blocks(0, "h").size(), 1u);
        EXPECT_EQ(m.nb->step, 3);
        EXPECT_EQ(m.nb->turns.size(), 1u);
        EXPECT_EQ(m.nb->verdict, "partly");
        EXPECT_EQ(m.nb->misses, 1);
        std::optional<Notebook> disk = rig.onDisk();
        ASSERT_TRUE(disk);
        EXPECT_FALSE(disk->pages[0].items[0].text()->turn);
        EXPECT_EQ(disk->turns.size(), 1u);
    }
}

// Cancelling before settle lets the queued layout run after the cancel. Its block is dropped and
// the note stays unstamped.
TEST(TurnDriver, ACancelWhileABlockIsLaidOutDropsIt) {
    TutorRig rig;
    NotebookModel& m = rig.open(notebookOf({{note(118, "why?")}}));
    rig.ask();
    rig.script.lines({kPara});
    rig.session().cancel();  // the layout is still in the background
    rig.settle();
    EXPECT_TRUE(rig.blocks(0).empty());
    EXPECT_FALSE(m.nb->pages[0].items[0].text()->turn);
}

// The stream has ended before the cancel, so the full reply is still laid out and recorded. The
// posted ask sends nothing until that record exists.
TEST(TurnDriver, AReplyReceivedInFullIsRecordedBeforeTheNextTurnStarts) {
    TutorRig rig;
    NotebookModel& m = rig.open(notebookOf({{note(118, "one")}}));
    rig.ask();
    rig.script.lines({kPara, kPara});
    rig.script.end();
    // Cancelled and asked again while its blocks are still being laid out.
    rig.session().cancel();
    EXPECT_FALSE(rig.session().task());
    m.ask();
    rig.scheduler().runPosted();
    // After the posted work runs, there is still one request, since the first turn is not yet
    // recorded.
    EXPECT_EQ(rig.script.requests.size(), 1u);
    rig.settle();
    EXPECT_EQ(rig.blocks(0).size(), 2u);
    ASSERT_EQ(m.nb->turns.size(), 1u);
    // The next turn starts once the first is recorded, as turn 1.
    ASSERT_EQ(rig.script.requests.size(), 2u);
    // The second turn is numbered 1 because the first was recorded as turn 0.
    EXPECT_EQ(rig.session().current()->turn, 1);
    EXPECT_TRUE(m.tutor->thinking);
    rig.reply({kPara});
    EXPECT_EQ(m.nb->turns.size(), 2u);
}

// The background count of 1 is the old turn's pending layout. The new ask runs it, and it must
// place nothing for the new turn, so the only block is the new heading.
TEST(TurnDriver, ALateLayoutOfAnOldTurnTouchesNothingOfTheNewOne) {
    TutorRig rig;
    NotebookModel& m = rig.open(notebookOf({{note(118, "one")}}));
    rig.ask();
    rig.script.lines({kPara});
    ASSERT_EQ(rig.scheduler().backgroundCount(), 1u);
    rig.session().cancel();
    rig.ask();  // the old layout runs here too, and is dropped
    ASSERT_EQ(rig.script.requests.size(), 2u);
    EXPECT_TRUE(rig.blocks(0).empty());
    EXPECT_FALSE(rig.session().current()->placedAny);
    rig.reply({R"({"t":"h","text":"New"})"});
    ASSERT_EQ(rig.blocks(0).size(), 1u);
    EXPECT_EQ(NotebookModel::kind(rig.blocks(0)[0]), "h");
    EXPECT_EQ(m.nb->turns.size(), 1u);
}

// The model is closed and released mid turn; the expired weak pointer shows nothing else still
// holds it. Later lines and the stream's end then must not stamp the note or record a turn in the
// stored copy.
TEST(TurnDriver, ClosingTheNotebookMidTurnLeavesTheLearnersWritingUnstamped) {
    TutorRig rig;
    NotebookModel& m = rig.open(notebookOf({{note(118, "why?")}}));
    rig.ask();
    rig.script.lines({kPara});
    rig.settle();
    m.close();
    const std::weak_ptr<NotebookModel> weak = rig.model;
    rig.model.reset();
    EXPECT_TRUE(weak.expired());
    rig.script.lines({kPara});
    rig.script.end();
    rig.settle();
    std::optional<Notebook> disk = rig.store.onDisk(rig.store.library->notebooks->front().id);
    ASSERT_TRUE(disk);
    EXPECT_FALSE(disk->pages[0].items[0].text()->turn);
    EXPECT_TRUE(disk->turns.empty());
}

// With no page stage, the written block stays queued for page 0 in the writer, and thinking stays
// on. The final flush empties that queue.
TEST(TurnDriver, TheThinkingMarkStaysWhileTheLastBlockWaitsToBeWritten) {
    TutorRig rig;
    NotebookModel& m = rig.open(notebookOf({{note(118, "why?")}}));
    rig.ask();
    rig.reply({kPara});
    // No page stage is attached, so the block still waits in the writer.
    ASSERT_TRUE(m.scribe->waiting->count(m.nb->pages[0].id));
    EXPECT_TRUE(m.tutor->thinking);
    m.scribe->flush();
}

}  // namespace
}  // namespace nolby::test
