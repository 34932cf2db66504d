/*
 * Builds the web-dictionary address for a phrase and hands it to the browser callback. open() uses
 * the user's pattern from the defaults when one is set and not empty, else the built-in one.
 * address() percent-encodes the phrase into that pattern.
 */
#include "platform/Definitions.h"

#include "platform/Defaults.h"

namespace nolby {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string percentEncoded(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (unreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // Each byte outside the unreserved set becomes three characters, high nibble first: a
            // space (byte 32) gives "%20".
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace

std::string DictionaryPage::address(std::string_view pattern, std::string_view phrase) {
    const std::string encoded = percentEncoded(phrase);
    const size_t at = pattern.find("{}");
    if (at == std::string_view::npos) return std::string(pattern) + encoded;
    // Only the first "{}" is replaced; both of its characters are skipped.
    return std::string(pattern.substr(0, at)) + encoded + std::string(pattern.substr(at + 2));
}

void DictionaryPage::open(const std::string& phrase, Opened done) const {
    if (phrase.empty() || !open_) return;
    std::string pattern(defaultAddress);
    if (defaults_)
        if (std::optional<std::string> chosen = defaults_->string(addressKey); chosen && !chosen->empty())
            pattern = *chosen;
    // A missing `done` becomes a no-op, so `open_` always gets a callable.
    open_(address(pattern, phrase), done ? std::move(done) : [](bool) {});
}

}  // namespace nolby
