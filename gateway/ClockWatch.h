#pragma once
// Tells the operator, on standard error, when this gateway's clock and its state's disagree
// by more than kClockTolerance: days, expiries and revocations are judged by each gateway's
// own clock, so gateways whose clocks differ disagree about them. The state's clock is one
// that all its gateways share (Redis's own; for a file, the clock of the file system that
// holds it), so the gateway whose clock is off is the one told to set it right; a gateway
// whose clock agrees with it but finds later times recorded by another names that one.
// Each is said when first seen, again at most hourly while it lasts, and once when the
// clocks agree again.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace nolby::service {

class ClockWatch {
public:
    // `reference` names the state's clock in the messages ("the clock of Redis at ...").
    explicit ClockWatch(std::string reference);

    // Whether it is time to look at the state's clock again (a minute after the last look;
    // at once the first time). Counts the look as made.
    bool due();
    // This gateway's clock is `ahead` seconds ahead of the state's (negative: behind).
    void compare(int64_t ahead);
    // Whether the last comparison found this gateway's clock apart from the state's.
    bool apart() const { return apart_; }
    // Another gateway, `who`, recorded a time `ahead` seconds past this gateway's clock,
    // which agrees with the state's: that gateway's clock runs ahead.
    // `who` is asked only when it is said.
    void recordedAhead(int64_t ahead, const std::function<std::string()>& who);

private:
    using Steady = std::chrono::steady_clock;
    // Whether to say it now, for a difference last told at `told` (hourly while it lasts).
    static bool tell(std::optional<Steady::time_point>& told, bool lasting, Steady::time_point now);

    std::string reference_;
    std::mutex mutex_;
    std::optional<Steady::time_point> looked_, told_, toldOther_;
    std::atomic<bool> apart_ = false;
    bool otherAhead_ = false;
};

}  // namespace nolby::service
