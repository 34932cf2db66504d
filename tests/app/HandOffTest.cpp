// Later starts handing their requests to the running app, through the real processes: lessons
// handed over together, a start that was refused while the app was stopped, and starts on
// another data folder.

#include "NolbyProcess.h"
#include "app/OneInstance.h"

#include <QElapsedTimer>
#include <QTest>

#include <csignal>
#include <functional>
#include <set>

using namespace nolby;
using test::Ended;
using test::Nolby;
using test::eventually;

namespace {

using Notes = std::multiset<std::string>;

// Waits until the notes on disk are `expected`, and says what they are when they never are.
::testing::AssertionResult notesBecome(const Nolby& nolby, const Notes& expected) {
    if (eventually([&] { return nolby.notesOnDisk() == expected; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "notes on disk: " << ::testing::PrintToString(nolby.notesOnDisk());
}

// Ends the running app as the session would (SIGTERM) and expects a clean end.
void quit(Nolby& nolby) {
    nolby.process.terminate();
    ASSERT_TRUE(nolby.process.waitForFinished(20000));
    EXPECT_EQ(nolby.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(nolby.process.exitCode(), 0);
}

}  // namespace

// Two lessons handed over at the same moment: each begins a notebook of its own that keeps
// its question, the one replaced before its question came as well, also once the app quits.
TEST(NolbyHandOff, LessonsHandedOverTogetherAreEachBegunAndKept) {
    Nolby nolby;
    nolby.start({});
    ASSERT_TRUE(eventually([&] { return nolby.listening(); }));
    const auto first = nolby.launch({"--learn", "first"});
    const auto second = nolby.launch({"--learn", "second"});
    for (QProcess* later : {first.get(), second.get()}) {
        const Ended ended = test::finish(*later);
        EXPECT_EQ(ended.status, QProcess::NormalExit);
        EXPECT_EQ(ended.code, 0) << ended.err;
    }
    EXPECT_TRUE(notesBecome(nolby, {"first", "second"}));
    quit(nolby);
    EXPECT_EQ(nolby.notesOnDisk(), (Notes{"first", "second"}));
}

// The kernel takes a start's line while the app is stopped; the start gives up and says
// nothing was opened. When the app wakes it must not begin that lesson after all: the learner
// was told to try again, and would get it twice.
TEST(NolbyHandOff, AStartRefusedWhileTheAppWasStoppedIsNotCarriedOutWhenItWakes) {
    Nolby nolby;
    nolby.start({});
    ASSERT_TRUE(eventually([&] { return nolby.listening(); }));
    ASSERT_TRUE(test::sendSignal(nolby.process, SIGSTOP));
    QElapsedTimer stopped;
    stopped.start();
    const Ended refused = nolby.run({"--learn", "refused"});
    const qint64 refusedAfter = stopped.elapsed();
    // The refusal is the stopped app's: an app that ended meanwhile is no test of it.
    const std::vector<std::string> app = test::statOf(static_cast<pid_t>(nolby.process.processId()));
    ASSERT_TRUE(!app.empty() && app[0] == "T") << "the app was " << (app.empty() ? "gone" : "in state " + app[0])
                                               << " once the refused start had ended, after " << refusedAfter
                                               << " ms, printing: " << refused.err;
    ASSERT_TRUE(test::sendSignal(nolby.process, SIGCONT));
    EXPECT_EQ(refused.status, QProcess::NormalExit);
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("does not answer; nothing was opened"), std::string::npos) << refused.err;
    // Said at once, not only when it gave up.
    EXPECT_LT(refused.err.find(OneInstance::kWaiting), refused.err.find("does not answer")) << refused.err;

    // The woken app takes what it is handed now, and only that.
    const Ended later = nolby.run({"--learn", "after"});
    EXPECT_EQ(later.code, 0) << later.err << "\n(the refused start ended after " << refusedAfter << " ms, printing: " << refused.err << ")";
    EXPECT_TRUE(notesBecome(nolby, {"after"}));
    quit(nolby);
    EXPECT_EQ(nolby.notesOnDisk(), (Notes{"after"}));
}

// The app is stopped, then killed, while a later start waits for its answer: the start says
// it waits, then that the app has ended, and opens as the folder's app with its own lesson.
TEST(NolbyHandOff, AStartWaitingForAnAppThatEndsOpensItselfAndSaysSo) {
    Nolby nolby;
    nolby.start({});
    ASSERT_TRUE(eventually([&] { return nolby.listening(); }));
    ASSERT_TRUE(test::sendSignal(nolby.process, SIGSTOP));
    const auto later = nolby.launch({"--learn", "waited"});
    std::string err;
    auto says = [&](const std::string& text) {
        return eventually([&] {
            err += later->readAllStandardError().toStdString();
            return err.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(says(std::string(OneInstance::kWaiting))) << err;
    ASSERT_TRUE(test::sendSignal(nolby.process, SIGKILL));
    ASSERT_TRUE(nolby.process.waitForFinished(10000));
    EXPECT_TRUE(says(std::string(OneInstance::kEnded))) << err;
    EXPECT_EQ(later->state(), QProcess::Running) << err;
    EXPECT_TRUE(notesBecome(nolby, {"waited"}));
    later->terminate();
    const Ended ended = test::finish(*later);
    EXPECT_EQ(ended.code, 0) << err << ended.err;
}

// Two data folders in one session (one runtime folder): a start on the second runs as that
// folder's own app, and the app on the first makes nothing of it.
TEST(NolbyHandOff, AStartOnAnotherDataFolderRunsAsThatFoldersOwn) {
    Nolby first;
    first.start({"-open", "new"});
    ASSERT_TRUE(eventually([&] { return first.notebookFiles() == 1; }));
    ASSERT_TRUE(first.listening());

    Nolby second;
    second.variables = {{"XDG_RUNTIME_DIR", QString::fromStdString(first.runtime().string())}};
    second.start({"-open", "new"});
    EXPECT_TRUE(eventually([&] { return second.notebookFiles() == 1; }));
    EXPECT_EQ(second.process.state(), QProcess::Running);
    // Each folder's door answers the starts on that folder.
    for (Nolby* nolby : {&first, &second}) {
        const Ended plain = nolby->run({});
        EXPECT_EQ(plain.code, 0) << plain.err;
    }
    EXPECT_EQ(first.notebookFiles(), 1u);
    quit(second);
    quit(first);
}
