#pragma once
// The service's HTTP layer on 127.0.0.1, on libmicrohttpd, for a desktop where any web page
// and any local process can reach the port, and for a gateway that serves many learners:
// - it listens alone: no other socket may bind the port beside it;
// - libmicrohttpd's own event loops (epoll) read and write every connection, so a client
//   that dribbles its head, reads its reply slowly or waits on a slow model holds no thread;
// - a request's head must be whole within a deadline and its body within another, counted
//   from when each began (a client that sends a byte now and then is not let off), or it
//   gets 408 and the connection is closed; libmicrohttpd's own time-out only ends
//   connections that do nothing at all;
// - its connections are capped in all; when they are all taken, the oldest one that has not
//   yet sent a whole head makes room, so no other process can lock the app out by holding
//   connections open;
// - a request's head is screened before its body is read, so a refused request costs no
//   more than its head; requests are counted by who makes them (the installation its token
//   names), not by address, and bodies in flight share a budget of bytes (503, Retry-After);
// - complete requests are answered on a few worker threads (paintings on their own, so that
//   a login never waits behind them); a streamed reply is written by its producer into an
//   HttpStream without a thread waiting for the client, and a reply decided elsewhere comes
//   through an HttpLater;
// - running out of threads or memory answers 503, and the service lives on.

#include "HttpMessages.h"
#include "Timers.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nolby::service {

struct HttpLimits {
    double headerDeadline = 10;  // seconds for a request's head, from when the connection waits for it
    double bodyDeadline = 30;    // seconds for its body, from the end of its head
    double linger = 2;           // seconds a late request's connection is kept after its 408
    unsigned idleTimeout = 30;   // seconds a connection may pass without a byte either way
    // Each connection's memory for its head and the buffers of its reply (libmicrohttpd's
    // pool, all of it in use once the connection has served a request); a head that does not
    // fit, about 12 KB, is refused (431). The app's heads take well under 1 KB.
    size_t connectionMemory = 16 << 10;
    size_t maxBody = size_t(64) << 20;
    // Bytes request bodies in flight may cost, in all: a body costs twice its size (its bytes
    // and the JSON read from them) until its reply is decided.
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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nolby::service
