#pragma once
// One request to the model's API, run on the calling thread and asked again, within its
// RetryBound, while nothing of an answer has been handed on: a status worth retrying
// (429, 500, 502, 503, 529), a connection that failed before any answer, or a stream
// whose first event is an error of the same kind (an overload) are tried again after
// the policy's pause; anything else is handed on as it comes, and from then on nothing is
// tried again. A stream's head is handed on only with its first event, so that one
// opening with an overload can still be retried.
//
// Only the thread that runs it and cancel() (any thread) touch it.

#include "RetryPolicy.h"

#include "tutor/Http.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace nolby::service {

class UpstreamCall {
public:
    // What is handed on: the answer's status and fields once, then its body as it comes.
    struct Answer {
        std::function<void(int status, const Http::Headers& fields)> head;
        std::function<void(std::string_view bytes)> body;
    };
    // `unit` gives the jitter's random numbers in [0, 1).
    UpstreamCall(Http::Request request, RetryBound bound, std::function<double()> unit);

    // Runs until the answer handed on has ended: none when its body ended (or the call was
    // cancelled), else why the transfer failed. With no answer handed on at all, the last
    // try's connection failed.
    std::optional<Http::Failure::Kind> run(const Answer& answer);
    // Stops the try in flight, or the pause before the next, and any further one.
    void cancel();
    bool cancelled() const;
    // Requests made so far.
    int tries() const;

private:
    struct Try;
    std::optional<double> again(const Try& t, double started) const;
    // Waits so many seconds; false when cancelled meanwhile.
    bool pause(double seconds);

    Http::Request request_;
    RetryBound bound_;
    std::function<double()> unit_;
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    Http::Transfer* current_ = nullptr;
    bool cancelled_ = false;
    int tries_ = 0;
};

// The status an error event of a stream stands for, for the retry policy: an overload is
// a 529, an API fault a 500, a rate limit a 429; none for any other error.
std::optional<int> statusOfStreamError(const std::string& type);

}  // namespace nolby::service
