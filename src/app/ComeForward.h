#pragma once
// Bringing the running instance's desk forward for a later start, with what that start was
// launched with. A compositor or window manager that guards against windows stealing focus
// lets a window come forward only for the user's own action: on Wayland the launcher's
// activation token stands for it (or its startup id, where it gave no token), on X11 the
// startup id's launch time does, and the id's
// startup sequence (the menu's launch feedback) is ended here, since the later start that
// carried it never shows a window of its own.

#include "app/LearnLine.h"

#include <string>

class QWidget;

namespace nolby::ComeForward {

// What bringing a window forward used of a request's tokens, on which platform.
struct Used {
    std::string platform;
    std::string activationToken;  // given to Qt's activation of the window (Wayland): the
                                  // activation token, else the startup id
    std::string startupId;        // its sequence ended, the window activated as of its time (X11)
    bool operator==(const Used&) const = default;
};

// Shows `window` as it was before it was minimised, raises and activates it, using the
// request's token for the platform the app runs on.
Used bring(QWidget& window, const LearnLine::Request& request);

// One line saying so, for tests that watch a real process ("-log-hand-offs"); it never
// follows the locale.
std::string describe(const Used& used);

}  // namespace nolby::ComeForward
