// The shelf's largest pictures (the ask band, its headline and shadow, the name) are begun off
// the main thread as soon as their size is known and taken when the frame is painted. What is
// shown must be what drawing them in the frame shows, pixel for pixel, even when what they
// show changed between their beginning and the frame.

#include "ShelfTestSupport.h"

#include "support/Grabbed.h"
#include "ui/ImageAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace nolby;
using namespace nolby::test;

namespace {

// A shown shelf's pictures: `before` runs once the window is shown (its pictures begun for
// what it showed then), or before it is shown when not `shown`; then, when `workersFirst`, the
// workers run every job before the first frame (else the painter takes them up); then frames
// until its covers are made.
QImage shelfAheadShown(const std::function<void(Desk&)>& before, bool workersFirst, bool shown = true) {
    Desk d;
    d.add({issue("Tides", 1)});
    Newsstand& s = d.open({1100, 820});
    if (!shown) before(d);
    s.show();
    if (shown) before(d);
    if (workersFirst) d.scheduler->drain();
    const QImage frame = d.settled().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The name, the band and its shadow: the covers below move on their own.
    AskBand* band = s.askBand();
    const QRect upTo(0, 0, s.width(), band->mapTo(&s, QPoint(0, band->height())).y() + 40);
    return frame.copy(upTo);
}

}  // namespace

// Each change lands after the pictures were begun for the shelf as it was: the frame shows the
// changed shelf, the same whether workers made its pictures ahead or the painter made them.
TEST(ShelfPicturesAhead, AFrameShowsWhatChangedAfterItsPicturesWereBegun) {
    struct Case {
        const char* what;
        std::function<void(Desk&)> change;
    };
    const Case cases[] = {
        {"nothing", [](Desk&) {}},
        {"the next issue's number", [](Desk& d) { d.stand->askBand()->setIssue(42); }},
        {"a question of three lines", [](Desk& d) { d.stand->questionField()->setPlainText("a\nb\nc"); }},
        {"the dark desk", [](Desk& d) { d.stand->setScheme(ColorScheme::Scheme::dark); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same change made before the window shows: every picture begun for what is shown.
        const QImage expected = shelfAheadShown(c.change, false, false);
        EXPECT_EQ(differingPixels(shelfAheadShown(c.change, true), expected), 0);
        EXPECT_EQ(differingPixels(shelfAheadShown(c.change, false), expected), 0);
    }
    // The changes show: a picture begun before one and shown after it would differ.
    const QImage plain = shelfAheadShown([](Desk&) {}, true);
    EXPECT_GT(differingPixels(shelfAheadShown(cases[1].change, true), plain), 0);
    EXPECT_NE(differingPixels(shelfAheadShown(cases[2].change, true), plain), 0);
}

// A picture is made once, by the worker or by the painter, whichever comes first; a painter
// that finds it being made waits for it, and a key it was not begun for takes nothing.
TEST(ShelfPicturesAhead, APictureIsMadeOnceByWhoeverComesFirst) {
    ManualScheduler scheduler;
    std::atomic<int> made{0};
    auto make = [&made] {
        ++made;
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return image;
    };
    ImageAhead ahead;
    ahead.begin(&scheduler, "a", make);
    EXPECT_FALSE(ahead.take("b").has_value());
    EXPECT_TRUE(ahead.pending());
    scheduler.drain();  // the worker makes it
    auto taken = ahead.take("a");
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->pixel(0, 0), QColor(Qt::red).rgb());
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(ahead.take("a").has_value());  // taken once

    ahead.begin(&scheduler, "a", make);
    ASSERT_TRUE(ahead.take("a").has_value());  // the painter makes it
    scheduler.drain();                          // and the worker then has nothing to do
    EXPECT_EQ(made, 2);

    // A painter arriving while a worker makes it waits for that one.
    std::atomic<bool> release{false}, started{false};
    ahead.begin(&scheduler, "slow", [&] {
        started = true;
        while (!release) std::this_thread::yield();
        return make();
    });
    std::thread worker([&] { scheduler.runBackground(); });
    while (!started) std::this_thread::yield();
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    EXPECT_TRUE(ahead.take("slow").has_value());
    worker.join();
    opener.join();
    EXPECT_EQ(made, 3);

    // Begun again before it was made: only the last is made.
    ahead.begin(&scheduler, "x", make);
    ahead.begin(&scheduler, "y", make);
    scheduler.drain();
    EXPECT_EQ(made, 4);
    EXPECT_TRUE(ahead.take("y").has_value());
}
