// The doorway: one thread that takes each connection in once there is a place for it, waits
// for its head without a buffer of its own (it looks at the bytes waiting in the socket, and
// reads none), refuses a head that is malformed or whose body's length is (libmicrohttpd would
// close such a connection without a word, read a field only up to a NUL, or write its reply's
// head twice), and hands a whole head's connection to libmicrohttpd. It then watches that
// connection for its client's end, which libmicrohttpd does not see while a connection is put
// aside.
//
// A chunked body is looked over here too, as far as the door can see (as much as a head may
// be), before libmicrohttpd reads it: its lines are judged in our words, where that library
// would answer a line too long for its buffer with its own 500 page, and a chunk's size is
// known as its line comes (the screen holds it to the request's limit), where that library
// would wait for data that never come. One whose client waits to be told to go on, or that
// comes past the door's sight, is read on by libmicrohttpd.
//
// While every place is taken, newcomers are still taken in, into a line where they hold no
// place (each in a buffer as small as the doorway's), and their heads are looked at as any
// other's: each arrives when it is taken, so each waits its own time, and a place that frees
// goes to the one whose request is whole that has waited longest (one still arriving could
// not use it), else to the one that has waited longest. While a whole request waits, a head
// unfinished for longer than a floor gives way to it, then what libmicrohttpd holds that is
// too slow; each in line is told to come back once it has waited its time. Past the line's
// bound, newcomers wait in the kernel's queue until it moves. A head that arrives in
// dribbles is looked at on a timer rather than at each of its segments, so no number of them
// keeps the doorway from anyone else. It waits on nothing but events: an idle service never
// wakes it. It also looks after the sockets that close with a linger (HttpClosing.cpp).
#include "HttpServerImpl.h"

#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>

namespace nolby::service {

namespace {

// The most of a head the doorway looks for its end in: what libmicrohttpd's pool would take
// for a head. A longer one is refused (431).
size_t headRoom(const HttpLimits& limits) { return limits.connectionMemory * 3 / 4; }

// Newcomers taken at a time, so that connections already in are looked at between.
constexpr int kTakenAtOnce = 64;
// Places asked at a time of connections handed on, for whole requests waiting in line.
constexpr size_t kMadeAtOnce = 16;

// What a chunked body the door refuses is told.
constexpr const char* kChunksText = "The request body's chunks are malformed.\n";
constexpr const char* kChunkLineText = "A line of the request body's chunks is too long.\n";
constexpr const char* kChunkedTooLargeText = "The request body is too large to send in chunks of this form; send it with its length.\n";
// The longest line of a chunked body's the door lets libmicrohttpd read on from (it reads
// lines of a few kilobytes; the app's clients write a size alone).
constexpr size_t kLongestChunkLine = 4 << 10;

// What a connection that cannot have a place is told.
const std::string& comeBack() {
    static const std::string reply = wireReply(503, "Too many connections.\n", {{"Retry-After", "1"}});
    return reply;
}

// Whether a client waits to be told to go on before it sends its body: one of HTTP/1.0 is not
// (the expectation is ignored), and is never sent an interim reply.
bool asksToGoOn(const HttpRequest& head) { return lowercase(head.header("expect")) == "100-continue" && head.version == "HTTP/1.1"; }

constexpr uint32_t kHeadEvents = EPOLLIN | EPOLLRDHUP | EPOLLET;

}  // namespace

bool HttpServer::Impl::watch(int fd, uint64_t tag, uint32_t events, int op) {
    epoll_event e{};
    e.events = events;
    e.data.u64 = tag;
    return ::epoll_ctl(epoll, op, fd, &e) == 0;
}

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
            if (tag == kBellTag || tag == kTimerTag) {
                uint64_t count;
                [[maybe_unused]] const ssize_t r = ::read(tag == kBellTag ? doorBell : doorTimer, &count, sizeof count);
                if (tag == kTimerTag) {
                    timerAt = Clock::time_point::max();
                    lookAgain();
                    leavingDueNow();
                } else {
                    // A place freed: newcomers need not wait for the timer.
                    listenerAt.reset();
                    roomAt.reset();
                }
                continue;
            }
            if (tag == kListenerTag) continue;
            if (tag & kLeavingTag) {
                atLeaving(tag);
                continue;
            }
            std::shared_ptr<Conn> conn;
            {
                std::lock_guard lock(connMutex);
                if (auto it = byId.find(tag); it != byId.end()) conn = it->second;
            }
            if (conn) atDoor(conn, events[i].events, peeked);
        }
        // The listener's queue and the line are looked at after every batch, not only when
        // the listener reports: heads looked at again in their hundreds (or a crowd's events)
        // would otherwise keep a newcomer waiting behind all of them.
        if (!stopped) takeNewcomers(peeked);
        armTimer();
    }
    // Stopping: whatever still waits at the door goes.
    std::vector<std::shared_ptr<Conn>> left;
    {
        std::lock_guard lock(connMutex);
        for (const std::shared_ptr<Conn>& conn : conns)
            if (conn->ours) left.push_back(conn);
    }
    for (const std::shared_ptr<Conn>& conn : left) closeAtDoor(conn);
    closeLeaving();
}

// --- Newcomers.

void HttpServer::Impl::takeNewcomers(std::vector<char>& peeked) {
    turnAway();
    const Clock::time_point now = Clock::now();
    if (listenerAt && now >= *listenerAt) listenerAt.reset();
    if (roomAt && now >= *roomAt) roomAt.reset();
    for (int taken = 0; taken < kTakenAtOnce && !stopped;) {
        bool room, lineRoom;
        size_t waiting, ready;
        {
            std::lock_guard lock(connMutex);
            room = open < connectionCap;
            full = !room;
            lineRoom = lineCount < lineMost;
            waiting = lineCount;
            ready = readyLine.size();
        }
        if (room) {
            // The line first, then the listener's queue.
            if (!seatWaiting(peeked) && (listenerAt || !takeOne(peeked, true))) return;
            ++taken;
            continue;
        }
        if (waiting && !roomAt) {
            // As many places are asked of those handed on as whole requests wait (a few at a
            // time), rather than one each time a place frees.
            Room made = Room::none;
            GivingWay round;
            for (size_t asked = 0; asked < std::clamp<size_t>(ready, 1, kMadeAtOnce); ++asked)
                if ((made = makeRoom(peeked, ready > 0, round)) != Room::coming) break;
            if (made == Room::made) continue;
            // A place that frees rings the doorway; room is looked for again a moment later
            // whatever happens.
            roomAt = secondsFromNow(kFullLook);
        }
        if (!lineRoom) {
            // The line is full: the rest wait in the kernel's queue until it moves.
            watchListener(false);
            return;
        }
        if (listenerAt || !takeOne(peeked, false)) return;
        ++taken;
    }
    // More may wait, in the listener's queue or in line: the doorway comes back to them once
    // the events that came meanwhile are seen to.
    watchListener(true);
    ring();
}

bool HttpServer::Impl::takeOne(std::vector<char>& peeked, bool placed) {
    auto conn = std::make_shared<Conn>();
    conn->addressLength = sizeof conn->address;
    int fd;
    do {
        fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&conn->address), &conn->addressLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
    if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            watchListener(true);
        } else {
            // Out of descriptors or memory: the listener rests a moment (its queue waits in
            // the kernel) instead of waking the doorway for nothing.
            watchListener(false);
            listenerAt = secondsFromNow(kFullLook);
        }
        return false;
    }
    conn->fd = fd;
    conn->since = Clock::now();
    {
        std::lock_guard lock(connMutex);
        conn->id = ++lastId;
        conn->deadline = secondsFromNow(limits.headerDeadline);
        admitConn(conn, !placed);
        armSweep(conn->deadline);
    }
    if (!watch(fd, conn->id, kHeadEvents, EPOLL_CTL_ADD)) {
        closeAtDoor(conn);
        return true;
    }
    // Most clients have sent their whole head by the time they are taken: it is looked at
    // now, rather than once its event comes round behind everyone else's.
    look(conn, peeked);
    return true;
}

bool HttpServer::Impl::seatWaiting(std::vector<char>& peeked) {
    std::shared_ptr<Conn> conn;
    bool wasReady;
    {
        std::lock_guard lock(connMutex);
        if (!readyLine.empty()) {
            conn = byId.at(readyLine.begin()->second);
        } else if (!(conn = firstInLine())) {
            return false;
        }
        wasReady = conn->ready;
        seat(*conn);
    }
    if (wasReady) {
        // Its request is whole: it is handed on now (nothing has changed since it was looked
        // at, but it is looked at whole again).
        conn->seen = SIZE_MAX;
        if (look(conn, peeked) == Look::unfinished) watch(conn->fd, conn->id, kHeadEvents);
    }
    return true;
}

// Every place is taken and a newcomer waits. The oldest head unfinished for longer than the
// floor gives way (looked at first: one whose head came whole meanwhile is handed on, and the
// next looked at); else one answered at the door and lingering goes now. Else, for a whole
// request (one still arriving could not use a place), one handed on is asked to give way (a
// reply whose client takes it too slowly among them), and its place frees as it closes.
HttpServer::Impl::Room HttpServer::Impl::makeRoom(std::vector<char>& peeked, bool whole, GivingWay& round) {
    const Clock::time_point floor =
        Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kHeadFloor));
    for (;;) {
        std::shared_ptr<Conn> head, answered;
        {
            std::lock_guard lock(connMutex);
            head = firstIn(headsAtDoor, Conn::Phase::door);
            answered = firstIn(lingeringAtDoor, Conn::Phase::lingering);
        }
        if (head && head->since <= floor) {
            if (look(head, peeked) == Look::settled) continue;
            evict(head);
            return Room::made;
        }
        if (answered) {
            dropWaiting(answered->fd);
            closeAtDoor(answered);
            return Room::made;
        }
        break;
    }
    if (!whole) return Room::none;
    {
        std::lock_guard lock(connMutex);
        if (giveWayToNewcomer(round)) return Room::coming;
    }
    return cutStalledReply(round) ? Room::coming : Room::none;
}

// Each newcomer in line that has waited its time without a place is told to come back.
void HttpServer::Impl::turnAway() {
    const Clock::time_point due =
        Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFullPatience));
    for (;;) {
        std::shared_ptr<Conn> first;
        {
            std::lock_guard lock(connMutex);
            first = firstInLine();
            if (!first || first->since > due) return;
            line.pop_front();
        }
        evict(first);
    }
}

std::optional<HttpServer::Impl::Clock::time_point> HttpServer::Impl::lineDue() {
    std::lock_guard lock(connMutex);
    const std::shared_ptr<Conn> first = firstInLine();
    if (!first) return std::nullopt;
    return first->since + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFullPatience));
}

std::shared_ptr<HttpServer::Impl::Conn> HttpServer::Impl::firstInLine() {
    while (!line.empty() && !line.front()->inLine) line.pop_front();  // seated or gone meanwhile
    return line.empty() ? nullptr : line.front();
}

void HttpServer::Impl::evict(const std::shared_ptr<Conn>& conn) {
    {
        std::lock_guard lock(connMutex);
        if (!conn->ours || conn->phase != Conn::Phase::door) return;
        late(*conn, Clock::now(), comeBack());
        if (!byId.count(conn->id)) return;  // it lingers apart, its place free
    }
    // No room to linger: it goes at once.
    dropWaiting(conn->fd);
    closeAtDoor(conn);
}

void HttpServer::Impl::watchListener(bool watched) {
    if (watched == listenerWatched) return;
    listenerWatched = watched;
    watch(listener, kListenerTag, EPOLLIN, watched ? EPOLL_CTL_ADD : EPOLL_CTL_DEL);
}

// The timer is set for the first resting head due, or for when the listener is looked at again.
void HttpServer::Impl::armTimer() {
    Clock::time_point at = resting.empty() ? Clock::time_point::max() : resting.front().first;
    for (const std::optional<Clock::time_point>& due : {listenerAt, roomAt, lineDue()})
        if (due) at = std::min(at, *due);
    if (const std::optional<Clock::time_point> closing = nextLeaving()) at = std::min(at, *closing);
    if (at == timerAt) return;
    timerAt = at;
    itimerspec when{};
    if (at != Clock::time_point::max()) {
        // The steady clock is CLOCK_MONOTONIC; a time of zero would disarm the timer.
        const auto since = std::max<Clock::duration>(at.time_since_epoch(), std::chrono::nanoseconds(1));
        when.it_value.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(since).count();
        when.it_value.tv_nsec = (since - std::chrono::seconds(when.it_value.tv_sec)).count();
    }
    ::timerfd_settime(doorTimer, TFD_TIMER_ABSTIME, &when, nullptr);
}

void HttpServer::Impl::lookAgain() {
    const Clock::time_point now = Clock::now();
    while (!resting.empty() && resting.front().first <= now) {
        std::shared_ptr<Conn> conn = resting.front().second.lock();
        resting.pop_front();
        if (!conn || !conn->resting) continue;
        conn->resting = false;
        std::lock_guard lock(connMutex);
        // Asked for its bytes again: a socket that holds some reports them at once.
        if (conn->ours && conn->phase == Conn::Phase::door && byId.count(conn->id)) watch(conn->fd, conn->id, kHeadEvents);
    }
}

// --- Heads.

void HttpServer::Impl::atDoor(const std::shared_ptr<Conn>& conn, uint32_t events, std::vector<char>& peeked) {
    Conn::Phase phase;
    bool ours;
    {
        std::lock_guard lock(connMutex);
        phase = conn->phase;
        ours = conn->ours;
    }
    const bool ending = events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR);
    // A head resting reports only its end, which may come with its last bytes: they are
    // looked at before it is judged.
    if (ours && ((events & EPOLLIN) || ending) && phase == Conn::Phase::door) {
        const Look looked = look(conn, peeked);
        if (looked == Look::ready) {
            // Whole, waiting for a place; one that only half-closed is answered once it has one.
            if (events & (EPOLLHUP | EPOLLERR)) closeAtDoor(conn);
            return;
        }
        if (looked == Look::unfinished) {
            if (conn->looks > kEagerLooks && !ending) rest(conn);
        } else {
            // Handed on as its client sent its end (or refused, and lingering apart).
            std::lock_guard lock(connMutex);
            ours = conn->ours;
            if (ours) return;
        }
    }
    if (!ours) {
        // Handed on: only its client's end is watched here. A relayed one's socket ends only
        // as its relay passes the client's end on or gives up; an event of the client's own
        // socket, which the relay took over after the event came, says nothing.
        if (relayedAndOpen(*conn)) return;
        if (events & (EPOLLHUP | EPOLLERR)) depart(*conn);
        else if (events & EPOLLRDHUP) clientEnded(conn);
        return;
    }
    if ((events & EPOLLIN) && phase != Conn::Phase::door) {
        // Answered, or going: what it still sends is read and dropped, so that closing it
        // does not reset its connection before it has read its reply.
        dropWaiting(conn->fd);
    }
    if (ending) closeAtDoor(conn);
}

// Looks at the head come so far: a whole one is handed on (or refused), a longer one than
// any head may be is refused; else it waits for more.
HttpServer::Impl::Look HttpServer::Impl::look(const std::shared_ptr<Conn>& conn, std::vector<char>& peeked) {
    if (conn->ready) return Look::ready;
    int waiting = 0;
    if (conn->looks > 0 && ::ioctl(conn->fd, FIONREAD, &waiting) == 0 && static_cast<size_t>(waiting) == conn->seen)
        return Look::unfinished;  // nothing more since the last look
    const ssize_t n = ::recv(conn->fd, peeked.data(), peeked.size(), MSG_PEEK | MSG_DONTWAIT);
    ++conn->looks;
    if (n <= 0) return Look::unfinished;  // its end, if it came, is an event of its own
    conn->seen = static_cast<size_t>(n);
    conn->heard.store(true, std::memory_order_relaxed);
    const std::string_view seen(peeked.data(), static_cast<size_t>(n));
    if (const size_t end = headEnd(seen); end != std::string_view::npos) {
        const std::string_view whole = seen.substr(0, end);
        if (!wellFormedHead(whole)) {
            refuseAtDoor(conn, 400, "The request was not understood.\n");
            return Look::settled;
        }
        HttpRequest head;
        head.version = versionOf(whole);
        head.headers = headFields(whole);
        const std::variant<Framing, int> framed = framing(head);
        if (const int* status = std::get_if<int>(&framed)) refuseAtDoor(conn, *status, unframedText(*status));
        else if (std::get<Framing>(framed).chunked) return chunkedAtDoor(conn, head, end, seen);
        else {
            // In line, it counts as whole once its body has come, or as much of it as can be
            // seen here, or it waits to be told to send it.
            const size_t length = std::get<Framing>(framed).length, had = std::min(seen.size() - end, length);
            const bool come = had == length || seen.size() > headRoom(limits) || asksToGoOn(head);
            if (readAlike(whole)) return handOn(conn, end, length, come);
            // The rest of its body follows through the relay.
            const std::string over = madeOver(whole, length, seen.substr(end, had));
            return handOn(conn, end, had, come, &over, length - had);
        }
        return Look::settled;
    }
    if (seen.size() > headRoom(limits)) {
        refuseAtDoor(conn, 431, "The request's head is too large.\n");
        return Look::settled;
    }
    return Look::unfinished;
}

HttpServer::Impl::Look HttpServer::Impl::chunkedAtDoor(const std::shared_ptr<Conn>& conn, const HttpRequest& head, size_t end,
                                                       std::string_view seen) {
    const ChunkedBody body = chunkedBody(seen.substr(end));
    if (body.state == ChunkedBody::State::malformed) {
        refuseAtDoor(conn, 400, kChunksText);
        return Look::settled;
    }
    {
        std::lock_guard lock(connMutex);
        conn->promised = body.data;
    }
    // libmicrohttpd, which reads the body after the door, takes no white space there, nor
    // reads a head that is not read alike: such a body is read whole here and made over.
    const bool alike = !body.spaced && readAlike(seen.substr(0, end));
    if (body.state == ChunkedBody::State::whole) {
        if (alike) return handOn(conn, end, body.length);
        const std::string data = chunkedData(seen.substr(end, body.length));
        const std::string over = madeOver(seen.substr(0, end), data.size(), data);
        return handOn(conn, end, body.length, true, &over);
    }
    // One that comes past what the door can see, or whose client waits to be told to go on,
    // is read on by libmicrohttpd, its lines then that library's to judge, once the screen has
    // held what its chunks promise so far to the request's limit. A line cut off where the
    // door's sight ends is judged by what came of it.
    const bool waits = end == seen.size() && asksToGoOn(head);
    if (!waits && seen.size() <= headRoom(limits) && body.length <= headRoom(limits) - end) return Look::unfinished;
    if (body.open > kLongestChunkLine) refuseAtDoor(conn, 413, kChunkLineText);
    else if (!alike) refuseAtDoor(conn, 413, kChunkedTooLargeText);
    else return handOn(conn, end, body.length);
    return Look::settled;
}

// A head that comes in dribbles is looked at again after a while, not at each of its bytes:
// the doorway stops asking for them (its end is still watched).
void HttpServer::Impl::rest(const std::shared_ptr<Conn>& conn) {
    std::lock_guard lock(connMutex);
    if (!byId.count(conn->id)) return;  // answered meanwhile, and lingering apart
    conn->resting = true;
    watch(conn->fd, conn->id, kEndEvents);
    resting.emplace_back(secondsFromNow(kDribbleLook), conn);
}

HttpServer::Impl::Look HttpServer::Impl::handOn(const std::shared_ptr<Conn>& conn, size_t headBytes, size_t bodyBytes,
                                                bool whole, const std::string* madeOver, size_t owed) {
    {
        std::lock_guard lock(connMutex);
        if (conn->phase != Conn::Phase::door) return Look::settled;  // it was late meanwhile
        if (conn->inLine) {
            if (!whole) return Look::unfinished;
            // Whole, in line: only its end is watched until it has a place.
            conn->ready = true;
            conn->resting = false;
            readyLine.emplace(conn->since, conn->id);
            watch(conn->fd, conn->id, kEndEvents);
            return Look::ready;
        }
        if (madeOver && !relayFrom(*conn, *madeOver, headBytes + bodyBytes, owed)) {
            late(*conn, Clock::now(), comeBack());
            return Look::settled;
        }
        conn->phase = Conn::Phase::head;
        conn->ours = false;
        conn->headBytes = headBytes;
        conn->bodyBytes = bodyBytes;
        handing[conn->fd] = conn;
    }
    conn->resting = false;
    ::setsockopt(conn->fd, SOL_SOCKET, SO_RCVBUF, &kBodyBuffer, sizeof kBodyBuffer);
    // From here the doorway only watches for its client's end.
    watch(conn->fd, conn->id, kEndEvents);
    if (MHD_add_connection(daemon, conn->fd, reinterpret_cast<const sockaddr*>(&conn->address), conn->addressLength) != MHD_YES) {
        // libmicrohttpd has closed it.
        std::lock_guard lock(connMutex);
        handing.erase(conn->fd);
        forget(*conn);
    }
    return Look::settled;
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
    conn->resting = false;
    ::close(conn->fd);  // the doorway's watch on it goes with it
}

}  // namespace nolby::service
