#pragma once
// What travels between a second `nolby` and the instance already running on the same data
// folder: one line of UTF-8 text, ended by a line feed, at most kMaxLine bytes with it. The
// line is a word saying what the second start was asked, then, after a space, its text:
//   "show"               nothing more: the running desk comes forward;
//   "learn <topic>"      `nolby --learn "topic"`: a lesson begins on the topic;
//   "open <notebook>"    `nolby -open ...`: the desk opens that notebook;
//   "take <hand-over>"   an instance that may not write the folder hands a notebook over to
//                        the one that does (see FolderHandOver).
// A start that a desktop launched may put first what the launcher gave it for coming forward,
// each as a word of its own ending in a space, in any order, each at most once:
//   "activation-token=<token> "   its XDG_ACTIVATION_TOKEN (a Wayland compositor's);
//   "startup-id=<id> "            its DESKTOP_STARTUP_ID (an X11 startup sequence's).
// A token is 1 to kMaxToken printable ASCII characters, none of them a space. Lines without
// these words read as they always have; a word that is neither, twice the same one, or a
// token out of bounds makes the line garbage like any other.
// The running instance answers "ok" and a line feed once it has read a line (even a blank
// topic, which makes nothing); the second process, if it is still waiting for that answer,
// confirms with "go" and a line feed and ends saying the request was taken. The instance acts
// only on the confirmation: a line the kernel took while the instance was stopped, from a
// sender that has since given up and said nothing was opened, is never carried out later.
// No Qt here: the framing, the checks and the socket's place are tested headless.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nolby::LearnLine {

// A line this long (line feed included) is the most a sender may send; more is garbage.
inline constexpr size_t kMaxLine = 4096;
inline constexpr std::string_view kReply = "ok\n";
inline constexpr std::string_view kConfirm = "go\n";
// The longest token a line carries; a longer one, or one that is not plain printable ASCII
// without spaces, is never sent (the request goes without it) and never read.
inline constexpr size_t kMaxToken = 256;

// The topic as the shortcut takes it: white space and line breaks trimmed at both ends; none
// when nothing is left.
std::optional<std::string> topic(std::string_view text);

// What a second start asks of the running instance.
struct Request {
    enum class Kind { show, learn, open, take };
    Kind kind = Kind::show;
    // learn: the topic; open: the notebook as "-open" names it ("new", "newest", "title:"
    // and a query, or an id); take: the hand-over. Read back trimmed; a blank topic begins
    // nothing.
    std::string text;
    // What the second start was launched with to come forward: the Wayland activation token
    // and the X11 startup id; empty when it had none (or none fit to send).
    std::string activationToken{};
    std::string startupId{};
    bool operator==(const Request&) const = default;
};

// A launcher's token as a line may carry it: `value` when it is one (see kMaxToken), else
// empty. Takes what getenv returns, so an unset variable (null) is none.
std::string token(const char* value);

// The line that hands `request` over: its tokens first (any that is not one is left out),
// inner line breaks become spaces, a text too long for one line is cut at a character
// boundary, and a line feed ends it.
std::string encode(const Request& request);

// What the receiver reads from the bytes received so far.
struct Read {
    enum class State {
        waiting,  // no line feed yet, and the bytes may still become a line
        line,     // a whole, well-formed line: `request` holds what it asks
        garbage,  // too long, not UTF-8, control characters or no request: drop the connection
    };
    State state = State::waiting;
    std::optional<Request> request;
    bool operator==(const Read&) const = default;
};
Read decode(std::string_view received);

// What the receiver makes of the bytes that came after its answer.
enum class Confirmation {
    waiting,  // a beginning of kConfirm
    go,       // kConfirm: the sender still waits, the request may be carried out
    garbage,  // anything else: drop the connection, carry out nothing
};
Confirmation confirmation(std::string_view received);

// The socket of the instance running on `dataFolder`: "nolby-learn-" and a hash of the
// folder's absolute, normalised path (links resolved as far as the path exists), so each data
// folder has a door of its own; in the per-user runtime folder, or without one, under a
// per-user name in the temporary folder.
std::string socketPath(const char* runtimeDir, unsigned uid, const std::filesystem::path& dataFolder,
                       std::string_view tempDir = "/tmp");
// The same for this process's environment and user.
std::string socketPath(const std::filesystem::path& dataFolder);

// A 64-bit value as 16 lower-case hexadecimal digits (a folder's hash in its door's name, a
// digest in a hand-over).
std::string hex(uint64_t value);

}  // namespace nolby::LearnLine
