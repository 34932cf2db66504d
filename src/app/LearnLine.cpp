/*
 * Frames the line between a second start and the running instance. encode turns a Request into one
 * line, decode checks received bytes and rebuilds the Request, confirmation classifies the bytes
 * that follow the reply, and socketPath derives each data folder's socket name. isToken guards
 * tokens on both the sending and the reading side, so whatever encode sends, decode accepts.
 * Nothing here keeps state; only the one-argument socketPath reads the environment and the user
 * id.
 */
#include "app/LearnLine.h"

#include "ink/Rng.h"
#include "model/NotebookModel.h"
#include "platform/ContentDigest.h"
#include "platform/Unicode.h"

#include <cstdlib>
#include <unistd.h>

namespace nolby::LearnLine {

namespace {

// Well-formed UTF-8: it decodes and encodes back to the same bytes.
bool wellFormed(std::string_view s) { return unicode::toUtf8(unicode::toUtf32(s)) == s; }

// Tab is let through. Bytes from 0x80 up pass as well, since they belong to UTF-8 characters
// already checked by wellFormed.
bool hasControls(std::string_view s) {
    for (unsigned char c : s)
        if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
    return false;
}

}  // namespace

std::optional<std::string> topic(std::string_view text) {
    std::string t = NotebookModel::trimmed(text);
    // A text of only white space, such as "   ", gives none.
    if (t.empty()) return std::nullopt;
    return t;
}

namespace {

constexpr std::string_view kShow = "show", kLearn = "learn", kOpen = "open", kTake = "take";
constexpr std::string_view kActivationToken = "activation-token=", kStartupId = "startup-id=";

bool isToken(std::string_view s) {
    if (s.empty() || s.size() > kMaxToken) return false;
    // Bytes up to 0x20 exclude spaces and controls, and bytes from 0x7f exclude DEL and every
    // non-ASCII byte. Length must be 1 to kMaxToken.
    for (unsigned char c : s)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

// The words before the request's own, when `word` is one: the field its token goes in.
std::string* tokenField(Request& request, std::string_view word) {
    // Only the prefix is matched, so a word "startup-id=" with nothing after it is still taken as
    // a token word and then refused by isToken in decode.
    if (word.starts_with(kActivationToken)) return &request.activationToken;
    if (word.starts_with(kStartupId)) return &request.startupId;
    return nullptr;
}

// Only called on words that start with a prefix ending in '=', so find succeeds. Later '=' signs
// stay in the value: "startup-id=a=b" gives "a=b".
std::string_view tokenValue(std::string_view word) { return word.substr(word.find('=') + 1); }

std::string_view word(Request::Kind kind) {
    switch (kind) {
    case Request::Kind::learn:
        return kLearn;
    case Request::Kind::open:
        return kOpen;
    case Request::Kind::take:
        return kTake;
    case Request::Kind::show:
        break;
    }
    return kShow;
}

}  // namespace

std::string token(const char* value) {
    if (!value || !isToken(value)) return {};
    return value;
}

std::string encode(const Request& request) {
    std::string line;
    for (const auto& [key, value] : {std::pair{kActivationToken, &request.activationToken},
                                     std::pair{kStartupId, &request.startupId}}) {
        // A token that fails isToken, for example one containing a space, is left out rather than
        // sent, since it would split into words the reader refuses.
        if (!isToken(*value)) continue;
        line.append(key).append(*value).push_back(' ');
    }
    line.append(word(request.kind));
    if (request.kind != Request::Kind::show) {
        line.push_back(' ');
        line.reserve(line.size() + request.text.size() + 1);
        // Carriage returns and line feeds become spaces, so the only line feed in the line is its
        // terminator.
        for (char c : request.text) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
    }
    if (line.size() > kMaxLine - 1) {
        size_t cut = kMaxLine - 1;
        // Back to the start of a character: never leave half of one.
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        line.resize(cut);
    }
    line.push_back('\n');
    return line;
}

Read decode(std::string_view received) {
    Read r;
    const size_t end = received.find('\n');
    if (end == std::string_view::npos) {
        // Without a line feed, 4096 bytes or more can never become a line, because the feed would
        // be byte 4097. Fewer bytes stay waiting.
        if (received.size() >= kMaxLine) r.state = Read::State::garbage;
        return r;
    }
    r.state = Read::State::garbage;
    if (end + 1 > kMaxLine) return r;
    std::string_view line = received.substr(0, end);
    // A CRLF ending is accepted.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!wellFormed(line) || hasControls(line)) return r;
    Request request;
    // The launcher's tokens, each once, before the word saying what is asked.
    while (true) {
        const std::string_view first = line.substr(0, line.find(' '));
        std::string* field = tokenField(request, first);
        if (!field) break;
        // A token word is refused when its field is already filled, when its token fails isToken,
        // or when no space follows it ("startup-id=x" alone has no verb).
        if (!field->empty() || !isToken(tokenValue(first)) || first.size() == line.size()) return r;
        *field = tokenValue(first);
        line.remove_prefix(first.size() + 1);
    }
    const size_t space = line.find(' ');
    const std::string_view verb = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (verb == kLearn) {
        request.kind = Request::Kind::learn;
    } else if (verb == kOpen) {
        request.kind = Request::Kind::open;
    } else if (verb == kTake) {
        request.kind = Request::Kind::take;
    } else if (verb != kShow || !rest.empty()) {
        return r;
    }
    request.text = topic(rest).value_or("");
    // Opening (or taking) nothing in particular is coming forward.
    if ((request.kind == Request::Kind::open || request.kind == Request::Kind::take) && request.text.empty())
        request.kind = Request::Kind::show;
    r.state = Read::State::line;
    r.request = std::move(request);
    return r;
}

Confirmation confirmation(std::string_view received) {
    if (received.starts_with(kConfirm)) return Confirmation::go;
    // The empty string is a prefix of kConfirm and so reads as waiting. Bytes after "go\n" are
    // ignored.
    return kConfirm.starts_with(received) ? Confirmation::waiting : Confirmation::garbage;
}

namespace {

// The folder as one spelling: absolute, links resolved where it exists, no "." or "..", no
// trailing separator. Two names of one folder share its lock, so they must share its door.
std::string normalised(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path path = fs::absolute(folder, error);
    // If the path cannot be made absolute it is used as given; if it cannot be made canonical, the
    // absolute path is used.
    if (error) path = folder;
    const fs::path real = fs::weakly_canonical(path, error);
    std::string text = (error ? path : real).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::string hex(uint64_t value) { return ContentDigest::text(value); }

std::string socketPath(const char* runtimeDir, unsigned uid, const std::filesystem::path& dataFolder,
                       std::string_view tempDir) {
    const std::string folder = hex(stableHash(normalised(dataFolder)));
    // The runtime folder is used only when it is an absolute path. Otherwise the shared temporary
    // folder is used, with the uid in the name so users stay apart: "/tmp/nolby-learn-1000-" and
    // the hash.
    if (runtimeDir && *runtimeDir == '/') return std::string(runtimeDir) + "/nolby-learn-" + folder;
    return std::string(tempDir) + "/nolby-learn-" + std::to_string(uid) + "-" + folder;
}

std::string socketPath(const std::filesystem::path& dataFolder) {
    // An unset XDG_RUNTIME_DIR is null and falls back to "/tmp".
    return socketPath(std::getenv("XDG_RUNTIME_DIR"), getuid(), dataFolder);
}

}  // namespace nolby::LearnLine
