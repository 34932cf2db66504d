// The desk as a learner sees it, written to screenshots/ in the build tree for a person to
// look at: a lesson written by the local gateway's demo tutor, then the shelf holding it.

#include "AppTestSupport.h"
#include "app/DeskWindow.h"
#include "app/LessonShot.h"
#include "app/Router.h"
#include "ink/Faces.h"
#include "ink/Mag.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

using namespace nolby;

TEST(AppScreenshots, ALessonAndTheShelf) {
    test::TestApp app;
    // The picture is the learner's: the masthead and headlines in the display face, the
    // outline and plan in the news face, the ink in the hand, as the app registers them.
    EXPECT_EQ(Mag::ct(Mag::Face::fraunces, 46, {{"wght", 500}})->familyName(), "Fraunces");
    EXPECT_EQ(Mag::newsCT(13.5, 450, false)->familyName(), "Newsreader 16pt");
    EXPECT_EQ(Mag::newsCT(12.5, 430, true)->familyName(), "Newsreader 16pt");
    EXPECT_EQ(Faces::font(Faces::Face::hand, 17)->familyName(), "Excalifont");
    Router::shared().pendingQuestion.set({});
    DeskWindow window(app.context, [](const Uuid&) {});
    // The desk's usual size, as on a learner's screen (the test platform's own screen is smaller).
    window.resize(1280, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.deskView()->begin("What is a fraction?");
    auto model = window.focusedIssue();
    ASSERT_NE(model, nullptr);
    model->scribe->speed.set(8);  // the picture is of the written page, not the pace
    ASSERT_TRUE(QTest::qWaitFor([&] { return LessonShot::replyWritten(*model); }, 120000));
    QTest::qWait(500);  // the last frames land

    const QString dir = QCoreApplication::applicationDirPath() + "/../screenshots";
    QDir().mkpath(dir);
    const QImage lesson = window.grab().toImage();
    EXPECT_TRUE(lesson.save(dir + "/app-lesson.png"));
    window.deskView()->close();
    QTest::qWait(500);
    EXPECT_TRUE(window.grab().toImage().save(dir + "/app-shelf.png"));
}
