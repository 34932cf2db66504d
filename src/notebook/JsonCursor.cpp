/*
 * Reads JSON text in place, one token at a time, as the caller asks for each piece. pos_ moves
 * forward over text_, and first_ holds one flag per open container saying whether its first entry
 * is still to come. repairs_ holds the damage found in the last string or number read. Every
 * reader first skips white space through peek() or expect(), and any fault goes through fail(),
 * which sets failed_ so that each later call returns at once. Strings are decoded by scanString()
 * and escape(), which repair damage instead of stopping.
 */
#include "notebook/JsonCursor.h"

#include "notebook/JsonText.h"
#include "platform/NumberText.h"
#include "platform/Unicode.h"

#include <cstring>

namespace nolby {

namespace {

// Appended once for each refused byte, so a three-byte sequence cut after two bytes becomes two of
// these.
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Takes every character a number could hold, in any order, so "1-2" or "1e" is read as one piece
// and left to number() to judge.
bool inNumber(char c) { return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hexadecimal digits at s[i], or -1.
long hex4(std::string_view s, size_t i) {
    if (i + 4 > s.size()) return -1;
    long v = 0;
    for (size_t k = 0; k < 4; ++k) {
        int d = hexValue(s[i + k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

}  // namespace

// Only a view of the text is kept: the text must outlive the cursor and every key and number view
// it hands out.
JsonCursor::JsonCursor(std::string_view text, size_t maxDepth) : text_(text), maxDepth_(maxDepth) {
    // A byte-order mark before the document is no content.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

void JsonCursor::space() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
}

// Only the first fault is kept, with the offset where it was noticed, e.g. "expected ':' at byte
// 17".
void JsonCursor::fail(const char* what) {
    if (failed_) return;
    failed_ = true;
    error_ = std::string(what) + " at byte " + std::to_string(pos_);
}

// On a mismatch pos_ stays at the offending byte, and that is the offset the error names.
bool JsonCursor::expect(char c, const char* what) {
    space();
    if (pos_ < text_.size() && text_[pos_] == c) {
        ++pos_;
        return true;
    }
    fail(what);
    return false;
}

// Judges by the first byte only: 't' or 'f' is called a boolean and 'n' null before the whole word
// is checked, so "nope" fails later in literal().
JsonCursor::Type JsonCursor::peek() {
    if (failed_) return Type::none;
    space();
    if (pos_ >= text_.size()) return Type::none;
    char c = text_[pos_];
    switch (c) {
    case '{': return Type::object;
    case '[': return Type::array;
    case '"': return Type::string;
    case 't':
    case 'f': return Type::boolean;
    case 'n': return Type::null;
    default: return c == '-' || isDigit(c) ? Type::number : Type::none;
    }
}

bool JsonCursor::enter(char open) {
    if (failed_) return false;
    if (!expect(open, open == '{' ? "expected an object" : "expected an array")) return false;
    // The bracket is read before the depth is checked, so the limit counts containers open at
    // once: with maxDepth 2, "[[[" fails at the third bracket.
    if (first_.size() >= maxDepth_) {
        fail("nested too deep");
        return false;
    }
    first_.push_back(true);
    return true;
}

bool JsonCursor::enterObject() { return enter('{'); }
bool JsonCursor::enterArray() { return enter('['); }

// Shared by both loops. A closing bracket ends the innermost container and pops its flag;
// otherwise every entry after the first must follow a comma. A trailing comma ("[1,]") passes here
// and then fails when the caller reads a value at ']'.
bool JsonCursor::next(char close, bool key) {
    // With no container open (no enterObject or enterArray first), it reports no entry instead of
    // failing.
    if (failed_ || first_.empty()) return false;
    space();
    if (pos_ < text_.size() && text_[pos_] == close) {
        ++pos_;
        first_.pop_back();
        return false;
    }
    if (!first_.back() && !expect(',', key ? "expected ',' or '}'" : "expected ',' or ']'")) return false;
    first_.back() = false;
    return true;
}

bool JsonCursor::nextElement() { return next(']', false); }

bool JsonCursor::nextKey(std::string_view& key) {
    if (!next('}', true)) return false;
    space();
    if (pos_ >= text_.size() || text_[pos_] != '"') {
        fail("expected a key");
        return false;
    }
    // Most keys hold no escape: point into the text instead of copying.
    size_t start = pos_ + 1;
    size_t end = start;
    while (end < text_.size() && text_[end] != '"' && text_[end] != '\\') ++end;
    if (end < text_.size() && text_[end] == '"') {
        key = text_.substr(start, end - start);
        pos_ = end + 1;
    } else {
        // The key's own repairs are dropped, so repairs() still describes the last value read and
        // not the key.
        unsigned saved = repairs_;
        if (!scanString(&key_)) return false;
        repairs_ = saved;
        // key_ is overwritten by the next decoded key, which is why a key is valid only until the
        // next call.
        key = key_;
    }
    return expect(':', "expected ':'");
}

bool JsonCursor::escape(std::string* out) {
    // pos_ is at the backslash.
    if (pos_ + 1 >= text_.size()) {
        fail("unterminated string");
        return false;
    }
    char c = text_[pos_ + 1];
    const char* simple = nullptr;
    switch (c) {
    case '"': simple = "\""; break;
    case '\\': simple = "\\"; break;
    case '/': simple = "/"; break;
    case 'b': simple = "\b"; break;
    case 'f': simple = "\f"; break;
    case 'n': simple = "\n"; break;
    case 'r': simple = "\r"; break;
    case 't': simple = "\t"; break;
    default: break;
    }
    if (simple) {
        if (out) out->push_back(*simple);
        pos_ += 2;
        return true;
    }
    if (c != 'u') {
        // Unknown escape: the backslash and the character after it stand for U+FFFD.
        repairs_ |= badEscape;
        if (out) out->append(kReplacement);
        pos_ += 2;
        return true;
    }
    long unit = hex4(text_, pos_ + 2);
    if (unit < 0) {
        repairs_ |= badEscape;
        if (out) out->append(kReplacement);
        pos_ += 2;  // the digits that follow are read as plain characters
        return true;
    }
    pos_ += 6;
    char32_t cp = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        long low = (pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u') ? hex4(text_, pos_ + 2) : -1;
        if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
            pos_ += 6;
        } else {
            repairs_ |= loneSurrogate;
            cp = 0xFFFD;
        }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        repairs_ |= loneSurrogate;
        cp = 0xFFFD;
    }
    if (out) unicode::appendUtf8(*out, cp);
    return true;
}

bool JsonCursor::scanString(std::string* out) {
    // pos_ is at the opening quote.
    ++pos_;
    // Reset for each string, so repairs() reports this string alone.
    repairs_ = 0;
    if (out) {
        out->clear();
        // The decoded text is no longer than the raw text unless bad bytes grow into U+FFFD.
        const void* close = std::memchr(text_.data() + pos_, '"', text_.size() - pos_);
        // memchr may find an escaped quote, so this is only a hint. When there is no quote at all,
        // nothing is reserved and the string fails as unterminated.
        if (close) out->reserve(static_cast<const char*>(close) - (text_.data() + pos_));
    }
    while (pos_ < text_.size()) {
        // A run of plain characters at once.
        size_t run = pos_;
        // Stops at anything that needs attention: the closing quote, an escape, a control byte, or
        // any non-ASCII byte, which is checked as UTF-8 below.
        while (run < text_.size()) {
            unsigned char b = static_cast<unsigned char>(text_[run]);
            if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
            ++run;
        }
        if (out) out->append(text_.substr(pos_, run - pos_));
        pos_ = run;
        if (pos_ >= text_.size()) break;
        unsigned char b = static_cast<unsigned char>(text_[pos_]);
        if (b == '"') {
            ++pos_;
            return true;
        }
        if (b == '\\') {
            if (!escape(out)) return false;
            continue;
        }
        if (b < 0x20) {
            repairs_ |= rawControl;
            if (out) out->push_back(static_cast<char>(b));
            ++pos_;
            continue;
        }
        // A refused byte is replaced alone and the scan moves on by one byte, so the bytes after
        // it are tried as new sequences.
        size_t n = utf8SequenceLength(text_, pos_);
        if (n == 0) {
            repairs_ |= badUtf8;
            if (out) out->append(kReplacement);
            ++pos_;
        } else {
            if (out) out->append(text_.substr(pos_, n));
            pos_ += n;
        }
    }
    // Reached only when the text ends inside the string.
    fail("unterminated string");
    return false;
}

bool JsonCursor::string(std::string& out) {
    if (peek() != Type::string) {
        fail("expected a string");
        return false;
    }
    return scanString(&out);
}

std::string_view JsonCursor::number() {
    if (peek() != Type::number) {
        fail("expected a number");
        return {};
    }
    size_t start = pos_;
    while (pos_ < text_.size() && inNumber(text_[pos_])) ++pos_;
    const std::string_view text = text_.substr(start, pos_ - start);
    // Set here as well, so repairs() after number() covers this number alone.
    repairs_ = NumberText::isJsonNumber(text) ? 0u : unsigned(looseNumber);
    return text;
}

bool JsonCursor::literal(std::string_view word) {
    // peek() has checked that pos_ is inside the text; a remainder shorter than the word just
    // compares unequal.
    if (text_.substr(pos_, word.size()) != word) {
        fail("bad literal");
        return false;
    }
    pos_ += word.size();
    return true;
}

bool JsonCursor::boolean(bool& out) {
    if (peek() != Type::boolean) {
        fail("expected true or false");
        return false;
    }
    out = text_[pos_] == 't';
    return literal(out ? "true" : "false");
}

bool JsonCursor::null() {
    if (peek() != Type::null) {
        fail("expected null");
        return false;
    }
    return literal("null");
}

// Recurses once per nesting level, a depth bounded by maxDepth_ through enter(). The loops end at
// the closing bracket or at a failure, because every call returns false once failed_ is set.
void JsonCursor::skip() {
    switch (peek()) {
    case Type::object: {
        if (!enterObject()) return;
        std::string_view key;
        while (nextKey(key)) skip();
        return;
    }
    case Type::array:
        if (!enterArray()) return;
        while (nextElement()) skip();
        return;
    case Type::string:
        // Decodes nothing, yet still records repairs.
        scanString(nullptr);
        return;
    case Type::number:
        number();
        return;
    case Type::boolean: {
        bool b;
        boolean(b);
        return;
    }
    case Type::null:
        null();
        return;
    case Type::none:
        fail(pos_ >= text_.size() ? "unexpected end" : "expected a value");
        return;
    }
}

// False after a failure even at the end, so a damaged document is never taken as complete.
bool JsonCursor::atEnd() {
    if (failed_) return false;
    space();
    return pos_ == text_.size();
}

}  // namespace nolby
