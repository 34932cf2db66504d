#pragma once
// Who may have how much of the service at once. Requests are counted by who makes them (the
// installation a token names), not by the address they come from: every local process is
// 127.0.0.1, and behind a load balancer every learner is the balancer's address. And the
// bodies of all requests in flight share one budget of bytes, so that large bodies sent at
// once wait their turn (or are turned away: 503, try again) instead of taking all the
// memory; no one installation may hold more than its share of it.
//
// A body claims the budget as its bytes arrive, never for what its head declares: a head
// that promises 64 MB and sends nothing holds nothing.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace nolby::service {

class Admission {
public:
    // `perCaller` requests in flight for one caller; `bodyBudget` bytes of bodies in all, of
    // which one caller may hold `callerBudget`. The anonymous caller "" (logins, whose
    // bodies are small) is held to the budget alone.
    Admission(size_t perCaller, size_t bodyBudget, size_t callerBudget)
        : perCaller_(perCaller), budget_(bodyBudget), callerBudget_(callerBudget) {}

    // Counts a request of `who` in; false when `who` has its share in flight already. The
    // anonymous caller "" (logins) is not counted: those requests are quick and few.
    bool enter(const std::string& who);
    void leave(const std::string& who);

    enum class Claim { granted, callerFull, full };
    // Claims `bytes` of the body budget for `who`; nothing is claimed unless granted.
    Claim claim(const std::string& who, size_t bytes);
    void release(const std::string& who, size_t bytes);
    // Bytes claimed now, in all; the most claimed at once since the peak was last reset.
    size_t claimed() const;
    size_t peak() const;
    void resetPeak();

private:
    const size_t perCaller_;
    const size_t budget_;
    const size_t callerBudget_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, size_t> inFlight_;
    std::unordered_map<std::string, size_t> held_;  // bytes each caller has claimed
    size_t claimed_ = 0;
    size_t peak_ = 0;
};

}  // namespace nolby::service
