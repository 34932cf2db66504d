#pragma once
// A reply the service makes itself (the demo tutor's, or one a test queued), streamed into
// an HttpStream at the pace of a model: its events go in as they fall due, a timer waits out
// each pause (not a thread), and a stream its client reads slowly holds the events back
// until it has room. Test faults shape the writing: a cut after so many events, a stall, the
// bytes written in pieces of one size.
//
// The opening events do not depend on the reply's text, so they go at once; the rest follow
// once the text is given.

#include "EventStream.h"
#include "HttpStream.h"
#include "Timers.h"

#include "ink/Rng.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nolby::service {

// How one reply stream is written out.
struct WritePlan {
    std::optional<size_t> cutAfter;    // close the connection after this many events
    std::optional<size_t> stallAfter;  // then send nothing for stallSeconds
    double stallSeconds = 10;
    size_t split = 0;  // write pieces of exactly this many bytes; 0: pieces cut anywhere
    double pace = 0;   // seconds after each text piece
    uint64_t seed = 0;
};

class PacedReply : public std::enable_shared_from_this<PacedReply> {
public:
    // `key` keeps the reply's timers on one thread.
    PacedReply(Timers& timers, uint64_t key, std::shared_ptr<HttpStream> out, const StreamShape& shape, const WritePlan& plan);

    // Writes the opening events; call once the reply is set up.
    void start();
    // The reply's text: the rest of the events follow. Any thread.
    void give(std::string text);
    // The memory it keeps for the events still to come (its text, once given), until it ends.
    size_t held() const;
    // How many whole events lie within the first `bytes` written.
    size_t eventsWithin(size_t bytes) const;
    // Its stream is done with (the client went, or took the end): nothing more is written,
    // and a pause waiting is taken back.
    void stop();

private:
    void pump();   // writes what is due; under the mutex
    void flush();  // writes what is pending, in pieces
    void wait(double seconds);
    std::string event(size_t i) const;

    Timers& timers_;
    const uint64_t key_;
    std::shared_ptr<HttpStream> out_;
    const StreamShape shape_;
    const WritePlan plan_;

    mutable std::mutex mutex_;
    Rng rng_;
    std::vector<std::string> opening_;
    std::optional<EventSequence> sequence_;  // once the text is given
    size_t next_ = 0;      // the next event
    std::string pending_;  // events not yet written
    size_t written_ = 0;   // bytes written so far
    std::vector<size_t> ends_;  // where each event queued so far ends, in bytes
    bool waiting_ = false;
    Timers::Ticket pause_;  // while waiting_
    bool stalled_ = false;
    bool done_ = false;
};

}  // namespace nolby::service
