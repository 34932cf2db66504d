/*
 * Decides when to look at the state's clock and when to warn about a difference. due spaces the
 * looks a minute apart, compare reports this gateway's own offset, and recordedAhead reports
 * another gateway's. The tell helper says a newly seen difference at once and a lasting one again
 * at most hourly.
 */
#include "ClockWatch.h"

#include "GatewayState.h"

#include <cstdlib>
#include <iostream>

namespace nolby::service {

namespace {

const char* const kWhy = "; days, expiries and revocations go by each gateway's own clock, so gateways that share a state "
                         "need clocks that agree";

}  // namespace

ClockWatch::ClockWatch(std::string reference) : reference_(std::move(reference)) {}

bool ClockWatch::due() {
    std::lock_guard lock(mutex_);
    const Steady::time_point now = Steady::now();
    // A steady clock, so the minute is not stretched or shrunk by the wall-clock changes being
    // watched.
    if (looked_ && now - *looked_ < std::chrono::minutes(1)) return false;
    looked_ = now;
    return true;
}

bool ClockWatch::tell(std::optional<Steady::time_point>& told, bool lasting, Steady::time_point now) {
    // With lasting false the difference is new, so it is told at once however recent the last
    // message was.
    if (lasting && told && now - *told < std::chrono::hours(1)) return false;
    told = now;
    return true;
}

void ClockWatch::compare(int64_t ahead) {
    // apart_ is atomic, so the usual in-tolerance case reads it without the lock; the test is
    // repeated under the lock because apart_ may change in between.
    if (std::llabs(ahead) <= kClockTolerance && !apart_) return;  // the usual case, without the lock
    std::lock_guard lock(mutex_);
    if (std::llabs(ahead) <= kClockTolerance) {
        if (apart_) std::cerr << "nolby-gateway: this gateway's clock agrees with " << reference_ << " again" << std::endl;
        apart_ = false;
        return;
    }
    if (!tell(told_, apart_, Steady::now())) return;
    apart_ = true;
    std::cerr << "nolby-gateway: this gateway's clock is " << std::llabs(ahead) << " s " << (ahead > 0 ? "ahead of " : "behind ")
              << reference_ << kWhy << " (set this machine's clock right)" << std::endl;
}

void ClockWatch::recordedAhead(int64_t ahead, const std::function<std::string()>& who) {
    // Nothing is said while this gateway's own clock is apart, because a later time recorded
    // elsewhere may then be this clock's doing.
    if (ahead <= kClockTolerance || apart_) return;
    std::lock_guard lock(mutex_);
    if (!tell(toldOther_, otherAhead_, Steady::now())) return;
    otherAhead_ = true;
    std::cerr << "nolby-gateway: " << who() << " recorded a time " << ahead << " s ahead of this gateway's clock, which agrees with "
              << reference_ << kWhy << " (that gateway's machine needs its clock set right, not this one)" << std::endl;
}

}  // namespace nolby::service
