// build/bin/nolby on an X server with a window manager (openbox), as on a desktop: windows
// come with a frame and a title bar the app does not draw, and a screen as small as a
// 1366 × 768 laptop's. The app is driven as a learner drives it, with real keys (xdotool).

#include "DisplayServers.h"
#include "NolbyProcess.h"

#include <QProcess>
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
