// The keys that move the sheet, pressed on the real view as a learner presses them: quick or
// slow, one by one or held, they add up in the order pressed, on a large notebook whose far
// pages are still guessed as on any other; the wheel and the scroll bar take over from a
// glide the keys left under way; and going to the start while the tutor writes stays there.
#include "../../sheet/SheetTestSupport.h"
#include "ShownSheet.h"

#include "sheet/SheetView.h"
#include "ui/sheet/SheetScrollView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace nolby;
using namespace nolby::test;

namespace {

// Forty pages of handwriting never laid out: the sheet opens at the end with the bands of the
// far pages guessed from what the notes store.
Notebook handwrittenPages() {
    std::vector<std::vector<PageItem>> pages;
    for (int p = 0; p < 40; ++p) {
        std::string text;
        for (int k = 0; k <= p % 5; ++k) text += "the tide comes in twice a day, pulled by the moon; ";
        pages.push_back({note(110 + 3 * p, text), note(330, "page " + std::to_string(p))});
    }
    Notebook n = notebookOf(pages);
    n.lastPage = 39;
    return n;
}

struct KeyedSheet : ShownSheet {
    using ShownSheet::ShownSheet;

    SheetView& sheet() { return view->sheet(); }
    double y() const { return view->scrollPosition(); }
    // What one page of the keys moves: the visible height less the 72 points kept in view.
    double page() const { return view->viewport()->height() - 72; }
    double end() { return sheet().layout()->height - view->viewport()->height(); }
    void wait(double seconds) {
        rig.scheduler().advance(seconds);
        settle();
    }
    // A key as the window system sends it; `repeat`: a held key's repeat, which comes as a
    // release and a press, both flagged.
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {}, bool repeat = false) {
        const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
        if (repeat) {
            QKeyEvent up(QEvent::KeyRelease, key, mods, text, true);
            QCoreApplication::sendEvent(view.get(), &up);
        }
        QKeyEvent down(QEvent::KeyPress, key, mods, text, repeat);
        QCoreApplication::sendEvent(view.get(), &down);
        if (!repeat) {
            QKeyEvent up(QEvent::KeyRelease, key, mods, text, false);
            QCoreApplication::sendEvent(view.get(), &up);
        }
    }
};

struct SheetKey {
    Qt::Key key;
    Qt::KeyboardModifiers mods = {};
};

}  // namespace

// The same keys end in the same place whether they come 30 ms apart (a held key's pace), 0.3 s
// apart (one pressed during the last one's glide) or 0.6 s apart (each landed first): every
// move goes on from where the one before was taking the sheet.
TEST(SheetKeyMoves, KeysAddUpInTheOrderPressedAtAnyPace) {
    enum class From { top, middle, end };
    struct Case {
        const char* name;
        From from;
        std::vector<SheetKey> keys;
        // Where they end, from the start, one page and the end.
        std::function<double(double, double, double)> lands;
    };
    const Case cases[] = {
        {"ten Page Downs", From::top, std::vector<SheetKey>(10, {Qt::Key_PageDown}),
         [](double, double p, double) { return 10 * p; }},
        {"Home, then three Page Downs", From::end, {{Qt::Key_Home}, {Qt::Key_PageDown}, {Qt::Key_PageDown}, {Qt::Key_PageDown}},
         [](double, double p, double) { return 3 * p; }},
        {"pages and lines down and up",
         From::middle,
         {{Qt::Key_PageDown}, {Qt::Key_Space}, {Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Space, Qt::ShiftModifier},
          {Qt::Key_Up}, {Qt::Key_PageUp}},
         [](double y, double, double) { return y + 56; }},
        {"End, then a page and a line up", From::top, {{Qt::Key_End}, {Qt::Key_PageUp}, {Qt::Key_Up}},
         [](double, double p, double end) { return end - p - 56; }},
        {"Page Downs past the end, then Page Up", From::middle, {{Qt::Key_PageDown}, {Qt::Key_PageDown}, {Qt::Key_PageDown}, {Qt::Key_PageDown}, {Qt::Key_PageUp}},
         [](double, double p, double end) { return end - p; }},
    };
    for (const Case& c : cases) {
        for (double pace : {0.03, 0.3, 0.6}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(pace) + " s apart");
            KeyedSheet s(20);
            const double end = s.end();
            ASSERT_GT(end, 11 * s.page());
            const double start = c.from == From::top ? 0 : c.from == From::end ? end : end - 2.5 * s.page();
            s.sheet().scrollTo(start, false);
            ASSERT_EQ(s.y(), start);
            for (const SheetKey& k : c.keys) {
                s.press(k.key, k.mods);
                s.wait(pace);
            }
            s.wait(1);
            EXPECT_FALSE(s.sheet().gliding());
            EXPECT_NEAR(s.y(), c.lands(start, s.page(), end), 1e-6);
        }
    }
}

// A held Page Down pages at the key's repeat rate: every repeat moves the view on, the view
// stays within a page of where the repeats so far are taking it, and it lands as soon as the
// key is let go, on the page the presses add up to.
TEST(SheetKeyMoves, AHeldKeyPagesAtItsRepeatRateWithoutFallingBehind) {
    KeyedSheet s(20);
    s.sheet().scrollTo(0, false);
    const double page = s.page();
    s.press(Qt::Key_PageDown);
    s.wait(0.5);  // the keyboard's delay before it repeats
    const int repeats = 18;
    double was = s.y();
    for (int k = 1; k <= repeats; ++k) {
        s.press(Qt::Key_PageDown, {}, true);
        s.wait(0.033);
        EXPECT_GT(s.y(), was) << "repeat " << k;
        EXPECT_LT((k + 1) * page - s.y(), page) << "repeat " << k;
        was = s.y();
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier, QString(), false);
    QCoreApplication::sendEvent(s.view.get(), &release);
    s.wait(0.1);
    EXPECT_FALSE(s.sheet().gliding());
    EXPECT_NEAR(s.y(), (repeats + 1) * page, 1e-6);
}

// On a large notebook opened at its end, the pages near the top are still guessed when Home
// is pressed. The Page Downs pressed during Home's glide count from the top, above the
// masthead, on those pages as they are, laid out before the view lands, quick or slow: the
// view ends three pages below the top, exactly, and stays there as the rest of the notebook
// is laid out behind it.
TEST(SheetKeyMoves, HomeThenPageDownsOnALargeNotebookEndPagesBelowTheTop) {
    for (double pace : {0.03, 0.6}) {
        SCOPED_TRACE(std::to_string(pace) + " s apart");
        KeyedSheet s(handwrittenPages(), std::make_shared<FixedHead>(240));
        ASSERT_TRUE(s.sheet().layout());
        ASSERT_TRUE(s.sheet().layout()->isGuessed(0));
        ASSERT_GT(s.y(), 12 * s.page());
        s.press(Qt::Key_Home);
        s.wait(0.3);
        for (int k = 0; k < 3; ++k) {
            s.press(Qt::Key_PageDown);
            s.wait(pace);
        }
        s.wait(1);
        EXPECT_FALSE(s.sheet().gliding());
        const SheetLayout& l = *s.sheet().layout();
        const int last = l.page({l.x, s.y() + s.view->viewport()->height()})->index;
        for (int p = 0; p <= last; ++p) EXPECT_FALSE(l.isGuessed(p)) << p;
        EXPECT_NEAR(s.y(), 3 * s.page(), 1e-6);

        s.rig.scheduler().drain();
        s.settle();
        EXPECT_TRUE(s.sheet().layout()->guessed.empty());
        EXPECT_NEAR(s.y(), 3 * s.page(), 1e-6);
    }
}

namespace {

// The scroll bar's handle, in the bar's points.
QRect barHandle(QScrollBar& bar) {
    QStyleOptionSlider o;
    o.initFrom(&bar);
    o.subControls = QStyle::SC_All;
    o.orientation = bar.orientation();
    o.minimum = bar.minimum();
    o.maximum = bar.maximum();
    o.sliderPosition = bar.sliderPosition();
    o.sliderValue = bar.value();
    o.singleStep = bar.singleStep();
    o.pageStep = bar.pageStep();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, &bar);
}

void mouseOnBar(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

}  // namespace

// A Page Down pressed during the glide of another leaves a glide under way; the wheel, a drag
// of the scroll bar's handle or a click in its trough takes over from it: the sheet stays
// where they put it, and the next key goes on from there.
TEST(SheetKeyMoves, TheWheelAndTheScrollBarTakeOverFromAGlide) {
    enum class Hand { wheel, drag, trough };
    for (const Hand hand : {Hand::wheel, Hand::drag, Hand::trough}) {
        SCOPED_TRACE(hand == Hand::wheel ? "wheel" : hand == Hand::drag ? "drag" : "trough");
        KeyedSheet s(20);
        s.sheet().scrollTo(0, false);
        s.press(Qt::Key_PageDown);
        s.wait(0.3);
        s.press(Qt::Key_PageDown);
        s.wait(0.1);
        ASSERT_TRUE(s.sheet().gliding());
        const double before = s.y();
        QScrollBar* bar = s.view->verticalScrollBar();
        switch (hand) {
            case Hand::wheel:
                s.wheel({}, {0, -120}, Qt::NoScrollPhase);
                break;
            case Hand::drag: {
                const QPoint grip = barHandle(*bar).center();
                mouseOnBar(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton);
                mouseOnBar(bar, QEvent::MouseMove, grip + QPoint(0, 40), Qt::LeftButton);
                mouseOnBar(bar, QEvent::MouseButtonRelease, grip + QPoint(0, 40), Qt::NoButton);
                break;
            }
            case Hand::trough: {
                const QPoint below(bar->width() / 2, barHandle(*bar).bottom() + 40);
                mouseOnBar(bar, QEvent::MouseButtonPress, below, Qt::LeftButton);
                mouseOnBar(bar, QEvent::MouseButtonRelease, below, Qt::NoButton);
                break;
            }
        }
        EXPECT_FALSE(s.sheet().gliding());
        const double put = s.y();
        EXPECT_GT(put, before + 20);
        s.wait(1);
        EXPECT_EQ(s.y(), put);
        s.press(Qt::Key_PageDown);
        s.wait(1);
        EXPECT_NEAR(s.y(), put + s.page(), 1e-6);
    }
}

// Home while the tutor writes near the end: the sheet stops following the pen and stays at the
// top. Leaving the end on the way there does not count as scrolling to the end.
TEST(SheetKeyMoves, HomeWhileTheTutorWritesStaysAtTheTop) {
    KeyedSheet s(12);
    NotebookModel& m = *s.rig.model;
    const SheetLayout& l = *s.sheet().layout();
    m.tutor.modify([&](NotebookModel::TutorStatus& t) {
        t.thinking = true;
        t.thinkingAt = NotebookModel::TutorStatus::Mark{l.slices.back().page, {50, 650}};
    });
    s.sheet().scrollTo(s.end(), false);
    s.wait(0.5);
    ASSERT_TRUE(s.state->following.get());
    s.press(Qt::Key_Home);
    s.wait(2);
    EXPECT_FALSE(s.state->following.get());
    EXPECT_EQ(s.y(), 0);
    EXPECT_TRUE(s.state->writingBelow.get());
}
