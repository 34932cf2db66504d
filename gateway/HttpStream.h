#pragma once
// The body of a streamed reply, between whatever makes it (a paced lesson, the relay from the
// model) and the connection that sends it. The producer writes bytes in from any thread
// without ever waiting; the connection takes them as the client reads and, when none are
// there, is put aside (costing no thread) until a write wakes it. A client that reads slowly
// fills the stream: the producer then stops until onRoom() says it has drained, so a stream
// holds at most about kHigh bytes however slow its reader.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace nolby::service {

class HttpStream {
public:
    // How a stream ended, for the request log.
    enum class End { complete, cut, early, stopped };
    static const char* name(End end);

    static constexpr size_t kHigh = 64 * 1024;  // full() from here
    static constexpr size_t kLow = 16 * 1024;   // onRoom() once drained below this

    // With `keepPieces`, each write goes out as a chunk of its own (for clients tested on
    // bytes cut at chosen places); else what is waiting goes out together.
    explicit HttpStream(bool keepPieces = false) : keepPieces_(keepPieces) {}
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    // --- The producer's side; any thread.

    // Queues bytes for the client; false once the stream is closed (the client went, the
    // service stops, or the producer ended it), when the bytes are dropped.
    bool write(std::string bytes);
    // The body is complete: what is queued goes out, then the reply ends as it should.
    void end();
    // The body stops where it is: what is queued goes out, then the connection is cut
    // without the reply's end.
    void cut();
    bool full() const;
    bool closed() const;
    // Queues `filler`, bytes the client's reader passes over (a comment line of an event
    // stream), when the stream is open, nothing is waiting and the producer's last byte ended
    // a line: a write that changes nothing the client reads, to learn whether it is still
    // there. Not counted as given to the client. Whether it was queued.
    bool interject(std::string_view filler);
    // Called once the client has taken what made the stream full(); on the connection's
    // thread, with no lock of the stream's held. Set before the stream is handed over.
    void onRoom(std::function<void()> room);
    // Called once, when the connection is done with the stream (for a body the producer ended
    // or cut, as the connection takes that end, before the client is sent it): how it ended
    // and how many bytes the client was given. The producer lets go of everything here (the callbacks
    // are dropped after it, so they may hold the producer). Set before the stream is handed over.
    // It must not call back into the stream: finish() waits for it.
    void onFinish(std::function<void(End, size_t taken)> finish);

    // --- The connection's side.

    // How to wake the connection once bytes (or the end) come while it is put aside. Called
    // with no lock of the stream's held.
    void attach(std::function<void()> wake);
    enum class Read { bytes, wait, done, broken };
    // The client's next bytes, at most `max`, into `into` (their count in `n`). With none
    // waiting it calls `putAside` (under the stream's lock, so no write is missed) and says
    // wait, or broken when that says the connection cannot wait (its client went); done once
    // the body ended; broken once it was cut or closed.
    Read read(char* into, size_t max, size_t& n, const std::function<bool()>& putAside);
    // The connection is done with it (or the service stops, or its client went): closes it
    // and tells the producer, once; returns only once the producer has been told, whichever
    // thread tells it. A producer's cut() makes it End::cut whatever is given here. True when
    // the connection was put aside, and must be woken to see the stream closed.
    bool finish(End end);

private:
    enum class State { open, ended, cutting, closed };
    void close(State how);  // the producer ends the body (ended) or cuts it (cutting)
    void settled();         // the producer has been told how the stream ended

    const bool keepPieces_;
    mutable std::mutex mutex_;
    // While the producer is being told how the stream ended: whoever finishes the stream
    // meanwhile waits until it has settled.
    bool settling_ = false;
    std::condition_variable settled_;
    std::deque<std::string> pieces_;
    size_t front_ = 0;     // bytes of pieces_.front() already taken
    size_t queued_ = 0;    // bytes waiting
    size_t taken_ = 0;     // bytes the client was given
    size_t filler_ = 0;    // bytes at the front of what waits that are not the producer's
    bool lineEnded_ = true;  // the producer's last byte ended a line (or it wrote none)
    State state_ = State::open;
    bool aside_ = false;   // the connection waits for a wake
    bool wasFull_ = false;
    std::function<void()> wake_, room_;
    std::function<void(End, size_t)> finish_;
};

}  // namespace nolby::service
