// The sheet on screen: real wheel and two-finger events scroll it, stop a glide, turn
// following off and close a dive with a rightward swipe; the scroll bar moves it; focus
// reaches the model; and a notebook's sheet as a reader sees it, written to screenshots/ in
// the build tree.
#include "../../page/PageTestSupport.h"
#include "../../sheet/SheetTestSupport.h"
#include "../../support/Paints.h"
#include "ShownSheet.h"

#include "ink/Faces.h"
#include "ink/Mag.h"
#include "page/PaperTexture.h"
#include "platform/Canvas.h"
#include "sheet/SheetHead.h"
#include "ui/sheet/SheetScrollView.h"

#include <QCoreApplication>
#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace nolby;
using namespace nolby::test;

namespace {

BlockItem block(double y, const std::string& json) {
    BlockItem b;
    b.json = json;
    b.y = y;
    b.seed = 11;
    return b;
}

using Shown = ShownSheet;

}  // namespace

TEST(SheetScrollView, AWheelNotchScrollsAndUpwardStopsFollowing) {
    Shown s(4);
    SheetView& sheet = s.view->sheet();
    ASSERT_TRUE(sheet.layout());
    // The sheet is as wide as the viewport beside the scroll bar.
    EXPECT_EQ(s.view->viewportSize(), (Size{double(s.view->viewport()->width()), 600}));
    EXPECT_EQ(sheet.layout()->width, s.view->viewport()->width());
    sheet.scrollTo(200, false);
    EXPECT_EQ(s.view->verticalScrollBar()->value(), 200);
    EXPECT_EQ(s.state->scrollY.get(), 200);

    s.wheel({}, {0, -120}, Qt::NoScrollPhase);  // one notch down
    EXPECT_EQ(s.view->scrollPosition(), 200 + SheetScrollView::kWheelStep);
    EXPECT_TRUE(s.state->following.get());
    s.wheel({}, {0, 120}, Qt::NoScrollPhase);  // back up
    EXPECT_EQ(s.view->scrollPosition(), 200);
    EXPECT_FALSE(s.state->following.get());

    // Touchpad pixels scroll by themselves.
    s.wheel({0, -30}, {0, -240}, Qt::ScrollUpdate);
    EXPECT_EQ(s.view->scrollPosition(), 230);
}

TEST(SheetScrollView, AWheelStopsAGlideWhereItIs) {
    Shown s(4);
    SheetView& sheet = s.view->sheet();
    sheet.scrollTo(0, false);
    sheet.scrollTo(1000, true);
    s.rig.scheduler().advance(0.2);
    ASSERT_TRUE(sheet.gliding());
    const double at = s.view->scrollPosition();
    s.wheel({0, -10}, {0, -80}, Qt::ScrollUpdate);
    EXPECT_FALSE(sheet.gliding());
    EXPECT_EQ(s.view->scrollPosition(), at + 10);
    s.rig.scheduler().advance(0.5);
    EXPECT_EQ(s.view->scrollPosition(), at + 10);
}

TEST(SheetScrollView, ARightwardSwipeClosesADive) {
    struct Case {
        int across, down;
        bool closes;
    } cases[] = {{120, 50, true}, {120, 70, false}};
    for (const Case& c : cases) {
        Shown s(2);
        int closed = 0;
        SheetActions actions;
        actions.close = [&] { ++closed; };
        s.view->setActions(actions);
        s.settle();
        // Natural scrolling: the content follows the fingers, rightward and down.
        s.wheel({0, 0}, {0, 0}, Qt::ScrollBegin, true);
        s.wheel({c.across / 2, c.down / 2}, {c.across * 4, c.down * 4}, Qt::ScrollUpdate, true);
        s.wheel({c.across / 2, c.down / 2}, {c.across * 4, c.down * 4}, Qt::ScrollUpdate, true);
        s.wheel({0, 0}, {0, 0}, Qt::ScrollEnd, true);
        EXPECT_EQ(closed, c.closes ? 1 : 0) << c.across << " " << c.down;
    }
}

TEST(SheetScrollView, TheScrollBarMovesTheSheetAndFocusReachesTheModel) {
    Shown s(4);
    s.view->verticalScrollBar()->setValue(321);
    EXPECT_EQ(s.view->scrollPosition(), 321);
    EXPECT_EQ(s.state->scrollY.get(), 321);

    s.view->clearFocus();
    s.settle();
    s.rig.model->focused.set(false);
    s.view->setFocus();
    s.view->activateWindow();
    s.settle();
    if (s.view->hasFocus()) {
        EXPECT_TRUE(s.rig.model->focused.get());
        EXPECT_EQ(SheetView::current().get(), &s.view->sheet());
    }
    s.view->clearFocus();
    s.settle();
    EXPECT_FALSE(s.rig.model->focused.get());
}

TEST(SheetScrollView, ScreenshotOfANotebooksSheet) {
    Faces::registerFrom();
    Mag::registerFrom();
    ModelRig rig;
    Notebook n = notebookOf({{block(104, R"({"t":"h","text":"Why the sky is blue"})"),
                              block(160, R"({"t":"p","text":"Sunlight holds every colour. Air scatters the short, blue waves far more than the long, red ones, so blue light reaches your eye from every part of the sky."})"),
                              TextItem(note(330, "so why not violet?", 28)),
                              block(400, R"({"t":"p","text":"Violet scatters even more, but the sun sends less of it and our eyes are less sensitive to it."})")},
                             {},
                             {block(104, R"({"t":"p","text":"At sunset the light crosses much more air: the blue is scattered away before it reaches you, and the reds remain."})")}});
    n.title = "Why the sky is blue";
    rig.open(n);
    rig.model->pageIndex.set(2);
    auto state = std::make_shared<SheetState>();
    SheetScrollView view(rig.model, state, rig.store.scheduler);
    view.resize(1000, 760);
    view.show();
    QCoreApplication::processEvents();
    rig.scheduler().runPosted();
    rig.scheduler().drain();
    rig.scheduler().advance(5);  // the writing settles
    QCoreApplication::processEvents();
    view.sheet().becomeFirstResponder();
    ASSERT_TRUE(view.sheet().layout());
    EXPECT_EQ(view.sheet().layout()->slices.size(), 2u);  // the empty middle page is left out
    EXPECT_GE(state->outline->size(), 2u);
    view.sheet().scrollTo(0, false);
    QCoreApplication::processEvents();

    const QString dir = QCoreApplication::applicationDirPath() + "/../screenshots";
    QDir().mkpath(dir);
    const QImage shot = view.grab().toImage();
    EXPECT_TRUE(shot.save(dir + "/sheet-notebook.png"));
    view.sheet().scrollTo(1e9, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.grab().toImage().save(dir + "/sheet-notebook-end.png"));
    // Paper at the corner: warm and light.
    EXPECT_GT(qGray(shot.pixel(3, 3)), 200);
}

// A focused sheet whose caret alone blinks does not tick whole frames: it asks for the
// caret's bar at the blink's pace, and for nothing once the caret has stopped blinking.
TEST(SheetScrollView, ABlinkingCaretRepaintsOnlyItsBarAndThenRests) {
    SheetMarks::caretArgument = true;  // the caret shows whether or not the window is active
    Shown s(1);
    s.rig.model->focused.set(true);
    s.view->viewport()->update();
    s.settle();
    s.rig.scheduler().advance(0.3);  // past the prompt's fade
    s.view->viewport()->repaint();
    s.settle();
    SheetMarks::caretArgument = false;
    EXPECT_FALSE(s.view->ticking());
    EXPECT_TRUE(s.view->blinking());
    SheetView& sheet = s.view->sheet();
    const std::optional<SheetMarks::Spot> spot = SheetMarks::spot(*s.rig.model);
    ASSERT_TRUE(spot);
    const std::optional<Rect> caret = sheet.layout()->view(spot->caret, 0);
    ASSERT_TRUE(caret);
    const QRect bar = s.view->blinkRect();
    EXPECT_TRUE(bar.contains(QPoint(int(caret->x + 0.5), int(caret->midY() - s.view->scrollPosition()))));
    EXPECT_LT(bar.width(), 10);

    // Ten blinks on, the caret rests lit: no timer runs and nothing is painted any more.
    SheetMarks::caretArgument = true;
    s.rig.scheduler().advance(11);
    s.view->viewport()->repaint();
    s.settle();
    EXPECT_FALSE(s.view->ticking());
    EXPECT_FALSE(s.view->blinking());
    Paints paints(s.view->viewport());
    QTest::qWait(300);  // several blink steps, were it still blinking
    EXPECT_EQ(paints.total(), 0);

    // The window coming to the front again wakes the blink, lit first.
    QEvent activation(QEvent::ActivationChange);
    QCoreApplication::sendEvent(s.view.get(), &activation);
    s.settle();
    // At the screen's next frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.view->blinking(); }, 1000));
    SheetMarks::caretArgument = false;
}

// The paper's texture takes a tenth of a second and more to draw: no frame waits for it. The
// first frames show the paper's own colour while it is made in the background; then the view
// is drawn again whole, and shows the paper exactly as when it was drawn in the frame.
TEST(SheetScrollView, ThePapersTextureIsMadeOffTheMainThreadAndThenShown) {
    Shown s(1, {1133, 489});  // a size no other test draws paper for
    const QSize port = s.view->viewport()->size();
    ASSERT_FALSE(PaperTexture::shared().kept(port.width(), port.height())) << "not drawn in a frame";
    const QRect margin(2, 40, 20, port.height() - 80);  // paper only: left of the page
    const QImage first = s.view->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb plain = first.pixel(margin.topLeft());
    for (int y = margin.top(); y < margin.bottom(); y += 7)
        for (int x = margin.left(); x < margin.right(); x += 3) ASSERT_EQ(first.pixel(x, y), plain) << x << "," << y;

    // The background work done, its word posted back: the view is drawn again with the paper.
    s.rig.scheduler().drain();
    s.settle();
    ASSERT_TRUE(PaperTexture::shared().kept(port.width(), port.height()));
    const QImage shown = s.view->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Canvas expected(port.width(), port.height(), 1);
    {
        cairo_t* cr = expected.cr();
        const auto texture = PaperTexture::shared().image(port.width(), port.height());
        cairo_scale(cr, 0.5, 0.5);
        cairo_set_source_surface(cr, texture->surface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
    }
    int speckled = 0;
    for (int y = margin.top(); y < margin.bottom(); ++y)
        for (int x = margin.left(); x < margin.right(); ++x) {
            const Color want = expected.pixel(x, y);
            const QColor got = QColor::fromRgba(shown.pixel(x, y));
            ASSERT_EQ(got.red(), std::lround(want.r * 255)) << x << "," << y;
            ASSERT_EQ(got.green(), std::lround(want.g * 255)) << x << "," << y;
            ASSERT_EQ(got.blue(), std::lround(want.b * 255)) << x << "," << y;
            speckled += shown.pixel(x, y) != plain;
        }
    EXPECT_GT(speckled, 0) << "the texture's speckles show";
}

namespace {

// A cover painting of w × h pixels with detail in every pixel (stripes across a gradient), so
// that its resampling shows.
std::shared_ptr<const Image> stripedCover(int w, int h) {
    Canvas c(w, h);
    cairo_t* cr = c.cr();
    cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(ramp, 0, 0.85, 0.3, 0.2);
    cairo_pattern_add_color_stop_rgb(ramp, 1, 0.1, 0.35, 0.75);
    cairo_set_source(cr, ramp);
    cairo_paint(cr);
    cairo_pattern_destroy(ramp);
    cairo_set_source_rgba(cr, 1, 0.95, 0.6, 0.7);
    for (int x = 0; x < w; x += 7) {
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x + h / 3.0, h);
    }
    cairo_set_line_width(cr, 2.3);
    cairo_stroke(cr);
    cairo_surface_flush(c.surface());
    return Image::adopt(cairo_surface_reference(c.surface()));
}

}  // namespace

// The issue's cover in the head is a large painting resampled to the strip, which takes longer
// than a frame: no frame waits for it. A cover new to the head is drawn in the background and
// shown once there, exactly as when drawn in the frame; as the plan's title and steps arrive
// and the head grows, the frames keep it as drawn and ask for no drawing in the background.
TEST(SheetScrollView, TheHeadsCoverIsDrawnOffTheMainThreadThenKeptAsTheHeadGrows) {
    Faces::registerFrom();
    Mag::registerFrom();
    Shown s(1, {1000, 700});
    const Uuid id = s.rig.model->nb->id;
    auto press = std::make_shared<nolby::testing::FakePress>();
    press->covers[id] = stripedCover(1600, 1000);
    auto head = std::make_shared<SheetHead>(s.rig.model, 0, 1, nullptr, nullptr, SheetHead::Sources{press, nullptr});
    SheetView& sheet = s.view->sheet();
    sheet.setHead(head);
    sheet.scrollTo(0, false);
    s.view->viewport()->update();
    s.settle();
    ASSERT_TRUE(sheet.layout());
    ASSERT_TRUE(head->laid().cover);

    // The strip within the viewport, its rounded corners and edges aside.
    auto strip = [&] {
        const Rect c = *head->laid().cover;
        return QRect(int(std::ceil(sheet.layout()->x + c.x)) + 3, int(std::ceil(c.y)) + 3, int(c.w) - 6, int(c.h) - 6);
    };
    auto grab = [&] {
        s.view->viewport()->repaint();
        s.settle();
        return s.view->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // The head drawn whole, in one pass, on the pixels of the view's head (the head's corner
    // on a whole pixel of the view: a drawing moved by whole pixels may round otherwise).
    const int left = int(sheet.layout()->x);
    ASSERT_EQ(left, sheet.layout()->x);
    auto direct = [&] {
        auto c = std::make_unique<Canvas>(head->width(), sheet.headHeight());
        head->draw(c->cr());
        return c;
    };
    auto differing = [&](const QImage& shown, const Canvas& expected) {
        const QRect r = strip();
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const Color want = expected.pixel(x - left, y);
                const QColor got = QColor::fromRgba(shown.pixel(x, y));
                n += got.red() != std::lround(want.r * 255) || got.green() != std::lround(want.g * 255) ||
                     got.blue() != std::lround(want.b * 255);
            }
        return n;
    };

    // The first frames show the head without its cover, while it is drawn in the background.
    const QImage first = grab();
    ASSERT_GT(s.rig.scheduler().backgroundCount(), 0u);
    const std::unique_ptr<Canvas> whole = direct();
    EXPECT_GT(differing(first, *whole), strip().width() * strip().height() / 2) << "not drawn in the frame";

    // Drawn, its word posted back: the head is drawn again with the cover, as when drawn whole.
    s.rig.scheduler().drain();
    s.settle();
    EXPECT_EQ(differing(grab(), *whole), 0);

    // The plan arrives: the title and the steps, the head grows. The cover stays as drawn.
    const double before = sheet.headHeight();
    s.rig.model->nb.modify([](Notebook& n) {
        n.title = "How fractions work";
        n.plan = R"({"steps":["Parts of a whole","Equal shares","Adding fractions","Comparing them"]})";
        n.step = 1;
    });
    s.settle();
    const QImage grown = grab();
    EXPECT_GT(sheet.headHeight(), before + 20);
    EXPECT_EQ(s.rig.scheduler().backgroundCount(), 0u) << "the cover is not drawn again";
    const std::unique_ptr<Canvas> grownWhole = direct();
    EXPECT_EQ(differing(grown, *grownWhole), 0);
    // The steps show: the head's words are drawn in the frame.
    ASSERT_FALSE(head->laid().steps.empty());
    const Rect step = head->laid().steps.front().text.frame();
    const QRect words(int(sheet.layout()->x + step.x), int(step.y), int(step.w), int(step.h));
    int inked = 0;
    for (int y = words.top(); y <= words.bottom(); ++y)
        for (int x = words.left(); x <= words.right(); ++x) inked += qGray(grown.pixel(x, y)) < 120;
    EXPECT_GT(inked, 20);

    // The cover painted again: the one it follows stays until the new one is drawn.
    press->covers[id] = stripedCover(1500, 1000);
    head->refresh();
    s.settle();
    const QImage meanwhile = grab();
    ASSERT_GT(s.rig.scheduler().backgroundCount(), 0u);
    EXPECT_EQ(differing(meanwhile, *grownWhole), 0);
    s.rig.scheduler().drain();
    s.settle();
    const std::unique_ptr<Canvas> repainted = direct();
    EXPECT_GT(differing(grown, *repainted), 0);
    EXPECT_EQ(differing(grab(), *repainted), 0);
}
