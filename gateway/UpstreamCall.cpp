#include "UpstreamCall.h"

#include "StreamScanner.h"

#include <chrono>
#include <condition_variable>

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

// One try: what its answer has been so far.
struct UpstreamCall::Try {
    enum class Mode {
        head,   // no answer yet
        hold,   // a stream whose first event has not all come
        pass,   // handed on: nothing is tried again
        again,  // worth another try, after `wait`
    } mode = Mode::head;
    Http::Headers fields;
    std::string held;
    StreamScanner scanner;
    std::optional<int> status;  // what went wrong, for the policy; none: the connection
    std::optional<double> retryAfter;
    double wait = 0;
};

UpstreamCall::UpstreamCall(Http::Request request, RetryBound bound, std::function<double()> unit)
    : request_(std::move(request)), bound_(bound), unit_(std::move(unit)) {}

void UpstreamCall::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (current_) current_->cancel();
    woken_.notify_all();
}

bool UpstreamCall::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

int UpstreamCall::tries() const {
    std::lock_guard lock(mutex_);
    return tries_;
}

std::optional<double> UpstreamCall::again(const Try& t, double started) const {
    return retryWait(bound_, tries(), t.status, t.retryAfter, seconds() - started, unit_ ? unit_() : 0.5);
}

bool UpstreamCall::pause(double wait) {
    std::unique_lock lock(mutex_);
    return !woken_.wait_for(lock, std::chrono::duration<double>(wait), [&] { return cancelled_; });
}

std::optional<Http::Failure::Kind> UpstreamCall::run(const Answer& answer) {
    const double started = seconds();
    for (;;) {
        Http::Transfer transfer;
        {
            std::lock_guard lock(mutex_);
            if (cancelled_) return std::nullopt;
            current_ = &transfer;
            ++tries_;
        }
        Try t;
        // Hands the answer on; from here on this try is the last.
        auto pass = [&](int status) {
            t.mode = Try::Mode::pass;
            if (answer.head) answer.head(status, t.fields);
        };
        // Worth another try when the policy gives a pause for it.
        auto retry = [&](std::optional<int> status) {
            t.status = status;
            std::optional<double> wait = again(t, started);
            if (!wait) return false;
            t.mode = Try::Mode::again;
            t.wait = *wait;
            transfer.cancel();
            return true;
        };
        Http::Events events;
        events.fields = [&](const Http::Headers& fields) { t.fields = fields; };
        events.head = [&](int status) {
            if (status == 200) {
                t.mode = Try::Mode::hold;
                return;
            }
            if (std::optional<std::string> after = Http::find(t.fields, "retry-after")) t.retryAfter = retryAfterSeconds(*after);
            if (!retry(status)) pass(status);
        };
        events.body = [&](std::string_view bytes) {
            if (t.mode == Try::Mode::pass) {
                if (answer.body) answer.body(bytes);
                return;
            }
            if (t.mode != Try::Mode::hold) return;
            t.held.append(bytes);
            t.scanner.feed(bytes);
            if (t.scanner.events() == 0 && t.held.size() < kHoldMax) return;
            if (t.scanner.first() == "error" && t.scanner.error())
                if (std::optional<int> status = statusOfStreamError(*t.scanner.error()); status && retry(status)) return;
            pass(200);
            if (answer.body) answer.body(t.held);
            t.held.clear();
        };
        const std::optional<Http::Failure::Kind> failure = Http::perform(request_, events, &transfer);
        {
            std::lock_guard lock(mutex_);
            current_ = nullptr;
            if (cancelled_) return std::nullopt;
        }
        if (t.mode == Try::Mode::hold && !failure) {
            // A stream that ended before its first event was whole: handed on as it came.
            pass(200);
            if (answer.body && !t.held.empty()) answer.body(t.held);
            return std::nullopt;
        }
        // No answer, or a stream that broke off before its first event: as a connection
        // that failed before any answer.
        if ((t.mode == Try::Mode::head || t.mode == Try::Mode::hold) && failure && !retry(std::nullopt)) return failure;
        if (t.mode != Try::Mode::again) return failure;
        if (!pause(t.wait)) return std::nullopt;  // cancelled while waiting
    }
}

}  // namespace nolby::service
