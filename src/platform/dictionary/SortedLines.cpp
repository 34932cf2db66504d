#include "platform/dictionary/SortedLines.h"

namespace nolby {

std::string_view SortedLines::key(std::string_view line) {
    const size_t space = line.find(' ');
    return space == std::string_view::npos ? line : line.substr(0, space);
}

size_t SortedLines::lineStart(size_t at) const {
    while (at > 0 && text_[at - 1] != '\n') --at;
    return at;
}

size_t SortedLines::lineEnd(size_t start) const {
    const size_t feed = text_.find('\n', start);
    return feed == std::string_view::npos ? text_.size() : feed;
}

std::vector<std::string_view> SortedLines::find(std::string_view wanted) const {
    std::vector<std::string_view> out;
    if (wanted.empty()) return out;
    // Lines that start before `lo` hold smaller keys, lines that start at `hi` or later
    // larger ones; both always stand at the start of a line.
    size_t lo = 0, hi = text_.size();
    while (lo < hi) {
        const size_t start = lineStart(lo + (hi - lo) / 2);
        const size_t end = lineEnd(start);
        const std::string_view line = text_.substr(start, end - start);
        const int order = key(line).compare(wanted);
        if (order < 0) {
            lo = end + 1;
        } else if (order > 0) {
            hi = start;
        } else {
            // Neighbours may hold the same key (an inflection with several base forms).
            size_t first = start;
            while (first > 0) {
                const size_t before = lineStart(first - 1);
                if (key(text_.substr(before, first - 1 - before)) != wanted) break;
                first = before;
            }
            for (size_t at = first; at < text_.size();) {
                const size_t e = lineEnd(at);
                const std::string_view l = text_.substr(at, e - at);
                if (key(l) != wanted) break;
                out.push_back(l);
                at = e + 1;
            }
            return out;
        }
    }
    return out;
}

std::string_view SortedLines::lineAt(size_t offset) const {
    if (offset >= text_.size() || (offset > 0 && text_[offset - 1] != '\n')) return {};
    return text_.substr(offset, lineEnd(offset) - offset);
}

}  // namespace nolby
