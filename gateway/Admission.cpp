/*
 * Counts requests in flight per caller and shares one byte budget among request bodies, all under
 * one mutex. Each enter is paired with a leave, and each claim that is granted with a release of
 * the same bytes. A claim is granted only when both the whole budget and the caller's own share
 * have room. The anonymous caller "" skips every per-caller count.
 */
#include "Admission.h"

#include <algorithm>

namespace nolby::service {

bool Admission::enter(const std::string& who) {
    if (who.empty()) return true;
    std::lock_guard lock(mutex_);
    size_t& mine = inFlight_[who];
    // Refused before counting, so a refused enter needs no leave.
    if (mine >= perCaller_) return false;
    ++mine;
    return true;
}

void Admission::leave(const std::string& who) {
    if (who.empty()) return;
    std::lock_guard lock(mutex_);
    auto it = inFlight_.find(who);
    if (it == inFlight_.end()) return;
    if (--it->second == 0) inFlight_.erase(it);
}

Admission::Claim Admission::claim(const std::string& who, size_t bytes) {
    std::lock_guard lock(mutex_);
    // Checked first, so a refusal for the whole budget touches no caller's count; claimed_ never
    // exceeds budget_, so the subtraction cannot wrap.
    if (bytes > budget_ - claimed_) return Claim::full;
    if (!who.empty()) {
        size_t& mine = held_[who];
        // The min keeps the subtraction from wrapping; e.g. with callerBudget_ 100 and 70 held, 40
        // bytes are refused and 30 granted.
        if (bytes > callerBudget_ - std::min(mine, callerBudget_)) {
            // operator[] above made an entry for a new caller; it is erased so that refusals leave
            // no empty entries.
            if (mine == 0) held_.erase(who);
            return Claim::callerFull;
        }
        mine += bytes;
    }
    claimed_ += bytes;
    peak_ = std::max(peak_, claimed_);
    return Claim::granted;
}

void Admission::release(const std::string& who, size_t bytes) {
    std::lock_guard lock(mutex_);
    if (!who.empty()) {
        // Never more than it holds.
        auto it = held_.find(who);
        // An unknown caller releases nothing, and no caller releases more than it holds.
        bytes = it == held_.end() ? 0 : std::min(bytes, it->second);
        if (bytes && (it->second -= bytes) == 0) held_.erase(it);
    }
    claimed_ -= std::min(bytes, claimed_);
}

size_t Admission::claimed() const {
    std::lock_guard lock(mutex_);
    return claimed_;
}

size_t Admission::peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

void Admission::resetPeak() {
    std::lock_guard lock(mutex_);
    peak_ = claimed_;
}

}  // namespace nolby::service
