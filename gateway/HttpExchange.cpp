// Requests on libmicrohttpd's connections: a head screened before its body is read, a body
// taken as its bytes arrive (waiting for the budget when it is spent), a reply decided on a
// worker, and a reply written, streamed as its producer writes it. Every reply closes its
// connection, so the next request comes through the doorway again.
#include "HttpServerImpl.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <new>
#include <system_error>

namespace nolby::service {

MHD_Result HttpServer::Impl::onRequest(void* cls, MHD_Connection* c, const char* url, const char* method,
                                       const char* version, const char* upload, size_t* uploadSize, void** context) {
    Impl& self = *static_cast<Impl*>(cls);
    try {
        auto* holder = static_cast<std::shared_ptr<Exchange>*>(*context);
        if (!holder) {
            // Its connection's own, as the doorway handed it on.
            const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
            if (!info || !info->socket_context) return MHD_NO;
            Conn& conn = *static_cast<Conn*>(info->socket_context);
            holder = new std::shared_ptr<Exchange>(std::make_shared<Exchange>(self, conn.shared_from_this(), c));
            *context = holder;
        }
        Exchange& ex = **holder;
        if (!ex.screened) return self.head(*holder, url, method, version);
        if (*uploadSize) {
            const std::optional<size_t> took = self.body(ex, upload, *uploadSize);
            if (!took) return MHD_NO;  // its client went while it waited
            *uploadSize -= *took;      // what is left stays for when it is woken
            return MHD_YES;
        }
        return self.complete(*holder);
    } catch (const std::bad_alloc&) {
        return MHD_NO;  // the connection closes; the service goes on
    } catch (const std::system_error&) {
        return MHD_NO;
    }
}

MHD_Result HttpServer::Impl::head(const std::shared_ptr<Exchange>& holder, const char* url, const char* method,
                                  const char* version) {
    Exchange& ex = *holder;
    ex.screened = true;
    {
        std::lock_guard lock(connMutex);
        Conn& conn = *ex.conn;
        if (conn.phase == Conn::Phase::lingering || conn.phase == Conn::Phase::closing) return MHD_NO;
        conn.exchange = holder;
    }
    HttpRequest& r = ex.request;
    r.method = method;
    r.version = version;
    MHD_get_connection_values(
        ex.connection, MHD_HEADER_KIND,
        [](void* fields, MHD_ValueKind, const char* name, const char* value) {
            static_cast<HttpFields*>(fields)->emplace_back(lowercase(name), fieldValue(value ? value : ""));
            return MHD_YES;
        },
        &r.headers);
    Target t = target(url);
    r.path = std::move(t.path);
    if (t.authority) {
        // The target names the host: the Host field the client sent beside it does not count.
        std::erase_if(r.headers, [](const auto& field) { return field.first == "host"; });
        r.headers.emplace_back("host", std::move(*t.authority));
    }
    if (ex.conn->address.ss_family == AF_INET) {
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(ex.conn->address).sin_addr, text, sizeof text);
        r.remote = text;
    }
    if (std::optional<HttpResponse> refusal = screened(ex)) return queue(ex, std::move(*refusal));
    {
        std::lock_guard lock(ex.budget);
        ex.began = ex.progressAt = Clock::now();
    }
    std::lock_guard lock(connMutex);
    phase(*ex.conn, Conn::Phase::body);
    return MHD_YES;
}

// Whether a head is refused, and why; a request let through is counted in.
std::optional<HttpResponse> HttpServer::Impl::screened(Exchange& ex) {
    const HttpRequest& r = ex.request;
    std::variant<Framing, int> framed = framing(r);
    if (const int* status = std::get_if<int>(&framed)) return plainReply(*status, unframedText(*status));
    const Framing f = std::get<Framing>(framed);
    const std::string coding = r.header("content-encoding");
    if (!coding.empty() && coding != "identity") return plainReply(415, "Send the request body without compression.\n");
    ex.admit.maxBody = limits.maxBody;
    if (std::optional<HttpResponse> refusal = screen(r, ex.admit)) return refusal;
    // A length that could never fit, or chunks that promise more, is refused now (before a
    // client that waits is told to go on); one that could is claimed only as its bytes come.
    const size_t least = f.chunked ? ex.conn->promised : f.length;
    if (least > ex.admit.maxBody || bodyCost(least) > limits.bodyBudget) return plainReply(413, kTooLargeText);
    const std::string expect = r.header("expect");
    if (!expect.empty() && lowercase(expect) != "100-continue")
        return plainReply(417, "Only \"Expect: 100-continue\" is understood.\n");
    if (!admission.enter(ex.admit.who)) return busyReply("Too many requests at once from this installation.\n");
    ex.entered = true;
    ex.upTo = f.chunked ? ex.admit.maxBody : f.length;
    return std::nullopt;
}

std::optional<size_t> HttpServer::Impl::body(Exchange& ex, const char* bytes, size_t size) {
    std::unique_lock lock(ex.budget);
    if (ex.refusal || ex.expired) return size;  // read and dropped
    std::string& b = ex.request.body;
    auto refuse = [&](HttpResponse refusal) {
        ex.refusal = std::move(refusal);
        b = std::string();
        const size_t freed = ex.giveBack(lock);
        lock.unlock();  // budgetFreed() takes the connections' lock, which comes before this one
        if (freed) budgetFreed();
        return size;
    };
    if (stopped) return refuse(busyReply("The gateway is stopping.\n"));
    const size_t need = b.size() + size;
    if (need > ex.admit.maxBody) return refuse(plainReply(413, kTooLargeText));
    if (need > b.capacity()) {
        // Room in steps that double, up to the length the head gave: a body's memory and its
        // share of the budget follow what has arrived, never what was only promised.
        const size_t room = std::min(std::max(ex.upTo, need), std::max({b.capacity() * 2, need, size_t(64) << 10}));
        const size_t more = bodyCost(room) - std::min(bodyCost(room), ex.claimed);
        Admission::Claim got = admission.claim(ex.admit.who, more);
        if (got == Admission::Claim::full) {
            // Bodies that are not arriving at a useful rate give way.
            lock.unlock();
            const bool gave = giveWay(more, &ex);
            lock.lock();
            if (ex.expired) return size;
            if (gave) got = admission.claim(ex.admit.who, more);
        }
        if (got == Admission::Claim::callerFull)
            return refuse(busyReply("This installation is sending too much at once; try again in a moment.\n"));
        if (got == Admission::Claim::full) {
            const Clock::time_point now = Clock::now();
            if (!ex.waited) ex.waited = now;
            if (now - *ex.waited > std::chrono::duration<double>(kBudgetPatience)) return refuse(busyReply());
            // It waits, its bytes left where they are, until budget is freed or bodies that
            // fall behind can give way.
            lock.unlock();
            if (!suspend(*ex.conn)) return std::nullopt;
            std::lock_guard conns(connMutex);
            waiting.push_back(ex.conn->exchange);
            if (!waitTimer) waitTimer = static_cast<bool>(timers->after(1, kWaitingLook, [this] { wakeWaiting(); }));
            return size_t(0);
        }
        ex.claimed += more;
        ex.waited.reset();
        try {
            b.reserve(room);
        } catch (const std::bad_alloc&) {
            return refuse(busyReply());
        }
    }
    b.append(bytes, size);
    if (b.size() >= ex.progressMark + kProgressStep) {
        ex.progressMark = b.size();
        ex.progressAt = Clock::now();
    }
    return size;
}

MHD_Result HttpServer::Impl::complete(const std::shared_ptr<Exchange>& holder) {
    Exchange& ex = *holder;
    if (ex.expired) return MHD_NO;
    if (!ex.conn->whole) {
        std::lock_guard lock(connMutex);
        ex.conn->whole = true;
    }
    if (ex.conn->gone) {
        abandon(ex);
        return MHD_NO;
    }
    if (ex.refusal) return queue(ex, std::move(*ex.refusal));
    {
        std::unique_lock lock(ex.mutex);
        if (ex.reply) {
            HttpResponse reply = std::move(*ex.reply);
            ex.reply.reset();
            lock.unlock();
            return queue(ex, std::move(reply));
        }
    }
    if (stopped) return queue(ex, busyReply("The gateway is stopping.\n"));
    const bool justPosted = !ex.answering;
    if (!ex.answering) {
        ex.answering = true;
        {
            std::lock_guard lock(connMutex);
            phase(*ex.conn, Conn::Phase::answering);
            live.insert(holder);
        }
        std::weak_ptr<Exchange> weak = holder;
        auto job = [this, weak] {
            if (std::shared_ptr<Exchange> ex = weak.lock()) answer(ex);
        };
        if (!(ex.admit.slow ? slow : quick).post(job, ex.admit.urgent)) return queue(ex, busyReply());
    }
    HttpResponse reply;
    {
        std::unique_lock lock(ex.mutex);
        if (!ex.reply) {
            // Not put aside in the pass that read the request: 0.9.75 keeps a connection's
            // interest as it was when put aside (here, reading), and when woken reads before it
            // asks again, so a client's end that came meanwhile (a half-close after the
            // request) would close it unanswered. Left as it is, the connection is asked again
            // on libmicrohttpd's next pass, no longer reading, and is put aside then.
            if (justPosted) return MHD_YES;
            if (!suspend(*ex.conn)) {
                lock.unlock();
                abandon(ex);
                return MHD_NO;
            }
            ex.aside = true;
            return MHD_YES;
        }
        // Decided while this was on its way here.
        reply = std::move(*ex.reply);
        ex.reply.reset();
    }
    return queue(ex, std::move(reply));
}

std::shared_ptr<HttpStream> HttpServer::Impl::Exchange::queuedStream() {
    std::lock_guard lock(mutex);
    return stream;
}

void HttpServer::Impl::abandon(Exchange& ex) {
    std::shared_ptr<HttpLater> later;
    std::shared_ptr<HttpStream> stream;
    {
        std::lock_guard lock(ex.mutex);
        later = std::move(ex.later);
        if (ex.reply) stream = std::move(ex.reply->stream);
        ex.reply.reset();
    }
    if (later) later->abandon();
    if (stream) stream->finish(HttpStream::End::early);
}

// On a worker: the handler decides the reply.
void HttpServer::Impl::answer(const std::shared_ptr<Exchange>& ex) {
    HttpResponse res;
    try {
        handler(ex->request, res);
    } catch (const std::bad_alloc&) {
        res = busyReply();
    } catch (const std::system_error&) {
        res = busyReply();
    } catch (...) {
        res = plainReply(500, "The service could not answer.\n");
    }
    ex->request.body = std::string();  // the body is done with
    keepForReply(*ex, res.stream && !res.later ? res.holds : 0);
    if (res.later) {
        std::shared_ptr<HttpLater> later = std::move(res.later);
        {
            std::lock_guard lock(ex->mutex);
            ex->later = later;
        }
        if (ex->conn->gone) later->abandon();  // it went while the handler ran
        std::weak_ptr<Exchange> weak = ex;
        later->whenGiven([this, weak](HttpResponse given) {
            if (std::shared_ptr<Exchange> ex = weak.lock()) deliver(*ex, std::move(given));
            else if (given.stream) given.stream->finish(HttpStream::End::early);
        });
        return;
    }
    deliver(*ex, std::move(res));
}

// The request's share of the budget becomes what its reply keeps until it is sent (a stream's
// text): what it held beyond goes back now, the rest once its connection ends. A reply that
// keeps more claims more, if the budget has it; decided, it goes out either way.
void HttpServer::Impl::keepForReply(Exchange& ex, size_t holds) {
    {
        std::lock_guard lock(ex.budget);
        if (holds > ex.claimed) {
            if (admission.claim(ex.admit.who, holds - ex.claimed) == Admission::Claim::granted) ex.claimed = holds;
            return;
        }
    }
    if (ex.giveBack(holds)) budgetFreed();
}

// The reply is decided: it goes to the connection, woken if it was put aside.
void HttpServer::Impl::deliver(Exchange& ex, HttpResponse res) {
    bool aside;
    // A later reply nobody gave answers as it goes, through here: it goes after the lock.
    std::shared_ptr<HttpLater> later;
    {
        std::unique_lock lock(ex.mutex);
        if (ex.reply) {
            // One was given already (the service is stopping): this one never goes out.
            lock.unlock();
            if (res.stream) res.stream->finish(HttpStream::End::stopped);
            return;
        }
        later = std::move(ex.later);
        ex.reply = std::move(res);
        aside = ex.aside;
        ex.aside = false;
    }
    if (aside) resume(*ex.conn);
}

MHD_Result HttpServer::Impl::queue(Exchange& ex, HttpResponse res) {
    {
        std::lock_guard lock(connMutex);
        phase(*ex.conn, Conn::Phase::replying);
    }
    // What the kernel holds for its client is bounded from here, however little it reads.
    ::setsockopt(ex.conn->fd, SOL_SOCKET, SO_SNDBUF, &kReplyBuffer, sizeof kReplyBuffer);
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
            ex.events = res.type.rfind("text/event-stream", 0) == 0;
        }
        auto* link = new StreamLink{this, ex.conn, stream};
        stream->attach([this, conn = ex.conn] { resume(*conn); });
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
    // Every request comes through the doorway: the connection closes once its reply is out.
    MHD_add_response_header(response, "Connection", "close");
    const MHD_Result queued = MHD_queue_response(ex.connection, static_cast<unsigned>(res.status), response);
    MHD_destroy_response(response);
    return queued;
}

// A stream that ends without its reply's end (its client went, or its producer cut it) is
// not told to libmicrohttpd as an error of its reader: 0.9.75 then marks the connection closed
// but leaves it out of its cleanup until its idle time-out passes (half a minute), holding its
// descriptor and its place. Its socket is shut instead, and a byte handed over that can never
// be sent: the write that fails closes the connection and cleans it up at once.
ssize_t HttpServer::Impl::cutShort(Conn& conn, char* into) {
    ::shutdown(conn.fd, SHUT_RDWR);
    into[0] = ' ';
    return 1;
}

ssize_t HttpServer::Impl::read(void* cls, uint64_t, char* into, size_t max) {
    auto* link = static_cast<StreamLink*>(cls);
    if (link->server->stopped) return MHD_CONTENT_READER_END_WITH_ERROR;  // every connection goes
    if (link->conn->gone) return cutShort(*link->conn, into);
    size_t n = 0;
    switch (link->stream->read(into, max, n, [link] { return link->server->suspend(*link->conn); })) {
        case HttpStream::Read::bytes: return static_cast<ssize_t>(n);
        case HttpStream::Read::wait: return 0;
        case HttpStream::Read::done: return MHD_CONTENT_READER_END_OF_STREAM;
        case HttpStream::Read::broken: return cutShort(*link->conn, into);
    }
    return cutShort(*link->conn, into);
}

void HttpServer::Impl::unlink(void* cls) {
    auto* link = static_cast<StreamLink*>(cls);
    link->stream->finish(link->server->stopped ? HttpStream::End::stopped : HttpStream::End::early);
    delete link;
}

void HttpServer::Impl::onCompleted(void* cls, MHD_Connection*, void** context, MHD_RequestTerminationCode code) {
    auto* holder = static_cast<std::shared_ptr<Exchange>*>(*context);
    if (!holder) return;
    Impl& self = *static_cast<Impl*>(cls);
    std::shared_ptr<Exchange> ex = std::move(*holder);
    delete holder;
    *context = nullptr;
    {
        std::lock_guard lock(self.connMutex);
        ex->conn->phase = Conn::Phase::closing;  // its reply closes it
        ex->conn->timedOut = code == MHD_REQUEST_TERMINATED_TIMEOUT_REACHED;
    }
    if (const std::shared_ptr<HttpStream> stream = ex->queuedStream()) {
        HttpStream::End end = code == MHD_REQUEST_TERMINATED_COMPLETED_OK ? HttpStream::End::complete
                              : code == MHD_REQUEST_TERMINATED_DAEMON_SHUTDOWN || self.stopped ? HttpStream::End::stopped
                                                                                                : HttpStream::End::early;
        stream->finish(end);
    } else if (code != MHD_REQUEST_TERMINATED_COMPLETED_OK) {
        abandon(*ex);
    }
    // Only now, with what it held settled: a request of its client asking meanwhile finds it
    // here and waits for that, where it would be refused for what was about to be given back.
    std::lock_guard lock(self.connMutex);
    self.live.erase(ex);
}

size_t HttpServer::Impl::endDeparted(const std::string& who, const HttpRequest& asking) {
    std::vector<std::shared_ptr<Exchange>> ended, gone;
    {
        std::lock_guard lock(connMutex);
        for (const std::shared_ptr<Exchange>& ex : live)
            // Still open (libmicrohttpd closes a socket only once it has said so), so its
            // socket can be looked at.
            if (ex->admit.who == who && &ex->request != &asking && byId.count(ex->conn->id) && (ex->conn->gone || left(*ex->conn)))
                ended.push_back(ex);
    }
    // Its client sent its end. One that closed answers what it is written with a reset, at
    // once over loopback; one that only half-closed after its request says nothing, and is
    // answered. One that cannot be written to just now (libmicrohttpd between its passes over
    // it) is asked again a moment later; one that cannot be asked at all (an HTTP/1.0 request
    // being decided) is left to be answered: only a reset says that a client went.
    for (int round = 0; round < kAskRounds && !ended.empty(); ++round) {
        std::vector<bool> asked;
        for (const std::shared_ptr<Exchange>& ex : ended) asked.push_back(ex->conn->gone || probe(*ex));
        std::this_thread::sleep_for(std::chrono::duration<double>(kResetWait));
        std::lock_guard lock(connMutex);
        for (size_t i = ended.size(); i-- > 0;) {
            const Conn& conn = *ended[i]->conn;
            const bool went = conn.gone || !byId.count(conn.id) || reset(conn);
            if (went) gone.push_back(ended[i]);
            if (went || asked[i]) ended.erase(ended.begin() + static_cast<ptrdiff_t>(i));
        }
    }
    for (const std::shared_ptr<Exchange>& ex : gone) {
        const std::shared_ptr<HttpStream> stream = ex->queuedStream();
        // Settled here, before this returns, whichever thread settles it.
        if (stream) stream->finish(HttpStream::End::early);
        abandon(*ex);
        depart(*ex->conn);
    }
    return gone.size();
}

}  // namespace nolby::service
