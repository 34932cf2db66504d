// Requests the doorway makes over before libmicrohttpd reads them: that library refuses white
// space before a chunk's extension ("5 ;a=b"), keeps the white space after a field's value
// (and so misreads "Content-Length: 20 " and "Transfer-Encoding: chunked "), and mangles a
// folded field. The doorway hands libmicrohttpd one end of a socket pair holding the request
// made over (its fields as the doorway reads them, framed by its length, "connection: close"),
// and a relay thread carries the rest of its body from the client to the pair, then the reply
// back, reading and dropping what the client sends after its request. The client's end (a
// half-close after the request) is passed on only once its reply has begun, so it cannot end
// the request before it is answered; one that comes before its body came whole is passed on at
// once. The client's going (a reset) closes the relay's end, which libmicrohttpd and the
// doorway see as the connection's end. Once the reply is all carried the client's socket
// closes with a linger, as any other answered one does.
//
// Such requests are rare, and each costs a thread while it lasts: past kMostRelayed at a time
// the oldest gives way (its client is cut off), so that no one can keep the relays from others.
#include "HttpServerImpl.h"
#include "SocketState.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

namespace nolby::service {

namespace {

// What a relay holds of a body or a reply on its way, and the most a client may send after its
// request (it is read and dropped) before the relay gives up on it as one that is not listening.
constexpr size_t kRelayBuffer = 64 << 10;
constexpr size_t kRelayDrop = size_t(1) << 20;

bool failedForGood(ssize_t n) { return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR; }

// Bytes read from one socket of a relay, waiting to be written to the other.
struct Carried {
    std::vector<char> bytes = std::vector<char>(kRelayBuffer);
    size_t from = 0, to = 0;  // what waits: bytes[from, to)

    bool empty() const { return from == to; }
    // Into an empty buffer, at most `most` bytes: what recv() gave.
    ssize_t readFrom(int fd, size_t most) {
        const ssize_t n = ::recv(fd, bytes.data(), std::min(most, bytes.size()), MSG_DONTWAIT);
        from = 0;
        to = n > 0 ? static_cast<size_t>(n) : 0;
        return n;
    }
    // False once writing has failed for good.
    bool writeTo(int fd) {
        const ssize_t n = ::send(fd, bytes.data() + from, to - from, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) from += static_cast<size_t>(n);
        return !failedForGood(n);
    }
};

}  // namespace

bool HttpServer::Impl::relayFrom(Conn& conn, const std::string& madeOver, size_t sent, size_t owed) {
    std::lock_guard lock(relayMutex);
    std::vector<Relayed*> open;
    for (auto it = relays.begin(); it != relays.end();) {
        if (!it->ended) {
            if (it->client >= 0 && !it->cut) open.push_back(&*it);
            ++it;
            continue;
        }
        it->thread.join();
        it = relays.erase(it);
    }
    if (stopped) return false;
    if (open.size() >= kMostRelayed) {
        // The oldest gives way: its client is cut off, and its thread ends.
        open.front()->cut = true;
        ::shutdown(open.front()->client, SHUT_RDWR);
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) return false;
    const auto fail = [&] {
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    };
    // The pair holds what came at once: it is no larger than a head may be, and a socket pair's
    // buffer is far larger.
    const ssize_t put = ::send(pair[0], madeOver.data(), madeOver.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put != static_cast<ssize_t>(madeOver.size())) return fail();
    // From here the doorway watches the connection's new socket for its end.
    if (!watch(pair[1], conn.id, kEndEvents, EPOLL_CTL_ADD)) return fail();
    // The request as its client sent it goes (were the relay not to start, its client is told
    // to come back all the same).
    dropWaiting(conn.fd, sent);
    Relayed& relayed = relays.emplace_back();
    relayed.client = conn.fd;
    try {
        // An HTTP/1.0 client may not take an interim reply.
        const bool interim = std::string_view(madeOver).substr(0, madeOver.find("\r\n")).ends_with(" HTTP/1.1");
        relayed.thread = std::thread([this, inner = pair[0], interim, owed, &relayed] {
            relay(relayed, inner, interim, owed);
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

void HttpServer::Impl::relay(Relayed& relayed, int inner, bool interim, size_t owed) {
    const int client = relayed.client;
    Carried body, reply;          // the body on its way to libmicrohttpd, the reply to the client
    bool innerEnded = false;      // libmicrohttpd closed its end: the reply is all there
    bool clientEnded = false;     // the client sent its end
    bool begun = false;           // libmicrohttpd has begun the reply
    bool endPassed = false;       // the client's end was passed on to libmicrohttpd
    bool gaveUp = false;
    std::optional<Clock::time_point> probeAt;  // when a client that ended is asked whether it went
    size_t dropped = 0;           // what the client sent after its request
    Clock::time_point progress = Clock::now();  // when the client last took something
    const auto patience = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(relayPatience));
    while (!gaveUp && !(innerEnded && reply.empty())) {
        // Each end is asked only for what there is room for (an end's hang-up, reported whatever
        // is asked, would otherwise wake the relay until then).
        const short innerAsked = static_cast<short>((reply.empty() && !innerEnded ? POLLIN : 0) | (body.empty() ? 0 : POLLOUT));
        pollfd fds[3] = {
            {innerAsked ? inner : -1, innerAsked, 0},
            {client, static_cast<short>((clientEnded || !body.empty() ? 0 : POLLIN) | (reply.empty() ? 0 : POLLOUT)), 0},
            {relayStop, POLLIN, 0},
        };
        std::optional<Clock::time_point> due;
        if (!reply.empty()) due = progress + patience;
        if (probeAt && (!due || *probeAt < *due)) due = probeAt;
        int timeout = -1;
        if (due) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()).count();
            timeout = static_cast<int>(std::max<int64_t>(left, 0) + 1);
        }
        const int n = ::poll(fds, 3, timeout);
        // Stopping, or its client reset (or was cut off), or gone both ways.
        if ((n < 0 && errno != EINTR) || fds[2].revents || stopped || (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))) break;
        if (fds[1].revents & POLLIN) {
            // What comes after its body is read and dropped.
            const ssize_t got = body.readFrom(client, owed ? owed : kRelayBuffer);
            if (got > 0 && owed) {
                owed -= static_cast<size_t>(got);
            } else if (got > 0) {
                body.from = body.to;
                gaveUp = (dropped += static_cast<size_t>(got)) > kRelayDrop;
            } else if (got == 0) {
                // Whether it only half-closed or went is learnt as the connection's end always
                // is: once its reply has begun, libmicrohttpd and the doorway see it; one whose
                // reply has not begun a moment later is written an interim reply (which an
                // HTTP/1.1 client takes whenever it comes), so that one that went answers with
                // a reset.
                clientEnded = true;
                if (!owed && !begun && interim) probeAt = secondsFromNow(kEndLook);
            } else {
                gaveUp = failedForGood(got);
            }
        }
        // libmicrohttpd takes no more of a body it has done with (it refused it).
        if (!body.empty() && ((fds[0].revents & (POLLHUP | POLLERR)) || ((fds[0].revents & POLLOUT) && !body.writeTo(inner)))) {
            body.from = body.to;
            owed = 0;
        }
        if (!reply.empty() && (fds[1].revents & POLLOUT)) {
            gaveUp = gaveUp || !reply.writeTo(client);
            progress = Clock::now();
        }
        if (reply.empty() && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = reply.readFrom(inner, kRelayBuffer);
            begun = begun || got > 0;
            progress = Clock::now();
            innerEnded = got == 0 || failedForGood(got);
        }
        if (probeAt && Clock::now() >= *probeAt) {
            probeAt.reset();
            if (!begun && reply.empty()) {
                std::copy(kGoOn.begin(), kGoOn.end(), reply.bytes.begin());
                reply.to = kGoOn.size();
                progress = Clock::now();
            }
        }
        // Its end goes on once its reply has begun, or at once when its body can no longer come.
        if (clientEnded && (begun || owed) && body.empty() && !endPassed) {
            ::shutdown(inner, SHUT_WR);
            endPassed = true;
        }
        gaveUp = gaveUp || (!reply.empty() && Clock::now() - progress > patience);  // its client stopped taking its reply
    }
    // Closing the relay's end tells libmicrohttpd (and the doorway, watching the other end)
    // that the connection is over, if its reply was not.
    ::close(inner);
    {
        std::lock_guard lock(relayMutex);
        relayed.client = -1;  // nobody cuts it off from here
    }
    if (gaveUp || !(innerEnded && reply.empty())) {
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
