#pragma once
// Hand-offs that wait for the desk: a topic from the Learn shortcut, and the questions new
// notebooks were begun with, each to be written and asked once its notebook is on screen.
// Main thread only; one for the process, never released.

#include "platform/Observed.h"
#include "platform/Uuid.h"

#include <map>
#include <optional>
#include <string>

namespace nolby {

class Router {
public:
    // A question waiting for the notebook begun for it. Only that notebook receives it:
    // another empty notebook shown first (a window restored, one opened from the shelf)
    // leaves it.
    struct Pending {
        std::string question;
        // Already written into its notebook as an unsent note: the notebook was closed before
        // its question came (another lesson begun at once, the app quitting), and a notebook
        // left empty is deleted. Shown again, it is asked rather than written twice.
        bool written = false;
        bool operator==(const Pending&) const = default;
    };

    static Router& shared();

    Observed<std::optional<std::string>> learn;
    // One waiting question per notebook begun: lessons begun one right after the other each
    // keep theirs.
    Observed<std::map<Uuid, Pending>> pendingQuestion;
};

}  // namespace nolby
