// build/bin/nolby on a Wayland compositor with no X server (weston's headless backend), as
// on a desktop without XWayland: the app draws its desk on Qt's own Wayland platform, hands
// later starts over, and writes a lesson.

#include "NolbyProcess.h"
#include "app/WindowPlace.h"
#include "platform/Defaults.h"
#include "DisplayServers.h"

#include <QTest>

#include <functional>
#include <set>

using namespace nolby;
using test::Ended;
using test::Nolby;
using test::eventually;

namespace {

class NolbyOnWayland : public ::testing::Test {
protected:
    void SetUp() override {
        if (!weston.running()) GTEST_SKIP() << "no Wayland compositor to run on: " << weston.why();
    }
    // Every start of `nolby` (later ones too) runs on the compositor, and only there.
    void onWeston(Nolby& nolby) const {
        for (const auto& variable : weston.variables()) nolby.variables.push_back(variable);
    }
    // Ends the running app as the session would and expects a clean end.
    static void quit(Nolby& nolby) {
        nolby.process.terminate();
        ASSERT_TRUE(nolby.process.waitForFinished(20000));
        EXPECT_EQ(nolby.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(nolby.process.exitCode(), 0);
    }

    test::Weston weston;
};

}  // namespace

// The shelf is painted in a window the compositor has shown (a start that quits once it has
// been ends well); a start left running keeps running and answers later starts.
TEST_F(NolbyOnWayland, TheDeskIsShownAndALaterStartIsAnswered) {
    {
        Nolby once;
        onWeston(once);
        once.start({"-quit-after-shelf"});
        const Ended ended = test::finish(once.process);
        EXPECT_EQ(ended.status, QProcess::NormalExit);
        EXPECT_EQ(ended.code, 0);
    }
    Nolby nolby;
    onWeston(nolby);
    nolby.start({});
    ASSERT_TRUE(eventually([&] { return nolby.listening() || nolby.process.state() != QProcess::Running; }));
    ASSERT_EQ(nolby.process.state(), QProcess::Running);
    for (int i = 0; i < 2; ++i) {
        const Ended later = nolby.run({});
        EXPECT_EQ(later.status, QProcess::NormalExit);
        EXPECT_EQ(later.code, 0) << later.err;
    }
    EXPECT_EQ(nolby.process.state(), QProcess::Running);
    quit(nolby);
}

// A lesson handed over by `nolby --learn` (itself on the compositor) is begun by the running
// app with its question, and kept when the app quits.
TEST_F(NolbyOnWayland, ALessonHandedOverIsBegunAndKept) {
    Nolby nolby;
    onWeston(nolby);
    nolby.start({});
    ASSERT_TRUE(eventually([&] { return nolby.listening() || nolby.process.state() != QProcess::Running; }));
    ASSERT_EQ(nolby.process.state(), QProcess::Running);
    const Ended later = nolby.run({"--learn", "tides and moons"});
    EXPECT_EQ(later.status, QProcess::NormalExit);
    EXPECT_EQ(later.code, 0) << later.err;
    EXPECT_TRUE(eventually([&] { return nolby.notesOnDisk() == std::multiset<std::string>{"tides and moons"}; }));
    EXPECT_TRUE(eventually([&] { return nolby.asked(); }));
    quit(nolby);
    EXPECT_EQ(nolby.notesOnDisk(), std::multiset<std::string>{"tides and moons"});
}

// The tutor's reply to a lesson begun on Wayland is placed in the notebook and saved: its
// blocks are in the notebook file on disk, during the lesson and after the app has quit.
TEST_F(NolbyOnWayland, ALessonIsWrittenAndSaved) {
    Nolby nolby;
    onWeston(nolby);
    nolby.start({"--learn", "What is a fraction?"});
    ASSERT_TRUE(eventually([&] { return nolby.blocksOnDisk() > 0 || nolby.process.state() != QProcess::Running; }, 60000));
    ASSERT_EQ(nolby.process.state(), QProcess::Running);
    quit(nolby);
    EXPECT_GT(nolby.blocksOnDisk(), 0u);
    EXPECT_EQ(nolby.notesOnDisk(), std::multiset<std::string>{"What is a fraction?"});
}

// On the compositor the app draws its own frame (a title bar and borders, client-side) around
// what the desk shows: the desk fits the compositor's output (weston's headless output is
// 1024 × 640, smaller than the desk's usual size) frame and all, as its settings tell once it
// has quit.
TEST_F(NolbyOnWayland, TheDeskFitsTheOutputWithItsOwnFrame) {
    Nolby nolby;
    onWeston(nolby);
    nolby.start({});
    const std::filesystem::path settings = nolby.home.path / "config" / "nolby" / "defaults.json";
    ASSERT_TRUE(eventually([&] {
        return Defaults(settings).string("window-frame-margins").has_value() || nolby.process.state() != QProcess::Running;
    }));
    quit(nolby);
    const std::optional<QMargins> margins = WindowPlace::parseMargins(Defaults(settings).string("window-frame-margins").value_or(""));
    const std::optional<QRect> frame = WindowPlace::parse(Defaults(settings).string("desk-window-frame").value_or(""));
    ASSERT_TRUE(margins && frame);
    EXPECT_GT(margins->top(), 0) << "a title bar";
    EXPECT_LE(frame->width() + margins->left() + margins->right(), 1024);
    EXPECT_LE(frame->height() + margins->top() + margins->bottom(), 640);
}
