#include "HttpMessages.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace nolby::service {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// The characters of a method or a field name (RFC 9110 "tchar").
bool tokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), tokenChar); }

// A field value's characters: anything but a control character (tab aside).
bool valueChar(char c) { return (static_cast<unsigned char>(c) >= ' ' || c == '\t') && c != 0x7F; }

bool digit(char c) { return c >= '0' && c <= '9'; }

// "POST /v1/attest HTTP/1.1": a method, a target of visible characters, a version.
bool requestLine(std::string_view line) {
    const size_t first = line.find(' ');
    const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || !token(line.substr(0, first))) return false;
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    return !target.empty() && std::all_of(target.begin(), target.end(), [](char c) { return c > ' ' && c < 0x7F; }) &&
           version.size() == 8 && version.substr(0, 5) == "HTTP/" && digit(version[5]) && version[6] == '.' && digit(version[7]);
}

// A field line: a name of token characters straight before its colon, a value without
// control characters (tab aside).
bool fieldLine(std::string_view line) {
    if (!std::all_of(line.begin(), line.end(), valueChar)) return false;
    const size_t colon = line.find(':');
    return colon != std::string_view::npos && token(line.substr(0, colon));
}

bool hexDigit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

size_t plus(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

// A chunk's line as far as it came: its size (SIZE_MAX for more than any size can be), and
// whether white space stands before its extension.
struct ChunkLine {
    size_t size = 0;
    bool spaced = false;
};

// A chunk's line (`chunk-size [ BWS ";" chunk-ext ]`), or none when it is malformed. With
// `whole` false the line has not all come: only what came is judged. The size is read by its
// value: leading zeros, however many, count for nothing.
std::optional<ChunkLine> chunkLine(std::string_view line, bool whole) {
    if (!whole && !line.empty() && line.back() == '\r') line.remove_suffix(1);  // its LF is still to come
    const size_t digits = std::min(line.size(), size_t(std::find_if_not(line.begin(), line.end(), hexDigit) - line.begin()));
    const std::string_view rest = line.substr(digits);
    if (digits == 0) return whole || !rest.empty() ? std::nullopt : std::optional<ChunkLine>(ChunkLine{});
    // Spaces and tabs may stand before an extension, and nowhere else.
    const size_t space = std::min(rest.find_first_not_of(" \t"), rest.size());
    const std::string_view extension = rest.substr(space);
    if (extension.empty() ? whole && space > 0
                          : extension.front() != ';' || !std::all_of(extension.begin(), extension.end(), valueChar))
        return std::nullopt;
    std::string_view hex = line.substr(0, digits);
    hex.remove_prefix(std::min(hex.find_first_not_of('0'), hex.size()));
    ChunkLine out;
    out.spaced = space > 0;
    out.size = hex.empty() ? 0 : hex.size() > 16 ? SIZE_MAX : static_cast<size_t>(std::stoull(std::string(hex), nullptr, 16));
    return out;
}

// The line of `bytes` from `at`: its text without its end, and where the line after it
// begins; none while its end has not come.
std::optional<std::pair<std::string_view, size_t>> lineFrom(std::string_view bytes, size_t at) {
    const size_t lf = bytes.find('\n', at);
    if (lf == std::string_view::npos) return std::nullopt;
    std::string_view line = bytes.substr(at, lf - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::make_pair(line, lf + 1);
}

// Calls `take` with a whole head's request line (`request` true) and then each of its field
// lines, line ends cut off (CR LF or LF alone) and blank lines before the request line passed
// over, up to the blank line that ends it or until `take` says false. Whether every line was
// taken and there was a request line.
template <class Take>
bool eachLine(std::string_view head, Take take) {
    bool first = true;
    for (auto line = lineFrom(head, 0); line; line = lineFrom(head, line->second)) {
        if (line->first.empty()) {
            if (first) continue;
            break;
        }
        if (!take(line->first, first)) return false;
        first = false;
    }
    return !first;
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (same(n, name)) return v;
    return "";
}

size_t HttpRequest::count(std::string_view name) const {
    return static_cast<size_t>(std::count_if(headers.begin(), headers.end(), [&](const auto& f) { return same(f.first, name); }));
}

void HttpResponse::set(int s, std::string b, std::string t) {
    status = s;
    body = std::move(b);
    type = std::move(t);
    stream = nullptr;
    later = nullptr;
}

HttpLater::~HttpLater() {
    // Nobody gave the reply: the request is still answered.
    if (done_ || !then_) return;
    HttpResponse busy;
    busy.set(503, "The service could not answer just now.\n");
    busy.headers.emplace_back("Retry-After", "1");
    then_(std::move(busy));
}

void HttpLater::give(HttpResponse response) {
    std::function<void(HttpResponse)> then;
    bool dropped = false;
    {
        std::lock_guard lock(mutex_);
        if (gone_) {
            dropped = true;
        } else {
            if (done_ || given_) return;
            if (!then_) {
                given_ = std::move(response);
                return;
            }
            done_ = true;
            then = std::move(then_);
        }
    }
    if (dropped) {
        // Its client went before it was given: nobody takes the stream.
        if (response.stream) response.stream->finish(HttpStream::End::early);
        return;
    }
    then(std::move(response));
}

void HttpLater::whenGiven(std::function<void(HttpResponse)> then) {
    std::optional<HttpResponse> given;
    {
        std::lock_guard lock(mutex_);
        if (done_) return;
        if (!given_) {
            then_ = std::move(then);
            return;
        }
        done_ = true;
        given.swap(given_);
    }
    then(std::move(*given));
}

void HttpLater::onAbandoned(std::function<void()> abandoned) {
    {
        std::lock_guard lock(mutex_);
        if (!gone_) {
            abandoned_ = std::move(abandoned);
            return;
        }
    }
    abandoned();
}

void HttpLater::abandon() {
    std::function<void()> abandoned;
    std::optional<HttpResponse> given;
    {
        std::lock_guard lock(mutex_);
        if (gone_ || done_) return;
        gone_ = done_ = true;
        abandoned.swap(abandoned_);
        given.swap(given_);
        then_ = nullptr;
    }
    if (given && given->stream) given->stream->finish(HttpStream::End::early);
    if (abandoned) abandoned();
}

bool wellFormedHead(std::string_view head) {
    if (head.find("%00") != std::string_view::npos) return false;
    bool field = false;  // a field line came: the next may continue it
    return eachLine(head, [&](std::string_view line, bool request) {
        if (request) return requestLine(line);
        if (!std::all_of(line.begin(), line.end(), valueChar)) return false;
        if (line.front() == ' ' || line.front() == '\t') return field;
        field = fieldLine(line);
        return field;
    });
}

Target target(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (url.size() < scheme.size() || !same(url.substr(0, scheme.size()), scheme)) return {std::string(url), std::nullopt};
    url.remove_prefix(scheme.size());
    const size_t path = std::min(url.find('/'), url.size());
    Target t{std::string(url.substr(path)), std::string(url.substr(0, path))};
    if (t.path.empty()) t.path = "/";
    return t;
}

std::variant<Framing, int> framing(const HttpRequest& head) {
    Framing f;
    const bool lengthGiven = head.count("content-length") > 0;
    if (head.count("transfer-encoding") > 0) {
        // A length beside a transfer coding is how requests are smuggled past proxies.
        if (lengthGiven || head.count("transfer-encoding") > 1) return 400;
        if (!same(head.header("transfer-encoding"), "chunked")) return 501;
        f.chunked = true;
        return f;
    }
    if (!lengthGiven) return f;  // no body: a bodiless POST is an empty one
    std::optional<size_t> length;
    for (const auto& [name, value] : head.headers) {
        if (name != "content-length") continue;
        if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) return 400;
        if (value.size() > 18) return 413;
        const size_t n = std::stoull(value);
        if (length && *length != n) return 400;
        length = n;
    }
    f.length = *length;
    return f;
}

size_t headEnd(std::string_view bytes) {
    size_t at = 0;
    while (at < bytes.size() && (bytes[at] == '\r' || bytes[at] == '\n')) ++at;
    for (size_t lf = bytes.find('\n', at); lf != std::string_view::npos; lf = bytes.find('\n', lf + 1)) {
        if (lf + 1 < bytes.size() && bytes[lf + 1] == '\n') return lf + 2;
        if (lf + 2 < bytes.size() && bytes[lf + 1] == '\r' && bytes[lf + 2] == '\n') return lf + 3;
    }
    return std::string_view::npos;
}

ChunkedBody chunkedBody(std::string_view bytes) {
    using State = ChunkedBody::State;
    ChunkedBody out;
    size_t at = 0;
    for (;;) {
        const auto line = lineFrom(bytes, at);
        const std::string_view text = line ? line->first : bytes.substr(at);
        const std::optional<ChunkLine> chunk = chunkLine(text, line.has_value());
        if (!chunk) return {State::malformed};
        out.spaced = out.spaced || chunk->spaced;
        out.data = plus(out.data, chunk->size);
        if (!line) {
            // Its line ends at least a byte further, and its data and their line end follow.
            out.open = text.size();
            out.length = chunk->size == SIZE_MAX ? SIZE_MAX : plus(bytes.size() + 1, chunk->size ? chunk->size + 1 : 1);
            return out;
        }
        at = line->second;
        if (chunk->size == 0) break;
        const size_t end = plus(at, chunk->size);  // where its data end, and their line end begins
        const size_t cr = end < bytes.size() && bytes[end] == '\r' ? 1 : 0;
        if (end + cr >= bytes.size()) {
            out.length = plus(end + cr, 1);
            return out;
        }
        if (bytes[end + cr] != '\n') return {State::malformed};
        at = end + cr + 1;
    }
    // The trailer: fields, up to a blank line.
    for (;;) {
        const auto line = lineFrom(bytes, at);
        if (!line) {
            out.open = bytes.size() - at;
            out.length = bytes.size() + 1;
            return out;
        }
        if (line->first.empty()) {
            out.state = State::whole;
            out.length = line->second;
            return out;
        }
        if (!fieldLine(line->first)) return {State::malformed};
        at = line->second;
    }
}

std::string chunkedData(std::string_view body) {
    std::string data;
    for (size_t at = 0;;) {
        const auto line = lineFrom(body, at);
        const std::optional<ChunkLine> chunk = line ? chunkLine(line->first, true) : std::nullopt;
        if (!chunk || chunk->size == 0 || chunk->size > body.size() - line->second) return data;
        data.append(body.substr(line->second, chunk->size));
        at = line->second + chunk->size;
        at += body.substr(at, 2) == "\r\n" ? 2 : 1;
    }
}

std::string madeOver(std::string_view head, size_t length, std::string_view data) {
    constexpr std::string_view framing[] = {"transfer-encoding", "content-length", "connection", "keep-alive"};
    std::string out;
    eachLine(head, [&](std::string_view line, bool) {
        out.append(line).append("\r\n");
        return false;  // the request line alone
    });
    for (const auto& field : headFields(head))
        if (std::none_of(std::begin(framing), std::end(framing), [&](std::string_view f) { return field.first == f; }))
            out += field.first + ": " + field.second + "\r\n";
    out += "content-length: " + std::to_string(length) + "\r\nconnection: close\r\n\r\n";
    return out.append(data);
}

bool readAlike(std::string_view head) {
    return eachLine(head, [](std::string_view line, bool request) {
        return request || (line.front() != ' ' && line.front() != '\t' && line.back() != ' ' && line.back() != '\t');
    });
}

std::string_view fieldValue(std::string_view raw) {
    const size_t from = raw.find_first_not_of(" \t");
    return from == std::string_view::npos ? std::string_view() : raw.substr(from, raw.find_last_not_of(" \t") + 1 - from);
}

std::string lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

HttpFields headFields(std::string_view head) {
    HttpFields fields;
    bool open = false;  // the last field may be continued
    eachLine(head, [&](std::string_view line, bool request) {
        if (request) return true;
        if (line.front() == ' ' || line.front() == '\t') {
            // A fold stands for one space.
            if (open && !fieldValue(line).empty()) (fields.back().second += fields.back().second.empty() ? "" : " ") += fieldValue(line);
            return true;
        }
        const size_t colon = line.find(':');
        open = colon != std::string_view::npos;
        if (!open) return true;
        fields.emplace_back(lowercase(line.substr(0, colon)), std::string(fieldValue(line.substr(colon + 1))));
        return true;
    });
    return fields;
}

std::string versionOf(std::string_view head) {
    std::string version;
    eachLine(head, [&](std::string_view line, bool) {
        version = std::string(line.substr(std::min(line.rfind(' ') + 1, line.size())));
        return false;
    });
    return version;
}

}  // namespace nolby::service
