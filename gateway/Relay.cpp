// The relay's glue between the model's API and the app's connection: the upstream call runs
// among the relay's other transfers (no thread of its own), and its answer decides the
// app's reply when it comes: its bytes go into the reply's stream as they arrive, held back
// while the app reads slowly, and the reply is charged once it has ended as it should. What
// is asked (UpstreamBody), when to ask again (RetryPolicy, UpstreamCall), how a stream ended
// (StreamScanner) and what a failure is called (UpstreamFailure) live apart.
#include "ServiceImpl.h"
#include "StreamScanner.h"
#include "UpstreamBody.h"
#include "UpstreamCall.h"
#include "UpstreamFailure.h"

#include "ink/Rng.h"
#include "tutor/Gateway.h"

#include <cstring>

namespace nolby::service {

namespace {

// An error body is read up to this size.
constexpr size_t kErrorBodyMax = 64 * 1024;

// Random numbers for the retries' jitter, each call its own.
std::function<double()> jitter() {
    uint64_t seed = 0;
    const std::string bytes = randomBytes(sizeof seed);
    std::memcpy(&seed, bytes.data(), sizeof seed);
    return [rng = std::make_shared<Rng>(seed)] { return rng->unit(); };
}

// One relayed reply: what the call's answer (on the transfers' thread) and the reply's
// stream (on an event loop, once the client is done with it) share.
struct Relayed {
    std::shared_ptr<HttpLater> later;          // the app's reply, decided by the answer's head
    std::shared_ptr<HttpStream> out;           // its body, once the model answered 200
    std::weak_ptr<UpstreamCall> call;          // owned by its transfers and pauses
    std::optional<int> status;                 // the model's
    std::string error;                         // the body of the model's refusal
    StreamScanner scanner;                     // how the model's stream ended
    std::mutex settling;                       // the charges are settled on either side, once
    Charges charges;
};

}  // namespace

void GatewayService::Impl::relay(const json& asked, uint64_t entry, HttpResponse& res, Charges charges) {
    const auto failed = [this, entry](HttpResponse& r, int status, const json& body) {
        answer(r, entry, status, body.dump(), "application/json");
    };
    if (options.apiKey.empty())
        return failed(res, 502, failureBody("no-key", "The gateway relays to the tutor's service but has no API key for it."));
    std::variant<json, std::string> body = upstreamBody(asked, options.model.value_or(kDefaultModel));
    if (const std::string* why = std::get_if<std::string>(&body))
        return failed(res, 400, failureBody("request", "The gateway will not relay this request: " + *why + "."));

    Http::Request request;
    request.url = Gateway::url(options.upstream, "v1/messages");
    request.headers = {{"content-type", "application/json"},
                       {"x-api-key", options.apiKey},
                       {"anthropic-version", "2023-06-01"}};
    request.body = std::get<json>(body).dump(-1, ' ', false, json::error_handler_t::replace);
    body = json();  // one form of the body at a time
    request.timeout = 120;
    if (!upstream) return failed(res, 503, failureBody("unreachable", "The gateway is stopping."));

    auto relayed = std::make_shared<Relayed>();
    relayed->later = res.later = std::make_shared<HttpLater>();
    relayed->charges = std::move(charges);
    auto call = std::make_shared<UpstreamCall>(*upstream, server->timers(), std::move(request), options.retry, jitter());
    relayed->call = call;
    // The app went before the model answered: the model is let go of, and nothing is spent.
    relayed->later->onAbandoned([this, entry, weak = std::weak_ptr<Relayed>(relayed)] {
        std::shared_ptr<Relayed> r = weak.lock();
        if (!r) return;
        if (std::shared_ptr<UpstreamCall> c = r->call.lock()) c->cancel();
        {
            std::lock_guard lock(r->settling);
            r->charges.forgone();
        }
        note(entry, "ended", "early");
    });

    UpstreamCall::Answer answer;
    answer.head = [this, entry, relayed, call = std::weak_ptr<UpstreamCall>(call)](int status, const Http::Headers&) {
        if (std::shared_ptr<UpstreamCall> c = call.lock()) note(entry, "tries", c->tries());
        relayed->status = status;
        if (status != 200) return;  // the refusal's words come, then its end
        note(entry, "status", 200);
        HttpResponse streamed;
        streamed.status = 200;
        streamed.type = "text/event-stream";
        streamed.headers.emplace_back("Cache-Control", "no-cache");
        streamed.stream = relayed->out = std::make_shared<HttpStream>();
        std::weak_ptr<Relayed> weak = relayed;
        relayed->out->onRoom([weak] {
            if (std::shared_ptr<Relayed> r = weak.lock())
                if (std::shared_ptr<UpstreamCall> c = r->call.lock()) c->resume();
        });
        // The reply's end is known (the connection took it, or the client went): only a reply
        // that came whole is charged, and one the app hung up on costs its turn. The model is
        // let go of whatever happened.
        relayed->out->onFinish([this, entry, relayed](HttpStream::End end, size_t taken) {
            if (std::shared_ptr<UpstreamCall> c = relayed->call.lock()) c->cancel();
            const char* how = HttpStream::name(end);
            std::lock_guard lock(relayed->settling);
            if (end == HttpStream::End::complete) {
                const bool whole = relayed->scanner.ended();
                if (whole) relayed->charges.delivered(relayed->scanner.stopReason() == "refusal");
                else relayed->charges.forgone();  // an error event ended it (an overload)
                how = whole ? "complete" : "unfinished";
            } else if (end == HttpStream::End::early) {
                relayed->charges.abandoned();
            } else {
                relayed->charges.forgone();
                if (end == HttpStream::End::cut) how = "upstream lost";  // the app sees the connection drop, as it was
            }
            note(entry, "bytes", taken);
            note(entry, "ended", how);
        });
        relayed->later->give(std::move(streamed));
    };
    // Whatever the model's API answered is the gateway's failure, not the app's to act on (its
    // 429 and 503 are not the learner's allowance), and its words are quoted only in part and
    // without anything that could be the key.
    auto refused = [this, failed](Relayed& r) {
        HttpResponse given;
        failed(given, 502, upstreamFailure(*r.status, r.error, options.apiKey));
        r.later->give(std::move(given));
    };
    answer.body = [relayed, refused](std::string_view bytes) {
        Relayed& r = *relayed;
        std::shared_ptr<UpstreamCall> c = r.call.lock();
        if (*r.status != 200) {
            r.error.append(bytes.substr(0, kErrorBodyMax - r.error.size()));
            if (r.error.size() >= kErrorBodyMax) {
                if (c) c->cancel();
                refused(r);
            }
            return;
        }
        r.scanner.feed(bytes);
        if (!r.out->write(std::string(bytes))) {
            if (c) c->cancel();
        } else if (r.out->full() && c) {
            c->pause();  // until the client has taken some
        }
    };
    answer.end = [this, entry, relayed, refused, failed](std::optional<Http::Failure::Kind> failure) {
        Relayed& r = *relayed;
        if (!r.status) {
            if (std::shared_ptr<UpstreamCall> c = r.call.lock()) note(entry, "tries", c->tries());
            HttpResponse given;
            failed(given, 502, failureBody("unreachable", "The tutor's service could not be reached."));
            return r.later->give(std::move(given));
        }
        if (*r.status != 200) return refused(r);
        if (failure) r.out->cut();
        else r.out->end();
    };
    call->start(std::move(answer));
}

}  // namespace nolby::service
