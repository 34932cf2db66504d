// The learner types on the sheet while the tutor's reply is still coming in from the local
// gateway, stalled part way: the note opens at the typing spot with the first key (no click)
// and grows as blocks keep arriving below it. Neither while it is open, nor once it is sent
// and answered, undone and redone, nor in the notebook read back from its file do two items'
// ink rectangles overlap.

#include "AppTestSupport.h"
#include "app/DeskWindow.h"
#include "app/IssuePane.h"
#include "app/Router.h"
#include "notebook/NotebookFile.h"
#include "platform/Files.h"
#include "support/InkOverlaps.h"
#include "support/ReplyAndQuestion.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QTest>

using namespace nolby;

namespace {

std::string lines(const std::vector<std::string>& l) {
    std::string out;
    for (const std::string& s : l) out += s + "\n";
    return out;
}

struct Typing : ::testing::Test {
    test::TestApp app;
    std::unique_ptr<DeskWindow> window;
    std::shared_ptr<NotebookModel> model;
    QWidget* sheet = nullptr;

    void SetUp() override {
        Router::shared().pendingQuestion.set({});
        window = std::make_unique<DeskWindow>(app.context, [](const Uuid&) {});
        window->resize(1000, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        if (window) window->deskView()->close();
        window.reset();
    }

    // Shows a notebook on the desk with the keyboard in its sheet.
    void show(const Notebook& notebook) {
        window->deskView()->show(notebook);
        model = window->focusedIssue();
        ASSERT_NE(model, nullptr);
        auto* pane = static_cast<IssuePane*>(window->deskView()->issueView()->pane(0));
        sheet = pane->scroll()->viewport();
        pane->scroll()->setFocus();
        QApplication::processEvents();
    }
    TutorSession& session() { return static_cast<TutorSession&>(*model->session); }
    int blocks() const {
        int n = 0;
        for (const Page& p : model->nb->pages)
            for (const PageItem& item : p.items) n += item.block() != nullptr;
        return n;
    }
    bool turnOver() { return !session().task(); }
    // Ink that meets, and ink being written where its item no longer stands.
    std::vector<std::string> overlaps() {
        std::vector<std::string> out = test::rectOverlaps(*model);
        for (const std::string& w : test::writtenElsewhere(*model)) out.push_back(w);
        return out;
    }
};

}  // namespace

TEST_F(Typing, ANoteTypedWhileTheReplyStallsAndResumesLandsOnNothingAndNothingOnIt) {
    show(app.context->library->create(1600, 600));
    // The question, typed and sent from the sheet.
    QTest::keyClicks(sheet, "What is a fraction?");
    app.served.queue(lines(test::kMixedReply));
    app.served.fault({{"kind", "stall"}, {"after", 40}, {"seconds", 2}});
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_FALSE(model->editing.get());

    // The first blocks come; the learner starts typing (no click) and goes on, a few keys each
    // time another block arrives, through the stall and after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocks() >= 1 || turnOver(); }, 30000));
    ASSERT_FALSE(turnOver()) << "the reply is still coming";
    size_t typed = 0;
    int seen = blocks(), whileOpen = 0;
    while (true) {
        if (typed < test::kTypedMeanwhile.size())
            QTest::keyClicks(sheet, QString::fromStdString(test::kTypedMeanwhile[typed++]));
        ASSERT_TRUE(model->editing.get());
        EXPECT_EQ(overlaps(), std::vector<std::string>{}) << "typed " << typed << " pieces, " << blocks() << " blocks";
        if (turnOver()) break;
        ASSERT_TRUE(QTest::qWaitFor([&] { return blocks() > seen || turnOver(); }, 30000));
        whileOpen += blocks() - seen;
        seen = blocks();
        EXPECT_EQ(overlaps(), std::vector<std::string>{}) << "a block arrived, " << blocks() << " blocks";
    }
    EXPECT_FALSE(model->tutor->error);
    EXPECT_GE(whileOpen, 3) << "blocks arrived while the note was open";
    EXPECT_EQ(model->nb->turns.size(), 1u);
    const std::string asked = model->editing.get()->text;

    // Sent with Return: the note is stored where it stands, and the tutor answers under it.
    app.served.queue(lines({R"j({"t":"p","text":"Yes: a half of a half is a quarter, and a half of a third is a sixth."})j"}));
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_FALSE(model->editing.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->nb->turns.size() == 2 && turnOver(); }, 30000));
    EXPECT_EQ(overlaps(), std::vector<std::string>{}) << "sent and answered";
    EXPECT_TRUE(test::saveScreenshot(*window, "typing-during-a-reply"));

    // Undone (the note goes) and redone, from the menu's keys.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(model->notice.get());
    EXPECT_EQ(model->notice.get()->text, "Undone");
    EXPECT_EQ(overlaps(), std::vector<std::string>{}) << "undone";
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(model->notice.get()->text, "Redone");
    EXPECT_EQ(overlaps(), std::vector<std::string>{}) << "redone";

    // Closed, which saves it, and read back from its file.
    const Uuid id = model->nb->id;
    window->deskView()->close();
    model.reset();
    app.context->library->flush();
    const std::optional<std::string> bytes = Files::read(app.context->library->dir / NotebookFile::fileName(id));
    ASSERT_TRUE(bytes);
    const std::optional<Notebook> read = NotebookFile::decode(*bytes).notebook;
    ASSERT_TRUE(read);
    bool stored = false;
    for (const Page& p : read->pages)
        for (const PageItem& item : p.items) stored = stored || (item.text() && item.text()->text == asked);
    EXPECT_TRUE(stored) << "the note typed during the reply";
    show(*read);
    EXPECT_EQ(overlaps(), std::vector<std::string>{}) << "read back from its file";
}
