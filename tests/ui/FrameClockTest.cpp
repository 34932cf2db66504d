// The beat of the screen: ticks at the screen's rate and never faster, one a frame however
// often asked, none unless asked.
#include "ui/FrameClock.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace nolby;

TEST(FrameClock, TicksOnceAFrameAtTheScreensRateAndOnlyWhenAsked) {
    QWidget widget;
    int ticks = 0;
    bool again = false;
    QElapsedTimer since;
    double first = -1;
    FrameClock clock(&widget, [&] {
        if (first < 0) first = double(since.nsecsElapsed()) / 1e9;
        ++ticks;
        if (again) clock.next();
    });
    const QScreen* screen = widget.screen();
    ASSERT_TRUE(screen);
    const double rate = screen->refreshRate() >= 20 && screen->refreshRate() <= 500 ? screen->refreshRate() : 60;
    EXPECT_DOUBLE_EQ(clock.rate(), rate);

    // Asked three times within a frame: one tick.
    clock.next();
    clock.next();
    clock.next();
    EXPECT_TRUE(clock.pending());
    QTest::qWait(int(4000 / rate));
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(clock.pending());

    // Asked at every tick: no more ticks than the screen shows frames.
    ticks = 0;
    again = true;
    since.start();
    clock.next();
    QTest::qWait(300);
    again = false;
    const double seconds = double(since.nsecsElapsed()) / 1e9;
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, int(seconds * rate) + 1);
    QTest::qWait(int(3000 / rate));

    // A tick for later comes no sooner than asked; stopped, none comes.
    ticks = 0;
    first = -1;
    since.start();
    clock.after(0.1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks == 1; }, 2000));
    EXPECT_GE(first, 0.1);
    clock.after(0.05);
    clock.stop();
    QTest::qWait(150);
    EXPECT_EQ(ticks, 1);
}

TEST(FrameClock, SoonTicksOffTheBeatButNeverSoonerThanItsGapAfterTheLast) {
    QWidget widget;
    QElapsedTimer since;
    std::vector<double> at;
    bool again = true;
    const double gap = 0.02;
    FrameClock clock(&widget, [&] {
        at.push_back(double(since.nsecsElapsed()) / 1e9);
        if (again) clock.soon(gap);
    });
    since.start();
    clock.soon(gap);  // the first at once: there was no tick before it
    ASSERT_TRUE(QTest::qWaitFor([&] { return at.size() >= 6; }, 3000));
    again = false;
    EXPECT_LT(at[0], 0.5);
    for (size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], gap - 0.001) << i;
}
