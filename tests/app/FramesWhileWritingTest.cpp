// An issue window while the tutor writes, through its real widgets and Qt's own events: each
// sheet's picture, kept from frame to frame and redrawn only where it changed, equals the
// sheet drawn whole at the same moment, through wheel scrolls, window resizes (which change
// the sheet's scale), a deep dive stacked over the notebook and closed again, and the
// writing turning to the next page. And what the window shows on the screen mid-lesson, its
// frames brought by the screen's own beat: the sheet as drawn whole, nothing stale or torn
// (written to screenshots/ for a person to look at).
#include "app/IssueViewRig.h"

#include "platform/Canvas.h"
#include "support/Screenshots.h"

#include <QScreen>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstring>

namespace nolby::test {
namespace {

constexpr double kFrame = 1.0 / 60;

const char* const kReply[] = {
    R"({"t":"h","text":"Parts of a whole"})",
    R"({"t":"p","text":"A fraction names equal parts of one whole: the bottom number counts the parts, the top one how many we take."})",
    R"({"t":"fig","h":30,"items":[{"k":"pie","parts":[1,1,1,1],"fill":[0]}],"caption":"One part of four"})",
    R"({"t":"math","tex":"\\frac{1}{2} \\times \\frac{1}{2} = \\frac{1}{4}"})",
};

struct Writing {
    IssueViewRig rig;
    int checked = 0;
    uint64_t seed = 20;

    // What the tutor wrote before at the top of the page, the window shown, and the reply
    // written below it at `speed`.
    void begin(double speed) {
        rig.writeParagraph("Halves, thirds and quarters are all fractions of one whole.", 140);
        rig.show(1000, 700);
        NotebookModel& m = rig.model();
        m.scribe->speed.set(speed);
        m.scribe->composing(true);
        double y = 260;
        for (const char* block : kReply) {
            write(0, block, y);
            y += 200;
        }
        m.scribe->composing(false);
    }

    // The block under the last on page `page`, handed to the notebook's writer.
    void write(int page, const std::string& json, double y) {
        NotebookModel& m = rig.model();
        BlockItem b;
        b.json = json;
        b.y = y;
        b.seed = ++seed;
        m.mutate(page, false, [&](std::vector<PageItem>& items) { items.emplace_back(b); });
        m.scribe->enqueue(m.nb->pages[size_t(page)].id, b.id, m.entry(PageItem(b)).ops, 0, false);
        m.scribe->pump();
    }

    // Frames of the screen, each level's sheet drawing one; each picture compared with the
    // sheet drawn whole at the same moment every few frames.
    void frames(double seconds, int every = 6) {
        const int n = int(std::lround(seconds / kFrame));
        for (int i = 0; i < n; ++i) {
            rig.scheduler->drain();
            rig.scheduler->advance(kFrame);
            QApplication::processEvents();
            for (int level = 0; rig.view->pane(level); ++level) {
                SheetScrollView* s = rig.scroll(level);
                s->frame();
                if (i % every == 0 || i == n - 1) check(*s);
            }
        }
    }

    void check(SheetScrollView& s) {
        ++checked;
        const QImage& kept = s.lastFrame();
        ASSERT_FALSE(kept.isNull());
        const double ratio = s.viewport()->devicePixelRatioF();
        Canvas whole(s.viewport()->width(), s.viewport()->height(), ratio);
        ASSERT_EQ(whole.pixelWidth(), kept.width());
        ASSERT_EQ(whole.pixelHeight(), kept.height());
        s.sheet().drawWhole(whole.surface(), rig.scheduler->now());
        cairo_surface_flush(whole.surface());
        int differ = 0;
        for (int y = 0; y < kept.height(); ++y) {
            const auto* a = reinterpret_cast<const uint32_t*>(kept.constScanLine(y));
            const auto* b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(whole.surface()) +
                                                              y * cairo_image_surface_get_stride(whole.surface()));
            if (std::memcmp(a, b, size_t(kept.width()) * 4) == 0) continue;
            for (int x = 0; x < kept.width(); ++x) differ += a[x] != b[x];
        }
        EXPECT_EQ(differ, 0) << "at " << rig.scheduler->now();
    }

    // A notch of the wheel over a level's sheet, as the window system sends it.
    void wheel(int level, int notches) {
        QWidget* port = rig.sheet(level);
        const QPointF at(port->width() / 2.0, port->height() / 2.0);
        QWheelEvent e(at, port->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &e);
    }
};


}  // namespace

TEST(FramesWhileWriting, EachPictureEqualsTheSheetDrawnWholeThroughScrollsResizesDivesAndPageTurns) {
    Writing w;
    w.begin(3);
    NotebookModel& m = w.rig.model();
    w.frames(3);

    // The learner scrolls up and down again while the writing goes on.
    const double at = w.rig.scroll(0)->scrollPosition();
    w.wheel(0, 2);
    EXPECT_LT(w.rig.scroll(0)->scrollPosition(), at);
    w.frames(0.4, 2);
    w.wheel(0, -3);
    w.frames(0.6, 2);

    // The window is made narrower (the sheet's scale shrinks), then wider again.
    w.rig.view->resize(820, 640);
    QApplication::processEvents();
    w.frames(0.6, 2);
    w.rig.view->resize(1100, 720);
    QApplication::processEvents();
    w.frames(0.6, 2);

    // A deep dive is stacked over the notebook while it is written, then closed.
    w.rig.dive(0, "fraction");
    w.rig.rest();
    ASSERT_TRUE(w.rig.view->pane(1));
    w.frames(1);
    w.rig.view->closeDive(1);
    w.rig.rest();
    w.frames(0.6, 2);

    // The writing turns to the next page.
    m.nb.modify([](Notebook& n) { n.pages.push_back(Page{}); });
    w.write(1, R"({"t":"p","text":"On the next page: adding fractions with equal bottoms."})", 140);
    w.frames(3);
    EXPECT_GT(w.checked, 60);
}

TEST(FramesWhileWriting, ScreenshotOfALessonMidWritingShowsTheSheetAsDrawnWhole) {
    Writing w;
    w.begin(2);
    NotebookModel& m = w.rig.model();
    // Frames as the app has them: the clock moves on, the screen's beat brings each frame.
    // The learner has scrolled up to where the reply begins.
    SheetScrollView* s = w.rig.scroll(0);
    for (int i = 0; i < 30; ++i) w.wheel(0, 1);
    for (int i = 0; i < 240; ++i) {
        w.rig.scheduler->drain();
        w.rig.scheduler->advance(kFrame);
        QTest::qWait(int(1000 / s->frameRate()) + 1);
    }
    ASSERT_TRUE(m.scribe->busy.get());  // mid-lesson
    // No more time passes: the last frame comes, then the screen rests.
    QTest::qWait(100);
    QApplication::processEvents();

    QScreen* screen = w.rig.view->screen();
    ASSERT_TRUE(screen);
    const QImage shown = screen->grabWindow(w.rig.view->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(saveScreenshot(shown, "lesson-writing"));
    const double ratio = s->viewport()->devicePixelRatioF();
    Canvas whole(s->viewport()->width(), s->viewport()->height(), ratio);
    s->sheet().drawWhole(whole.surface(), w.rig.scheduler->now());
    cairo_surface_flush(whole.surface());
    const QImage drawn = QImage(cairo_image_surface_get_data(whole.surface()), whole.pixelWidth(), whole.pixelHeight(),
                                cairo_image_surface_get_stride(whole.surface()), QImage::Format_ARGB32_Premultiplied)
                             .convertToFormat(QImage::Format_RGB32);
    // The middle of the sheet, clear of the chrome laid over its edges (the fade at the top,
    // the outline in the margin).
    const QPoint corner = s->viewport()->mapTo(w.rig.view.get(), QPoint(0, 0)) * ratio;
    const QRect middle(int(drawn.width() * 0.2), int(90 * ratio), int(drawn.width() * 0.6), drawn.height() - int(120 * ratio));
    ASSERT_TRUE(QRect(QPoint(0, 0), shown.size()).contains(middle.translated(corner)));
    int differ = 0;
    for (int yy = middle.top(); yy <= middle.bottom(); ++yy)
        for (int x = middle.left(); x <= middle.right(); ++x)
            differ += (shown.pixel(x + corner.x(), yy + corner.y()) & 0xFFFFFF) != (drawn.pixel(x, yy) & 0xFFFFFF);
    EXPECT_EQ(differ, 0);
}

}  // namespace nolby::test
