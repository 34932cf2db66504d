// Later starts handing their requests to the running app, through the real processes: starts
// on another data folder.

#include "NolbyProcess.h"

#include <QTest>

#include <csignal>
#include <functional>
#include <set>

using namespace nolby;
using test::Ended;
using test::Nolby;

namespace {

// Waits (generously) until `holds` does; QTest's QTRY macros would fail unseen by GoogleTest.
bool eventually(const std::function<bool()>& holds, int ms = 30000) { return QTest::qWaitFor(holds, ms); }

// Ends the running app as the session would (SIGTERM) and expects a clean end.
void quit(Nolby& nolby) {
    nolby.process.terminate();
    ASSERT_TRUE(nolby.process.waitForFinished(20000));
    EXPECT_EQ(nolby.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(nolby.process.exitCode(), 0);
}

}  // namespace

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
