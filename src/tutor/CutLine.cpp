#include "tutor/CutLine.h"

#include "ink/J.h"

#include <deque>

namespace nolby {

namespace {

// Where the line could end with its open objects and lists closed: just after an opening
// bracket, or just before a comma (the member or element before it being whole).
struct Mark {
    size_t end;
    std::string open;  // the closing brackets still owed there, outermost first
};

std::string closing(const std::string& open) { return std::string(open.rbegin(), open.rend()); }

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A text cut inside an escape loses the escape: a lone backslash, a "\u" with fewer than
// four digits, or the first half of a surrogate pair whose second never came.
std::string_view withoutCutEscape(std::string_view text, bool escaped) {
    if (escaped) return text.substr(0, text.size() - 1);
    const size_t slash = text.rfind('\\');
    if (slash == std::string_view::npos || slash + 1 >= text.size() || text[slash + 1] != 'u') return text;
    const std::string_view digits = text.substr(slash + 2);
    bool hex = digits.size() <= 4;
    for (char c : digits) hex = hex && isHex(c);
    if (!hex) return text;
    const bool highSurrogate = digits.size() == 4 && (digits[0] == 'd' || digits[0] == 'D') &&
                               std::string_view("89abAB").find(digits[1]) != std::string_view::npos;
    return digits.size() < 4 || highSurrogate ? text.substr(0, slash) : text;
}

bool isObject(const std::string& text) { return J::parse(text).has_value(); }

}  // namespace

std::optional<std::string> closeCutLine(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty() || line.front() != '{') return std::nullopt;

    std::string open;
    std::deque<Mark> marks;  // the latest few; a cut mends at one of them
    bool inString = false, escaped = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            open += c == '{' ? '}' : ']';
            marks.push_back({i + 1, open});
        } else if (c == '}' || c == ']') {
            if (open.empty() || open.back() != c) return std::nullopt;
            open.pop_back();
            if (open.empty()) {
                // The object is whole: nothing was cut from it.
                std::string whole(line.substr(0, i + 1));
                return isObject(whole) ? std::optional<std::string>(std::move(whole)) : std::nullopt;
            }
        } else if (c == ',') {
            marks.push_back({i, open});
        }
        if (marks.size() > 32) marks.pop_front();
    }

    // Closed where it stopped: an open text ends there.
    std::string text(inString ? withoutCutEscape(line, escaped) : line);
    if (inString) text += '"';
    text += closing(open);
    if (isObject(text)) return text;
    // Else without the member or element it was cut in (a key, a number, a word).
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
        std::string shorter = std::string(line.substr(0, mark->end)) + closing(mark->open);
        if (isObject(shorter)) return shorter;
    }
    return std::nullopt;
}

}  // namespace nolby
