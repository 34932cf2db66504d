#include "ServiceImpl.h"

#include "tutor/Gateway.h"
#include "tutor/Http.h"

#include "ink/J.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace nolby::service {

namespace {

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

// One reply relayed from the model: what the transfer's events (on the transfers' thread) and
// the reply's stream (on an event loop) share.
struct Relayed {
    std::shared_ptr<HttpLater> later;  // the reply, once the model's head says what it is
    std::shared_ptr<HttpStream> out;   // its body, when the model answered 200
    std::weak_ptr<Upstream::Transfer> transfer;
    std::optional<int> status;  // the model's
    std::string error;          // the body of the model's refusal, up to kErrorBodyMax
};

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
    body = json();  // one copy of the body at a time
    request.timeout = 120;

    auto relayed = std::make_shared<Relayed>();
    relayed->later = res.later = std::make_shared<HttpLater>();
    // Whatever the model's API answered is the gateway's failure, not the app's to act on (its
    // 429 and 503 are not the learner's allowance), and its words are quoted only in part and
    // without anything that could be the key.
    auto refused = [this, entry](Relayed& r) {
        const std::string excerpt = upstreamExcerpt(r.error, options.apiKey);
        HttpResponse answered;
        answer(answered, entry, 502,
               "The tutor's service answered " + std::to_string(*r.status) + (excerpt.empty() ? "." : ": " + excerpt) + "\n");
        r.later->give(std::move(answered));
    };

    Http::Events events;
    events.head = [this, entry, relayed, lesson](int status) {
        relayed->status = status;
        if (status != 200) return;
        note(entry, "status", 200);
        HttpResponse streamed;
        streamed.status = 200;
        streamed.type = "text/event-stream";
        streamed.headers.emplace_back("Cache-Control", "no-cache");
        streamed.stream = relayed->out = std::make_shared<HttpStream>();
        std::weak_ptr<Relayed> weak = relayed;
        relayed->out->onRoom([weak] {
            if (std::shared_ptr<Relayed> r = weak.lock())
                if (std::shared_ptr<Upstream::Transfer> t = r->transfer.lock()) t->resume();
        });
        relayed->out->onFinish([this, entry, weak](HttpStream::End end, size_t taken) {
            // The client went or the service stops: the model is let go.
            if (std::shared_ptr<Relayed> r = weak.lock())
                if (std::shared_ptr<Upstream::Transfer> t = r->transfer.lock()) t->cancel();
            note(entry, "bytes", taken);
            // After a failure upstream the app sees the connection drop, as it was.
            note(entry, "ended", end == HttpStream::End::cut ? "upstream lost" : HttpStream::name(end));
        });
        if (lesson) lesson->charge();
        relayed->later->give(std::move(streamed));
    };
    events.body = [relayed, refused](std::string_view bytes) {
        Relayed& r = *relayed;
        std::shared_ptr<Upstream::Transfer> t = r.transfer.lock();
        if (*r.status != 200) {
            r.error.append(bytes.substr(0, kErrorBodyMax - r.error.size()));
            if (r.error.size() >= kErrorBodyMax) {
                refused(r);
                if (t) t->cancel();
            }
            return;
        }
        if (!r.out->write(std::string(bytes))) {
            if (t) t->cancel();
        } else if (r.out->full() && t) {
            t->pause();  // until the client has taken some
        }
    };
    auto end = [this, entry, relayed, refused](std::optional<Http::Failure::Kind> failure) {
        Relayed& r = *relayed;
        if (!r.status) {
            HttpResponse unreachable;
            answer(unreachable, entry, 502, "The tutor's service could not be reached.\n");
            return r.later->give(std::move(unreachable));
        }
        if (*r.status != 200) return refused(r);
        if (failure) r.out->cut();
        else r.out->end();
    };
    auto transfer = std::make_shared<Upstream::Transfer>(std::move(request), std::move(events), std::move(end));
    relayed->transfer = transfer;
    if (!upstream || !upstream->start(transfer)) {
        res = HttpResponse();
        answer(res, entry, 503, "The gateway is stopping.\n");
    }
}

}  // namespace nolby::service
