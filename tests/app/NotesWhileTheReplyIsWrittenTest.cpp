// The learner types, or clicks and types, while the tutor is still writing its reply: the
// whole reply is placed on the page well ahead of the pen, and what the pen has not reached
// is blank paper to the learner. A note goes where the learner can see, the reply's unwritten
// blocks move on below it, and a question the learner could not yet read waits for no
// answer. Through the issue view with real keys and clicks, on the manual clock.
#include "app/IssueViewRig.h"
#include "support/WindowEvents.h"

#include <gtest/gtest.h>

namespace nolby::test {
namespace {

const std::vector<std::string> kReplyAheadOfThePen = {
    R"j({"t":"p","text":"A fraction names equal parts of one whole: the bottom number counts the parts the whole is cut into, and the top one how many of those parts we take. Cut a cake into four equal pieces and take one of them: you have one quarter of the cake."})j",
    R"j({"t":"p","text":"Two quarters make a half, and four quarters make the whole cake again."})j",
    R"j({"t":"ask","text":"What do two halves make?","space":12})j",
};

struct ReplyBeingWritten {
    IssueViewRig rig;
    std::vector<Uuid> reply;

    // The learner's question, answered by a reply whose first paragraph is being written.
    ReplyBeingWritten() {
        rig.show();
        TextItem question;
        question.x = 28;
        question.y = 118;
        question.width = 544;
        question.text = "How do fractions work?";
        question.color = "learner";
        question.size = 17;
        question.turn = 0;
        NotebookModel& m = model();
        m.mutate(0, false, [&](std::vector<PageItem>& items) { items.emplace_back(question); });
        reply = rig.placeReply(kReplyAheadOfThePen, 160);
        rig.scheduler->drain();  // the writer's pictures of the reply, made ahead
        rig.scheduler->advance(2);
        rig.rest();
        rig.scroll(0)->setFocus();
    }

    NotebookModel& model() { return rig.model(); }
    const BlockItem& block(size_t k) {
        for (const PageItem& item : model().nb->pages[0].items)
            if (item.id() == reply.at(k)) return *item.block();
        throw std::runtime_error("no block");
    }
    Rect room() { return *NotebookModel::room(block(2), model().geo()); }
    // Lets the writer write the rest of the reply.
    void writeAll() {
        for (int i = 0; i < 120 && !model().scribe->jobs().empty(); ++i) {
            rig.scheduler->drain();
            rig.scheduler->advance(1);
        }
        rig.rest();
    }
    // The note being typed, or the learner's note stored last.
    Rect note() {
        NotebookModel& m = model();
        if (const auto& e = m.editing.get()) return {e->x, e->y, e->width, NotebookModel::editingHeight(*e)};
        for (const PageItem& item : m.nb->pages[0].items)
            if (const TextItem* t = item.text(); t && !t->turn) return m.bounds(item);
        return Rect::null();
    }
};

}  // namespace

TEST(NotesWhileTheReplyIsWritten, AQuestionNotYetWrittenTakesNoAnswer) {
    ReplyBeingWritten w;
    NotebookModel& m = w.model();
    ASSERT_TRUE(m.scribe->busy.get());
    ASSERT_EQ(m.scribe->drawn(w.reply[2]), 0) << "the question is still to be written";
    EXPECT_FALSE(m.openAsk()) << "a question not yet written waits for no answer";

    struct Case {
        const char* how;
        bool click;  // on the blank paper where the question's room is to be written
    };
    for (const Case c : {Case{"typing without a click", false}, Case{"a click, then typing", true}}) {
        SCOPED_TRACE(c.how);
        ReplyBeingWritten w;
        NotebookModel& m = w.model();
        const Rect room = w.room();
        if (c.click) {
            const std::optional<QPoint> at = w.rig.onPage(0, {room.midX(), room.minY() + 10});
            ASSERT_TRUE(at);
            windowClick(w.rig.view->windowHandle(), *at, 4000000);
            w.rig.rest();
            ASSERT_TRUE(m.editing.get()) << "a click on blank paper opens a note there";
            EXPECT_NEAR(m.editing.get()->y, room.minY() + 10 - 12.24, 1.5) << "a free note, where clicked";
        }
        QTest::keyClicks(w.rig.sheet(0), "is it like sharing a pizza");
        w.rig.rest();
        ASSERT_TRUE(m.editing.get());
        const Rect typed = w.note();
        // The reply's blocks the pen has not reached and that stood where the note went moved
        // on below it; typed without a click, it went below what is written so far, above
        // all of those.
        EXPECT_GT(w.block(2).y, typed.maxY());
        if (!c.click) {
            EXPECT_LT(typed.minY(), room.minY() - 40) << "not in the room of the question still to come";
            EXPECT_GT(w.block(1).y, typed.maxY());
        }
        EXPECT_FALSE(m.openAsk());

        // The pen reaches the question, under the note; the note does not answer it.
        w.writeAll();
        ASSERT_FALSE(m.scribe->busy.get());
        ASSERT_TRUE(m.openAsk()) << "written whole, the question waits for its answer";
        const Rect nowRoom = w.room();
        EXPECT_FALSE(w.note().intersects(nowRoom.insetBy(0, -6)));
        EXPECT_GT(nowRoom.minY(), w.note().maxY());
        QTest::keyClick(w.rig.sheet(0), Qt::Key_Return);
        w.rig.rest();
        EXPECT_FALSE(m.editing.get());
        EXPECT_EQ(IssueViewRig::tutor(m).asks, 1);
        EXPECT_FALSE(w.note().intersects(w.room().insetBy(0, -6))) << "stored clear of the question's room";
    }
}

}  // namespace nolby::test

namespace nolby::test {

// A note typed while the reply was being written, still open well after the reply is written
// whole, and dropped with Escape: the page keeps the whole reply, written, and nothing starts
// again (no turn, no writing).
TEST(NotesWhileTheReplyIsWritten, EscapeAfterTheReplyIsWrittenRewritesNothing) {
    ReplyBeingWritten w;
    NotebookModel& m = w.model();
    QTest::keyClicks(w.rig.sheet(0), "is it like sharing a pizza");
    w.rig.rest();
    ASSERT_TRUE(m.editing.get());
    w.writeAll();
    ASSERT_FALSE(m.scribe->busy.get());
    w.rig.scheduler->advance(20);  // well after
    w.rig.rest();
    const std::vector<PageItem> before = m.nb->pages[0].items;

    QTest::keyClick(w.rig.sheet(0), Qt::Key_Escape);
    w.rig.rest();
    w.rig.scheduler->drain();
    w.rig.scheduler->advance(5);
    w.rig.rest();
    EXPECT_FALSE(m.editing.get());
    EXPECT_EQ(IssueViewRig::tutor(m).asks, 0);
    EXPECT_FALSE(m.tutor->thinking);
    EXPECT_FALSE(m.scribe->busy.get());
    EXPECT_TRUE(m.scribe->jobs().empty()) << "nothing is written again";
    for (const Uuid& id : w.reply) EXPECT_TRUE(m.writtenWhole(id));
    std::vector<Uuid> kept;
    for (const PageItem& item : m.nb->pages[0].items) kept.push_back(item.id());
    std::vector<Uuid> was;
    for (const PageItem& item : before) was.push_back(item.id());
    EXPECT_EQ(kept, was) << "the question and the whole reply stay on the page";
}

}  // namespace nolby::test
