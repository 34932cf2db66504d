#pragma once
// Tells the learner of each notebook file the store kept aside before saving over it,
// because something else had changed it on the disk (Library::keptAside): once, in the first
// view that speaks for that notebook. The message names the notebook; its button opens the
// folder that holds the kept file.

#include "library/Library.h"

#include <functional>
#include <memory>
#include <string>

namespace nolby {

class KeptAsideWatch {
public:
    // The message's button.
    static constexpr const char* action = "Show";

    // Whether the view speaks for this notebook now.
    using Speaks = std::function<bool(const Uuid& id)>;
    // Shows the message; `show` opens the folder (the button's action).
    using Tell = std::function<void(const std::string& text, std::function<void()> show)>;

    KeptAsideWatch(std::shared_ptr<Library> library, Speaks speaks, Tell tell);
    KeptAsideWatch(const KeptAsideWatch&) = delete;
    KeptAsideWatch& operator=(const KeptAsideWatch&) = delete;

    // Tells what waits for this view (call it when what the view shows changes as well).
    void check();

private:
    std::weak_ptr<Library> library_;
    Speaks speaks_;
    Tell tell_;
    Subscription watch_;
};

}  // namespace nolby
