// The relay's glue between the model's API and the app's connection: the upstream call
// runs on a thread of its own and hands its answer over through a pipe; the request's
// thread answers the app from it, and charges the reply once it has ended as it should.
// What is asked (UpstreamBody), when to ask again (RetryPolicy, UpstreamCall), how a
// stream ended (StreamScanner) and what a failure is called (UpstreamFailure) live apart.
#include "ServiceImpl.h"
#include "StreamScanner.h"
#include "UpstreamBody.h"
#include "UpstreamCall.h"
#include "UpstreamFailure.h"

#include "ink/Rng.h"
#include "tutor/Gateway.h"

#include <condition_variable>
#include <cstring>

namespace nolby::service {

namespace {

// An error body is read up to this size.
constexpr size_t kErrorBodyMax = 64 * 1024;

// The upstream answer on its way from the call's thread to the request's thread.
struct Pipe {
    std::shared_ptr<UpstreamCall> call;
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

// Random numbers for the retries' jitter, each call its own.
std::function<double()> jitter() {
    uint64_t seed = 0;
    const std::string bytes = randomBytes(sizeof seed);
    std::memcpy(&seed, bytes.data(), sizeof seed);
    return [rng = std::make_shared<Rng>(seed)] { return rng->unit(); };
}

}  // namespace

void GatewayService::Impl::relay(const json& asked, uint64_t entry, HttpResponse& res, Charges charges) {
    const auto failed = [&](int status, const json& body) { answer(res, entry, status, body.dump(), "application/json"); };
    if (options.apiKey.empty())
        return failed(502, failureBody("no-key", "The gateway relays to the tutor's service but has no API key for it."));
    std::variant<json, std::string> body = upstreamBody(asked, options.model.value_or(kDefaultModel));
    if (const std::string* why = std::get_if<std::string>(&body))
        return failed(400, failureBody("request", "The gateway will not relay this request: " + *why + "."));

    Http::Request request;
    request.url = Gateway::url(options.upstream, "v1/messages");
    request.headers = {{"content-type", "application/json"},
                       {"x-api-key", options.apiKey},
                       {"anthropic-version", "2023-06-01"}};
    request.body = std::get<json>(body).dump(-1, ' ', false, json::error_handler_t::replace);
    request.timeout = 120;

    auto pipe = std::make_shared<Pipe>();
    pipe->call = std::make_shared<UpstreamCall>(std::move(request), options.retry, jitter());
    std::thread([pipe] {
        UpstreamCall::Answer answer;
        answer.head = [&](int status, const Http::Headers&) { pipe->update([&] { pipe->status = status; }); };
        answer.body = [&](std::string_view bytes) { pipe->update([&] { pipe->chunks.emplace_back(bytes); }); };
        std::optional<Http::Failure::Kind> failure = pipe->call->run(answer);
        pipe->update([&] {
            pipe->ended = true;
            pipe->failure = failure;
        });
    }).detach();

    // Waits until `ready` holds; false when the service stops first (the upstream is let go).
    auto wait = [&](std::unique_lock<std::mutex>& lock, auto ready) {
        while (!ready()) {
            if (stopping()) {
                pipe->call->cancel();
                return false;
            }
            pipe->changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        return true;
    };

    int status;
    {
        std::unique_lock lock(pipe->mutex);
        const bool answered = wait(lock, [&] { return pipe->status || pipe->ended; }) && pipe->status;
        note(entry, "tries", pipe->call->tries());
        if (!answered) return failed(502, failureBody("unreachable", "The tutor's service could not be reached."));
        status = *pipe->status;
    }
    if (status != 200) {
        std::string text;
        {
            std::unique_lock lock(pipe->mutex);
            wait(lock, [&] {
                for (; !pipe->chunks.empty(); pipe->chunks.pop_front()) text += pipe->chunks.front();
                return pipe->ended || text.size() >= kErrorBodyMax;
            });
        }
        pipe->call->cancel();
        text.resize(std::min(text.size(), kErrorBodyMax));
        // Whatever the model's API answered is the gateway's failure, not the app's to act on
        // (its 429 and 503 are not the learner's allowance), and its words are quoted only
        // in part and without anything that could be the key.
        return failed(502, upstreamFailure(status, text, options.apiKey));
    }

    note(entry, "status", 200);
    res.status = 200;
    res.type = "text/event-stream";
    res.headers.emplace_back("Cache-Control", "no-cache");
    auto held = std::make_shared<Charges>(std::move(charges));
    res.stream = [this, entry, pipe, held](HttpSink& sink) {
        StreamScanner scanner;
        size_t written = 0;
        for (;;) {
            std::string chunk;
            bool ended;
            std::optional<Http::Failure::Kind> failure;
            {
                std::unique_lock lock(pipe->mutex);
                while (pipe->chunks.empty() && !pipe->ended) {
                    if (stopping()) {
                        pipe->call->cancel();
                        held->forgone();
                        note(entry, "ended", "stopped");
                        return false;
                    }
                    pipe->changed.wait_for(lock, std::chrono::milliseconds(50));
                }
                ended = pipe->chunks.empty() && pipe->ended;
                failure = pipe->failure;
                if (!ended) {
                    chunk = std::move(pipe->chunks.front());
                    pipe->chunks.pop_front();
                }
            }
            if (ended) {
                // Only a reply that came whole is charged: one that broke off, or that an
                // error event ended (an overload), costs nothing.
                const bool whole = !failure && scanner.ended();
                if (whole) held->delivered(scanner.stopReason() == "refusal");
                else held->forgone();
                note(entry, "bytes", written);
                note(entry, "ended", failure ? "upstream lost" : whole ? "complete" : "unfinished");
                return !failure;  // after a failure the app sees the connection drop, as it was
            }
            scanner.feed(chunk);
            if (!sink.write(chunk)) {
                pipe->call->cancel();
                held->abandoned();
                note(entry, "bytes", written);
                note(entry, "ended", "early");
                return false;
            }
            written += chunk.size();
        }
    };
}

}  // namespace nolby::service
