/*
 * Runs one-shot precise timer ticks on whole frames of the widget's screen, counted from when the
 * clock was built. next() and after() pick a frame past the last tick's; soon() picks a time off
 * the beat. All three go through schedule(), which keeps only the soonest pending tick. The
 * timeout records the tick's frame and time, reports lateness, then calls the tick.
 */
#include "ui/FrameClock.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace nolby {

namespace {

// Below this a screen's report is taken for none; above it for a mistake.
constexpr double kSlowest = 20, kFastest = 500, kUsual = 60;

}  // namespace

std::function<void(double)> FrameClock::frameLog;
std::function<void(int)> FrameClock::lateLog;

FrameClock::FrameClock(QWidget* widget, std::function<void()> tick) : widget_(widget), tick_(std::move(tick)) {
    since_.start();
    timer_.setObjectName(kTimerName);  // the frame log times its ticks by it
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, widget_, [this] {
        const double p = period(), late = now() - due_;
        // Whole frames missed: at 60 Hz, a tick 40 ms after due_ reports 2.
        if (lateLog && late >= p) lateLog(static_cast<int>(late / p));
        // Marks the current frame taken, so next() and after() never place another tick in it.
        last_ = static_cast<long long>(std::floor(now() / p));
        lastTick_ = now();
        if (tick_) tick_();
    });
}

double FrameClock::rate() const {
    const QScreen* screen = widget_ ? widget_->screen() : nullptr;
    const double r = screen ? screen->refreshRate() : 0;
    return std::isfinite(r) && r >= kSlowest && r <= kFastest ? r : kUsual;
}

void FrameClock::next() {
    const double p = period();
    long long frame = static_cast<long long>(std::floor(now() / p)) + 1;
    frame = std::max(frame, last_ + 1);  // one tick a frame
    schedule(double(frame) * p);
}

void FrameClock::after(double seconds) {
    const double p = period();
    const double at = now() + (std::isfinite(seconds) ? std::max(seconds, 0.0) : 0);
    // Rounds up to a frame boundary: at 60 Hz, 0.02 s from zero gives frame 2, at 0.0333 s.
    long long frame = static_cast<long long>(std::ceil(at / p));
    frame = std::max(frame, last_ + 1);
    schedule(double(frame) * p);
}

void FrameClock::soon(double gap) {
    const double g = std::isfinite(gap) ? std::max(gap, 0.0) : period();
    // Before the first tick, lastTick_ is -1, so the tick is due at once.
    schedule(lastTick_ < 0 ? now() : std::max(now(), lastTick_ + g));
}

void FrameClock::stop() { timer_.stop(); }

void FrameClock::schedule(double due) {
    if (timer_.isActive() && due_ <= due) return;  // a sooner tick is already coming
    due_ = due;
    const double wait = std::max(due - now(), 0.0);
    // Rounding the wait up keeps the tick from firing before due_.
    timer_.start(static_cast<int>(std::ceil(wait * 1000)));
}

}  // namespace nolby
