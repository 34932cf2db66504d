#pragma once
// Who may have how much of the service at once. Requests are counted by who makes them (the
// installation a token names), not by the address they come from: every local process is
// 127.0.0.1, and behind a load balancer every learner is the balancer's address. And the
// bodies of all requests in flight share one budget of bytes, so that large bodies sent at
// once are turned away for a moment (503, try again) instead of taking all the memory.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace nolby::service {

class Admission {
public:
    // `perCaller` requests in flight for one caller; `bodyBudget` bytes of bodies in all.
    Admission(size_t perCaller, size_t bodyBudget) : perCaller_(perCaller), budget_(bodyBudget) {}

    // Counts a request of `who` in; false when `who` has its share in flight already. The
    // anonymous caller "" (logins) is not counted: those requests are quick and few.
    bool enter(const std::string& who);
    void leave(const std::string& who);

    // Claims `bytes` of the body budget; false when they do not fit now.
    bool claim(size_t bytes);
    void release(size_t bytes);

private:
    const size_t perCaller_;
    const size_t budget_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, size_t> inFlight_;
    size_t claimed_ = 0;
};

}  // namespace nolby::service
