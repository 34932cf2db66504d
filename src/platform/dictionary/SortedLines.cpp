/*
 * Looks up lines by key in a text whose lines are sorted by their first space-separated field,
 * with no index built beforehand. search bisects over byte positions, moves each midpoint back to
 * the start of its line, and compares that line's key with the one wanted. Every scan for a
 * newline covers at most most_ bytes, so an overlong or unterminated line ends the look-up instead
 * of being read further. find gives the run of lines sharing a key, first gives one line, and
 * lineAt gives the line starting at a data file's byte offset.
 */
#include "platform/dictionary/SortedLines.h"

#include <algorithm>
#include <cstring>

namespace nolby {

std::string_view SortedLines::key(std::string_view line) {
    const size_t space = line.find(' ');
    return space == std::string_view::npos ? line : line.substr(0, space);
}

size_t SortedLines::lineStart(size_t at, size_t floor) const {
    if (at <= floor) return floor;
    // The scan looks back at most most_ bytes and never before floor: with at=1000 and most_=256
    // it covers [744, 1000).
    const size_t from = std::max(floor, at > most_ ? at - most_ : size_t(0));
    if (const void* feed = memrchr(text_.data() + from, '\n', at - from))
        return size_t(static_cast<const char*>(feed) - text_.data()) + 1;
    // With no newline in range, the line starts at floor only if the scan reached floor; otherwise
    // the line is longer than most_.
    return from == floor ? floor : npos;
}

size_t SortedLines::lineEnd(size_t start) const {
    const size_t left = text_.size() - start;
    // Searching most_+1 bytes lets a line of exactly most_ bytes still find its newline.
    if (const void* feed = std::memchr(text_.data() + start, '\n', std::min(left, most_ + 1)))
        return size_t(static_cast<const char*>(feed) - text_.data());
    // A final line without a newline counts only when it fits in most_ bytes.
    return left <= most_ ? text_.size() : npos;
}

std::vector<std::string_view> SortedLines::search(std::string_view wanted, size_t most) const {
    std::vector<std::string_view> out;
    if (wanted.empty() || wanted.size() > most_) return out;
    // Lines that start before `lo` hold smaller keys, lines that start at `hi` or later
    // larger ones; `lo` always stands at the start of a line.
    size_t lo = 0, hi = text_.size();
    while (lo < hi) {
        const size_t start = lineStart(lo + (hi - lo) / 2, lo);
        const size_t end = start == npos ? npos : lineEnd(start);
        if (end == npos) return out;
        const int order = key(text_.substr(start, end - start)).compare(wanted);
        if (order < 0) {
            lo = end + 1;
        } else if (order > 0) {
            hi = start;
        } else {
            // Neighbours may hold the same key (an inflection on two lines of an exception
            // list): back to the first of them, or as far back as `most` of them.
            size_t first = start;
            for (size_t back = 1; back < most && first > 0; ++back) {
                // first-1 is the previous line's newline, so this finds where the line before
                // begins.
                const size_t before = lineStart(first - 1, 0);
                if (before == npos || key(text_.substr(before, first - 1 - before)) != wanted) break;
                first = before;
            }
            for (size_t at = first; at < text_.size() && out.size() < most;) {
                const size_t e = lineEnd(at);
                if (e == npos) break;
                const std::string_view line = text_.substr(at, e - at);
                if (key(line) != wanted) break;
                out.push_back(line);
                at = e + 1;
            }
            return out;
        }
    }
    return out;
}

std::vector<std::string_view> SortedLines::find(std::string_view wanted) const { return search(wanted, kMostFound); }

std::string_view SortedLines::first(std::string_view wanted) const {
    const std::vector<std::string_view> found = search(wanted, 1);
    return found.empty() ? std::string_view() : found.front();
}

std::string_view SortedLines::lineAt(size_t offset) const {
    // A non-zero offset is accepted only if it follows a newline, so an offset inside a line
    // yields empty.
    if (offset >= text_.size() || (offset > 0 && text_[offset - 1] != '\n')) return {};
    const size_t end = lineEnd(offset);
    return end == npos ? std::string_view() : text_.substr(offset, end - offset);
}

}  // namespace nolby
