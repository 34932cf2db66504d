#include "DemoTutor.h"
#include "ServiceImpl.h"

#include "ink/J.h"
#include "ink/Rng.h"

#include <algorithm>

namespace nolby::service {

namespace {

// The shape and the writing of one reply, from the faults that are on.
void apply(const std::vector<Fault>& faults, StreamShape& shape, WritePlan& plan) {
    for (const Fault& f : faults) {
        const J j(f.settings);
        if (f.kind == "crlf") shape.crlf = true;
        else if (f.kind == "bare-data") shape.bareData = true;
        else if (f.kind == "refusal") {
            shape.refused = true;
            shape.category = j.optStr("category");
        } else if (f.kind == "error") {
            shape.error = true;
            shape.errorBare = j.bool_("bare", false);
            shape.errorMessage = j.str("message", "Overloaded");
            shape.errorAfter = static_cast<size_t>(std::max<int64_t>(j.int_("after", 1), 0));
        } else if (f.kind == "cut") {
            plan.cutAfter = static_cast<size_t>(std::max<int64_t>(j.int_("after", 3), 0));
        } else if (f.kind == "stall") {
            plan.stallAfter = static_cast<size_t>(std::max<int64_t>(j.int_("after", 3), 0));
            plan.stallSeconds = std::clamp(j.num("seconds", 10), 0.0, 3600.0);
        } else if (f.kind == "split") {
            plan.split = static_cast<size_t>(std::clamp<int64_t>(j.int_("bytes", 1), 1, 1 << 20));
        }
    }
}

}  // namespace

void GatewayService::Impl::messages(const HttpRequest& req, HttpResponse& res) {
    std::optional<SessionToken> token = admitted(req);
    if (!token) return refuse(res, req, 401, "The session token was not accepted.\n");
    std::optional<json> body = parseObject(req.body);
    const uint64_t entry = record(req, body);
    if (resting(res, entry)) return;
    if (!body) return answer(res, entry, 400, "The request body is not a JSON object.\n");

    // A reply takes one of the day's turns, and a lesson one of its lessons as well; both
    // are held now and spent only once the reply has ended as it should.
    const int64_t day = today();
    const auto usedUp = [&] {
        answer(res, entry, 429, json{{"error", "allowance"}, {"resetsAt", isoUtc((day + 1) * 86400)}}.dump(),
               "application/json");
    };
    // A request the app let go of (a lesson it cancelled) may not yet be seen gone: it is
    // ended first, and what it held given back, before this one is refused for it.
    const auto hold = [&](Allowance& of) {
        std::shared_ptr<Allowance::Hold> held = of.hold(token->installation, day, unixNow());
        if (!held && server->endDeparted(token->installation, req) > 0) held = of.hold(token->installation, day, unixNow());
        return held;
    };
    Charges charges;
    charges.turn = hold(turns);
    if (!charges.turn) return usedUp();
    if (req.header("x-nolby-op") == "lesson") {
        charges.lesson = hold(allowance);
        if (!charges.lesson) return usedUp();
    }

    std::vector<Fault> faults =
        take({"status", "limit", "refusal", "error", "cut", "stall", "crlf", "bare-data", "split"});
    for (const Fault& f : faults) {
        const J j(f.settings);
        if (f.kind == "status")
            return answer(res, entry, static_cast<int>(std::clamp<int64_t>(j.int_("status", 500), 200, 599)),
                          j.str("text", "The tutor is not available.\n"));
        if (f.kind == "limit")
            return answer(res, entry, j.int_("status", 429) == 503 ? 503 : 429, j.str("body", "{\"error\": \"allow"),
                          "application/json");
    }

    std::optional<std::string> queued;
    {
        std::lock_guard lock(mutex);
        if (!queue.empty()) {
            queued = std::move(queue.front());
            queue.pop_front();
        }
    }
    if (!queued && relaying()) return relay(*body, entry, res, std::move(charges));

    StreamShape shape;
    WritePlan plan;
    shape.seed = stableHash(req.body);
    shape.inputTokens = static_cast<int64_t>(req.body.size() / 4);
    plan.seed = shape.seed;
    plan.pace = queued ? 0 : options.demoPace;
    apply(faults, shape, plan);
    note(entry, "status", 200);
    // The demo's reply is made here, from what it keeps of the question (however large the
    // question, a small part of it), so that the body is let go of with the request.
    std::string text = queued ? std::move(*queued) : DemoTutor::reply(*body);
    body.reset();
    stream(res, entry, shape, plan, std::move(text), std::move(charges));
}

void GatewayService::Impl::stream(HttpResponse& res, uint64_t entry, StreamShape shape, WritePlan plan, std::string text,
                                  Charges charges) {
    res.status = 200;
    res.type = "text/event-stream";
    res.headers.emplace_back("Cache-Control", "no-cache");
    res.stream = std::make_shared<HttpStream>(/*keepPieces=*/plan.split > 0);
    // Made apart from its count of owners: a pause of it still waiting (a stall) holds only
    // that count once the reply has gone, not the reply.
    std::shared_ptr<PacedReply> reply(new PacedReply(server->timers(), entry, res.stream, shape, plan));
    auto held = std::make_shared<Charges>(std::move(charges));
    // Records how the stream ended and how many whole events the client was given. A reply
    // that never came whole costs nothing (an error event ends it so, wherever it comes);
    // one the app hung up on costs its turn.
    res.stream->onFinish([this, entry, reply, held, error = shape.error, refused = shape.refused](HttpStream::End end,
                                                                                                 size_t taken) {
        if (end == HttpStream::End::complete && !error) held->delivered(refused);
        else if (end == HttpStream::End::early) held->abandoned();
        else held->forgone();
        reply->stop();
        note(entry, "events", reply->eventsWithin(taken));
        note(entry, "ended", HttpStream::name(end));
    });
    reply->start();
    reply->give(std::move(text));
    res.holds = reply->held();
}

}  // namespace nolby::service
