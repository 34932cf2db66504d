#include "UpstreamFailure.h"

#include "ink/J.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace nolby::service {

namespace {

using json = nlohmann::json;

// An excerpt is at most this many bytes.
constexpr size_t kExcerptMax = 160;

bool wordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("-_+/=.:", c) != nullptr;
}

// Whether a word could be a secret: anything that shares eight characters in a row with our
// key, anything shaped like an API key ("sk-..."), or a long run of letters mixed with
// digits (tokens, key ids, hashes).
bool secretLike(std::string_view word, const std::string& key) {
    for (size_t at = 0; at + 8 <= word.size() && key.size() >= 8; ++at)
        if (key.find(word.substr(at, 8)) != std::string::npos) return true;
    if (word.find("sk-") != std::string_view::npos) return true;
    if (word.size() < 20) return false;
    const bool letters = std::any_of(word.begin(), word.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    const bool digits = std::any_of(word.begin(), word.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    return letters && digits;
}

// The API's error object in a body, when it has one.
std::optional<J> errorOf(const std::string& body) {
    if (J::nestingDepth(body) > 64) return std::nullopt;
    std::optional<J> j = J::parse(body);
    return j ? j->obj("error") : std::nullopt;
}

// A 400 that says the request (its pictures, its prompt) is bigger than the API takes.
bool aboutSize(const std::optional<J>& error) {
    if (!error || error->str("type", "") != "invalid_request_error") return false;
    const std::string message = unicode::lowercased(error->str("message", ""));
    for (const char* words : {"too large", "too long", "too big", "exceed"})
        if (message.find(words) != std::string::npos) return true;
    return false;
}

// What of an error body of the model's API may be quoted to the app: its error's message
// (else its text) on one line, every word that could be a secret (the key `key` or a piece
// of it, anything shaped like a key or a token) hidden, cut to a short excerpt.
std::string excerptOf(const std::string& body, const std::optional<J>& error, const std::string& key) {
    // The model's API says what went wrong in its error's message; anything else is quoted
    // as it came.
    std::string text = body;
    if (error)
        if (std::optional<std::string> message = error->optStr("message")) text = *message;
    std::string out;
    for (size_t at = 0; at < text.size() && out.size() <= kExcerptMax;) {
        if (!wordChar(text[at])) {
            const unsigned char c = static_cast<unsigned char>(text[at++]);
            if (c < 0x20 || c == 0x7F) {
                if (!out.empty() && out.back() != ' ') out += ' ';  // one line, no control characters
            } else {
                out += static_cast<char>(c);
            }
            continue;
        }
        size_t end = at;
        while (end < text.size() && wordChar(text[end])) ++end;
        const std::string_view word(text.data() + at, end - at);
        out += secretLike(word, key) ? std::string_view("[hidden]") : word;
        at = end;
    }
    // Cut at whole characters, never inside a word that was let through.
    if (out.size() > kExcerptMax) {
        size_t keep = kExcerptMax;
        while (keep > 0 && wordChar(out[keep]) && wordChar(out[keep - 1])) --keep;
        while (keep > 0 && (static_cast<unsigned char>(out[keep]) & 0xC0) == 0x80) --keep;
        out = out.substr(0, keep) + "...";
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

json failureBody(const std::string& kind, const std::string& message) { return {{"error", kind}, {"message", message}}; }

json upstreamFailure(int status, const std::string& body, const std::string& key) {
    const std::optional<J> error = errorOf(body);
    const std::string excerpt = excerptOf(body, error, key);
    const std::string message = "The tutor's service answered " + std::to_string(status) + (excerpt.empty() ? "." : ": " + excerpt);
    if (status == 401 || status == 403) return failureBody("key", message);
    if (status == 413 || (status == 400 && aboutSize(error))) return failureBody("too-large", message);
    return failureBody("model", message);
}

}  // namespace nolby::service
