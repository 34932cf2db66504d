/*
 * Runs HTTP transfers over libcurl on the calling thread. Easy sets up one easy handle from a
 * Request and turns curl's header, write and progress callbacks into Events, noting the time of
 * every byte moved. Runner drives one Easy in a multi handle of its own and polls at most a second
 * at a time, so the idle time-out and a cancel are both noticed. It also lends that multi handle
 * to the Transfer so cancel() can wake a poll in progress. perform() is the blocking entry point,
 * and fetch() builds on it to gather a body up to a byte limit.
 */
#include "tutor/Http.h"
#include "tutor/HttpEasy.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace nolby::Http {

namespace {

// Equal only at equal length, comparing ASCII letters without case: "Content-Type" matches
// "content-type", "Content-Typ" does not.
bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The steady clock never jumps with wall-clock changes, so only differences between two readings
// are used, as idle times.
double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Failures while resolving, connecting or setting up TLS mean no connection was made; any other
// code, including errors partway through a body, counts as a lost connection.
Failure::Kind kindOf(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return Failure::Kind::timedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return Failure::Kind::noConnection;
    default: return Failure::Kind::connectionLost;
    }
}

// The hosts no proxy is used for: loopback, and whatever the environment adds.
const std::string& noProxy() {
    static const std::string hosts = [] {
        std::string h = "localhost,127.0.0.1,::1";
        const char* env = std::getenv("no_proxy");
        if (!env) env = std::getenv("NO_PROXY");
        if (env && *env) h += std::string(",") + env;
        return h;
    }();
    return hosts;
}

// Owns a curl header list until someone takes it by clearing `list`; a failed append keeps the
// list built so far.
struct CurlList {
    curl_slist* list = nullptr;
    ~CurlList() { curl_slist_free_all(list); }
    void add(const std::string& line) {
        if (curl_slist* more = curl_slist_append(list, line.c_str())) list = more;
    }
};

}  // namespace

// A function-local static is initialised once even with several threads; a failed global init is
// not reported here.
void initCurl() {
    static const bool once = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)once;
}

// With fields [A:1, a:2, B:3], set("A", "x") gives [A:x, B:3]: the first match keeps its own
// spelling of the name.
void set(Headers& headers, std::string_view name, std::string value) {
    auto same = [&](const Header& h) { return sameName(h.name, name); };
    auto first = std::find_if(headers.begin(), headers.end(), same);
    if (first == headers.end()) {
        headers.push_back({std::string(name), std::move(value)});
        return;
    }
    first->value = std::move(value);
    headers.erase(std::remove_if(first + 1, headers.end(), same), headers.end());
}

std::optional<std::string> find(const Headers& headers, std::string_view name) {
    for (const Header& h : headers)
        if (sameName(h.name, name)) return h.value;
    return std::nullopt;
}

Failure::Failure(Kind kind) : std::runtime_error(text(kind)), kind_(kind) {}

const char* Failure::text(Kind kind) {
    switch (kind) {
    case Kind::noConnection: return "Couldn't connect. Check your connection and try again.";
    case Kind::timedOut: return "The connection timed out. Try again in a moment.";
    case Kind::connectionLost: return "The connection was lost. Try again.";
    }
    // Reached only for a value outside the enum's three kinds.
    return "The connection was lost. Try again.";
}

// The flag is set before the lock so the woken loop sees it. The mutex keeps the multi handle from
// being detached and cleaned up between the check and the wakeup.
void Transfer::cancel() {
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

Easy::Easy(const Request& request, const Events& events, std::function<bool()> cancelled)
    : request_(request), events_(events), cancelled_(std::move(cancelled)) {
    initCurl();
    const double t = request.timeout;
    // NaN, infinite, zero or negative timeouts become 60 seconds.
    timeout_ = std::isfinite(t) && t > 0 ? t : 60;
    easy_ = curl_easy_init();
    // Without a handle, handle() is null and Runner reports noConnection.
    if (!easy_) return;
    CURL* easy = easy_;
    curl_easy_setopt(easy, CURLOPT_URL, request_.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
    if (request_.body) {
        // curl points at the request's body without copying it, which is why the request must
        // outlive the handle.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request_.body->data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body->size()));
    } else if (request_.method == "POST") {
        // A POST without a body is sent with an explicit zero-length body.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
    }
    CurlList headers;
    bool typed = false;
    for (const Header& h : request_.headers) {
        headers.add(h.name + ": " + h.value);
        typed = typed || sameName(h.name, "content-type");
    }
    // No waiting for "100 Continue" before large bodies, and no made-up body type.
    headers.add("Expect:");
    // An empty "Content-Type:" line removes the type curl would otherwise add for a POST body.
    if (!typed) headers.add("Content-Type:");
    // curl reads the list during the whole transfer, so the handle keeps it and frees it in its
    // destructor.
    headers_ = std::exchange(headers.list, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
    // A proxy from the environment serves remote hosts only; the local gateway is reached directly.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy().c_str());
    // Idle limits only: connecting, and a stream that stops moving.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(timeout_ * 1000)));
    // Below 1 byte per second for the timeout's whole seconds counts as stalled; a timeout of 2.5
    // gives 3 seconds here and 2500 ms for connecting.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::ceil(timeout_)));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Easy::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Easy::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // The progress callback runs only with progress turned on; it notices movement and lets a
    // cancel abort the transfer.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Easy::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // Idle time counts from construction until the first byte moves.
    touch();
}

Easy::~Easy() {
    if (easy_) curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
}

double Easy::idle() const { return seconds() - lastActivity_; }

void Easy::touch() { lastActivity_ = seconds(); }

// A cancelled transfer reports nothing, whatever curl's code.
std::optional<Failure::Kind> Easy::finish(CURLcode code) {
    if (cancelled_()) return std::nullopt;
    if (code != CURLE_OK) return kindOf(code);
    // A reply with no body never calls onWrite, so its head is reported here.
    finishHead();  // a reply without a body still reports its status
    return std::nullopt;
}

// Runs at most once, delivering the fields before the status.
void Easy::finishHead() {
    if (headDone_) return;
    headDone_ = true;
    if (events_.fields) events_.fields(fields_);
    if (events_.head) events_.head(status_);
}

size_t Easy::onHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Easy*>(user);
    const size_t length = size * count;
    self->touch();
    // Header lines after the final head are counted as activity but otherwise ignored.
    if (self->headDone_) return length;  // trailers
    std::string_view line(data, length);
    // "HTTP/1.1 200 OK" has its space at index 8 and its digits read as 200; "HTTP/2 404" gives
    // 404; a line with no space or no digits gives 0.
    if (line.rfind("HTTP/", 0) == 0) {
        // "HTTP/1.1 200 OK": the code follows the first space.
        size_t space = line.find(' ');
        int status = 0;
        for (size_t i = space == std::string_view::npos ? line.size() : space + 1;
             i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
            status = status * 10 + (line[i] - '0');
        self->status_ = status;
        self->fields_.clear();  // an interim head's fields are not the reply's
    } else if (self->events_.fields && line.find(':') != std::string_view::npos) {
        // "Name: value" with its line end; a line folded onto the last is not kept.
        const size_t colon = line.find(':');
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' ')) value.remove_suffix(1);
        // At most 100 fields are kept and later ones are dropped; a line without a colon is never
        // kept as a field.
        if (self->fields_.size() < 100) self->fields_.push_back({std::string(line.substr(0, colon)), std::string(value)});
    } else if ((line == "\r\n" || line == "\n") && self->status_ >= 200) {
        self->finishHead();  // interim heads (1xx) end with a blank line too
    }
    // A count different from the length makes curl abort the transfer, which is how a cancel takes
    // effect inside a callback.
    return self->cancelled_() ? 0 : length;
}

size_t Easy::onWrite(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Easy*>(user);
    const size_t length = size * count;
    self->touch();
    if (self->cancelled_()) return 0;
    // Makes sure head() has run before the first body bytes are handed on.
    self->finishHead();
    if (self->events_.body && length > 0) self->events_.body(std::string_view(data, length));
    return self->cancelled_() ? 0 : length;
}

// curl calls this often even when nothing moves, so the clock is touched only when the byte total
// changes; touching it on every call would hide a stall. A non-zero return aborts the transfer.
int Easy::onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* self = static_cast<Easy*>(user);
    if (down + up != self->moved_) {
        self->moved_ = down + up;
        self->touch();
    }
    return self->cancelled_() ? 1 : 0;
}

// One transfer on one thread: its easy handle driven by a multi handle of its own, so the
// loop can wait for bytes and still wake at once for a cancel, and can time idleness exactly.
class Runner {
public:
    // Easy asks this Runner whether to stop; with no Transfer it is never cancelled.
    Runner(const Request& request, const Events& events, Transfer* transfer)
        : transfer_(transfer), easy_(request, events, [this] { return cancelled(); }) {}

    std::optional<Failure::Kind> run() {
        CURLM* multi = curl_multi_init();
        if (!easy_.handle() || !multi) {
            if (multi) curl_multi_cleanup(multi);
            // A handle that could not be made is reported as no connection.
            return Failure::Kind::noConnection;
        }
        curl_multi_add_handle(multi, easy_.handle());
        attach(multi);
        std::optional<Failure::Kind> failure = loop(multi);
        detach();
        curl_multi_remove_handle(multi, easy_.handle());
        curl_multi_cleanup(multi);
        // Once cancelled, no failure is reported, even one the loop found.
        if (cancelled()) return std::nullopt;
        return failure;
    }

private:
    bool cancelled() const { return transfer_ && transfer_->cancelled(); }

    // The Transfer's mutex is held so a concurrent cancel() wakes either this handle or none.
    void attach(CURLM* multi) {
        if (!transfer_) return;
        std::lock_guard lock(transfer_->mutex_);
        transfer_->multi_ = multi;
    }
    void detach() {
        if (!transfer_) return;
        std::lock_guard lock(transfer_->mutex_);
        transfer_->multi_ = nullptr;
    }

    std::optional<Failure::Kind> loop(CURLM* multi) {
        easy_.touch();
        const double timeout = easy_.timeout();
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) return Failure::Kind::connectionLost;
            if (!running) break;
            if (cancelled()) return std::nullopt;
            // curl's own low-speed check averages over several seconds; this one is exact.
            const double idle = easy_.idle();
            if (idle >= timeout) return Failure::Kind::timedOut;
            // With a 60-second timeout and 59.5 seconds idle, the wait is 501 ms; with 10 seconds
            // idle, 50001 ms is clamped to 1000. The +1 wakes just past the limit so the check at
            // the top fires.
            const int wait = static_cast<int>(std::clamp((timeout - idle) * 1000 + 1, 1.0, 1000.0));
            curl_multi_poll(multi, nullptr, 0, wait, nullptr);
        }
        int left = 0;
        CURLcode code = CURLE_OK;
        // Without a done message the code stays CURLE_OK.
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE) code = msg->data.result;
        return easy_.finish(code);
    }

    Transfer* transfer_;
    Easy easy_;
};

std::optional<Failure::Kind> perform(const Request& request, const Events& events, Transfer* transfer) {
    return Runner(request, events, transfer).run();
}

// The body never grows past `limit`, so the subtraction cannot wrap. With limit 10, 8 bytes held
// and a 5-byte piece, 2 are appended and the transfer is cancelled. The cancel makes perform
// return none, so a cut body is no failure. With limit 0, the first piece cancels at once.
Reply fetch(const Request& request, size_t limit) {
    Reply reply;
    Transfer stop;  // only the limit stops it
    Events events;
    events.head = [&](int status) { reply.status = status; };
    events.body = [&](std::string_view bytes) {
        reply.body.append(bytes.substr(0, limit - reply.body.size()));
        if (reply.body.size() >= limit) stop.cancel();
    };
    reply.failure = perform(request, events, &stop);
    return reply;
}

}  // namespace nolby::Http
