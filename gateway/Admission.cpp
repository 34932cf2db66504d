#include "Admission.h"

namespace nolby::service {

bool Admission::enter(const std::string& who) {
    if (who.empty()) return true;
    std::lock_guard lock(mutex_);
    size_t& mine = inFlight_[who];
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

bool Admission::claim(size_t bytes) {
    std::lock_guard lock(mutex_);
    if (bytes > budget_ - claimed_) return false;
    claimed_ += bytes;
    return true;
}

void Admission::release(size_t bytes) {
    std::lock_guard lock(mutex_);
    claimed_ -= std::min(bytes, claimed_);
}

}  // namespace nolby::service
