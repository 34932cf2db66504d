#include "UpstreamCall.h"

#include "StreamScanner.h"

#include <chrono>

namespace nolby::service {

namespace {

// A stream's opening is held back until its first event is whole, but never beyond this.
constexpr size_t kHoldMax = 64 * 1024;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::optional<int> statusOfStreamError(const std::string& type) {
    if (type == "overloaded_error") return 529;
    if (type == "api_error") return 500;
    if (type == "rate_limit_error") return 429;
    return std::nullopt;
}

// One try: what its answer has been so far. Only its transfer's events touch it.
struct UpstreamCall::Try {
    enum class Mode {
        head,   // no answer yet
        hold,   // a stream whose first event has not all come
        pass,   // handed on: nothing is tried again
        again,  // asked again: this try is let go
    } mode = Mode::head;
    std::shared_ptr<Upstream::Transfer> transfer;
    Http::Headers fields;
    std::string held;
    StreamScanner scanner;
    std::optional<double> retryAfter;
};

UpstreamCall::UpstreamCall(Upstream& upstream, Timers& timers, Http::Request request, RetryBound bound,
                           std::function<double()> unit)
    : upstream_(upstream),
      timers_(timers),
      request_(std::make_shared<const Http::Request>(std::move(request))),
      bound_(bound),
      unit_(std::move(unit)) {}

void UpstreamCall::start(Answer answer) {
    answer_ = std::move(answer);
    started_ = seconds();
    attempt();
}

std::shared_ptr<Upstream::Transfer> UpstreamCall::set(bool& flag, bool value) {
    std::lock_guard lock(mutex_);
    flag = value;
    return current_;
}

void UpstreamCall::cancel() {
    if (std::shared_ptr<Upstream::Transfer> current = set(cancelled_, true)) current->cancel();
}

bool UpstreamCall::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void UpstreamCall::pause() {
    if (std::shared_ptr<Upstream::Transfer> current = set(paused_, true)) current->pause();
}

void UpstreamCall::resume() {
    if (std::shared_ptr<Upstream::Transfer> current = set(paused_, false)) current->resume();
}

int UpstreamCall::tries() const {
    std::lock_guard lock(mutex_);
    return tries_;
}

void UpstreamCall::attempt() {
    auto t = std::make_shared<Try>();
    // The call lives while a try of it is in flight or its next one waits: those hold it.
    std::shared_ptr<UpstreamCall> self = shared_from_this();
    Http::Events events;
    events.fields = [t](const Http::Headers& fields) { t->fields = fields; };
    events.head = [self, t](int status) {
        if (status == 200) {
            t->mode = Try::Mode::hold;
            return;
        }
        if (std::optional<std::string> after = Http::find(t->fields, "retry-after")) t->retryAfter = retryAfterSeconds(*after);
        if (!self->again(*t, status)) self->pass(*t, status);
    };
    events.body = [self, t](std::string_view bytes) {
        if (t->mode == Try::Mode::pass) {
            if (self->answer_.body) self->answer_.body(bytes);
            return;
        }
        if (t->mode != Try::Mode::hold) return;
        t->held.append(bytes);
        t->scanner.feed(bytes);
        if (t->scanner.events() == 0 && t->held.size() < kHoldMax) return;
        if (t->scanner.first() == "error" && t->scanner.error())
            if (std::optional<int> status = statusOfStreamError(*t->scanner.error()); status && self->again(*t, status)) return;
        self->pass(*t, 200);
        if (self->answer_.body) self->answer_.body(t->held);
        t->held.clear();
    };
    auto end = [self, t](std::optional<Http::Failure::Kind> failure) { self->ended(*t, failure); };
    t->transfer = std::make_shared<Upstream::Transfer>(request_, std::move(events), std::move(end));
    bool paused;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        current_ = t->transfer;
        ++tries_;
        paused = paused_;
    }
    if (paused) t->transfer->pause();
    if (!upstream_.start(t->transfer)) {
        // The relay stops: the call ends as a connection that never began.
        if (answer_.end) answer_.end(Http::Failure::Kind::noConnection);
    }
}

bool UpstreamCall::again(Try& t, std::optional<int> status) {
    const std::optional<double> wait =
        retryWait(bound_, tries(), status, t.retryAfter, seconds() - started_, unit_ ? unit_() : 0.5);
    if (!wait) return false;
    t.mode = Try::Mode::again;
    t.transfer->cancel();  // this try is let go; the next begins after the pause
    timers_.after(reinterpret_cast<uintptr_t>(this), *wait, [self = shared_from_this()] { self->attempt(); });
    return true;
}

void UpstreamCall::pass(Try& t, int status) {
    t.mode = Try::Mode::pass;
    if (answer_.head) answer_.head(status, t.fields);
}

void UpstreamCall::ended(Try& t, std::optional<Http::Failure::Kind> failure) {
    if (cancelled()) return;
    if (t.mode == Try::Mode::hold && !failure) {
        // A stream that ended before its first event was whole: handed on as it came.
        pass(t, 200);
        if (answer_.body && !t.held.empty()) answer_.body(t.held);
        if (answer_.end) answer_.end(std::nullopt);
        return;
    }
    // No answer, or a stream that broke off before its first event: as a connection that
    // failed before any answer.
    if ((t.mode == Try::Mode::head || t.mode == Try::Mode::hold) && failure && again(t, std::nullopt)) return;
    if (t.mode == Try::Mode::again) return;
    if (answer_.end) answer_.end(failure);
}

}  // namespace nolby::service
