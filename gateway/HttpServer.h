#pragma once
// The service's HTTP layer on 127.0.0.1, on libmicrohttpd, for a desktop where any web page
// and any local process can reach the port, and for a gateway that serves many learners:
// - it listens alone: no other socket may bind the port beside it, and its port is known
//   before the first request is looked at;
// - a doorway of its own takes each connection and waits for its head without a thread or
//   a buffer for it (and in a small kernel buffer), refuses a head that is malformed (a NUL
//   in it, a request line out of shape) or whose body's length is, looks over a chunked body
//   as far as a head may reach (its lines judged in our words, a chunk too large for the
//   request as soon as its line comes), and only then hands the connection to libmicrohttpd's
//   event loops (epoll), which read its body and write its reply (a request that library
//   would misread, made over through a relay); a client that reads its reply slowly or waits
//   on a slow model holds no thread, and once its reply begins the kernel holds little for
//   it. Every reply closes its connection, so every request passes the door;
// - a request's head must be whole within a deadline and its body within another, counted
//   from when each began (a client that sends a byte now and then is not let off), or it
//   gets 408 and the connection is closed;
// - its connections are capped in all; when they are all taken, newcomers wait in a line of
//   the doorway's own, holding no place, and a place that frees goes to the one whose request
//   is whole that has waited longest; for such a one a head unfinished for a while gives way,
//   then a body that is not arriving at a useful rate, then a reply whose client takes it more
//   slowly than that, so no other process can lock the app out by holding connections open;
//   each newcomer that waited its time without a place is told 503;
// - an answer written before its request was all read (503, 408, 400, 413) is followed by an
//   orderly end and a linger that reads and drops what still comes, so it is never destroyed
//   by a reset; a connection whose client stopped taking its reply, or went, is reset, so the
//   kernel keeps nothing of it;
// - a request's head is screened before its body is read, so a refused request costs no
//   more than its head; requests are counted by who makes them (the installation its token
//   names), not by address; bodies in flight share a budget of bytes, claimed as the bytes
//   arrive (never for a length a head only declares), of which one installation may hold
//   half. A body that finds the budget spent waits a moment, while bodies that are not
//   arriving at a useful rate give way to it, and then those holding more than it would;
//   past that, 503 with Retry-After;
// - a client that goes is noticed at once when it resets its connection or sends its end
//   before its body came whole, and within a moment when it closes it in order (something harmless is written to it, which a closed connection
//   answers with a reset; one that only half-closed after its request is answered), whether or
//   not anything else is being written to it: its connection ends, and whatever was making its
//   reply is told (a stream is finished as ended early, a reply being decided is abandoned);
// - complete requests are answered on a few worker threads (paintings on their own, so that
//   a login never waits behind them); a streamed reply is written by its producer into an
//   HttpStream without a thread waiting for the client, and a reply decided elsewhere comes
//   through an HttpLater;
// - idle, it does not wake: deadlines are timers due when they are due, not a sweep that
//   ticks; and once load falls the memory it took is handed back to the system;
// - running out of threads or memory answers 503, and the service lives on.

#include "HttpMessages.h"
#include "Timers.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nolby::service {

struct HttpLimits {
    double headerDeadline = 10;  // seconds for a request's head, from when the connection opened
    double bodyDeadline = 30;    // seconds for its body, from the end of its head
    double linger = 2;           // seconds a late request's connection is kept after its 408
    // Seconds a connection may pass without a byte either way while its reply is written
    // (libmicrohttpd's own time-out); never shorter than the deadlines above, so that a late
    // head or body always gets its 408.
    unsigned idleTimeout = 30;
    // Each connection's memory for its head and the buffers of its reply (libmicrohttpd's
    // pool, all of it in use once the connection has served a request); a head that does not
    // fit, about 12 KB, is refused (431). The app's heads take well under 1 KB.
    size_t connectionMemory = 16 << 10;
    size_t maxBody = size_t(64) << 20;
    // Bytes request bodies in flight may cost, in all: a body costs twice its size (its bytes
    // and the JSON read from them) until its reply is decided, then what its reply keeps until
    // it is sent (HttpResponse::holds). One installation may hold half of it, and never less
    // than one body of maxBody.
    size_t bodyBudget = size_t(256) << 20;
    int connections = 16384;                // open connections in all (fewer if descriptors are short)
    int perCaller = 32;                     // requests in flight for one installation
    int eventThreads = 0;                   // libmicrohttpd's event loops; 0: from the cores (1 to 4)
    int workers = 8;                        // threads answering requests
    int slowWorkers = 0;                    // threads answering slow requests; 0: the cores
};

// What the screen decides of a request it lets through.
struct Admit {
    size_t maxBody = 0;  // starts at the limit; may be lowered for this request
    std::string who;     // whom it counts against ("": nobody in particular)
    bool slow = false;   // answered by the slow workers
    bool urgent = false; // answered before any other waiting request (a login)
};

class HttpServer {
public:
    // Looks at a request's head before its body is read, on an event loop; quick. A reply
    // refuses the request there; none lets it through.
    using Screen = std::function<std::optional<HttpResponse>(const HttpRequest& head, Admit& admit)>;
    // Answers a complete request, on a worker thread. It may take the request's body away.
    using Handler = std::function<void(HttpRequest& request, HttpResponse& response)>;

    HttpServer(HttpLimits limits, Screen screen, Handler handler);
    ~HttpServer();  // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1:port (0: a free port), alone, and starts serving. The port, or -1
    // with the reason in `why` ("port 8787 is in use").
    int bind(int port, std::string& why);
    // The port bound, from before the first request is screened; -1 before bind().
    int port() const;
    // Waits on the calling thread until stop(); returns once serving has ended.
    void serve();
    // Any thread but the server's own: ends serving. Streams are closed (their producers told
    // through onFinish), replies still being decided are answered 503, connections closed.
    // Producers on threads of their own must have ended before (they may not wake a
    // connection while the server stops).
    void stop();
    bool stopping() const;

    // The timers streams pace themselves with.
    Timers& timers();
    // Runs `job` on a worker (work that goes on after a reply began); false when it cannot.
    bool post(std::function<void()> job);
    // What it holds now: connections open (at the door too), and bytes of the body budget
    // claimed.
    struct Load {
        size_t connections = 0;
        size_t bodyBytes = 0;
    };
    Load load() const;
    // Ends the requests of `who` but `asking` whose clients have gone (closed their connection)
    // but are not yet seen gone, as their departure would: their streams are finished as ended
    // early and their replies being decided abandoned, before this returns. One whose client
    // only half-closed after its request is asked, as a departure would be, and goes on, as
    // does one that cannot be asked (it is never taken for gone without a reset). How many it
    // ended. For a caller refused because its earlier requests still count (a lesson it
    // cancelled).
    size_t endDeparted(const std::string& who, const HttpRequest& asking);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nolby::service
