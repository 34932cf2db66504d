// The desk at the smallest window we allow and as it opens on a 1366 × 768 laptop screen,
// written to screenshots/ in the build tree for a person to look at. At either size the
// shelf's ask band shows whole above the fold: the question field and its begin button are
// where the learner looks first, before any scrolling.

#include "AppTestSupport.h"
#include "app/DeskWindow.h"
#include "app/Router.h"
#include "ink/Mag.h"
#include "support/Screenshots.h"

#include <QScrollBar>
#include <QTest>

using namespace nolby;

TEST(WindowScreenshots, TheAskBandShowsWholeAtSmallSizes) {
    struct Case {
        QSize size;
        const char* name;
    };
    // The least window, and the desk as it opens on the laptop (the screen's height, 1280 wide).
    for (const Case c : {Case{{760, 600}, "desk-760x600"}, Case{{1280, 768}, "desk-1366x768"}}) {
        SCOPED_TRACE(c.name);
        Mag::registerFrom();  // the print faces, as the app has them: the name's height is the type's
        test::TestApp app;
        Router::shared().pendingQuestion.set({});
        DeskWindow window(app.context, [](const Uuid&) {});
        window.show();
        window.resize(c.size);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        Newsstand* stand = window.deskView()->newsstand();
        // The picture is of the headline resolved.
        EXPECT_TRUE(QTest::qWaitFor([&] { return stand->askBand()->resolve() == AskBand::kResolve.back(); }));
        EXPECT_EQ(stand->shelf()->verticalScrollBar()->value(), 0);
        QWidget* viewport = stand->shelf()->viewport();
        const QRect seen(viewport->mapTo(&window, QPoint(0, 0)), viewport->size());
        AskBand* band = stand->askBand();
        for (QWidget* part : {static_cast<QWidget*>(band), static_cast<QWidget*>(band->field()),
                              static_cast<QWidget*>(band->beginButton())}) {
            const QRect at(part->mapTo(&window, QPoint(0, 0)), part->size());
            EXPECT_TRUE(seen.contains(at)) << "at " << at.x() << "," << at.y() << " " << at.width() << "x"
                                           << at.height() << " in " << seen.height();
        }
        EXPECT_TRUE(test::saveScreenshot(window, c.name));
    }
}
