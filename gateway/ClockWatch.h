#pragma once
// Tells the operator, on standard error, when this gateway's clock and its state's disagree
// by more than kClockTolerance: days, expiries and revocations are judged by each gateway's
// own clock, so gateways whose clocks differ disagree about them. Said when first seen,
// again at most hourly while it lasts, and once when the clocks agree again.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace nolby::service {

class ClockWatch {
public:
    // `reference` names the state's clock in the messages ("Redis at redis://...").
    explicit ClockWatch(std::string reference);

    // Whether it is time to look at the state's clock again (a minute after the last look;
    // at once the first time). Counts the look as made.
    bool due();
    // This gateway's clock is `ahead` seconds ahead of the state's (negative: behind).
    void compare(int64_t ahead);

private:
    using Steady = std::chrono::steady_clock;
    std::string reference_;
    std::mutex mutex_;
    std::optional<Steady::time_point> looked_, told_;
    std::atomic<bool> apart_ = false;
};

}  // namespace nolby::service
