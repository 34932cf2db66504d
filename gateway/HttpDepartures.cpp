// Clients that go. One that resets its connection is gone, and is seen so at once. One that
// sends its end before its request's body came whole is gone too: the body can never come
// (libmicrohttpd may not see that end itself when it came before the connection was handed
// to it, nor while the body waits for the budget). One that sends its end after its whole
// request may have closed, or only half-closed (a one-shot script does so after its request,
// and waits for its answer): its request is answered as any other, and what is written to it
// tells which, for a client that has closed answers with a reset. While its reply is being
// decided nothing of it has been written, and while its event stream waits for its next
// event nothing is being written: then something it takes without harm is written to learn
// it (an interim reply, or a comment line of the stream).
#include "HttpServerImpl.h"
#include "SocketState.h"

#include <sys/socket.h>

#include <cerrno>

namespace nolby::service {

void HttpServer::Impl::depart(Conn& conn) {
    std::lock_guard lock(conn.sleep);
    conn.gone = true;
    if (!conn.aside) return;  // libmicrohttpd sees it itself, or when it would put it aside
    conn.aside = false;
    std::shared_lock gated(gate);
    if (!daemonGone) MHD_resume_connection(conn.connection);
}

void HttpServer::Impl::clientEnded(const std::shared_ptr<Conn>& conn) {
    if (!conn->ended.exchange(true)) followEnd(conn, 0);
}

// Looks at a connection whose client sent its end, at once and then a few times while it
// lasts: a body cut short for good, or a reset, is its client gone. From the second look (a
// moment later, when most replies are written and tell it without anything more) one put
// aside is written to, once, to learn whether it is. One that libmicrohttpd is reading or
// writing learns it itself.
void HttpServer::Impl::followEnd(const std::weak_ptr<Conn>& weak, int looked) {
    std::shared_ptr<Conn> conn = weak.lock();
    if (!conn || conn->gone || stopped) return;
    std::shared_ptr<Exchange> ex;
    bool wasReset;
    {
        std::lock_guard lock(connMutex);
        if (!byId.count(conn->id)) return;  // closed meanwhile
        if (bodyCut(*conn)) return endGone(*conn);
        wasReset = reset(*conn);
        ex = conn->exchange.lock();
    }
    if (wasReset) return depart(*conn);
    if (ex && looked > 0) probe(*ex);
    if (looked < kEndLooks) timers->after(conn->id, kEndLook, [this, weak, looked] { followEnd(weak, looked + 1); });
}

bool HttpServer::Impl::probe(Exchange& ex) {
    Conn& conn = *ex.conn;
    std::shared_ptr<HttpStream> stream;
    {
        std::lock_guard exLock(ex.mutex);
        std::lock_guard lock(conn.sleep);
        if (conn.probed) return true;
        if (!conn.aside) return false;
        if (ex.aside && !ex.stream) {
            // Its reply is being decided, and nothing of it was written: an interim reply,
            // which an HTTP/1.1 client takes whenever it comes (an HTTP/1.0 one may not).
            if (ex.request.version != "HTTP/1.1") return false;
            sendNow(conn.fd, kGoOn);
            conn.probed = true;
            return true;
        }
        if (!ex.stream || !ex.events) return false;
        stream = ex.stream;
    }
    // Its stream waits for its producer: a comment line, between two of the stream's lines.
    if (!stream->interject(":\n")) return false;
    std::lock_guard lock(conn.sleep);
    conn.probed = true;
    return true;
}

bool HttpServer::Impl::left(const Conn& conn) {
    char byte;
    const ssize_t n = ::recv(conn.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool HttpServer::Impl::reset(const Conn& conn) { return socketState(conn.fd).reset; }

// All its client will ever send has come (its end among it, which the kernel counts as a
// byte): its head, let through, and less than the body its framing gave. (A head not yet
// screened is looked at again a moment later: one that only half-closed hears its refusal.)
bool HttpServer::Impl::bodyCut(const Conn& conn) {
    if (conn.phase != Conn::Phase::body) return false;
    const uint64_t received = socketState(conn.fd).received;
    return received && received <= conn.headBytes + conn.bodyBytes;
}

void HttpServer::Impl::endGone(Conn& conn) {
    close(conn);  // libmicrohttpd, reading it or writing to it, sees its end
    depart(conn);  // and one put aside is woken to see it
}

}  // namespace nolby::service
