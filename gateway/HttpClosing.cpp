// How connections end. One closed while its client may still be sending (an answer the door
// wrote before the request was all read, a refusal written before its body) would meet what
// comes next with a reset, which can destroy the answer before its client has read it: it is
// shut for writing instead, so the answer is followed by an orderly end, and lingers, what its
// client still sends read and dropped, until the client closes or a moment passes (longer
// while it is still taking what was written to it). One whose client stopped taking its reply,
// or went, is reset: an orderly close would leave the kernel holding what waits for it, owned
// by nobody, for minutes.
//
// Lingering sockets hold no place among the connections (they are few, and bounded apart:
// past that bound a connection closes as it would have); the doorway watches them.
#include "HttpServerImpl.h"
#include "SocketState.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace nolby::service {

namespace {

// What a lingering socket's client may send before it is given up on as one that is not
// listening (it is reset then).
constexpr size_t kLeavingDrop = size_t(1) << 20;
constexpr uint32_t kLeavingEvents = EPOLLIN | EPOLLRDHUP | EPOLLET;

}  // namespace

void HttpServer::Impl::settle(Conn& conn) {
    const SocketState s = socketState(conn.fd);
    if (s.reset) return;
    if (conn.gone || conn.stalled || (conn.timedOut && s.untaken)) {
        closeAbortively(conn.fd);
        return;
    }
    // What was sent and not yet acknowledged is on its way; what its client has no room for
    // would wait in the kernel.
    if (!s.unsent && !s.unread && conn.whole) return;
    // libmicrohttpd closes its descriptor; the socket lives on in this one, and its watch
    // moves to it.
    const int copy = ::fcntl(conn.fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    watch(conn.fd, 0, 0, EPOLL_CTL_DEL);
    if (!leave(copy, false)) ::close(copy);
}

bool HttpServer::Impl::leave(int fd, bool watched) {
    bool first;
    {
        // Watched and listed in one hold of the lock: once it is listed, its descriptor is
        // the lingering's to close (at stop too), and nobody else's.
        std::lock_guard lock(leavingMutex);
        if (stopped || leaving.size() >= leavingMost) return false;
        const uint64_t tag = kLeavingTag | (lastLeaving + 1);
        if (!watch(fd, tag, kLeavingEvents, watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD)) return false;
        ++lastLeaving;
        first = leavingDue.empty();
        ::shutdown(fd, SHUT_WR);
        leaving.emplace(tag, Leaving{fd, untakenBytes(fd), 0});
        leavingDue.emplace_back(secondsFromNow(limits.linger), tag);
    }
    if (first) ring();  // the doorway's timer is set for it
    return true;
}

// What came is read and dropped. It closes once its client has closed and taken everything,
// or reset; one that keeps sending past a bound is not listening, and is reset.
void HttpServer::Impl::atLeaving(uint64_t tag) {
    std::lock_guard lock(leavingMutex);
    const auto it = leaving.find(tag);
    if (it == leaving.end()) return;
    Leaving& l = it->second;
    bool ended = false;
    char sink[4096];
    while (l.dropped <= kLeavingDrop) {
        const ssize_t n = ::recv(l.fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n > 0) {
            l.dropped += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    const SocketState s = socketState(l.fd);
    const bool deaf = l.dropped > kLeavingDrop;
    if (!deaf && !s.reset && !(ended && !s.untaken)) return;
    if (deaf) closeAbortively(l.fd);
    ::close(l.fd);
    leaving.erase(it);
}

// A socket whose time is up closes: in order when its client has taken everything, reset when
// it took nothing more since the last look; one still taking what was written is given longer.
void HttpServer::Impl::leavingDueNow() {
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(leavingMutex);
    while (!leavingDue.empty() && leavingDue.front().first <= now) {
        const uint64_t tag = leavingDue.front().second;
        leavingDue.pop_front();
        const auto it = leaving.find(tag);
        if (it == leaving.end()) continue;
        Leaving& l = it->second;
        const size_t untaken = untakenBytes(l.fd);
        if (untaken && untaken < l.untaken) {
            l.untaken = untaken;
            leavingDue.emplace_back(secondsFromNow(limits.linger), tag);
            continue;
        }
        if (untaken) closeAbortively(l.fd);
        ::close(l.fd);
        leaving.erase(it);
    }
}

std::optional<HttpServer::Impl::Clock::time_point> HttpServer::Impl::nextLeaving() {
    std::lock_guard lock(leavingMutex);
    if (leavingDue.empty()) return std::nullopt;
    return leavingDue.front().first;
}

void HttpServer::Impl::closeLeaving() {
    std::lock_guard lock(leavingMutex);
    for (const auto& [tag, l] : leaving) ::close(l.fd);
    leaving.clear();
    leavingDue.clear();
}

}  // namespace nolby::service
