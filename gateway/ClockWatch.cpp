#include "ClockWatch.h"

#include "GatewayState.h"

#include <cstdlib>
#include <iostream>

namespace nolby::service {

ClockWatch::ClockWatch(std::string reference) : reference_(std::move(reference)) {}

bool ClockWatch::due() {
    std::lock_guard lock(mutex_);
    const Steady::time_point now = Steady::now();
    if (looked_ && now - *looked_ < std::chrono::minutes(1)) return false;
    looked_ = now;
    return true;
}

void ClockWatch::compare(int64_t ahead) {
    if (std::llabs(ahead) <= kClockTolerance && !apart_) return;  // the usual case, without the lock
    std::lock_guard lock(mutex_);
    const Steady::time_point now = Steady::now();
    if (std::llabs(ahead) <= kClockTolerance) {
        if (apart_) std::cerr << "nolby-gateway: this gateway's clock agrees with " << reference_ << " again" << std::endl;
        apart_ = false;
        return;
    }
    if (apart_ && told_ && now - *told_ < std::chrono::hours(1)) return;
    apart_ = true;
    told_ = now;
    std::cerr << "nolby-gateway: this gateway's clock is " << std::llabs(ahead) << " s " << (ahead > 0 ? "ahead of " : "behind ")
              << reference_
              << "; days, expiries and revocations go by each gateway's own clock, so gateways that share a state "
                 "need clocks that agree (set this machine's clock right)"
              << std::endl;
}

}  // namespace nolby::service
