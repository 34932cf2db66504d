#include "HttpServerImpl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <system_error>

namespace nolby::service {

namespace {

void discardLibraryMessage(void*, const char*, va_list) {}  // libmicrohttpd's own messages

}  // namespace

HttpResponse plainReply(int status, const std::string& text) {
    HttpResponse r;
    r.set(status, text);
    return r;
}

HttpResponse busyReply(const std::string& text) {
    HttpResponse r = plainReply(503, text);
    r.headers.emplace_back("Retry-After", "1");
    return r;
}

std::string wireReply(int status, const std::string& text, const HttpFields& fields) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + MHD_get_reason_phrase_for(static_cast<unsigned>(status)) +
                       "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(text.size()) + "\r\n";
    for (const auto& [name, value] : fields) head += name + ": " + value + "\r\n";
    return head + "Connection: close\r\n\r\n" + text;
}

void sendNow(int fd, std::string_view bytes) {
    std::string_view left = bytes;
    while (!left.empty()) {
        const ssize_t n = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) left.remove_prefix(static_cast<size_t>(n));
        else if (!(n < 0 && errno == EINTR)) return;
    }
}

void dropWaiting(int fd, size_t count) {
    char sink[4096];
    while (count > 0) {
        const ssize_t n = ::recv(fd, sink, std::min(count, sizeof sink), MSG_DONTWAIT);
        if (n > 0) count -= static_cast<size_t>(n);
        else if (!(n < 0 && errno == EINTR)) return;
    }
}

std::chrono::steady_clock::time_point secondsFromNow(double seconds) {
    using Clock = std::chrono::steady_clock;
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(seconds, 0.0)));
}

HttpServer::Impl::Impl(HttpLimits l, Screen s, Handler h)
    : limits(l),
      screen(std::move(s)),
      handler(std::move(h)),
      admission(static_cast<size_t>(std::max(l.perCaller, 1)), l.bodyBudget, std::max(l.bodyBudget / 2, bodyCost(l.maxBody))),
      timers(std::make_unique<Timers>(2)),
      quick(std::max(l.workers, 1)),
      slow(l.slowWorkers > 0 ? l.slowWorkers : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 16)) {}

HttpServer::Impl::~Impl() {
    for (int fd : {listener, epoll, doorBell, doorTimer, relayStop})
        if (fd >= 0) ::close(fd);
}

int HttpServer::Impl::bind(int wanted, std::string& why) {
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
    // Every connection starts with the doorway's small buffer, those still in the queue too.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kDoorBuffer, sizeof kDoorBuffer);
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
    listener = fd;
    // Known before any request can be screened against it: a client that connects as the
    // service starts is already waiting in the listener's queue.
    port = ntohs(address.sin_port);

    // As many connections as descriptors allow, some kept for files and the model.
    rlimit files{};
    size_t cap = static_cast<size_t>(std::max(limits.connections, 1));
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        cap = std::min(cap, static_cast<size_t>(std::max<rlim_t>(files.rlim_cur, 160) - 128));
        // Sockets closing with a linger take half of what is left beside the connections.
        const size_t spare = files.rlim_cur > cap ? static_cast<size_t>(files.rlim_cur) - cap : 0;
        leavingMost = std::clamp(spare / 2, size_t(16), size_t(1024));
        // Newcomers waiting in line for a place take half of what is left after those.
        lineMost = std::clamp((spare - std::min(spare, leavingMost)) / 2, size_t(16), size_t(4096));
    }
    connectionCap = cap;
    epoll = ::epoll_create1(EPOLL_CLOEXEC);
    doorBell = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    doorTimer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    relayStop = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll < 0 || doorBell < 0 || doorTimer < 0 || relayStop < 0 || !watch(listener, kListenerTag, EPOLLIN, EPOLL_CTL_ADD) ||
        !watch(doorBell, kBellTag, EPOLLIN, EPOLL_CTL_ADD) || !watch(doorTimer, kTimerTag, EPOLLIN, EPOLL_CTL_ADD)) {
        why = "cannot serve on " + where + ": " + std::strerror(errno ? errno : EMFILE);
        port = -1;
        return -1;
    }

    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const unsigned loops = static_cast<unsigned>(limits.eventThreads > 0 ? limits.eventThreads : std::clamp(cores / 2, 1, 4));
    // libmicrohttpd's own time-out comes after every deadline of ours, so that a late head or
    // body always hears its 408 rather than a bare close.
    const unsigned idle = std::max(
        limits.idleTimeout,
        static_cast<unsigned>(std::ceil(std::max(limits.headerDeadline, limits.bodyDeadline) + limits.linger)) + 1);
    // A relayed reply's client may take nothing of it for as long as libmicrohttpd lets any.
    relayPatience = idle;
    daemon = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG | MHD_USE_NO_LISTEN_SOCKET, 0, nullptr,
        nullptr, &Impl::onRequest, this, MHD_OPTION_THREAD_POOL_SIZE, loops, MHD_OPTION_CONNECTION_LIMIT,
        // libmicrohttpd splits this among its loops and gives each connection to a loop by
        // its descriptor's number: each loop may take all the door lets through (and a few
        // more, for those that make room as they go), so that it never refuses one itself
        // (0.9.75 can lock up its loop doing so, with newcomers let through as places free).
        static_cast<unsigned>(std::min<size_t>((cap + 64) * loops, UINT_MAX)),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.connectionMemory, MHD_OPTION_CONNECTION_TIMEOUT, idle,
        MHD_OPTION_NOTIFY_CONNECTION, &Impl::onConnection, this, MHD_OPTION_NOTIFY_COMPLETED, &Impl::onCompleted, this,
        MHD_OPTION_EXTERNAL_LOGGER, &discardLibraryMessage, nullptr, MHD_OPTION_END);
    if (!daemon) {
        why = "cannot serve on " + where + ": " + std::strerror(errno ? errno : EAGAIN);
        port = -1;
        return -1;
    }
    try {
        doorThread = std::thread([this] { door(); });
    } catch (const std::system_error& e) {
        why = "cannot serve on " + where + ": " + e.what();
        stopDoor();
        MHD_stop_daemon(daemon);
        daemon = nullptr;
        port = -1;
        return -1;
    }
    return port;
}

void HttpServer::Impl::stopDoor() {
    stopped = true;
    if (doorThread.joinable()) {
        ring();
        doorThread.join();
    }
}

void HttpServer::Impl::stop() {
    if (stopped.exchange(true)) return;
    // Nothing more comes in; what waits at the door goes, and no deadline passes.
    stopDoor();
    // Everything waiting is woken to see the end: streams close, replies in the making are
    // answered 503, bodies waiting for budget are refused.
    std::vector<std::shared_ptr<Exchange>> waiting;
    {
        std::lock_guard lock(connMutex);
        waiting.assign(live.begin(), live.end());
    }
    wakeWaiting();
    for (const std::shared_ptr<Exchange>& ex : waiting) {
        const std::shared_ptr<HttpStream> stream = ex->queuedStream();
        if (stream) {
            if (stream->finish(HttpStream::End::stopped)) resume(*ex->conn);
        } else {
            deliver(*ex, busyReply("The gateway is stopping.\n"));
        }
    }
    waiting.clear();
    // No thread of ours may wake a connection while the daemon goes: they end first.
    quick.stop();
    slow.stop();
    timers->stop();
    {
        std::unique_lock lock(gate);
        daemonGone = true;
    }
    if (daemon) MHD_stop_daemon(daemon);
    daemon = nullptr;
    // What libmicrohttpd wrote last is carried as far as its clients take it at once.
    stopRelays();
    {
        std::lock_guard lock(doneMutex);
        done = true;
    }
    doneChanged.notify_all();
}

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

int HttpServer::port() const { return impl_->port; }

void HttpServer::serve() {
    std::unique_lock lock(impl_->doneMutex);
    impl_->doneChanged.wait(lock, [&] { return impl_->done || impl_->port < 0; });
}

void HttpServer::stop() { impl_->stop(); }

bool HttpServer::stopping() const { return impl_->stopped; }

Timers& HttpServer::timers() { return *impl_->timers; }

bool HttpServer::post(std::function<void()> job) { return impl_->quick.post(std::move(job)); }

HttpServer::Load HttpServer::load() const {
    Load now;
    {
        std::lock_guard lock(impl_->connMutex);
        now.connections = impl_->open;
    }
    now.bodyBytes = impl_->admission.claimed();
    return now;
}

size_t HttpServer::endDeparted(const std::string& who, const HttpRequest& asking) { return impl_->endDeparted(who, asking); }

}  // namespace nolby::service
