#pragma once
// A text file of lines kept in the byte order of their first field (the text up to the first
// space), searched in place by bisection: a look-up touches a few pages of a mapped file,
// never the whole of it. Lines that begin with a space (a licence at the top) have an empty
// first field and sort before every key.
//
// The file may be damaged, cut short or made to harm: every search is bounded. A line longer
// than the longest the file may hold is no line of it, and a search that meets one there
// gives up (it finds nothing rather than scan megabytes); a key held by a crowd of lines
// gives a few of them. So a look-up costs at most a few dozen line lengths, whatever the file.

#include <cstddef>
#include <string_view>
#include <vector>

namespace nolby {

class SortedLines {
public:
    // Lines of the database's index and exception files are under 600 bytes; its data files'
    // under 13 KB.
    static constexpr size_t kShortLines = 4 * 1024;
    static constexpr size_t kLongLines = 64 * 1024;
    // The most lines one search gives (an exception list holds an inflection on two lines at most).
    static constexpr size_t kMostFound = 8;

    SortedLines() = default;
    SortedLines(std::string_view text, size_t mostLineBytes) : text_(text), most_(mostLineBytes) {}

    // The text up to the line's first space (the whole line without one).
    static std::string_view key(std::string_view line);
    // The lines whose first field is `key`, in file order, without their line feeds: at most
    // kMostFound; none for an empty key, and none where the search met a line too long.
    std::vector<std::string_view> find(std::string_view key) const;
    // The first line found for `key`; empty when there is none.
    std::string_view first(std::string_view key) const;
    bool contains(std::string_view key) const { return !first(key).empty(); }
    // The line that starts at byte `offset`, without its line feed; empty past the end, when
    // `offset` is not where a line starts, and when the line is too long.
    std::string_view lineAt(size_t offset) const;
    // The bytes from `offset` on, at most `length` of them (none past the end).
    std::string_view bytesAt(size_t offset, size_t length) const {
        return offset < text_.size() ? text_.substr(offset, length) : std::string_view();
    }

private:
    static constexpr size_t npos = std::string_view::npos;
    // Where the line holding byte `at` starts, looking no further back than `floor` (a line
    // start); npos when it starts too far back.
    size_t lineStart(size_t at, size_t floor) const;
    // Where the line that starts at `start` ends (its line feed, or the end of the text);
    // npos when it runs on too long.
    size_t lineEnd(size_t start) const;
    // Up to `most` lines with the key, found by bisection.
    std::vector<std::string_view> search(std::string_view key, size_t most) const;

    std::string_view text_;
    size_t most_ = kShortLines;
};

}  // namespace nolby
