#pragma once
// When the relay asks the model's API again. Overloads (529), its own rate limits (429),
// its passing faults (500, 502, 503) and connections that fail before any answer are
// asked again after a pause that doubles each time, jittered so that many gateways do not
// come back at once, and never shorter than the API's "retry-after". Only while nothing
// of the reply has gone on to the app (the relay's business), and within a bound: so
// many tries, and so many seconds of waiting in all, after which the failure goes to the
// app as it is.
//
// Pure: the time gone and the randomness come in as arguments.

#include <optional>
#include <string_view>

namespace nolby::service {

struct RetryBound {
    int tries = 3;             // requests in all, the first included
    double seconds = 30;       // the waits end this long after the first request began
    double firstWait = 1;      // the pause before the second try; it doubles each time
};

// The statuses worth asking again for.
bool retryable(int status);

// The pause before the next try, or none: give up. `tried` counts the requests made so
// far (1 after the first); `status` is the failed try's, none for a connection that
// failed before any answer; `retryAfter` the API's wish in seconds; `elapsed` the seconds
// since the first request began; `unit` a random number in [0, 1) for the jitter. The
// pause is between half and all of firstWait × 2^(tried − 1), and at least retryAfter.
std::optional<double> retryWait(const RetryBound& bound, int tried, std::optional<int> status,
                                std::optional<double> retryAfter, double elapsed, double unit);

// A "retry-after" value in seconds: a number of seconds (a fraction allowed), however many
// its digits (one too large to count is infinite, and so past any bound); none for anything
// else (a date is not worth waiting on).
std::optional<double> retryAfterSeconds(std::string_view value);

}  // namespace nolby::service
