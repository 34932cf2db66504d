// The app on a real X server (Xvfb), driven as a learner drives it, through the X server's
// own input (xdotool): the pen taken up on its key, a stroke drawn with the mouse's button
// held, and the notebook closed; the stroke is in the notebook's file, every move a sample.
#include "DisplayServers.h"
#include "NolbyProcess.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace nolby;
using namespace nolby::test;

TEST(DrawUnderX, TheMouseDrawsWithThePenThroughTheXServer) {
    XServer x;
    if (!x.running()) GTEST_SKIP() << "no X server to run on: " << x.why();
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";

    Nolby nolby;
    nolby.variables = x.variables();
    // A notebook with a paragraph of the tutor's: it opens with room to write below it.
    Notebook n;
    n.title = "Triangles";
    n.issue = 1;
    BlockItem p;
    p.json = R"({"t":"p","text":"Sketch a right triangle below."})";
    p.y = 104;
    p.seed = 3;
    p.turn = 0;
    n.pages[0].items.push_back(PageItem(p));
    n.turns.push_back(Turn{});
    const std::filesystem::path file = nolby.store(n);
    nolby.start({"-open", QString::fromStdString(n.id.string())});

    // The window once it shows the notebook: it takes the notebook's title then.
    const std::optional<XWindowShown> shown = windowNamed(x.display(), "Triangles");
    ASSERT_TRUE(shown);
    const QString window = shown->id;
    const int w = shown->width, h = shown->height;
    ASSERT_GT(w, 400);
    ASSERT_GT(h, 300);

    ASSERT_TRUE(xdotool(x.display(), {"key", "--clearmodifiers", "ctrl+shift+p"}));
    // A zigzag of 24 moves, the button held, below the ink in the middle of the page.
    QStringList drag = {"mousemove", "--window", window, QString::number(w / 2 - 120), QString::number(h * 3 / 4), "mousedown", "1"};
    for (int i = 1; i <= 24; ++i)
        drag << "mousemove" << "--window" << window << QString::number(w / 2 - 120 + 10 * i) << QString::number(h * 3 / 4 + (i % 2 ? 14 : 0));
    drag << "mouseup" << "1";
    ASSERT_TRUE(xdotool(x.display(), drag));
    auto stored = [&] { return strokesIn(file); };
    EXPECT_TRUE(eventually([&] { return !stored().empty(); }));  // saved as any change is
    nolby.process.terminate();
    ASSERT_TRUE(nolby.process.waitForFinished(20000));
    EXPECT_EQ(nolby.process.exitCode(), 0);

    const std::vector<StrokeItem> strokes = stored();
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].tool, "pen");
    EXPECT_EQ(strokes[0].pts.size(), 3u * 25);  // the press and every move
    EXPECT_FALSE(strokes[0].turn);
    // A zigzag: every other sample lower, by 14 pixels at the sheet's scale.
    EXPECT_GT(strokes[0].pts[3 * 1 + 1] - strokes[0].pts[3 * 0 + 1], 8);
    EXPECT_LT(strokes[0].pts[3 * 2 + 1] - strokes[0].pts[3 * 1 + 1], -8);
}
