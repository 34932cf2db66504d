// A later start launched by a desktop (its environment holding XDG_ACTIVATION_TOKEN or
// DESKTOP_STARTUP_ID) brings the running app's desk forward with them, through the real
// processes: on Wayland (weston's headless backend) the running app hands the activation
// token (else the startup id) to Qt's activation, as its "-log-hand-offs" line says (weston
// has no activation protocol to watch); on X11 (Xvfb) a client on the root window sees the startup sequence
// ended and the desk's activation asked for at the launch's time.

#include "DisplayServers.h"
#include "NolbyProcess.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <string>

using namespace nolby;
using test::Ended;
using test::Nolby;
using test::eventually;

namespace {

// The running app, its standard error kept for the test to read.
void startLogging(Nolby& nolby, const QStringList& arguments) {
    nolby.process.setProcessEnvironment(nolby.environment());
    nolby.process.start(QCoreApplication::applicationDirPath() + "/nolby", arguments);
    ASSERT_TRUE(nolby.process.waitForStarted(10000));
    ASSERT_TRUE(eventually([&] { return nolby.listening() || nolby.process.state() != QProcess::Running; }));
    ASSERT_EQ(nolby.process.state(), QProcess::Running);
}

// A later start whose launcher gave it these (an empty one unset), run to its end.
Ended launchedWith(Nolby& nolby, const QString& activationToken, const QString& startupId, const QStringList& arguments) {
    nolby.variables.push_back({"XDG_ACTIVATION_TOKEN", activationToken});
    nolby.variables.push_back({"DESKTOP_STARTUP_ID", startupId});
    return nolby.run(arguments);
}

}  // namespace

TEST(ComeForward, OnWaylandTheLaterStartsActivationTokenIsUsed) {
    test::Weston weston;
    if (!weston.running()) GTEST_SKIP() << "no Wayland compositor to run on: " << weston.why();
    Nolby nolby;
    nolby.variables = weston.variables();
    // The running app has a token of its own from its launch, never to stand for a later one.
    nolby.variables.push_back({"XDG_ACTIVATION_TOKEN", "token-of-the-running-apps-launch"});
    startLogging(nolby, {"-log-hand-offs"});
    std::string log;
    auto logged = [&](const std::string& line) {
        return eventually([&] {
            log += nolby.process.readAllStandardError().toStdString();
            return log.find(line + "\n") != std::string::npos;
        });
    };

    // A start launched by no one brings no token, and the running app's own does not stand in.
    const Ended plain = launchedWith(nolby, "", "", {});
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_TRUE(logged("hand-off: desk brought forward on wayland; activation token none; startup id none")) << log;
    const Ended learn = launchedWith(nolby, "weston-token-1", "menu-1_TIME4242", {"--learn", "tides"});
    EXPECT_EQ(learn.code, 0) << learn.err;
    EXPECT_TRUE(logged("hand-off: desk brought forward on wayland; activation token weston-token-1; startup id none"))
        << log;
    // A launcher that gives only a startup id: compositors that know it take it as the token.
    const Ended byId = launchedWith(nolby, "", "menu-2_TIME4243", {});
    EXPECT_EQ(byId.code, 0) << byId.err;
    EXPECT_TRUE(logged("hand-off: desk brought forward on wayland; activation token menu-2_TIME4243; startup id none"))
        << log;
    nolby.process.terminate();
    EXPECT_TRUE(nolby.process.waitForFinished(20000));
}

TEST(ComeForward, OnX11TheLaterStartsStartupSequenceIsEnded) {
    test::XServer x;
    if (!x.running()) GTEST_SKIP() << "no X server to run on: " << x.why();
    test::RootListener root(x.display());
    ASSERT_TRUE(root.connected());
    Nolby nolby;
    nolby.variables = x.variables();
    startLogging(nolby, {});

    // An id without a launch time ends its sequence and asks for no activation of its own.
    const Ended untimed = launchedWith(nolby, "", "menu-1-no-time", {});
    EXPECT_EQ(untimed.code, 0) << untimed.err;
    const Ended timed = launchedWith(nolby, "wayland-token-unused-here", "menu-2_TIME4242", {"--learn", "tides"});
    EXPECT_EQ(timed.code, 0) << timed.err;
    auto activatedAt = [&](uint32_t time) {
        return std::count_if(root.activations().begin(), root.activations().end(),
                             [&](const auto& activation) { return activation.time == time; });
    };
    EXPECT_TRUE(eventually([&] {
        root.read();
        return root.startupMessages().size() >= 2 && activatedAt(4242) > 0;
    }));
    EXPECT_EQ(root.startupMessages(), (std::vector<std::string>{"remove: ID=menu-1-no-time", "remove: ID=menu-2_TIME4242"}));
    ASSERT_EQ(activatedAt(4242), 1);
    const auto& activation = *std::find_if(root.activations().begin(), root.activations().end(),
                                           [](const auto& a) { return a.time == 4242; });
    EXPECT_EQ(activation.source, 1u);  // asked by the application
    EXPECT_NE(activation.window, 0u);
    nolby.process.terminate();
    EXPECT_TRUE(nolby.process.waitForFinished(20000));
}
