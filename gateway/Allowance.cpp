/*
 * Lets a lesson or turn be taken in the shared state and given back when an uncharged hold is
 * destroyed. A taken one counts against the day's allowance whether held or spent, so charge only
 * marks the hold as kept. Charges settles a reply's turn and lesson holds, then drops its
 * references; any uncharged hold is given back once its last owner lets it go.
 */
#include "Allowance.h"

#include <iostream>

namespace nolby::service {

Allowance::Allowance(std::shared_ptr<GatewayState> state, std::optional<int64_t> perDay, Of of)
    : state_(std::move(state)), perDay_(perDay), of_(of) {}

Allowance::Hold::Hold(std::shared_ptr<GatewayState> state, std::string installation, int64_t day, Of of)
    : state_(std::move(state)), installation_(std::move(installation)), day_(day), of_(of) {}

Allowance::Hold::~Hold() {
    if (charged_) return;
    try {
        // Runs in a destructor, so a StateError is caught here rather than let out.
        state_->giveBack(of_, installation_, day_);
    } catch (const StateError& e) {
        // It stays counted: the learner loses one, nobody gains one.
        std::cerr << "nolby-gateway: a " << (of_ == Of::lessons ? "lesson" : "turn")
                  << " could not be given back: " << e.what() << std::endl;
    }
}

// Taken ones are the spent and the held together, so charging changes no count.
void Allowance::Hold::charge() { charged_ = true; }

std::shared_ptr<Allowance::Hold> Allowance::hold(const std::string& installation, int64_t day, int64_t now) {
    // A false take means the day's allowance is used up: null is returned and nothing is held.
    if (!state_->take(of_, installation, day, perDay_, now)) return nullptr;
    return std::make_shared<Hold>(state_, installation, day, of_);
}

void Charges::delivered(bool refused) {
    if (turn) turn->charge();
    if (lesson && !refused) lesson->charge();
    forgone();
}

void Charges::abandoned() {
    if (turn) turn->charge();
    forgone();
}

void Charges::forgone() {
    turn.reset();
    lesson.reset();
}

}  // namespace nolby::service
