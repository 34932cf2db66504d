#pragma once
// The end of an X11 startup sequence (freedesktop.org startup notification). A menu that
// launches Nolby shows launch feedback (a busy cursor, a task-bar entry) until the app says
// it is done with the sequence's id. Qt says so itself when a process shows its first window;
// a later start that hands its request over shows none, so the running instance says it for
// that start's id once its desk has come forward. The message and its pieces are built here
// without a display, so they are tested headless.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWindow;

namespace nolby::StartupNotice {

// "remove: ID=<id>", the id quoted (with backslashes before quotes and backslashes) when
// it holds a quote or a backslash.
std::string removeMessage(std::string_view id);

// A message as the client messages that carry it: its bytes and a closing NUL, 20 to a
// piece, the last one padded with NULs. The first piece goes as _NET_STARTUP_INFO_BEGIN,
// the others as _NET_STARTUP_INFO.
using Piece = std::array<char, 20>;
std::vector<Piece> pieces(std::string_view message);

// The X server time of the user's launch, which a startup id ends with ("..._TIME<time>");
// none when it has no such ending or it is not a 32-bit time other than 0.
std::optional<uint32_t> launchTime(std::string_view id);

// On X11: ends the startup sequence `id` and asks the window manager to activate `window` as
// of the launch's time, so that focus-stealing prevention sees the user's own click. False
// (and nothing sent) on any other platform, or when `window` has no native window yet.
bool end(QWindow* window, std::string_view id);

}  // namespace nolby::StartupNotice
