#pragma once
// The beat of the screen a widget shows on: ticks at its refresh rate (QScreen's, 60 a second
// when the screen reports none), on whole frames counted from one moment, so that asking for
// the next frame twice within one frame ticks once and a view never draws more often than
// the screen can show. A tick comes only when asked for: a view at rest costs nothing.
//
// Qt's timers count whole milliseconds: a tick is never early, and at most a millisecond
// late. Main thread only.

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

class QWidget;

namespace nolby {

class FrameClock {
public:
    // Told, when set, of each frame a view paints (from its paint event): the milliseconds
    // the main thread spent drawing it ahead, at the screen's tick (the paint itself is the
    // caller's to time). For the benchmarks; set once at start-up.
    static std::function<void(double)> frameLog;
    // Told, when set, of each tick that came a whole frame or more after its time: how many
    // frames of the screen went by without one.
    static std::function<void(int)> lateLog;
    // The name of the timer that ticks each clock.
    static constexpr const char* kTimerName = "nolby-frame-clock";

    // Ticks `tick` for `widget` (whose screen sets the rate); the widget outlives the clock.
    FrameClock(QWidget* widget, std::function<void()> tick);

    // A tick at the screen's next frame.
    void next();
    // A tick at the first frame at least `seconds` from now, unless a sooner one is due.
    void after(double seconds);
    // A tick as soon as `gap` seconds have passed since the last one, off the screen's beat:
    // for input that wants showing at once (the pen's samples), at a rate still bounded.
    void soon(double gap);
    void stop();
    bool pending() const { return timer_.isActive(); }
    // Frames a second of the widget's screen.
    double rate() const;
    // Seconds from one frame to the next.
    double period() const { return 1 / rate(); }

private:
    void schedule(double due);
    double now() const { return double(since_.nsecsElapsed()) / 1e9; }

    QWidget* widget_;
    std::function<void()> tick_;
    QTimer timer_;
    QElapsedTimer since_;
    double due_ = 0;        // seconds since `since_` of the tick asked for
    long long last_ = -1;   // the frame of the last tick
    double lastTick_ = -1;  // seconds since `since_` of the last tick
};

}  // namespace nolby
