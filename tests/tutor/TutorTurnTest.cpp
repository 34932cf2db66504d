// A turn from ask to record, on a real notebook model with a scripted reply stream.
#include "TutorTestSupport.h"

namespace nolby::test {
namespace {

TEST(TutorTurn, AReplyIsPlacedWrittenAndRecordedWithItsTurn) {
    TutorRig rig;
    NotebookModel& m = rig.open(notebookOf({{note(118, "What is a fraction?")}}));
    rig.ask();
    ASSERT_EQ(rig.script.requests.size(), 1u);
    EXPECT_TRUE(m.tutor->thinking);
    EXPECT_TRUE(rig.script.requests[0].lesson);

    rig.reply({R"({"t":"read","text":"What is a fraction?","kind":"question"})",
               R"({"t":"h","text":"Fractions"})", R"({"t":"p","text":"A fraction is a part of a whole."})"});

    const std::vector<BlockItem> blocks = rig.blocks(0);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].turn, 0);
    EXPECT_FALSE(rig.session().task());
    EXPECT_EQ(rig.session().current(), nullptr);
    ASSERT_EQ(m.nb->turns.size(), 1u);
    EXPECT_EQ(m.nb->turns[0].read, "What is a fraction?");
    EXPECT_EQ(m.nb->turns[0].kind, "question");
    EXPECT_EQ(m.nb->turns[0].reply, "# Fractions · A fraction is a part of a whole.");
    EXPECT_EQ(m.nb->pages[0].items[0].text()->turn, 0);

    std::optional<Notebook> disk = rig.onDisk();
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->turns.size(), 1u);
    EXPECT_EQ(disk->pages[0].items.size(), 3u);
    EXPECT_EQ(disk->pages[0].items[0].text()->turn, 0);
}

// A note the learner writes while the reply is still coming is new to the tutor: the turn
// marks as read only what it sent, so the note is offered to ask about and goes with the next.
TEST(TutorTurn, ANoteWrittenWhileTheReplyComesGoesWithTheNextTurn) {
    TutorRig rig;
    NotebookModel& m = rig.open(notebookOf({{note(118, "What is a fraction?")}}));
    rig.ask();
    rig.script.lines(
        {R"({"t":"read","text":"What is a fraction?","kind":"question"})", R"({"t":"h","text":"Fractions"})"});
    rig.settle();
    m.mutate(0, true, [](std::vector<PageItem>& items) { items.emplace_back(note(700, "and a half of a half?")); });
    rig.script.lines({R"({"t":"p","text":"A fraction is a part of a whole."})"});
    rig.settle();
    rig.script.end();
    rig.settle();
    ASSERT_EQ(m.nb->turns.size(), 1u);

    std::map<std::string, std::optional<int64_t>> turns;
    for (const PageItem& item : m.nb->pages[0].items)
        if (item.text()) turns[item.text()->text] = item.text()->turn;
    EXPECT_EQ(turns, (std::map<std::string, std::optional<int64_t>>{{"What is a fraction?", 0},
                                                                     {"and a half of a half?", std::nullopt}}));
    EXPECT_TRUE(m.hasNewInk());  // what the next step offers, once the writing ends
    rig.ask();
    ASSERT_EQ(rig.script.requests.size(), 2u);
    EXPECT_NE(rig.context().find("and a half of a half?"), std::string::npos) << rig.context();
}

// Lines of a reply, then a last one cut in the middle as the reply stops at its length limit.
void replyCutShort(TutorRig& rig, const std::vector<std::string>& lines, const std::string& cut) {
    rig.script.lines(lines);
    rig.script.send(cut);
    rig.settle();
    Claude::Usage usage;
    usage.cut = true;
    rig.script.handlers.onEnd(usage, nullptr);
    rig.settle();
}

// A reply cut short at a length limit keeps what came and is recorded; its last line, cut in
// the middle, is closed where it stopped and written as well, the learner is told the reply
// was cut short, and can have the tutor go on.
TEST(TutorTurn, AReplyCutShortIsKeptAndTheLearnerCanHaveItGoOn) {
    TutorRig rig;
    NotebookModel& m = rig.open(notebookOf({{note(118, "What is a fraction?")}}));
    rig.ask();
    replyCutShort(rig, {R"({"t":"read","text":"What is a fraction?","kind":"question"})", R"({"t":"h","text":"Fractions"})"},
                  R"({"t":"p","text":"A fraction is a part of)");

    ASSERT_EQ(rig.blocks(0).size(), 2u);
    EXPECT_EQ(J::parse(rig.blocks(0, "p").at(0).json)->str("text", ""), "A fraction is a part of");
    ASSERT_EQ(m.nb->turns.size(), 1u);
    EXPECT_EQ(m.nb->next, TutorSession::goOn);
    ASSERT_TRUE(m.notice.get());
    EXPECT_EQ(m.notice.get()->text, TutorSession::cutShort);
    EXPECT_EQ(m.notice.get()->action, "Go on");
    ASSERT_TRUE(m.noticeAction);
    m.noticeAction();
    rig.settle();
    EXPECT_EQ(rig.script.requests.size(), 2u);
    EXPECT_NE(rig.context().find("Your last reply was cut short"), std::string::npos);
}

// A cut control message is no writing of the tutor's: it is left out, not half applied.
TEST(TutorTurn, ACutControlMessageIsLeftOut) {
    TutorRig rig;
    NotebookModel& m = rig.open(notebookOf({{note(118, "What is a fraction?")}}));
    rig.ask();
    replyCutShort(rig, {R"({"t":"p","text":"Fractions."})"}, R"({"t":"plan","topic":"Fractions","steps":["Halves","Quart)");
    EXPECT_EQ(rig.blocks(0).size(), 1u);
    EXPECT_FALSE(m.nb->plan);
    EXPECT_EQ(m.nb->turns.size(), 1u);
}

}  // namespace
}  // namespace nolby::test
