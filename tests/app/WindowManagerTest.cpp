// build/bin/nolby on an X server with a window manager (openbox), as on a desktop: windows
// come with a frame and a title bar the app does not draw, and a screen as small as a
// 1366 × 768 laptop's. The app is driven as a learner drives it, with real keys (xdotool).

#include "DisplayServers.h"
#include "NolbyProcess.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace nolby;
using test::eventually;
using test::Nolby;

namespace {

std::string describe(const std::optional<test::XWindows::Framed>& f) {
    if (!f) return "no window";
    std::ostringstream out;
    out << "frame " << f->frameLeft() << "," << f->frameTop() << " to " << f->frameRight() << "," << f->frameBottom()
        << " (shows " << f->width << "x" << f->height << ", least " << f->minWidth << "x" << f->minHeight << ")";
    return out.str();
}

class UnderAWindowManager : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.running()) GTEST_SKIP() << "no X server to run on: " << x.why();
        wm = std::make_unique<test::Openbox>(x.display());
        if (!wm->running()) GTEST_SKIP() << "no window manager: " << wm->why();
    }
    void onX(Nolby& nolby) const {
        for (const auto& variable : x.variables()) nolby.variables.push_back(variable);
    }

    static constexpr int kWidth = 1366, kHeight = 768;
    test::XServer x{"1366x768x24"};
    std::unique_ptr<test::Openbox> wm;
};

}  // namespace

// On a 1366 × 768 screen the desk opens with its frame, title bar and all, on the screen, and
// the least size it asks for leaves room for the frame too.
TEST_F(UnderAWindowManager, TheDeskFitsTheScreenTitleBarAndAll) {
    Nolby nolby;
    onX(nolby);
    nolby.start({});
    test::XWindows windows(x.display());
    std::optional<test::XWindows::Framed> seen;
    const bool fits = eventually([&] {
        seen = windows.of(nolby.process.processId());
        return seen && seen->top > 0 && seen->frameLeft() >= 0 && seen->frameTop() >= 0 &&
               seen->frameRight() <= kWidth && seen->frameBottom() <= kHeight;
    });
    EXPECT_TRUE(fits) << describe(seen);
    ASSERT_TRUE(seen);
    EXPECT_GT(seen->top, 0) << "framed with a title bar";
    EXPECT_LE(seen->minWidth + seen->left + seen->right, kWidth) << describe(seen);
    EXPECT_LE(seen->minHeight + seen->top + seen->bottom, kHeight) << describe(seen);
}

namespace {

std::string replyText(const std::vector<std::string>& l) {
    std::string out;
    for (const std::string& s : l) out += s + "\n";
    return out;
}

}  // namespace

// The learner asks, and while the tutor is still writing its reply (slowly here) types a note
// of their own with the keyboard: the reply, placed whole at once, ends in a question the pen
// has not reached. The note is the learner's, not an answer to that question: the tutor is
// told so when the note is sent.
TEST_F(UnderAWindowManager, ANoteTypedWhileTheTutorWritesIsNoAnswerToAQuestionNotYetWritten) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is not installed (scripts/setup)";
    Nolby nolby;
    onX(nolby);
    nolby.start({"-open", "new", "-speed", "0.25"});
    test::XWindows windows(x.display());
    std::optional<test::XWindows::Framed> window;
    ASSERT_TRUE(eventually([&] { return (window = windows.of(nolby.process.processId())).has_value(); }));
    const QString id = QString::number(window->window);
    test::xdotool(x.display(), {"windowactivate", "--sync", id});

    nolby.app.served.queue(replyText({
        R"j({"t":"p","text":"A fraction names equal parts of one whole: the bottom number counts the parts the whole is cut into, and the top one how many of those parts we take."})j",
        R"j({"t":"ask","text":"What do two halves make?","space":12})j",
    }));
    test::xdotool(x.display(), {"type", "--window", id, "--delay", "30", "How do fractions work?"});
    test::xdotool(x.display(), {"key", "--window", id, "Return"});
    // The reply is placed whole and its turn recorded at once; the pen is on its first words.
    ASSERT_TRUE(eventually([&] {
        const std::vector<Notebook> on = nolby.onDisk();
        return on.size() == 1 && on[0].turns.size() == 1;
    }));
    test::xdotool(x.display(), {"type", "--window", id, "--delay", "30", "is it like sharing a pizza"});
    test::xdotool(x.display(), {"key", "--window", id, "Return"});
    ASSERT_TRUE(eventually([&] { return nolby.app.served.logOf("/v1/messages").size() == 2; }));
    const std::string context =
        nolby.app.served.logOf("/v1/messages")[1]["body"]["messages"][0]["content"][0]["text"].get<std::string>();
    EXPECT_NE(context.find("is it like sharing a pizza"), std::string::npos) << context;
    EXPECT_EQ(context.find("their answer to your question"), std::string::npos) << context;
}
