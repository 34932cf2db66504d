// Connections: counted in and out, kept to their deadlines by a timer due when the next one
// is (nothing ticks while nothing is due), asked to give way to newcomers when all places are
// taken, put aside and woken; bodies' share of the budget; and memory handed back once load
// falls.
#include "HttpServerImpl.h"
#include "SocketState.h"

#include <malloc.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace nolby::service {

namespace {

// Deadlines are looked at no more often than this, however many fall close together.
constexpr double kSweepStep = 0.05;
// Memory goes back to the system once load falls to a quarter of what it was, for load of
// at least this much.
constexpr size_t kTrimConnections = 64;
constexpr size_t kTrimBytes = size_t(32) << 20;
constexpr double kTrimDelay = 1;

// What a body refused for the budget's sake is told, written as it is.
const std::string& busyOnWire() {
    static const std::string reply = wireReply(503, kBusyText, {{"Retry-After", "1"}});
    return reply;
}

template <class T>
using Timed = std::vector<std::pair<std::chrono::steady_clock::time_point, T>>;

// Things by their times, earliest first (of those alike, in the order given).
template <class T>
std::deque<T> earliestFirst(Timed<T> timed) {
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::deque<T> order;
    for (auto& [at, thing] : timed) order.push_back(std::move(thing));
    return order;
}

}  // namespace

// --- Exchanges' share of the budget.

HttpServer::Impl::Exchange::~Exchange() {
    const size_t held = giveBack();
    if (entered) server.admission.leave(admit.who);
    // Those waiting for the budget look again; not from here, which may be under any lock.
    if (held) server.timers->after(1, 0, [s = &server] { s->budgetFreed(); });
}

size_t HttpServer::Impl::Exchange::giveBack(size_t keep) {
    const std::unique_lock lock(budget);
    return giveBack(lock, keep);
}

// The admission's lock is taken under the budget's (as a claim is) and takes none.
size_t HttpServer::Impl::Exchange::giveBack(const std::unique_lock<std::mutex>& /*held*/, size_t keep) {
    const size_t freed = claimed > keep ? claimed - keep : 0;
    claimed -= freed;
    server.admission.release(admit.who, freed);
    return freed;
}

bool HttpServer::Impl::Exchange::slow(Clock::time_point now) {
    std::lock_guard lock(budget);
    return !waited && now - progressAt > std::chrono::duration<double>(kProgressWindow);
}

// --- Connections in and out.

void HttpServer::Impl::onConnection(void* cls, MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code) {
    static_cast<Impl*>(cls)->connection(c, context, code);
}

void HttpServer::Impl::connection(MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code) {
    std::lock_guard lock(connMutex);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
        auto it = info ? handing.find(info->connect_fd) : handing.end();
        if (it == handing.end()) return;
        Conn& conn = *it->second;
        {
            std::lock_guard sleeping(conn.sleep);
            conn.connection = c;
        }
        *context = &conn;
        handing.erase(it);
        return;
    }
    auto* conn = static_cast<Conn*>(*context);
    *context = nullptr;
    if (!conn) return;
    settle(*conn);  // before libmicrohttpd closes its socket
    forget(*conn);
}

void HttpServer::Impl::admitConn(const std::shared_ptr<Conn>& conn, bool inLine) {
    conn->at = conns.insert(conns.end(), conn);
    byId[conn->id] = conn;
    if (inLine) {
        conn->inLine = true;
        ++lineCount;
        line.push_back(conn);
        return;
    }
    headsAtDoor.insert(conn->id);
    peakOpen = std::max(peakOpen, ++open);
}

void HttpServer::Impl::leaveLine(Conn& conn) {
    if (conn.ready) readyLine.erase({conn.since, conn.id});
    conn.inLine = conn.ready = false;
    --lineCount;
}

void HttpServer::Impl::seat(Conn& conn) {
    if (!conn.inLine) return;
    leaveLine(conn);
    headsAtDoor.insert(conn.id);
    peakOpen = std::max(peakOpen, ++open);
    armSweep(conn.deadline);
}

void HttpServer::Impl::forget(Conn& conn) {
    if (!byId.erase(conn.id)) return;
    for (std::set<uint64_t>* ids : {&headsAtDoor, &bodiesComing, &repliesGoing, &lingeringAtDoor, &lingeringHandedOn}) ids->erase(conn.id);
    const bool inLine = conn.inLine;
    if (inLine) {
        // It held no place (it leaves the line as it comes to its front).
        leaveLine(conn);
    }
    conns.erase(conn.at);  // may be the last hold on it
    if (inLine) return;
    if (--open == 0) {
        // Nothing left to be late: nothing is looked at until a connection comes.
        timers->cancel(sweepTicket);
        sweepAt = Clock::time_point::max();
    }
    if (full) {
        // Newcomers wait in the listener's queue for this place.
        full = false;
        ring();
    }
    loadFell();
}

template <class Take>
void HttpServer::Impl::eachIn(std::set<uint64_t>& ids, Conn::Phase phase, Take take) {
    for (auto it = ids.begin(); it != ids.end();) {
        const auto found = byId.find(*it);
        if (found == byId.end() || found->second->phase != phase) {
            it = ids.erase(it);
            continue;
        }
        if (!take(found->second)) return;
        ++it;
    }
}

std::shared_ptr<HttpServer::Impl::Conn> HttpServer::Impl::firstIn(std::set<uint64_t>& ids, Conn::Phase phase) {
    std::shared_ptr<Conn> first;
    eachIn(ids, phase, [&](const std::shared_ptr<Conn>& conn) {
        if (conn->inLine) return true;  // turned away from the line, it holds no place
        first = conn;
        return false;
    });
    return first;
}

std::vector<std::shared_ptr<HttpServer::Impl::Conn>> HttpServer::Impl::allIn(std::set<uint64_t>& ids, Conn::Phase phase) {
    std::vector<std::shared_ptr<Conn>> all;
    eachIn(ids, phase, [&](const std::shared_ptr<Conn>& conn) {
        all.push_back(conn);
        return true;
    });
    return all;
}

// A connection that has its answer and lingers goes now; else the body that has gone longest
// without arriving at a useful rate is told 408 (it lingers then, and goes at the next ask).
// Its place frees as libmicrohttpd closes it.
bool HttpServer::Impl::giveWayToNewcomer(GivingWay& round) {
    if (const std::shared_ptr<Conn> conn = firstIn(lingeringHandedOn, Conn::Phase::lingering)) {
        close(*conn);
        return true;
    }
    const Clock::time_point now = Clock::now();
    if (!round.bodies) round.bodies = slowBodies(now);
    while (!round.bodies->empty()) {
        const std::shared_ptr<Conn> conn = std::move(round.bodies->front());
        round.bodies->pop_front();
        if (!slowBody(*conn, now)) continue;  // it came on, or went, meanwhile
        late(*conn, now);
        return true;
    }
    return false;
}

std::shared_ptr<HttpServer::Impl::Exchange> HttpServer::Impl::slowBody(const Conn& conn, Clock::time_point now) {
    std::shared_ptr<Exchange> ex = conn.exchange.lock();
    return conn.phase == Conn::Phase::body && ex && !ex->expired && ex->slow(now) ? ex : nullptr;
}

std::deque<std::shared_ptr<HttpServer::Impl::Conn>> HttpServer::Impl::slowBodies(Clock::time_point now) {
    Timed<std::shared_ptr<Conn>> stale;
    for (const std::shared_ptr<Conn>& conn : allIn(bodiesComing, Conn::Phase::body))
        if (const std::shared_ptr<Exchange> ex = slowBody(*conn, now)) {
            std::lock_guard lock(ex->budget);
            stale.emplace_back(ex->progressAt, conn);
        }
    return earliestFirst(std::move(stale));  // of those alike, the first come
}

// The reply whose client has been taking it slower than the floor for longest is cut off (as
// if its client had gone: there is no telling it anything), and its socket reset. The one
// chosen is looked at again under the connections' lock, still open.
bool HttpServer::Impl::cutStalledReply(GivingWay& round) {
    if (!round.replies) round.replies = slowReplies();
    while (!round.replies->empty()) {
        const std::shared_ptr<Conn> slowest = std::move(round.replies->front());
        round.replies->pop_front();
        std::lock_guard lock(connMutex);
        if (!byId.count(slowest->id) || slowest->phase != Conn::Phase::replying || socketState(slowest->fd).reset) continue;
        slowest->stalled = true;
        closeAbortively(slowest->fd);
        endGone(*slowest);
        return true;
    }
    return false;
}

// Replies whose clients have been taking them slower than the floor, slowest first: each one
// whose client has no room for what waits for it, and has taken less than a step of it within
// the window (or has had nothing sent for the stall floor). What each client took is looked at
// only while newcomers wait, so each is given the window from the first look. Their sockets
// are looked at outside the connections' lock, which libmicrohttpd's threads wait on.
std::deque<std::shared_ptr<HttpServer::Impl::Conn>> HttpServer::Impl::slowReplies() {
    std::vector<std::shared_ptr<Conn>> replying;
    {
        std::lock_guard lock(connMutex);
        replying = allIn(repliesGoing, Conn::Phase::replying);
    }
    const Clock::time_point now = Clock::now();
    const auto window = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kProgressWindow));
    // Since when its client has taken it too slowly (now: it keeps up).
    auto slowSince = [&](Conn& conn) -> Clock::time_point {
        // Most replies wait for their producer, with nothing written that their client has
        // not taken: one look tells.
        const SocketState s = untakenBytes(conn.fd) ? socketState(conn.fd) : SocketState();
        const uint32_t quiet = s.sinceDataSent;
        const bool first = now - conn.takenLook > window;  // not looked at lately
        conn.takenLook = now;
        if (s.reset || !s.untaken || (!s.unsent && quiet < kStallFloor * 1000)) {
            conn.takenMark = s.taken;
            return conn.takenAt = now;
        }
        if (first) {
            // It has taken nothing, at least since anything was last sent to it.
            conn.takenMark = s.taken;
            conn.takenAt = now - std::chrono::milliseconds(quiet);
        } else if (s.taken >= conn.takenMark + kProgressStep) {
            conn.takenMark = s.taken;
            conn.takenAt = now;
        }
        return conn.takenAt;
    };
    Timed<std::shared_ptr<Conn>> lagging;
    for (auto it = replying.rbegin(); it != replying.rend(); ++it)  // of those alike, the last come first
        if (const Clock::time_point from = slowSince(**it); from <= now - window) lagging.emplace_back(from, *it);
    return earliestFirst(std::move(lagging));
}

void HttpServer::Impl::close(Conn& conn) {
    conn.phase = Conn::Phase::closing;
    if (std::shared_ptr<Exchange> ex = conn.exchange.lock()) ex->expired = true;
    if (conn.fd >= 0) ::shutdown(conn.fd, SHUT_RDWR);
}

void HttpServer::Impl::late(Conn& conn, Clock::time_point now, const std::string& reply) {
    if (std::shared_ptr<Exchange> ex = conn.exchange.lock()) {
        ex->expired = true;
        ex->giveBack();  // at once: those waiting for it need not wait for the close
    }
    sendNow(conn.fd, reply.empty() ? wireReply(408, "The request took too long to arrive.\n") : reply);
    if (conn.ours && leave(conn.fd, true)) {
        // It lingers apart, and its place is free at once.
        conn.phase = Conn::Phase::closing;
        forget(conn);
        return;
    }
    ::shutdown(conn.fd, SHUT_WR);
    conn.phase = Conn::Phase::lingering;
    (conn.ours ? lingeringAtDoor : lingeringHandedOn).insert(conn.id);
    conn.deadline = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.linger));
    armSweep(conn.deadline);
}

void HttpServer::Impl::phase(Conn& conn, Conn::Phase p) {
    if (conn.phase == Conn::Phase::lingering || conn.phase == Conn::Phase::closing) return;  // going stays going
    conn.phase = p;
    if (p == Conn::Phase::body) {
        bodiesComing.insert(conn.id);
        conn.deadline = secondsFromNow(limits.bodyDeadline);
        armSweep(conn.deadline);
    }
    if (p == Conn::Phase::replying) repliesGoing.insert(conn.id);
}

void HttpServer::Impl::armSweep(Clock::time_point at) {
    if (at >= sweepAt) return;
    timers->cancel(sweepTicket);
    sweepAt = at;
    sweepTicket = timers->after(0, std::chrono::duration<double>(at - Clock::now()).count(), [this] { deadlines(); });
}

void HttpServer::Impl::deadlines() {
    bool freed;
    {
        std::lock_guard lock(connMutex);
        freed = !stopped && sweep(Clock::now());
    }
    if (freed) wakeWaiting();
}

// Heads and bodies past their deadline get 408; connections that never said anything close
// quietly; late connections close once their 408 had time to arrive. Then the next deadline
// is waited for, and nothing else.
bool HttpServer::Impl::sweep(Clock::time_point now) {
    sweepAt = Clock::time_point::max();
    bool freed = false;
    Clock::time_point next = Clock::time_point::max();
    for (auto it = conns.begin(); it != conns.end();) {
        const std::shared_ptr<Conn> conn = *it++;  // a late head at the door leaves the list
        if (!conn->timed()) continue;
        if (conn->deadline > now) {
            next = std::min(next, conn->deadline);
            continue;
        }
        if (conn->phase == Conn::Phase::lingering || (conn->phase == Conn::Phase::door && !conn->heard.load(std::memory_order_relaxed))) {
            close(*conn);
        } else {
            freed = freed || conn->phase == Conn::Phase::body;
            late(*conn, now);
            if (conn->phase == Conn::Phase::lingering) next = std::min(next, conn->deadline);
        }
    }
    if (next != Clock::time_point::max())
        armSweep(std::max(next, now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kSweepStep))));
    return freed;
}

// --- Putting aside and waking.

bool HttpServer::Impl::suspend(Conn& conn) {
    std::lock_guard lock(conn.sleep);
    if (conn.gone || !conn.connection) return false;
    MHD_suspend_connection(conn.connection);
    conn.aside = true;
    return true;
}

void HttpServer::Impl::resume(Conn& conn) {
    std::lock_guard lock(conn.sleep);
    if (!conn.aside) return;
    conn.aside = false;
    std::shared_lock gated(gate);
    if (!daemonGone) MHD_resume_connection(conn.connection);
}

// --- The budget.

// First bodies that have stopped arriving at a useful rate (408), stalest first; then, for a
// body that needs it, bodies waiting for the budget that began after it (503, try again),
// newest first: the first come go on, rather than all holding a part and none finishing. Once
// it has waited a while, bodies that hold more than it would give way to it as well (503),
// largest first: a small body always finds room, whoever holds the rest.
bool HttpServer::Impl::giveWay(size_t wanted, const Exchange* except) {
    enum class Why { slow, waitsBehind, larger };
    struct Candidate {
        Why why;
        Clock::time_point since;
        size_t claimed;
        std::shared_ptr<Conn> conn;
        std::shared_ptr<Exchange> ex;
    };
    std::vector<Candidate> ways;
    {
        std::lock_guard lock(connMutex);
        const Clock::time_point now = Clock::now();
        Clock::time_point began = Clock::time_point::max();
        size_t mine = SIZE_MAX;  // what it would hold, once it has waited long enough
        if (except) {
            std::lock_guard budgetLock(const_cast<Exchange*>(except)->budget);
            began = except->began;
            if (except->waited && now - *except->waited >= std::chrono::duration<double>(kLargerGiveWay)) mine = except->claimed + wanted;
        }
        for (const std::shared_ptr<Conn>& conn : conns) {
            if (conn->phase != Conn::Phase::body) continue;
            std::shared_ptr<Exchange> ex = conn->exchange.lock();
            if (!ex || ex.get() == except || ex->expired) continue;
            const bool slow = ex->slow(now);
            std::lock_guard budgetLock(ex->budget);
            if (!ex->claimed) continue;
            if (slow) ways.push_back({Why::slow, ex->progressAt, ex->claimed, conn, ex});
            else if (ex->waited && ex->began > began) ways.push_back({Why::waitsBehind, ex->began, ex->claimed, conn, ex});
            else if (ex->claimed > mine) ways.push_back({Why::larger, ex->began, ex->claimed, conn, ex});
        }
        std::sort(ways.begin(), ways.end(), [](const Candidate& a, const Candidate& b) {
            if (a.why != b.why) return a.why < b.why;
            return a.why == Why::slow ? a.since < b.since : a.why == Why::waitsBehind ? a.since > b.since : a.claimed > b.claimed;
        });
        size_t freed = 0;
        for (const Candidate& c : ways) {
            freed += c.claimed;
            late(*c.conn, now, c.why == Why::slow ? "" : busyOnWire());
            if (freed >= wanted) break;
        }
    }
    // Those that waited are woken to see themselves refused, and go.
    for (const Candidate& c : ways)
        if (c.ex->expired) resume(*c.conn);
    return !ways.empty();
}

void HttpServer::Impl::budgetFreed() {
    bool someone;
    {
        std::lock_guard lock(connMutex);
        someone = !waiting.empty();
        loadFell();
    }
    if (someone) wakeWaiting();
}

void HttpServer::Impl::wakeWaiting() {
    std::vector<std::weak_ptr<Exchange>> woken;
    {
        std::lock_guard lock(connMutex);
        woken.swap(waiting);
        waitTimer = false;  // those that wait after this are looked at again on a timer of their own
    }
    for (const std::weak_ptr<Exchange>& weak : woken) {
        const std::shared_ptr<Exchange> ex = weak.lock();
        if (!ex) continue;
        {
            // Its whole request came, then its client's end: libmicrohttpd, woken, would read
            // that end before the body it holds and close the connection unanswered. It is
            // told to come back instead.
            std::lock_guard lock(connMutex);
            if (byId.count(ex->conn->id) && !ex->expired && left(*ex->conn)) late(*ex->conn, Clock::now(), busyOnWire());
        }
        resume(*ex->conn);
    }
}

// --- Memory back to the system.

// glibc keeps what was freed in its arenas for the next burst; a gateway that has served
// ten thousand streams would sit on hundreds of megabytes until it ended. Once load has
// fallen to a quarter of its peak (connections, or the bytes of bodies in flight), it is
// handed back, a moment later, on a worker.
void HttpServer::Impl::loadFell() {
    if (trimDue || stopped) return;
    const size_t claimed = admission.claimed(), peakBytes = admission.peak();
    const bool fewer = peakOpen >= kTrimConnections && open * 4 <= peakOpen;
    const bool lighter = peakBytes >= kTrimBytes && claimed * 4 <= peakBytes;
    if (!fewer && !lighter) return;
    trimDue = static_cast<bool>(timers->after(1, kTrimDelay, [this] { trim(); }));
}

void HttpServer::Impl::trim() {
    {
        std::lock_guard lock(connMutex);
        trimDue = false;
        peakOpen = open;
        admission.resetPeak();
    }
    auto handBack = [] { malloc_trim(0); };
    if (!slow.post(handBack)) handBack();
}

}  // namespace nolby::service
