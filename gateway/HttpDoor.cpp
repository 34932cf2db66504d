// The doorway: one thread that accepts every connection, waits for its head without a buffer
// of its own (it looks at the bytes waiting in the socket, and reads none), refuses a head
// whose body's length is malformed in the service's own words (libmicrohttpd would answer
// those itself, writing its reply's head twice), and hands a whole head's connection to
// libmicrohttpd. It then watches that connection for its client's departure, which
// libmicrohttpd does not see while a connection is put aside. It waits on nothing but
// events: an idle service never wakes it.
#include "HttpServerImpl.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>

namespace nolby::service {

namespace {

// The most of a head the doorway looks for its end in: what libmicrohttpd's pool would take
// for a head. A longer one is refused (431).
size_t headRoom(const HttpLimits& limits) { return limits.connectionMemory * 3 / 4; }

}  // namespace

void HttpServer::Impl::ring() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(doorBell, &one, sizeof one);
}

void HttpServer::Impl::door() {
    std::vector<char> peeked(headRoom(limits) + 1);
    epoll_event events[128];
    while (!stopped) {
        const int n = ::epoll_wait(epoll, events, 128, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n && !stopped; ++i) {
            const uint64_t tag = events[i].data.u64;
            if (tag == kBellTag) {
                uint64_t count;
                [[maybe_unused]] const ssize_t r = ::read(doorBell, &count, sizeof count);
                if (!listening.exchange(true)) {
                    epoll_event e{};
                    e.events = EPOLLIN;
                    e.data.u64 = kListenerTag;
                    ::epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &e);
                }
                continue;
            }
            if (tag == kListenerTag) {
                acceptAll();
                continue;
            }
            std::shared_ptr<Conn> conn;
            {
                std::lock_guard lock(connMutex);
                if (auto it = byId.find(tag); it != byId.end()) conn = it->second;
            }
            if (conn) atDoor(conn, events[i].events, peeked);
        }
    }
    // Stopping: whatever still waits at the door goes.
    std::vector<std::shared_ptr<Conn>> left;
    {
        std::lock_guard lock(connMutex);
        for (const std::shared_ptr<Conn>& conn : conns)
            if (conn->ours) left.push_back(conn);
    }
    for (const std::shared_ptr<Conn>& conn : left) closeAtDoor(conn);
}

void HttpServer::Impl::acceptAll() {
    for (;;) {
        auto conn = std::make_shared<Conn>();
        conn->addressLength = sizeof conn->address;
        const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&conn->address), &conn->addressLength,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // Out of descriptors or memory: the listener rests a moment (the queue waits in
            // the kernel) instead of waking the doorway for nothing.
            if (listening.exchange(false)) {
                ::epoll_ctl(epoll, EPOLL_CTL_DEL, listener, nullptr);
                if (!timers->after(1, 0.1, [this] { ring(); })) listening = true;
            }
            return;
        }
        conn->fd = fd;
        bool admitted;
        {
            std::lock_guard lock(connMutex);
            conn->id = ++lastId;
            conn->deadline = secondsFromNow(limits.headerDeadline);
            admitted = admitConn(conn);
            if (admitted) armSweep(conn->deadline);
        }
        if (!admitted) {
            sendNow(fd, wireReply(503, "Too many connections.\n"));
            ::close(fd);
            continue;
        }
        epoll_event e{};
        e.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
        e.data.u64 = conn->id;
        if (::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e) != 0) closeAtDoor(conn);
    }
}

void HttpServer::Impl::atDoor(const std::shared_ptr<Conn>& conn, uint32_t events, std::vector<char>& peeked) {
    Conn::Phase phase;
    bool ours;
    {
        std::lock_guard lock(connMutex);
        phase = conn->phase;
        ours = conn->ours;
    }
    if (!ours) {
        // Handed on: only its client's going is watched here.
        if (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) depart(*conn);
        return;
    }
    if ((events & EPOLLIN) && phase == Conn::Phase::door) {
        const ssize_t n = ::recv(conn->fd, peeked.data(), peeked.size(), MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) {
            const std::string_view seen(peeked.data(), static_cast<size_t>(n));
            {
                std::lock_guard lock(connMutex);
                conn->heard = true;
            }
            if (const size_t end = headEnd(seen); end != std::string_view::npos) {
                HttpRequest head;
                head.headers = headFields(seen.substr(0, end));
                const std::variant<Framing, int> framed = framing(head);
                if (const int* status = std::get_if<int>(&framed)) return refuseAtDoor(conn, *status, unframedText(*status));
                {
                    std::lock_guard lock(connMutex);
                    if (conn->waits) {
                        conn->whole = true;  // handed on once it has a place
                        return;
                    }
                }
                return handOn(conn);
            }
            if (seen.size() > headRoom(limits)) return refuseAtDoor(conn, 431, "The request's head is too large.\n");
        }
    } else if (events & EPOLLIN) {
        // Answered, or going: what it still sends is read and dropped, so that closing it
        // does not reset its connection before it has read its reply.
        while (::recv(conn->fd, peeked.data(), peeked.size(), MSG_DONTWAIT) > 0) {
        }
    }
    if (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) closeAtDoor(conn);
}

void HttpServer::Impl::handOn(const std::shared_ptr<Conn>& conn) {
    {
        std::lock_guard lock(connMutex);
        if (conn->phase != Conn::Phase::door) return;  // it was late meanwhile
        conn->phase = Conn::Phase::head;
        conn->ours = false;
        handing[conn->fd] = conn;
    }
    // From here the doorway only watches for its client going.
    epoll_event e{};
    e.events = EPOLLRDHUP | EPOLLET;
    e.data.u64 = conn->id;
    ::epoll_ctl(epoll, EPOLL_CTL_MOD, conn->fd, &e);
    if (MHD_add_connection(daemon, conn->fd, reinterpret_cast<const sockaddr*>(&conn->address), conn->addressLength) == MHD_YES)
        return;
    // libmicrohttpd has closed it.
    std::lock_guard lock(connMutex);
    handing.erase(conn->fd);
    forget(*conn);
}

void HttpServer::Impl::refuseAtDoor(const std::shared_ptr<Conn>& conn, int status, const std::string& text) {
    std::lock_guard lock(connMutex);
    if (conn->phase == Conn::Phase::door) late(*conn, Clock::now(), wireReply(status, text));
}

void HttpServer::Impl::closeAtDoor(const std::shared_ptr<Conn>& conn) {
    {
        std::lock_guard lock(connMutex);
        if (!conn->ours || !byId.count(conn->id)) return;
        forget(*conn);
    }
    ::close(conn->fd);  // the doorway's watch on it goes with it
}

}  // namespace nolby::service
