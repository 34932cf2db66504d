#include "ServiceImpl.h"

#include "tutor/Gateway.h"
#include "tutor/Http.h"

#include "ink/J.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>

namespace nolby::service {

namespace {

// The upstream reply on its way from the transfer's thread to the request's thread.
struct Pipe {
    Http::Transfer transfer;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<int> status;
    std::deque<std::string> chunks;
    bool ended = false;
    std::optional<Http::Failure::Kind> failure;

    template <class F>
    void update(F&& f) {
        {
            std::lock_guard lock(mutex);
            f();
        }
        changed.notify_all();
    }
};

// An error body is read up to this size, and quoted in at most kExcerptMax bytes.
constexpr size_t kErrorBodyMax = 64 * 1024;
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

}  // namespace

std::string upstreamExcerpt(const std::string& body, const std::string& key) {
    // The model's API says what went wrong in its error's message; anything else is quoted
    // as it came.
    std::string text = body;
    if (std::optional<json> j = parseObject(body)) {
        if (std::optional<J> error = J(*j).obj("error"))
            if (std::optional<std::string> message = error->optStr("message")) text = *message;
    }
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

namespace {

}  // namespace

void GatewayService::Impl::relay(json body, uint64_t entry, HttpResponse& res, std::shared_ptr<Allowance::Hold> lesson) {
    // The app asks for fallbacks the model's own API does not know; the model may be pinned.
    body.erase("fallbacks");
    if (options.model) body["model"] = *options.model;
    Http::Request request;
    request.url = Gateway::url(options.upstream, "v1/messages");
    request.headers = {{"content-type", "application/json"},
                       {"x-api-key", options.apiKey},
                       {"anthropic-version", "2023-06-01"}};
    request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    request.timeout = 120;

    auto later = std::make_shared<HttpLater>();
    res.later = later;
    auto pipe = std::make_shared<Pipe>();
    std::thread([this, pipe, later, entry, lesson, request = std::move(request)] {
        std::shared_ptr<HttpStream> out;
        std::optional<int> status;
        std::string error;
        size_t written = 0;
        Http::Events events;
        events.head = [&](int s) {
            status = s;
            if (s != 200) return;
            note(entry, "status", 200);
            HttpResponse r;
            r.status = 200;
            r.type = "text/event-stream";
            r.headers.emplace_back("Cache-Control", "no-cache");
            r.stream = out = std::make_shared<HttpStream>();
            out->onFinish([this, entry, pipe](HttpStream::End end, size_t) {
                if (end != HttpStream::End::complete) pipe->transfer.cancel();
            });
            if (lesson) lesson->charge();
            later->give(std::move(r));
        };
        events.body = [&](std::string_view bytes) {
            if (*status != 200) {
                if (error.size() < kErrorBodyMax) error.append(bytes.substr(0, kErrorBodyMax - error.size()));
                else pipe->transfer.cancel();
                return;
            }
            if (!out->write(std::string(bytes))) pipe->transfer.cancel();
            else written += bytes.size();
        };
        std::optional<Http::Failure::Kind> failure = Http::perform(request, events, &pipe->transfer);
        if (!status) {
            HttpResponse r;
            answer(r, entry, 502, "The tutor's service could not be reached.\n");
            return later->give(std::move(r));
        }
        if (*status != 200) {
            // Whatever the model's API answered is the gateway's failure, not the app's to act
            // on (its 429 and 503 are not the learner's allowance), and its words are quoted
            // only in part and without anything that could be the key.
            const std::string excerpt = upstreamExcerpt(error, options.apiKey);
            HttpResponse r;
            answer(r, entry, 502,
                   "The tutor's service answered " + std::to_string(*status) + (excerpt.empty() ? "." : ": " + excerpt) + "\n");
            return later->give(std::move(r));
        }
        note(entry, "bytes", written);
        if (pipe->transfer.cancelled()) {
            note(entry, "ended", stopping() ? "stopped" : "early");
            out->cut();
        } else if (failure) {
            note(entry, "ended", "upstream lost");
            out->cut();  // the app sees the connection drop, as it was
        } else {
            note(entry, "ended", "complete");
            out->end();
        }
    }).detach();
}

}  // namespace nolby::service
