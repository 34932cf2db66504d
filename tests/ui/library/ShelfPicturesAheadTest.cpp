// The shelf's largest pictures (the ask band, its headline and shadow, the name) are begun off
// the main thread as soon as their size is known and taken when the frame is painted. What is
// shown must be what drawing them in the frame shows, pixel for pixel, even when what they
// show changed between their beginning and the frame.

#include "ShelfTestSupport.h"

#include "support/Grabbed.h"
#include "ui/ImageAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// A painter that finds the picture it needs being made by a worker makes, meanwhile, the
// pictures begun after it that no worker has reached (the worker pool may be one thread):
// each is made once, and taken later without being made again.
TEST(ShelfPicturesAhead, APainterWaitingForOnePictureMakesTheOthersMeanwhile) {
    ManualScheduler scheduler;
    std::atomic<int> made{0};
    std::atomic<bool> release{false}, started{false};
    auto plain = [&made] {
        ++made;
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::blue);
        return image;
    };
    ImageAhead slow, next, last;
    slow.begin(&scheduler, "slow", [&] {
        started = true;
        // Held until the painter has made the others (a painter that only waited would let it
        // go after two seconds, with the others not made).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!release && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return plain();
    });
    std::atomic<int> madeBy{0};
    next.begin(&scheduler, "next", [&] {
        ++madeBy;
        return plain();
    });
    last.begin(&scheduler, "last", [&] {
        if (++madeBy == 2) release = true;
        return plain();
    });
    std::thread worker([&] { scheduler.runBackground(); });  // the oldest: the slow one
    while (!started) std::this_thread::yield();
    EXPECT_TRUE(slow.take("slow").has_value());
    EXPECT_TRUE(release);  // the others were made while it waited
    worker.join();
    EXPECT_EQ(made, 3);
    EXPECT_EQ(madeBy, 2);
    // Made already: taken as they are, and the workers that reach them have nothing to do.
    EXPECT_TRUE(next.take("next").has_value());
    EXPECT_TRUE(last.take("last").has_value());
    scheduler.drain();
    EXPECT_EQ(made, 3);
}

// The header over the grid, the footer and the covers' shadow are begun off the main thread
// too: the frame shows the same pixels whether workers made them, the painter did, or they
// were drawn for a shelf changed after they were begun.
TEST(ShelfPicturesAhead, TheHeaderTheFooterAndTheCoversShadowAreThoseTheFrameWouldDraw) {
    auto whole = [](const std::function<void(Desk&)>& before, bool workersFirst, bool shown) {
        Desk d;
        // Named alike in every run: a cover's lean follows its notebook's id.
        Notebook tides = issue("Tides", 1), moons = issue("Moons", 2);
        tides.id = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
        moons.id = *Uuid::parse("7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
        d.add({tides, moons});
        Newsstand& s = d.open({1100, 1400});  // tall enough for the footer to show
        if (!shown) before(d);
        s.show();
        if (shown) before(d);
        if (workersFirst) d.scheduler->drain();
        return d.settled().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    struct Case {
        const char* what;
        std::function<void(Desk&)> change;
    };
    const Case cases[] = {
        {"nothing", [](Desk&) {}},
        {"the dark desk", [](Desk& d) { d.stand->setScheme(ColorScheme::Scheme::dark); }},
        {"a search", [](Desk& d) { d.stand->searchField()->setText("Tid"); }},
        {"replies this month",
         [](Desk& d) {
             d.replies = 12;
             d.stand->refresh();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage expected = whole(c.change, false, false);
        EXPECT_EQ(differingPixels(whole(c.change, true, true), expected), 0);
        EXPECT_EQ(differingPixels(whole(c.change, false, true), expected), 0);
    }
    // The changes show where these pictures are.
    const QImage plain = whole(cases[0].change, true, true);
    for (size_t i = 1; i < std::size(cases); ++i) EXPECT_GT(differingPixels(whole(cases[i].change, true, true), plain), 0);
}

// A picture kept between frames is begun again only for a key other than the one it holds or
// has begun, and drawn again only when asked for under another key: a resize that leaves what
// it shows as it was draws nothing.
TEST(ShelfPicturesAhead, AKeptPictureIsDrawnAgainOnlyForAnotherKey) {
    ManualScheduler scheduler;
    int made = 0;
    auto picture = [&made](const std::string& key) {
        return Picture{key, [&made] {
                           ++made;
                           QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
                           image.fill(Qt::green);
                           return image;
                       }};
    };
    KeptPicture kept;
    kept.begin(&scheduler, picture("a"));
    kept.begin(&scheduler, picture("a"));  // begun already
    EXPECT_EQ(scheduler.backgroundCount(), 1u);
    scheduler.drain();
    EXPECT_EQ(kept.get(picture("a")).pixel(0, 0), QColor(Qt::green).rgb());
    EXPECT_TRUE(kept.holds("a"));
    kept.begin(&scheduler, picture("a"));  // the one it holds
    EXPECT_EQ(scheduler.backgroundCount(), 0u);
    kept.get(picture("a"));
    EXPECT_EQ(made, 1);

    kept.begin(&scheduler, picture("b"));
    EXPECT_EQ(scheduler.backgroundCount(), 1u);
    kept.get(picture("b"));  // the painter came first
    scheduler.drain();
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(kept.holds("b"));
    EXPECT_FALSE(kept.holds("a"));

    // Begun for another key, then back to the one kept before a frame: the other is let go
    // and no worker makes it.
    kept.begin(&scheduler, picture("c"));
    kept.begin(&scheduler, picture("b"));
    scheduler.drain();
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(kept.holds("b"));
}

// A change that comes back before a frame is painted (a window's edge dragged out and back, a
// search typed and cleared) begins no picture: the pictures kept still show the shelf. Going
// out begins some, so the count would show any begun again.
TEST(ShelfPicturesAhead, AChangeUndoneBeforeAFrameBeginsNoPictureAgain) {
    struct Case {
        const char* what;
        std::function<void(Desk&)> out, back;
    };
    const Case cases[] = {
        {"a window made narrower and wide again", [](Desk& d) { d.stand->resize(950, 1100); },
         [](Desk& d) { d.stand->resize(1000, 1100); }},
        {"a window made shorter and tall again", [](Desk& d) { d.stand->resize(1000, 600); },
         [](Desk& d) { d.stand->resize(1000, 1100); }},
        {"a search typed and cleared", [](Desk& d) { d.stand->searchField()->setText("T"); },
         [](Desk& d) { d.stand->searchField()->setText(""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Desk d;
        // More than the window shows: its scroll bar stays as it is resized.
        std::vector<Notebook> many;
        for (const char* title : {"Tides", "Moons", "Comets", "Rivers", "Glaciers", "Deltas", "Reefs", "Dunes"})
            many.push_back(issue(title, int64_t(many.size() + 1)));
        d.add(many);
        d.open({1000, 1100}).show();
        d.settled();
        ASSERT_EQ(d.scheduler->backgroundCount(), 0u);
        c.out(d);
        const size_t begun = d.scheduler->backgroundCount();
        EXPECT_GT(begun, 0u);
        c.back(d);
        EXPECT_EQ(d.scheduler->backgroundCount(), begun);
    }
}

// Keys write every number exactly: pictures of sizes however close have keys of their own.
TEST(ShelfPicturesAhead, KeysOfDifferentSizesDiffer) {
    struct Case {
        std::initializer_list<double> a, b;
    };
    for (const Case& c : {Case{{1, 23}, {12, 3}}, Case{{1000, 1.5}, {1000, 1.5000000000000002}},
                          Case{{1000.25, 1}, {1000.2500001, 1}}})
        EXPECT_NE(ImageAhead::key(c.a, "x"), ImageAhead::key(c.b, "x"));
    EXPECT_NE(ImageAhead::key({1}, "2 x"), ImageAhead::key({1, 2}, "x")) << "a text may not pass for a number";
    EXPECT_EQ(ImageAhead::key({1000, 2}, "NO. 7"), ImageAhead::key({1000, 2}, "NO. 7"));
}
