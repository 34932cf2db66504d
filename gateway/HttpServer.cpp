#include "HttpServer.h"

#include "Admission.h"
#include "WorkerPool.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <system_error>
#include <unordered_set>

namespace nolby::service {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(seconds, 0.0)));
}

const char* const kTooLarge = "The request body is too large.\n";

// What a body of `bytes` costs while its request is answered: its bytes, and the JSON read
// from them (a handler's parse holds both for a moment).
size_t cost(size_t bytes) { return bytes > SIZE_MAX / 2 ? SIZE_MAX : bytes * 2; }
const char* const kBusy = "The gateway is busy just now; try again in a moment.\n";

HttpResponse plain(int status, const std::string& text) {
    HttpResponse r;
    r.set(status, text);
    return r;
}

// A 503 that says when to try again.
HttpResponse busy(const std::string& text = kBusy) {
    HttpResponse r = plain(503, text);
    r.headers.emplace_back("Retry-After", "1");
    return r;
}

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return s;
}

// A reply written straight to a connection's socket, for the moments libmicrohttpd has no
// reply to send (a head that never ends, a connection turned away), closing after it.
std::string wire(int status, const std::string& text) {
    return "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(text.size()) +
           "\r\nConnection: close\r\n\r\n" + text;
}

void sendNow(int fd, const std::string& bytes) {
    std::string_view left = bytes;
    while (!left.empty()) {
        const ssize_t n = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) left.remove_prefix(static_cast<size_t>(n));
        else if (!(n < 0 && errno == EINTR)) return;
    }
}

}  // namespace

struct HttpServer::Impl {
    struct Exchange;

    // One connection, from libmicrohttpd's word that it opened to its word that it closed.
    struct Conn {
        enum class Phase { waiting, head, body, answering, lingering, closing };
        MHD_Connection* connection = nullptr;
        int fd = -1;
        Phase phase = Phase::waiting;
        Clock::time_point deadline;
        std::list<Conn*>::iterator at;
        Exchange* exchange = nullptr;  // the request on it, from its head on
    };

    // One request: its head, its body, and its reply on the way.
    struct Exchange {
        Impl& server;
        MHD_Connection* connection;
        HttpRequest request;
        Admit admit;
        bool entered = false;    // counted in against admit.who
        size_t claimed = 0;      // bytes of the body budget it holds
        size_t limit = 0;        // the most its body may hold
        bool chunked = false;
        bool screened = false;
        bool answering = false;  // its body is whole; a worker decides its reply
        std::optional<HttpResponse> refusal;  // for a body that went wrong on its way in
        std::atomic<bool> expired{false};     // its deadline passed: its connection is going

        std::mutex mutex;  // guards the reply on its way
        bool aside = false;
        std::optional<HttpResponse> reply;
        std::shared_ptr<HttpStream> stream;  // once its streamed reply is queued

        Exchange(Impl& s, MHD_Connection* c) : server(s), connection(c) {}
        ~Exchange() {
            server.admission.release(claimed);
            if (entered) server.admission.leave(admit.who);
        }
        void release() {
            server.admission.release(claimed);
            claimed = 0;
        }
    };

    // What a streamed reply's content reader works with.
    struct StreamLink {
        Impl* server;
        MHD_Connection* connection;
        std::shared_ptr<HttpStream> stream;
        int fd = -1;
        std::atomic<bool> woken{false};  // put aside and woken since the last read
    };

    HttpLimits limits;
    Screen screen;
    Handler handler;
    Admission admission;
    std::unique_ptr<Timers> timers;
    WorkerPool quick, slow;

    int listener = -1;
    int port = -1;
    MHD_Daemon* daemon = nullptr;
    size_t connectionCap = 0;
    std::atomic<bool> stopped{false};
    // Waking a connection holds this shared; once the daemon is going nothing is woken. By
    // then every thread that could wake one (workers, timers) has ended.
    std::shared_mutex gate;
    bool gone = false;
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;

    // Connections, oldest first, and the requests that hold a reply in the making.
    std::mutex connMutex;
    std::list<Conn*> conns;
    size_t open = 0;
    std::unordered_set<std::shared_ptr<Exchange>> live;  // under connMutex

    Impl(HttpLimits l, Screen s, Handler h)
        : limits(l),
          screen(std::move(s)),
          handler(std::move(h)),
          admission(static_cast<size_t>(std::max(l.perCaller, 1)), l.bodyBudget),
          timers(std::make_unique<Timers>(2)),
          quick(std::max(l.workers, 1)),
          slow(l.slowWorkers > 0 ? l.slowWorkers : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 16)) {}

    ~Impl() {
        if (listener >= 0) ::close(listener);
    }

    // --- Waking connections.

    // Wakes a connection put aside; `before` runs first, while it surely still exists.
    void wake(MHD_Connection* c, const std::function<void()>& before = {}) {
        std::shared_lock lock(gate);
        if (gone) return;
        if (before) before();
        MHD_resume_connection(c);
    }

    // --- Connections open and close.

    static void onConnection(void* cls, MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code) {
        static_cast<Impl*>(cls)->connection(c, context, code);
    }

    void connection(MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code) {
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* conn = new (std::nothrow) Conn;
            if (!conn) return;  // it runs unwatched; libmicrohttpd's time-out still ends it
            conn->connection = c;
            if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD))
                conn->fd = info->connect_fd;
            conn->deadline = after(limits.headerDeadline);
            std::lock_guard lock(connMutex);
            conn->at = conns.insert(conns.end(), conn);
            *context = conn;
            if (++open > connectionCap) makeRoom(conn);
            return;
        }
        auto* conn = static_cast<Conn*>(*context);
        if (!conn) return;
        std::lock_guard lock(connMutex);
        conns.erase(conn->at);
        --open;
        delete conn;
        *context = nullptr;
    }

    // All connections are taken: the oldest one that has not sent a whole head goes (a
    // connection that only holds its place); with none such, the newcomer is turned away.
    void makeRoom(Conn* newcomer) {
        for (Conn* conn : conns) {
            if (conn == newcomer || (conn->phase != Conn::Phase::waiting && conn->phase != Conn::Phase::head)) continue;
            close(*conn);
            return;
        }
        sendNow(newcomer->fd, wire(503, "Too many connections.\n"));
        close(*newcomer);
    }

    // Ends a connection from outside libmicrohttpd's loop: its next read sees the end.
    void close(Conn& conn) {
        conn.phase = Conn::Phase::closing;
        if (conn.exchange) conn.exchange->expired = true;
        if (conn.fd >= 0) ::shutdown(conn.fd, SHUT_RDWR);
    }

    static void* onRequestLine(void* cls, const char*, MHD_Connection* c) {
        static_cast<Impl*>(cls)->phase(c, Conn::Phase::head);
        return nullptr;
    }

    Conn* connOf(MHD_Connection* c) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<Conn*>(info->socket_context) : nullptr;
    }

    // Moves a connection on; a connection that is going stays going.
    void phase(MHD_Connection* c, Conn::Phase p, Exchange* exchange = nullptr, bool keepExchange = true) {
        std::lock_guard lock(connMutex);
        Conn* conn = connOf(c);
        if (!conn || conn->phase == Conn::Phase::lingering || conn->phase == Conn::Phase::closing) return;
        if (p == Conn::Phase::waiting) conn->deadline = after(limits.headerDeadline);
        if (p == Conn::Phase::body) conn->deadline = after(limits.bodyDeadline);
        conn->phase = p;
        if (exchange || !keepExchange) conn->exchange = exchange;
    }

    // Every 50 ms: heads and bodies past their deadline get 408; connections that never began a
    // request close quietly; late connections close once their 408 had time to arrive.
    void sweep() {
        if (stopped) return;
        const Clock::time_point now = Clock::now();
        {
            std::lock_guard lock(connMutex);
            for (Conn* conn : conns) {
                if (conn->deadline > now) continue;
                switch (conn->phase) {
                    case Conn::Phase::waiting:
                        close(*conn);
                        break;
                    case Conn::Phase::head:
                    case Conn::Phase::body:
                        if (conn->exchange) conn->exchange->expired = true;
                        sendNow(conn->fd, wire(408, "The request took too long to arrive.\n"));
                        ::shutdown(conn->fd, SHUT_WR);
                        conn->phase = Conn::Phase::lingering;
                        conn->deadline = after(limits.linger);
                        break;
                    case Conn::Phase::lingering:
                        close(*conn);
                        break;
                    default:
                        break;
                }
            }
        }
        timers->after(0, 0.05, [this] { sweep(); });
    }

    // --- Requests.

    static MHD_Result onRequest(void* cls, MHD_Connection* c, const char* url, const char* method, const char* version,
                                const char* upload, size_t* uploadSize, void** context) {
        Impl& self = *static_cast<Impl*>(cls);
        try {
            auto* holder = static_cast<std::shared_ptr<Exchange>*>(*context);
            if (!holder) {
                holder = new std::shared_ptr<Exchange>(std::make_shared<Exchange>(self, c));
                *context = holder;
            }
            Exchange& ex = **holder;
            if (!ex.screened) return self.head(ex, url, method, version);
            if (*uploadSize) {
                self.body(ex, upload, *uploadSize);
                *uploadSize = 0;
                return MHD_YES;
            }
            return self.complete(*holder);
        } catch (const std::bad_alloc&) {
            return MHD_NO;  // the connection closes; the service goes on
        } catch (const std::system_error&) {
            return MHD_NO;
        }
    }

    MHD_Result head(Exchange& ex, const char* url, const char* method, const char* version) {
        ex.screened = true;
        {
            std::lock_guard lock(connMutex);
            Conn* conn = connOf(ex.connection);
            if (!conn || conn->phase == Conn::Phase::lingering || conn->phase == Conn::Phase::closing) return MHD_NO;
            conn->exchange = &ex;
        }
        HttpRequest& r = ex.request;
        r.method = method;
        r.path = url;
        r.version = version;
        MHD_get_connection_values(
            ex.connection, MHD_HEADER_KIND,
            [](void* fields, MHD_ValueKind, const char* name, const char* value) {
                static_cast<HttpFields*>(fields)->emplace_back(lowered(name), value ? value : "");
                return MHD_YES;
            },
            &r.headers);
        if (const MHD_ConnectionInfo* info = MHD_get_connection_info(ex.connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
            char text[INET6_ADDRSTRLEN] = "";
            const sockaddr* a = info->client_addr;
            if (a && a->sa_family == AF_INET) inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
            r.remote = text;
        }
        if (std::optional<HttpResponse> refusal = screened(ex)) return queue(ex, std::move(*refusal), true);
        phase(ex.connection, Conn::Phase::body);
        return MHD_YES;
    }

    // Whether a head is refused, and why; a request let through is counted in and its body's
    // bytes claimed.
    std::optional<HttpResponse> screened(Exchange& ex) {
        const HttpRequest& r = ex.request;
        if (!wellFormed(r.headers)) return plain(400, "The request was not understood.\n");
        std::variant<Framing, int> framed = framing(r);
        if (const int* status = std::get_if<int>(&framed)) return plain(*status, "The request body's length is unclear.\n");
        const Framing f = std::get<Framing>(framed);
        const std::string coding = r.header("content-encoding");
        if (!coding.empty() && coding != "identity") return plain(415, "Send the request body without compression.\n");
        ex.admit.maxBody = limits.maxBody;
        if (std::optional<HttpResponse> refusal = screen(r, ex.admit)) return refusal;
        if (!f.chunked && (f.length > ex.admit.maxBody || cost(f.length) > limits.bodyBudget)) return plain(413, kTooLarge);
        const std::string expect = r.header("expect");
        if (!expect.empty() && lowered(expect) != "100-continue")
            return plain(417, "Only \"Expect: 100-continue\" is understood.\n");
        if (!admission.enter(ex.admit.who)) return busy("Too many requests at once from this installation.\n");
        ex.entered = true;
        ex.chunked = f.chunked;
        ex.limit = ex.admit.maxBody;
        if (!admission.claim(cost(f.length))) return busy();
        ex.claimed = cost(f.length);
        ex.request.body.reserve(f.length);  // one copy of the body, made once
        return std::nullopt;
    }

    void body(Exchange& ex, const char* bytes, size_t size) {
        if (ex.refusal || ex.expired) return;  // read and dropped
        std::string& b = ex.request.body;
        if (b.size() + size > ex.limit) {
            ex.refusal = plain(413, kTooLarge);
        } else if (cost(b.size() + size) > ex.claimed) {
            // A chunked body claims its budget as it comes.
            const size_t more = std::max<size_t>(cost(b.size() + size) - ex.claimed, 64 << 10);
            if (admission.claim(more)) ex.claimed += more;
            else ex.refusal = busy();
        }
        if (ex.refusal) {
            b = std::string();
            ex.release();
            return;
        }
        try {
            b.append(bytes, size);
        } catch (const std::bad_alloc&) {
            b = std::string();
            ex.release();
            ex.refusal = busy();
        }
    }

    MHD_Result complete(const std::shared_ptr<Exchange>& holder) {
        Exchange& ex = *holder;
        if (ex.expired) return MHD_NO;
        if (ex.refusal) return queue(ex, std::move(*ex.refusal), true);
        {
            std::unique_lock lock(ex.mutex);
            if (ex.reply) {
                HttpResponse reply = std::move(*ex.reply);
                ex.reply.reset();
                lock.unlock();
                return queue(ex, std::move(reply), false);
            }
        }
        if (stopped) return queue(ex, busy("The gateway is stopping.\n"), true);
        if (!ex.answering) {
            ex.answering = true;
            phase(ex.connection, Conn::Phase::answering);
            {
                std::lock_guard lock(connMutex);
                live.insert(holder);
            }
            std::weak_ptr<Exchange> weak = holder;
            auto job = [this, weak] {
                if (std::shared_ptr<Exchange> ex = weak.lock()) answer(ex);
            };
            if (!(ex.admit.slow ? slow : quick).post(job, ex.admit.urgent)) return queue(ex, busy(), true);
        }
        HttpResponse reply;
        {
            std::lock_guard lock(ex.mutex);
            if (!ex.reply) {
                ex.aside = true;
                MHD_suspend_connection(ex.connection);
                return MHD_YES;
            }
            // Decided while this was on its way here.
            reply = std::move(*ex.reply);
            ex.reply.reset();
        }
        return queue(ex, std::move(reply), false);
    }

    // On a worker: the handler decides the reply.
    void answer(const std::shared_ptr<Exchange>& ex) {
        HttpResponse res;
        try {
            handler(ex->request, res);
        } catch (const std::bad_alloc&) {
            res = busy();
        } catch (const std::system_error&) {
            res = busy();
        } catch (...) {
            res = plain(500, "The service could not answer.\n");
        }
        ex->request.body = std::string();  // the body is done with: its budget goes back
        ex->release();
        if (res.later) {
            std::weak_ptr<Exchange> weak = ex;
            std::shared_ptr<HttpLater> later = std::move(res.later);
            later->whenGiven([this, weak](HttpResponse given) {
                if (std::shared_ptr<Exchange> ex = weak.lock()) deliver(*ex, std::move(given));
                else if (given.stream) given.stream->finish(HttpStream::End::early);
            });
            return;
        }
        deliver(*ex, std::move(res));
    }

    // The reply is decided: it goes to the connection, woken if it was put aside.
    void deliver(Exchange& ex, HttpResponse res) {
        bool aside;
        {
            std::unique_lock lock(ex.mutex);
            if (ex.reply) {
                // One was given already (the service is stopping): this one never goes out.
                lock.unlock();
                if (res.stream) res.stream->finish(HttpStream::End::stopped);
                return;
            }
            ex.reply = std::move(res);
            aside = ex.aside;
            ex.aside = false;
        }
        if (aside) wake(ex.connection);
    }

    MHD_Result queue(Exchange& ex, HttpResponse res, bool closing) {
        MHD_Response* response = nullptr;
        if (res.stream) {
            std::shared_ptr<HttpStream> stream = res.stream;
            {
                std::lock_guard lock(connMutex);
                if (stopped) {
                    stream->finish(HttpStream::End::stopped);
                    return MHD_NO;
                }
                std::lock_guard exLock(ex.mutex);
                ex.stream = stream;
            }
            MHD_Connection* c = ex.connection;
            auto* link = new StreamLink{this, c, stream};
            if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD))
                link->fd = info->connect_fd;
            stream->attach([this, link] { wake(link->connection, [link] { link->woken = true; }); });
            response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 << 10, &Impl::read, link, &Impl::unlink);
            if (!response) {
                unlink(link);
                return MHD_NO;
            }
        } else {
            auto* body = new std::string(std::move(res.body));
            response = MHD_create_response_from_buffer_with_free_callback_cls(
                body->size(), body->data(), [](void* b) { delete static_cast<std::string*>(b); }, body);
            if (!response) {
                delete body;
                return MHD_NO;
            }
        }
        if (!res.type.empty()) MHD_add_response_header(response, "Content-Type", res.type.c_str());
        for (const auto& [name, value] : res.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
        if (closing) MHD_add_response_header(response, "Connection", "close");
        const MHD_Result queued = MHD_queue_response(ex.connection, static_cast<unsigned>(res.status), response);
        MHD_destroy_response(response);
        return queued;
    }

    static ssize_t read(void* cls, uint64_t, char* into, size_t max) {
        auto* link = static_cast<StreamLink*>(cls);
        if (link->server->stopped) return MHD_CONTENT_READER_END_WITH_ERROR;
        // A client that left while its stream waited is noticed before more is written to it
        // (libmicrohttpd does not watch a connection it was told to put aside).
        if (link->woken.exchange(false) && link->fd >= 0) {
            char byte;
            const ssize_t n = ::recv(link->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return MHD_CONTENT_READER_END_WITH_ERROR;
        }
        size_t n = 0;
        switch (link->stream->read(into, max, n, [link] { MHD_suspend_connection(link->connection); })) {
            case HttpStream::Read::bytes: return static_cast<ssize_t>(n);
            case HttpStream::Read::wait: return 0;
            case HttpStream::Read::done: return MHD_CONTENT_READER_END_OF_STREAM;
            case HttpStream::Read::broken: return MHD_CONTENT_READER_END_WITH_ERROR;
        }
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }

    static void unlink(void* cls) {
        auto* link = static_cast<StreamLink*>(cls);
        link->stream->finish(link->server->stopped ? HttpStream::End::stopped : HttpStream::End::early);
        delete link;
    }

    static void onCompleted(void* cls, MHD_Connection* c, void** context, MHD_RequestTerminationCode code) {
        auto* holder = static_cast<std::shared_ptr<Exchange>*>(*context);
        if (!holder) return;
        Impl& self = *static_cast<Impl*>(cls);
        std::shared_ptr<Exchange> ex = std::move(*holder);
        delete holder;
        *context = nullptr;
        std::shared_ptr<HttpStream> stream;
        {
            std::lock_guard lock(self.connMutex);
            self.live.erase(ex);
            if (Conn* conn = self.connOf(c); conn && conn->exchange == ex.get()) conn->exchange = nullptr;
        }
        {
            std::lock_guard lock(ex->mutex);
            stream = ex->stream;
        }
        if (stream) {
            HttpStream::End end = code == MHD_REQUEST_TERMINATED_COMPLETED_OK ? HttpStream::End::complete
                                  : code == MHD_REQUEST_TERMINATED_DAEMON_SHUTDOWN || self.stopped ? HttpStream::End::stopped
                                                                                                    : HttpStream::End::early;
            stream->finish(end);
        }
        self.phase(c, Conn::Phase::waiting, nullptr, false);
    }

    static void discard(void*, const char*, va_list) {}  // libmicrohttpd's own messages

    int bind(int wanted, std::string& why) {
        const std::string where = "127.0.0.1:" + std::to_string(wanted);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            why = "cannot listen on " + where + ": " + std::strerror(errno);
            return -1;
        }
        // Lets a restarted service take its port while old connections wind down; unlike
        // SO_REUSEPORT it never lets a second socket listen on a port that one listens on.
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(wanted));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4096) != 0) {
            why = errno == EADDRINUSE ? "port " + std::to_string(wanted) + " is in use"
                                      : "cannot listen on " + where + ": " + std::strerror(errno);
            ::close(fd);
            return -1;
        }
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);

        // As many connections as descriptors allow, some kept for files and the model.
        rlimit files{};
        size_t cap = static_cast<size_t>(std::max(limits.connections, 1));
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
            cap = std::min(cap, static_cast<size_t>(std::max<rlim_t>(files.rlim_cur, 160) - 128));
        connectionCap = cap;
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        const unsigned loops = static_cast<unsigned>(limits.eventThreads > 0 ? limits.eventThreads : std::clamp(cores / 2, 1, 4));
        daemon = MHD_start_daemon(
            MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG, 0, nullptr, nullptr, &Impl::onRequest,
            this, MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_THREAD_POOL_SIZE, loops, MHD_OPTION_CONNECTION_LIMIT,
            static_cast<unsigned>(cap + 64),  // a few beyond the cap, so that one of those waiting makes room
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.connectionMemory, MHD_OPTION_CONNECTION_TIMEOUT,
            std::max(limits.idleTimeout, 1u), MHD_OPTION_NOTIFY_CONNECTION, &Impl::onConnection, this,
            MHD_OPTION_NOTIFY_COMPLETED, &Impl::onCompleted, this, MHD_OPTION_URI_LOG_CALLBACK, &Impl::onRequestLine, this,
            MHD_OPTION_EXTERNAL_LOGGER, &Impl::discard, nullptr, MHD_OPTION_END);
        if (!daemon) {
            why = "cannot serve on " + where + ": " + std::strerror(errno ? errno : EAGAIN);
            ::close(fd);
            return -1;
        }
        listener = fd;
        port = ntohs(address.sin_port);
        timers->after(0, 0.05, [this] { sweep(); });
        return port;
    }

    void stop() {
        if (stopped.exchange(true)) return;
        // Everything waiting is woken to see the end: streams close, replies in the making are
        // answered 503.
        std::vector<std::shared_ptr<Exchange>> waiting;
        {
            std::lock_guard lock(connMutex);
            waiting.assign(live.begin(), live.end());
        }
        for (const std::shared_ptr<Exchange>& ex : waiting) {
            std::shared_ptr<HttpStream> stream;
            {
                std::lock_guard lock(ex->mutex);
                stream = ex->stream;
            }
            if (stream) {
                if (stream->finish(HttpStream::End::stopped)) wake(ex->connection);
            } else {
                deliver(*ex, busy("The gateway is stopping.\n"));
            }
        }
        // No thread of ours may wake a connection while the daemon goes: they end first.
        quick.stop();
        slow.stop();
        timers->stop();
        {
            std::unique_lock lock(gate);
            gone = true;
        }
        if (daemon) MHD_stop_daemon(daemon);
        daemon = nullptr;
        {
            std::lock_guard lock(doneMutex);
            done = true;
        }
        doneChanged.notify_all();
    }
};

HttpServer::HttpServer(HttpLimits limits, Screen screen, Handler handler)
    : impl_(std::make_unique<Impl>(limits, std::move(screen), std::move(handler))) {}

HttpServer::~HttpServer() { stop(); }

int HttpServer::bind(int port, std::string& why) {
    if (impl_->port >= 0) return impl_->port;
    if (impl_->stopped) {
        why = "the service has stopped";
        return -1;
    }
    return impl_->bind(port, why);
}

void HttpServer::serve() {
    std::unique_lock lock(impl_->doneMutex);
    impl_->doneChanged.wait(lock, [&] { return impl_->done || impl_->port < 0; });
}

void HttpServer::stop() { impl_->stop(); }

bool HttpServer::stopping() const { return impl_->stopped; }

Timers& HttpServer::timers() { return *impl_->timers; }

bool HttpServer::post(std::function<void()> job) { return impl_->quick.post(std::move(job)); }

}  // namespace nolby::service
