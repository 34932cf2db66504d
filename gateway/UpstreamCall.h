#pragma once
// One request to the model's API, asked again, within its RetryBound, while nothing of an
// answer has been handed on: a status worth retrying (429, 500, 502, 503, 529), a
// connection that failed before any answer, or a stream whose first event is an error of
// the same kind (an overload) are tried again after the policy's pause; anything else is
// handed on as it comes, and from then on nothing is tried again. A stream's head is
// handed on only with its first event, so that one opening with an overload can still be
// retried.
//
// It holds no thread: each try is a transfer among the relay's others (Upstream), and the
// pause before the next is a timer. Its answer comes on the transfers' thread.

#include "RetryPolicy.h"
#include "Timers.h"
#include "Upstream.h"

#include "tutor/Http.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace nolby::service {

class UpstreamCall : public std::enable_shared_from_this<UpstreamCall> {
public:
    // What is handed on: the answer's status and fields once, then its body as it comes,
    // then how it ended: none when its body ended, else why the transfer failed (with no
    // answer handed on at all, the last try's connection failed). Nothing after cancel().
    struct Answer {
        std::function<void(int status, const Http::Headers& fields)> head;
        std::function<void(std::string_view bytes)> body;
        std::function<void(std::optional<Http::Failure::Kind> failure)> end;
    };
    // `unit` gives the jitter's random numbers in [0, 1). `upstream` and `timers` must
    // outlive the call's transfers and pauses (they stop first).
    UpstreamCall(Upstream& upstream, Timers& timers, Http::Request request, RetryBound bound, std::function<double()> unit);

    // Sends the first try. Once.
    void start(Answer answer);
    // Stops the try in flight, or the pause before the next, and any further one. Any thread.
    void cancel();
    bool cancelled() const;
    // Holds the answer's body back until resume() (its reader is slow). Any thread.
    void pause();
    void resume();
    // Requests made so far.
    int tries() const;

private:
    struct Try;
    void attempt();                   // the next try
    bool again(Try& t, std::optional<int> status);  // asks again after a pause, when the policy allows
    void pass(Try& t, int status);    // hands the answer on
    void ended(Try& t, std::optional<Http::Failure::Kind> failure);
    // Sets a flag of the call; the try in flight.
    std::shared_ptr<Upstream::Transfer> set(bool& flag, bool value);

    Upstream& upstream_;
    Timers& timers_;
    const std::shared_ptr<const Http::Request> request_;
    const RetryBound bound_;
    std::function<double()> unit_;
    Answer answer_;
    double started_ = 0;

    mutable std::mutex mutex_;
    std::shared_ptr<Upstream::Transfer> current_;
    bool cancelled_ = false;
    bool paused_ = false;
    int tries_ = 0;
};

// The status an error event of a stream stands for, for the retry policy: an overload is
// a 529, an API fault a 500, a rate limit a 429; none for any other error.
std::optional<int> statusOfStreamError(const std::string& type);

}  // namespace nolby::service
