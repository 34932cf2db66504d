/*
 * Holds the app's option table and checks the command line before the app starts. answered walks
 * argv in order. --help or -h prints the usage and gives 0. Non-options are skipped. App options
 * and Qt's options are passed over together with any value they take. Anything else prints the
 * argument and the usage on standard error and gives 2. None means the start goes on. text builds
 * the usage once from the same tables.
 */
#include "app/Usage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace nolby::Usage {

namespace {

// The app's options: the learner's first, then those for scripts, screenshots and benchmarks.
constexpr std::array<Option, 4> kLearner = {{
    {"--learn", "[TOPIC]", "begin a lesson on TOPIC (asked for when not given), in the running Nolby if there is one"},
    {"-open", "NOTEBOOK", "open a notebook: its id, \"new\", \"newest\", or \"title:\" and words of its title"},
    {"--version", "", "print the version and end"},
    {"--help", "", "print this and end (also -h)"},
}};
constexpr std::array<Option, 20> kScripted = {{
    {"-appearance", "light|dark", "draw light or dark, whatever the desktop prefers"},
    {"-page", "N", "open the notebook at page N, from 1"},
    {"-speed", "X", "write X times as fast"},
    {"-stall", "MS", "block the main thread for MS milliseconds every half second"},
    {"-replay", "", "write the current page's replies again"},
    {"-write", "TEXT", "write TEXT as a typed note (\\n for a line break)"},
    {"-writeAt", "X,Y", "put that note at X,Y in page points"},
    {"-about", "WORD", "make that note about WORD, a word on the page"},
    {"-ask", "", "ask the tutor 0.6 s after the note is written"},
    {"-leaf", "P", "hold the page turn at P, from 0 to 1"},
    {"-curl", "P", "hold the page's curl at P, from 0 to 1"},
    {"-warmup", "", "have the tutor begin with a warm-up, however long the learner was away"},
    {"-caret", "", "show the caret even in a window not shown as active"},
    {"-gateway-at", "URL", "look for a running gateway at URL before starting one"},
    {"-screenshot", "FILE", "save the desk as a PNG once the first reply is written, and quit"},
    {"-quit-after-shelf", "", "quit once the shelf is drawn"},
    {"-hitchlog", "", "print each drawing or placing step over 4 ms"},
    {"-log-frames", "", "print a line on standard error for each frame drawn"},
    {"-whole-frames", "", "draw whole frames on a fixed timer, as views did before they kept theirs"},
    {"-log-hand-offs", "", "print on standard error how each later start came forward"},
}};

// Qt's own options: those followed by a value, then the flags. Qt takes each with one dash
// or two, and a value also after "=".
constexpr std::string_view kQtKeyed[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
                                         "qwindowgeometry", "qwindowicon", "qwindowtitle", "style", "stylesheet",
                                         "session", "display", "geometry", "title", "name", "font", "fn", "bg",
                                         "background", "fg", "foreground", "btn", "button", "visual", "ncols", "cmap",
                                         "im", "inputstyle"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// Matching is exact, so "--learn=x" is not found here. It is not Qt's either, so it is reported as
// unknown.
const Option* find(std::string_view arg) {
    for (const Option& o : kLearner)
        if (o.name == arg) return &o;
    for (const Option& o : kScripted)
        if (o.name == arg) return &o;
    return nullptr;
}

// An argument as an error may repeat it: cut, its control characters as "?".
std::string shown(std::string_view arg) {
    // Cut to 80 bytes; bytes below 0x20 and DEL become '?', so ESC "[2J" shows "?[2J".
    std::string out(arg.substr(0, 80));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

// Whether Qt takes the argument, and whether a value follows it as the next argument.
bool qtOption(std::string_view arg, bool& valueFollows) {
    // One or two leading dashes go: "--style=fusion" gives "style" with its value attached, so
    // nothing follows. "-style" takes the next argument as its value.
    std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
    const size_t equals = name.find('=');
    const bool valued = equals != std::string_view::npos;
    name = name.substr(0, equals);
    valueFollows = false;
    if (std::find(std::begin(kQtKeyed), std::end(kQtKeyed), name) != std::end(kQtKeyed)) {
        valueFollows = !valued;
        return true;
    }
    // A flag given a value is not Qt's: "-sync=1" is reported as unknown.
    return !valued && std::find(std::begin(kQtFlags), std::end(kQtFlags), name) != std::end(kQtFlags);
}

std::string usage() {
    std::string out = "usage: nolby [--learn [TOPIC]] [-open NOTEBOOK] [OPTION...]\n"
                      "       nolby --version | --help\n";
    // Each option, its meaning beside it in a column, wrapped within 80 columns.
    constexpr size_t kColumn = 26, kWidth = 80;
    auto list = [&](const auto& options) {
        for (const Option& o : options) {
            std::string line = "  " + std::string(o.name) + (o.value.empty() ? "" : " " + std::string(o.value));
            // Names and values are padded to column 26, or two spaces past a longer one: "  -page
            // N" (9 characters) gets 17 spaces.
            line.resize(std::max(line.size() + 2, kColumn), ' ');
            std::string_view rest = o.meaning;
            while (!rest.empty()) {
                size_t cut = rest.size();
                // A meaning too long for the line is cut at its last space at or before column 80.
                if (line.size() + cut > kWidth) cut = rest.rfind(' ', kWidth - line.size());
                // With no such space, the cut is at the first space, or the whole rest, so a line
                // runs long rather than split a word.
                if (cut == std::string_view::npos || cut == 0) cut = std::min(rest.find(' '), rest.size());
                out += line + std::string(rest.substr(0, cut)) + "\n";
                // Skips the space at the cut; min keeps the removal within `rest` when the cut
                // takes it all.
                rest.remove_prefix(std::min(cut + 1, rest.size()));
                line.assign(kColumn, ' ');
            }
        }
    };
    list(kLearner);
    out += "For scripts, screenshots and benchmarks:\n";
    list(kScripted);
    out += "Qt's own options (-platform, -style, -reverse ...) are Qt's.\n";
    return out;
}

}  // namespace

std::string_view text() {
    // Built once and kept for the process, so the view stays valid, and its data() ends in a NUL,
    // as fputs needs.
    static const std::string shown = usage();
    return shown;
}

bool isOption(std::string_view arg) { return find(arg) != nullptr; }

std::optional<int> answered(int argc, const char* const* argv) {
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        const std::string_view arg = argv[i];
        // Arguments go in order, so an unknown option before --help returns 2 first. "-open -h"
        // takes "-h" as the notebook, not as help.
        if (arg == "--help" || arg == "-h") {
            std::fputs(text().data(), stdout);
            return 0;
        }
        // Skips "-" and words that are not options, such as a stray word.
        if (arg.size() < 2 || arg.front() != '-') continue;  // not an option: a value, or "-"
        bool valueFollows = false;
        if (const Option* option = find(arg)) {
            // --learn's topic is the next argument unless that is an option of the app's.
            const bool topic = option->name == "--learn" && i + 1 < argc && argv[i + 1] && !isOption(argv[i + 1]);
            // Other valued options always take the next argument, even a dashed one: "-write -x"
            // writes "-x". "--learn -open new" takes no topic, but "--learn -reverse" takes
            // "-reverse" as its topic.
            if ((!option->value.empty() && option->name != "--learn") || topic) ++i;
            continue;
        }
        if (qtOption(arg, valueFollows)) {
            // "-style fusion" passes over "fusion"; "-style=fusion" passes over nothing.
            if (valueFollows) ++i;
            continue;
        }
        std::fprintf(stderr, "nolby: unknown option %s\n%s", shown(arg).c_str(), text().data());
        return 2;
    }
    return std::nullopt;
}

}  // namespace nolby::Usage
