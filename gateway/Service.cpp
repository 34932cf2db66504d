/*
 * Handles the gateway's requests. The Impl constructor wires up the state, the allowances and an
 * HttpServer that calls two members: screen decides on each request's head alone and sets the
 * limits it is admitted under, and handle dispatches to the route's member. Handlers call record
 * to log a request and get back an entry id, and later notes (status, tries, bytes) attach to that
 * id. The control routes add replies and faults under the mutex, and handlers consume faults
 * through take. GatewayService is the outside face: bind, then start runs serve on its own thread,
 * and stop ends the relay's transfers before the server.
 */
#include "ServiceImpl.h"

#include "ink/J.h"
#include "tutor/Base64.h"
#include "tutor/Sha256.h"

#include <openssl/rand.h>

#include <cstdio>
#include <ctime>
#include <iostream>

namespace nolby::service {

namespace {

// Seconds a challenge may be used in: the app attests over it at once.
constexpr int64_t kChallengeLifetime = 300;
// A login's body (no token needed to send one) may not pass this.
constexpr size_t kMaxLoginBody = 64 * 1024;

}  // namespace

// Anything other than a JSON object, such as an array, a number or text J::parsable rejects, gives
// none. Parsing runs with exceptions off, so bad text never throws here.
std::optional<json> parseObject(const std::string& text) {
    if (!J::parsable(text)) return std::nullopt;
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

std::string isoUtc(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    tm utc{};
    char text[64] = "";
    // If gmtime_r fails, text stays empty and an empty string is returned. For example, 0 gives
    // "1970-01-01T00:00:00Z".
    if (gmtime_r(&t, &utc)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);  // digits alone: no locale
    return text;
}

std::string randomBytes(size_t count) {
    std::string out(count, '\0');
    // A failure throws instead of returning zeros: the secret, the challenges and the installation
    // ids come from here.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("no random bytes");
    return out;
}

std::optional<std::pair<int, int>> parseWindow(const std::string& text) {
    int h1, m1, h2, m2;
    char tail;
    // Requiring exactly four conversions rejects trailing text, because "22:00-06:30x" also fills
    // tail and returns 5. "22:00-06:30" gives (1320, 390).
    if (std::sscanf(text.c_str(), "%d:%d-%d:%d%c", &h1, &m1, &h2, &m2, &tail) != 4) return std::nullopt;
    auto minutes = [](int h, int m) { return h >= 0 && m >= 0 && m < 60 && (h < 24 || (h == 24 && m == 0)) ? h * 60 + m : -1; };
    const int from = minutes(h1, m1), to = minutes(h2, m2);
    // An empty window (from equal to to) is rejected. 24:00 is only allowed as an end, and from
    // may be greater than to for a window that wraps past midnight.
    if (from < 0 || to < 0 || from == to || from == 1440) return std::nullopt;
    return std::make_pair(from, to);
}

// When the secret option is empty it is random, so signed tokens do not outlive the process. The
// value for painters is the hardware thread count clamped to 2..64, and a report of 0 gives 2.
GatewayService::Impl::Impl(Options o)
    : options(std::move(o)),
      state(options.state ? options.state : memoryState()),
      secret(options.secret.empty() ? randomBytes(32) : options.secret),
      allowance(state, options.allowance),
      turns(state, options.turns, Allowance::Of::turns),
      painters(std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 64)) {
    if (!options.now) options.now = [] { return std::chrono::system_clock::now(); };
    // Without relaying there is no upstream, and code that uses it checks for null.
    if (relaying()) upstream = std::make_unique<Upstream>();
    HttpLimits limits;
    limits.headerDeadline = options.headerDeadline;
    limits.bodyDeadline = options.bodyDeadline;
    limits.maxBody = options.maxBody;
    // A zero or negative option is raised to 1, so it cannot shut every caller out.
    limits.connections = std::max(options.connections, 1);
    limits.perCaller = std::max(options.installationRequests, 1);
    limits.bodyBudget = options.bodyBudget;
    // Both callbacks capture this. The server is a member of Impl, so it never outlives what they
    // use.
    server = std::make_unique<HttpServer>(
        limits, [this](const HttpRequest& head, Admit& admit) { return screen(head, admit); },
        [this](const HttpRequest& req, HttpResponse& res) { handle(req, res); });
}

int64_t GatewayService::Impl::unixNow() const {
    return std::chrono::duration_cast<std::chrono::seconds>(options.now().time_since_epoch()).count();
}

int64_t GatewayService::Impl::today() const {
    return dayOf(unixNow());
}

// Both screen and handle use this lookup. Control routes exist only when options.control is set,
// and otherwise they answer 404 like an unknown path.
const GatewayService::Impl::Route* GatewayService::Impl::route(const HttpRequest& req) const {
    static const Route routes[] = {
        {"POST", "/v1/challenge", &Impl::challenge, false, false},
        {"POST", "/v1/attest", &Impl::attest, false, false},
        {"POST", "/v1/messages", &Impl::messages, true, false},
        {"POST", "/v1/paint", &Impl::paint, true, false},
        {"POST", "/_control/queue", &Impl::controlQueue, false, true},
        {"POST", "/_control/fault", &Impl::controlFault, false, true},
        {"GET", "/_control/log", &Impl::controlLog, false, true},
        {"GET", "/_control/load", &Impl::controlLoad, false, true},
    };
    for (const Route& r : routes)
        if (req.path == r.path && req.method == r.method && (options.control || !r.control)) return &r;
    return nullptr;
}

std::optional<HttpResponse> GatewayService::Impl::screen(const HttpRequest& head, Admit& admit) {
    auto refused = [&](int status, const std::string& text) {
        HttpResponse res;
        refuse(res, head, status, text);
        return std::optional<HttpResponse>(std::move(res));
    };
    // A page that rebinds its own name to 127.0.0.1 still sends its own name as Host. The
    // port is the server's, known before it screens its first request.
    const std::string at = ":" + std::to_string(server->port());
    const std::string host = lowercase(head.header("host"));
    // There must be exactly one Host header, compared lowercased with the port. "LOCALHOST:8080"
    // passes on port 8080, while a bare "localhost" without the port does not.
    if (head.count("host") != 1 || (host != "127.0.0.1" + at && host != "localhost" + at))
        return refused(403, "This service answers only at 127.0.0.1" + at + " and localhost" + at + ".\n");
    // Browsers mark every request a page makes that could change something with its Origin;
    // the app and tests never send one.
    if (head.count("origin") > 0) return refused(403, "This service does not answer web pages.\n");
    const Route* r = route(head);
    if (!r) return refused(404, "No such path.\n");
    // Here bearer checks only the signature and expiry. admitted adds the state's check on the
    // installation and its epoch.
    if (r->token) {
        std::optional<SessionToken> token = bearer(head);
        if (!token) return refused(401, "The session token was not accepted.\n");
        admit.who = token->installation;  // its requests count against it, wherever they come from
    }
    // These are the login routes, challenge and attest: no token is needed, so their bodies are
    // kept small.
    if (!r->token && !r->control) {
        admit.maxBody = std::min(admit.maxBody, kMaxLoginBody);
        admit.urgent = true;  // a login is quick, and the app waits on it: it goes first
    }
    admit.slow = r->handler == &Impl::paint;  // paintings take a core for a while: on their own workers
    return std::nullopt;
}

void GatewayService::Impl::handle(const HttpRequest& req, HttpResponse& res) {
    const Route* r = route(req);
    if (!r) return res.set(404, "No such path.\n");
    // Only StateError is caught. Whatever the handler had put into res is discarded before the
    // 503.
    try {
        (this->*(r->handler))(req, res);
    } catch (const StateError& e) {
        // The app reads this as the service being out of reach, and tries again later.
        std::cerr << "nolby-gateway: " << e.what() << std::endl;
        res = HttpResponse();
        refuse(res, req, 503, "The gateway's state is out of reach just now.\n");
    }
}

// The body is logged in one of three ways. If withBody is false, it is null. A parsed body goes
// through loggable with the logBody limit. Raw text is cut at the smallest of its size, logBody
// and 2000 bytes: a 5000-byte body with logBody 4096 keeps 2000 bytes and is marked cut. The
// returned id is what note and answer attach to.
uint64_t GatewayService::Impl::record(const HttpRequest& req, const std::optional<json>& body, bool withBody) {
    json headers = json::object();
    for (const auto& [name, value] : req.headers) headers[name] = value;
    json entry = {{"path", req.path}, {"headers", headers}, {"status", nullptr}};
    bool cut = false;
    if (!withBody) {
        entry["body"] = nullptr;
    } else if (body) {
        entry["body"] = loggable(*body, options.logBody, cut);
    } else if (!req.body.empty()) {
        const size_t keep = std::min({req.body.size(), options.logBody, size_t(2000)});
        entry["body"] = req.body.substr(0, keep);
        cut = keep < req.body.size();
    } else {
        entry["body"] = nullptr;
    }
    if (cut) entry["cut"] = true;
    return log.add(std::move(entry));
}

void GatewayService::Impl::note(uint64_t entry, const char* key, json value) { log.note(entry, key, std::move(value)); }

void GatewayService::Impl::answer(HttpResponse& res, uint64_t entry, int status, const std::string& text,
                                  const char* type) {
    res.set(status, text, type);
    note(entry, "status", status);
}

// Refusals are logged without their body.
void GatewayService::Impl::refuse(HttpResponse& res, const HttpRequest& req, int status, const std::string& text) {
    answer(res, record(req, std::nullopt, false), status, text);
}

std::optional<SessionToken> GatewayService::Impl::bearer(const HttpRequest& req) const {
    // The scheme in any case, then one or more spaces (RFC 9110's credentials).
    const std::string value = req.header("authorization");
    // For "Bearer  abc", space is 6 and credentials is 8, so the token is "abc". With no space at
    // all, both finds give npos and the value is rejected. The scheme matches in any case.
    const size_t space = value.find(' ');
    const size_t credentials = value.find_first_not_of(' ', space);
    if (credentials == std::string::npos || lowercase(value.substr(0, space)) != "bearer") return std::nullopt;
    std::optional<SessionToken> token = SessionToken::verify(std::string_view(value).substr(credentials), secret);
    // A token whose expiry equals the current second counts as expired.
    if (!token || token->expires <= unixNow()) return std::nullopt;
    return token;
}

std::optional<SessionToken> GatewayService::Impl::admitted(const HttpRequest& req) {
    std::optional<SessionToken> token = bearer(req);
    if (!token || !state->accepts(token->installation, token->epoch, unixNow())) return std::nullopt;
    return token;
}

bool GatewayService::Impl::resting(HttpResponse& res, uint64_t entry) {
    if (!options.rest) return false;
    const auto [from, to] = *options.rest;
    const int64_t now = unixNow();
    const int64_t day = today();
    const int minute = static_cast<int>((now - day * 86400) / 60);
    // The minute is counted from day × 86400. With from 1320 (22:00) and to 390 (06:30), the
    // window wraps: minutes 1400 and 100 are inside it, 600 is not.
    const bool in = from < to ? (minute >= from && minute < to) : (minute >= from || minute < to);
    if (!in) return false;
    // It reopens at the window's next end.
    int64_t reopens = day * 86400 + int64_t(to) * 60;
    // At 23:00 with to 390, today's 06:30 has already passed, so the reopening is the next day's.
    if (reopens <= now) reopens += 86400;
    answer(res, entry, 503, json{{"error", "resting"}, {"resetsAt", isoUtc(reopens)}}.dump(), "application/json");
    return true;
}

// Each matching fault with times left is returned and its count lowered by one, so a fault with
// times 2 fires on two requests. Faults that reach zero are then removed.
std::vector<Fault> GatewayService::Impl::take(const std::set<std::string>& kinds) {
    std::lock_guard lock(mutex);
    std::vector<Fault> out;
    for (Fault& f : faults) {
        if (!kinds.count(f.kind) || f.times <= 0) continue;
        out.push_back(f);
        --f.times;
    }
    std::erase_if(faults, [](const Fault& f) { return f.times <= 0; });
    return out;
}

// The wait checks stopping at least every 20 ms. It returns false when the gateway is stopping and
// true once the time has passed, at once for zero or negative seconds.
bool GatewayService::Impl::sleep(double seconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!stopping()) {
        const Clock::duration left = end - Clock::now();
        if (left <= Clock::duration::zero()) return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(20)));
    }
    return false;
}

void GatewayService::Impl::challenge(const HttpRequest& req, HttpResponse& res) {
    const uint64_t entry = record(req, std::nullopt);
    // A status set in the fault is clamped into 200..599, so 700 is sent as 599.
    for (const Fault& f : take({"challenge-status"})) {
        const J j(f.settings);
        return answer(res, entry, static_cast<int>(std::clamp<int64_t>(j.int_("status", 500), 200, 599)),
                      j.str("text", "No challenge just now.\n"));
    }
    std::string text = Base64::encode(randomBytes(32));
    // The challenge is 32 random bytes in base64, held in the state for 300 seconds.
    state->issueChallenge(text, unixNow(), kChallengeLifetime);
    answer(res, entry, 200, json{{"challenge", text}}.dump(), "application/json");
}

void GatewayService::Impl::attest(const HttpRequest& req, HttpResponse& res) {
    std::optional<json> body = parseObject(req.body);
    const uint64_t entry = record(req, body);
    if (!body) return answer(res, entry, 400, "The request body is not a JSON object.\n");
    if (!take({"attest-429"}).empty()) {
        // The fault's resetsAt is the start of the next day counted in whole 86400-second days
        // since the epoch.
        const int64_t day = unixNow() / 86400;
        return answer(res, entry, 429, json{{"error", "allowance"}, {"resetsAt", isoUtc((day + 1) * 86400)}}.dump(),
                      "application/json");
    }
    const J j(*body);
    // A body with "unsupported": true skips these checks and goes straight to a token.
    if (!j.bool_("unsupported", false)) {
        // The attested form: a key, a challenge this service issued and nobody used yet, and
        // an attestation made over that challenge's SHA-256.
        const std::string keyId = j.str("keyId", "");
        const std::string challenge = j.str("challenge", "");
        std::optional<std::string> bytes = Base64::decode(challenge);
        std::optional<std::string> attestation = Base64::decode(j.str("attestation", ""));
        // The && short-circuits, so an empty challenge or one over 64 characters never reaches the
        // state.
        const bool issued = !challenge.empty() && challenge.size() <= 64 && state->useChallenge(challenge, unixNow());
        // The SHA-256 of the decoded challenge must appear somewhere in the decoded attestation.
        if (keyId.empty() || !bytes || !attestation || !issued ||
            attestation->find(sha256(*bytes)) == std::string::npos)
            return answer(res, entry, 401, "The attestation was not accepted.\n");
    }
    // Each login is an installation of its own, with its own allowance.
    const SessionToken token{hex(randomBytes(16)), unixNow() + options.tokenLifetime, state->epoch()};
    answer(res, entry, 200, json{{"token", token.sign(secret)}}.dump(), "application/json");
}

void GatewayService::Impl::controlQueue(const HttpRequest& req, HttpResponse& res) {
    std::optional<json> body = parseObject(req.body);
    const uint64_t entry = record(req, body);
    if (!body || !(*body)["text"].is_string())
        return answer(res, entry, 400, "Queue a reply as {\"text\": \"...\"}.\n");
    size_t queued;
    {
        std::lock_guard lock(mutex);
        queue.push_back((*body)["text"].get<std::string>());
        queued = queue.size();
    }
    answer(res, entry, 200, json{{"queued", queued}}.dump(), "application/json");
}

void GatewayService::Impl::controlFault(const HttpRequest& req, HttpResponse& res) {
    static const std::set<std::string> known = {
        "status", "refusal", "error", "cut", "stall", "crlf", "bare-data", "limit", "split", "attest-429", "challenge-status",
        "paint-status", "paint-empty", "paint-text", "paint-jpeg", "paint-huge", "paint-delay"};
    std::optional<json> body = parseObject(req.body);
    const uint64_t entry = record(req, body);
    const std::string kind = body && (*body)["kind"].is_string() ? (*body)["kind"].get<std::string>() : "";
    // Revocation goes to the shared state, so it is handled before, and outside, the local mutex.
    if (kind == "revoke") {
        // Every token, or one installation's ({"token": ...}), on every gateway sharing the state.
        const J j(*body);
        if (!j.has("token")) {
            state->revokeAll();
        } else {
            // Only the signature is checked here, so an expired token of this service can still be
            // revoked, up to its own expiry.
            std::optional<SessionToken> token = SessionToken::verify(j.str("token", ""), secret);
            if (!token) return answer(res, entry, 400, "That is not a token of this service.\n");
            state->revoke(token->installation, unixNow(), token->expires);
        }
        return answer(res, entry, 200, json{{"ok", true}}.dump(), "application/json");
    }
    {
        std::lock_guard lock(mutex);
        // "clear" empties both the faults and the queued replies.
        if (kind == "clear") {
            faults.clear();
            queue.clear();
        } else if (known.count(kind)) {
            const J j(*body);
            // The whole body is stored as the fault's settings. A "times" of 0 or less becomes 1.
            faults.push_back({kind, *body, std::max<int64_t>(j.int_("times", 1), 1)});
        } else {
            return answer(res, entry, 400, "Unknown fault. Send {\"kind\": ...} with one of the kinds in the README.\n");
        }
    }
    answer(res, entry, 200, json{{"ok", true}}.dump(), "application/json");
}

void GatewayService::Impl::controlLog(const HttpRequest&, HttpResponse& res) { res.set(200, log.dump(), "application/json"); }

void GatewayService::Impl::controlLoad(const HttpRequest&, HttpResponse& res) {
    const HttpServer::Load load = server->load();
    res.set(200, json{{"connections", load.connections}, {"bodyBytes", load.bodyBytes}}.dump(), "application/json");
}

GatewayService::GatewayService(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Destroying the service stops it, so the serving thread is joined rather than left running.
GatewayService::~GatewayService() { stop(); }

int GatewayService::bind(std::string* why) {
    // Once a port is bound, it is returned again without binding anew. On failure, the port stays
    // negative and the reason goes to why if given.
    if (impl_->port >= 0) return impl_->port;
    std::string reason;
    impl_->port = impl_->server->bind(impl_->options.port, reason);
    if (impl_->port < 0 && why) *why = reason;
    return impl_->port;
}

void GatewayService::serve() { impl_->server->serve(); }

int GatewayService::start() {
    if (bind() < 0) return -1;
    // A second start after a successful one reuses the running thread instead of starting another.
    if (!impl_->thread.joinable()) impl_->thread = std::thread([this] { serve(); });
    return impl_->port;
}

void GatewayService::stop() {
    // The relay's transfers end first: they may not wake a connection while the server stops
    // (their streams are then closed as stopped).
    if (impl_->upstream) impl_->upstream->stop();
    impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

int GatewayService::port() const { return impl_->port; }

std::string GatewayService::base() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

}  // namespace nolby::service
