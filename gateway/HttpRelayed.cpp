// Requests the doorway makes over before libmicrohttpd reads them. The grammar lets a chunked
// body's lines have spaces or tabs before an extension ("5 ;a=b"); libmicrohttpd refuses
// them. The doorway has such a body whole before it hands it on (a chunked body may be no
// larger than a head), so it takes the request off its client's socket and hands
// libmicrohttpd one end of a socket pair holding the same request framed by its length, with
// "Connection: close". A relay thread then carries the reply from the pair's other end to the
// client, reading and dropping what the client still sends. Its end (a half-close after the
// request) is passed on only once its reply has begun, so it cannot end the request before it
// is answered. The client's going (a reset) closes the relay's end, which libmicrohttpd and
// the doorway see as the connection's end. Once the reply is all carried the client's socket closes with a
// linger, as any other answered one does.
//
// Such requests are rare, and each costs a thread while its reply lasts: at most
// kMostRelayed at a time.
#include "HttpServerImpl.h"
#include "SocketState.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

namespace nolby::service {

namespace {

// What a relay holds of a reply on its way, and the most a client may send after its request
// (it is read and dropped) before the relay gives up on it as one that is not listening.
constexpr size_t kRelayBuffer = 64 << 10;
constexpr size_t kRelayDrop = size_t(1) << 20;

// Takes `count` bytes that are waiting in the socket (the doorway has seen them) off it.
void takeOff(int fd, size_t count) {
    char sink[4096];
    while (count > 0) {
        const ssize_t n = ::recv(fd, sink, std::min(count, sizeof sink), MSG_DONTWAIT);
        if (n > 0) count -= static_cast<size_t>(n);
        else if (!(n < 0 && errno == EINTR)) return;
    }
}

}  // namespace

bool HttpServer::Impl::relayFrom(Conn& conn, const std::string& madeOver, size_t sent) {
    std::lock_guard lock(relayMutex);
    for (auto it = relays.begin(); it != relays.end();) {
        if (!it->ended) {
            ++it;
            continue;
        }
        it->thread.join();
        it = relays.erase(it);
    }
    if (relays.size() >= kMostRelayed || stopped) return false;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) return false;
    const auto fail = [&] {
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    };
    // The pair holds the whole request at once: it is no larger than a head may be, and a
    // socket pair's buffer is far larger.
    const ssize_t put = ::send(pair[0], madeOver.data(), madeOver.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put != static_cast<ssize_t>(madeOver.size())) return fail();
    // From here the doorway watches the connection's new socket for its end.
    if (!watch(pair[1], conn.id, kEndEvents, EPOLL_CTL_ADD)) return fail();
    // The request as its client sent it goes (were the relay not to start, its client is told
    // to come back all the same).
    takeOff(conn.fd, sent);
    Relayed& relayed = relays.emplace_back();
    try {
        // An HTTP/1.0 client may not take an interim reply.
        const bool interim = std::string_view(madeOver).substr(0, madeOver.find("\r\n")).ends_with(" HTTP/1.1");
        relayed.thread = std::thread([this, client = conn.fd, inner = pair[0], interim, &relayed] {
            relay(client, inner, interim);
            relayed.ended = true;
        });
    } catch (const std::system_error&) {
        relays.pop_back();
        watch(pair[1], 0, 0, EPOLL_CTL_DEL);
        return fail();
    }
    // The client's socket is the relay's alone: the doorway no longer watches it.
    watch(conn.fd, 0, 0, EPOLL_CTL_DEL);
    conn.fd = pair[1];
    conn.relayed = true;
    return true;
}

bool HttpServer::Impl::relayedAndOpen(const Conn& conn) {
    std::lock_guard lock(connMutex);
    return conn.relayed && byId.count(conn.id) && !left(conn);
}

void HttpServer::Impl::relay(int client, int inner, bool interim) {
    std::vector<char> buffer(kRelayBuffer);
    size_t from = 0, to = 0;      // what waits for the client: buffer[from, to)
    bool innerEnded = false;      // libmicrohttpd closed its end: the reply is all there
    bool clientEnded = false;     // the client sent its end
    bool begun = false;           // libmicrohttpd has begun the reply
    bool endPassed = false;       // the client's end was passed on to libmicrohttpd
    std::optional<Clock::time_point> probeAt;  // when a client that ended is asked whether it went
    size_t dropped = 0;           // what the client sent after its request
    bool gaveUp = false;
    Clock::time_point progress = Clock::now();  // when the client last took something
    const auto patience = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(relayPatience));
    while (!(innerEnded && from == to)) {
        // The inner end is looked at only while nothing waits for the client (its end, which
        // is reported whatever is asked, would otherwise wake the relay until then).
        pollfd fds[3] = {
            {from == to && !innerEnded ? inner : -1, POLLIN, 0},
            {client, static_cast<short>((clientEnded ? 0 : POLLIN) | (from < to ? POLLOUT : 0)), 0},
            {relayStop, POLLIN, 0},
        };
        std::optional<Clock::time_point> due;
        if (from < to) due = progress + patience;
        if (probeAt && (!due || *probeAt < *due)) due = probeAt;
        int timeout = -1;
        if (due) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()).count();
            timeout = static_cast<int>(std::max<int64_t>(left, 0) + 1);
        }
        const int n = ::poll(fds, 3, timeout);
        if (n < 0 && errno != EINTR) {
            gaveUp = true;
            break;
        }
        if (fds[2].revents || stopped) {
            gaveUp = true;
            break;
        }
        if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            gaveUp = true;  // reset, or gone both ways
            break;
        }
        if (fds[1].revents & POLLIN) {
            char sink[4096];
            const ssize_t got = ::recv(client, sink, sizeof sink, MSG_DONTWAIT);
            if (got > 0) {
                dropped += static_cast<size_t>(got);
            } else if (got == 0) {
                // Whether it only half-closed or went is learnt as the connection's end always
                // is: once its reply has begun, libmicrohttpd and the doorway see it; one whose
                // reply has not begun a moment later is written an interim reply (which an
                // HTTP/1.1 client takes whenever it comes), so that one that went answers with
                // a reset.
                clientEnded = true;
                if (!begun && interim) probeAt = secondsFromNow(kEndLook);
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) gaveUp = true;
            if (gaveUp || dropped > kRelayDrop) {
                gaveUp = true;
                break;
            }
        }
        if (from < to && (fds[1].revents & POLLOUT)) {
            const ssize_t wrote = ::send(client, buffer.data() + from, to - from, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (wrote > 0) {
                from += static_cast<size_t>(wrote);
                progress = Clock::now();
                if (from == to) from = to = 0;
            } else if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                gaveUp = true;
                break;
            }
        }
        if (from == to && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::recv(inner, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got > 0) {
                to = static_cast<size_t>(got);
                progress = Clock::now();
                begun = true;
            } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                innerEnded = true;
            }
        }
        if (probeAt && Clock::now() >= *probeAt) {
            probeAt.reset();
            if (!begun && from == to) {
                std::copy(kGoOn.begin(), kGoOn.end(), buffer.begin());
                to = kGoOn.size();
                progress = Clock::now();
            }
        }
        if (clientEnded && begun && !endPassed) {
            ::shutdown(inner, SHUT_WR);
            endPassed = true;
        }
        if (from < to && Clock::now() - progress > patience) {
            gaveUp = true;  // its client stopped taking its reply
            break;
        }
    }
    // Closing the relay's end tells libmicrohttpd (and the doorway, watching the other end)
    // that the connection is over, if its reply was not.
    ::close(inner);
    if (gaveUp) {
        closeAbortively(client);
        ::close(client);
    } else if (!leave(client, false)) {
        ::close(client);
    }
}

void HttpServer::Impl::stopRelays() {
    if (relayStop >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(relayStop, &one, sizeof one);
    }
    std::list<Relayed> ending;
    {
        std::lock_guard lock(relayMutex);
        ending.splice(ending.end(), relays);
    }
    for (Relayed& r : ending) r.thread.join();
}

}  // namespace nolby::service
