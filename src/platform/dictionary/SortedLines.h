#pragma once
// A text file of lines kept in the byte order of their first field (the text up to the first
// space), searched in place by bisection: a look-up touches a few pages of a mapped file,
// never the whole of it. Lines that begin with a space (a licence at the top) have an empty
// first field and sort before every key.

#include <string_view>
#include <vector>

namespace nolby {

class SortedLines {
public:
    SortedLines() = default;
    explicit SortedLines(std::string_view text) : text_(text) {}

    // The text up to the line's first space (the whole line without one).
    static std::string_view key(std::string_view line);
    // Every line whose first field is `key`, in file order, without its line feed; none for
    // an empty key.
    std::vector<std::string_view> find(std::string_view key) const;
    bool contains(std::string_view key) const { return !find(key).empty(); }
    // The line that starts at byte `offset`, without its line feed; empty past the end or
    // when `offset` is not where a line starts.
    std::string_view lineAt(size_t offset) const;
    // The bytes from `offset` on, at most `length` of them (none past the end).
    std::string_view bytesAt(size_t offset, size_t length) const {
        return offset < text_.size() ? text_.substr(offset, length) : std::string_view();
    }

private:
    size_t lineStart(size_t at) const;
    size_t lineEnd(size_t start) const;

    std::string_view text_;
};

}  // namespace nolby
