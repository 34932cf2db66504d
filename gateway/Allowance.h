#pragma once
// The daily allowances: how many lessons, and how many replies (turns) in all, each
// installation may have per UTC day. A lesson or a turn is held while its reply is being
// decided and charged only once the reply has ended as it should (the model's stream
// closed with its stop), so a reply that never arrived (the model failed, overloaded or
// broke off, a fault answered) costs nothing. Holds count against the allowance, so
// replies asked for at once, on this gateway or any other sharing its state, cannot
// overdraw it. This is the one place lessons and turns are counted; the counts live in
// the gateway's state.

#include "GatewayState.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace nolby::service {

class Allowance {
public:
    using Of = Counted;

    // None: no limit (they are still held and charged, and never refused).
    Allowance(std::shared_ptr<GatewayState> state, std::optional<int64_t> perDay, Of of = Of::lessons);

    class Hold {
    public:
        Hold(std::shared_ptr<GatewayState> state, std::string installation, int64_t day, Of of);
        ~Hold();  // gives it back unless it was charged
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        // The reply was had: it is spent. Once; later calls do nothing.
        void charge();

    private:
        std::shared_ptr<GatewayState> state_;
        std::string installation_;
        int64_t day_;
        Of of_;
        bool charged_ = false;
    };

    // A hold on one of the lessons (or turns) of `installation` on `day` (days since 1970,
    // UTC); none when they are all spent or held. `now` is the time in seconds since 1970.
    // Throws StateError when the state cannot be reached.
    std::shared_ptr<Hold> hold(const std::string& installation, int64_t day, int64_t now);

private:
    std::shared_ptr<GatewayState> state_;
    std::optional<int64_t> perDay_;
    Of of_;
};

// What one reply may cost: the day's turn, and the lesson when it opens one. Settled once
// the reply's fate is known, before the app can hear the reply's end (so its next request
// finds the counts as they will stay): what is not charged is given back at once. Holds
// never settled are given back when they go.
struct Charges {
    std::shared_ptr<Allowance::Hold> turn, lesson;

    // The reply ended as it should: the turn is spent, and the lesson too unless the model
    // refused it (the learner got nothing to learn from).
    void delivered(bool refused);
    // The app hung up while the reply streamed: the model's work for it was done and paid
    // for, so the turn counts; the lesson, never had, does not.
    void abandoned();
    // The reply never came whole: nothing is spent.
    void forgone();
};

}  // namespace nolby::service
