#pragma once
// `nolby --help`: the options the app takes, and what it says of one it does not know. Plain
// C++, answered before anything needs a display, as --version is.
//
// Besides its own options the app takes Qt's (-platform, -style, -reverse and the rest): Qt
// reads them. Anything else that looks like an option ends the start with the usage, so a
// mistyped option never starts the whole app in its place; words that are not options (a
// value of one, or --learn's topic) are left alone.

#include <optional>
#include <string_view>

namespace nolby::Usage {

// One option: its name, the name of the value after it (none for a flag), and what it does.
struct Option {
    std::string_view name, value, meaning;
};

// What `nolby --help` prints.
std::string_view text();
// Whether `arg` is one of the app's own options (--learn counts as one).
bool isOption(std::string_view arg);

// For --help or -h, the usage on standard output and 0; for an option neither the app's nor
// Qt's, that option and the usage on standard error and 2; none when the app is to start.
std::optional<int> answered(int argc, const char* const* argv);

}  // namespace nolby::Usage
