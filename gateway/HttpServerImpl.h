#pragma once
// The insides of the HTTP layer, shared by its source files: the doorway (HttpDoor.cpp), the
// connections, their deadlines and their room (HttpConnections.cpp), the requests on them
// (HttpExchange.cpp), and starting and stopping (HttpServer.cpp).
//
// A connection's life: the doorway takes it in (into its line while no place is free, until
// one is) and waits for its head (phase door), and for a chunked body too; once the head is
// whole and it has a place it is handed to
// libmicrohttpd (head), whose loop reads its body (body), waits for its reply to be decided
// (answering) and writes it (replying); a late one gets 408 and lingers a moment (lingering)
// before it is closed (closing). One closed while its client may still send, or before its
// client took what was written, lingers outside its place (HttpClosing.cpp). Locks, in the
// order they may be taken: connMutex, an exchange's mutex or budget, a stream's, a
// connection's sleep, the gate; the lingering connections' own lock is taken under any of
// them and takes none.

#include "Admission.h"
#include "HttpServer.h"
#include "WorkerPool.h"

#include <microhttpd.h>

#include <sys/epoll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace nolby::service {

struct HttpServer::Impl {
    using Clock = std::chrono::steady_clock;
    struct Exchange;

    // What the doorway's events are tagged with, besides connections' ids.
    static constexpr uint64_t kListenerTag = ~uint64_t(0);
    static constexpr uint64_t kBellTag = ~uint64_t(0) - 1;
    static constexpr uint64_t kTimerTag = ~uint64_t(0) - 2;
    // Lingering connections' tags have this bit, beside a count of their own.
    static constexpr uint64_t kLeavingTag = uint64_t(1) << 62;
    // What the doorway watches of a connection handed on: its client's end (hang-ups and
    // errors come whatever is asked).
    static constexpr uint32_t kEndEvents = EPOLLRDHUP | EPOLLET;
    // The kernel's receive buffer of a connection until its head is whole (set on the
    // listener, so those still in its queue have it too): however a client cuts its bytes, the
    // kernel holds no more than about twice this for it (left alone, it lets the buffer of a
    // head sent a byte a segment grow to megabytes). A head that fits libmicrohttpd's pool fits
    // here. Once handed on, a connection gets room for its body.
    static constexpr int kDoorBuffer = 16 << 10;
    static constexpr int kBodyBuffer = 256 << 10;
    // The kernel's send buffer of a connection once its reply begins (the kernel counts twice
    // this): about what its stream may hold, so a client that reads nothing costs the kernel
    // that much, not the megabytes it would let the buffer grow to.
    static constexpr int kReplyBuffer = 64 << 10;
    // While every place is taken, newcomers wait in the doorway's line, holding no place, and
    // a head unfinished for longer than this gives way to them. Each is told to come back (503
    // with Retry-After) once it has waited kFullPatience without a place. Room is looked for
    // again this often meanwhile.
    static constexpr double kHeadFloor = 1;
    static constexpr double kFullPatience = 2;
    static constexpr double kFullLook = 0.1;
    // While a newcomer waits, a reply whose client has no room for more of it and has taken
    // less than kProgressStep of it in kProgressWindow (as a body is judged) gives way too;
    // one that has had nothing sent for this long is judged so however it is measured.
    static constexpr double kStallFloor = 2;
    // A head still unfinished after this many looks arrives in dribbles: it is looked at again
    // only this often, not at each of its segments.
    static constexpr unsigned kEagerLooks = 4;
    static constexpr double kDribbleLook = 0.1;
    // A client that sent its end after a whole request (it closed, or only half-closed) is
    // looked at this often, this many times, to learn which.
    static constexpr double kEndLook = 0.25;
    static constexpr int kEndLooks = 8;
    // How long a client written to in order to learn whether it went has to answer with a
    // reset when it did (over loopback the reset comes at once); one that cannot be written to
    // just now is tried again after as long, up to this many times in all.
    static constexpr double kResetWait = 0.02;
    static constexpr int kAskRounds = 5;
    // A body arrives at a useful rate while each step of it takes no longer than the window
    // (64 KB a second); one that falls behind gives way to bodies that need the budget and
    // to connections that need a place.
    static constexpr size_t kProgressStep = 32 << 10;
    static constexpr double kProgressWindow = 0.5;
    // How long a body waits for the budget before it is told to try again (503); once it has
    // waited kLargerGiveWay, bodies holding more than it would give way to it (503), so that no
    // crowd of bodies, however it is spread, keeps a smaller one out.
    static constexpr double kBudgetPatience = 3;
    static constexpr double kLargerGiveWay = 0.5;
    // How often bodies waiting for budget look again (as bodies fall behind and give way).
    static constexpr double kWaitingLook = 0.1;

    // One connection, from its accept to its close.
    struct Conn : std::enable_shared_from_this<Conn> {
        enum class Phase { door, head, body, answering, replying, lingering, closing };
        uint64_t id = 0;
        int fd = -1;
        sockaddr_storage address{};
        socklen_t addressLength = 0;

        // Under connMutex.
        Phase phase = Phase::door;
        bool ours = true;    // the doorway holds it (and closes it); false once handed on
        Clock::time_point deadline;
        std::list<std::shared_ptr<Conn>>::iterator at;
        std::weak_ptr<Exchange> exchange;  // the request on it
        // As the doorway handed it on: the bytes of its head, and of its body by its framing
        // (of a chunked one still coming, the fewest it can have), and the data a chunked
        // body's sizes promised as far as the doorway saw.
        size_t headBytes = 0, bodyBytes = 0, promised = 0;
        bool whole = false;     // its request was taken whole (libmicrohttpd read all of it)
        bool stalled = false;   // made to give way, its client having stopped taking its reply
        bool timedOut = false;  // closed by libmicrohttpd's own time-out

        // The doorway's own, while it holds it: when it came, how often its head was looked
        // at and how many bytes it had then, and whether it is looked at on a timer.
        Clock::time_point since;
        unsigned looks = 0;
        size_t seen = 0;
        bool resting = false;
        // In the doorway's line, holding no place yet (under connMutex); `ready` once its
        // request has come as far as the doorway would hand it on.
        bool inLine = false;
        bool ready = false;
        // The doorway's, while its reply is written and newcomers wait: the bytes its client had
        // taken when it last took a step of kProgressStep (or had nothing waiting), when, and
        // when it was last looked at.
        uint64_t takenMark = 0;
        Clock::time_point takenAt, takenLook;
        bool relayed = false;    // handed on through a relay (under connMutex)

        // Put aside by libmicrohttpd and woken, under `sleep`; `gone` once its client went;
        // `ended` once its client sent its end (closed, or half-closed after its request), and
        // `probed` once something was written to learn which.
        std::mutex sleep;
        MHD_Connection* connection = nullptr;
        bool aside = false;
        bool probed = false;
        std::atomic<bool> gone{false};
        std::atomic<bool> ended{false};
        // Some of its head came: set by the doorway as it looks, read by the deadlines. It
        // guards nothing else, so it needs no lock: a deadline that passes as the first bytes
        // come either sees them (408) or not (a quiet close), with or without one.
        std::atomic<bool> heard{false};

        // Whether its phase has a deadline.
        bool timed() const { return phase == Phase::door || phase == Phase::head || phase == Phase::body || phase == Phase::lingering; }
    };

    // One request: its head, its body, and its reply on the way.
    struct Exchange {
        Impl& server;
        std::shared_ptr<Conn> conn;
        MHD_Connection* connection;
        HttpRequest request;
        Admit admit;
        bool entered = false;    // counted in against admit.who
        size_t upTo = 0;         // the most room its body is given: its length as the head gave it, else its limit
        bool screened = false;
        bool answering = false;  // its body is whole; a worker decides its reply
        std::optional<HttpResponse> refusal;  // for a body that went wrong on its way in
        std::atomic<bool> expired{false};     // late, or made to give way: its connection is going

        // Its share of the body budget, and how its body arrives.
        std::mutex budget;
        size_t claimed = 0;                       // bytes of the budget it holds
        Clock::time_point began;                  // when its head was let through
        Clock::time_point progressAt;             // when its body last came another step on
        size_t progressMark = 0;                  // the bytes it had then
        std::optional<Clock::time_point> waited;  // when it began to wait for budget

        std::mutex mutex;  // guards the reply on its way
        bool aside = false;
        std::optional<HttpResponse> reply;
        std::shared_ptr<HttpStream> stream;  // once its streamed reply is queued
        bool events = false;                 // that stream is of server-sent events
        std::shared_ptr<HttpLater> later;    // while its reply is decided elsewhere

        Exchange(Impl& s, std::shared_ptr<Conn> c, MHD_Connection* m) : server(s), conn(std::move(c)), connection(m) {}
        ~Exchange();
        // Gives its share of the budget beyond `keep` bytes back to the admission at once;
        // the bytes given back. The second is for a caller that holds `budget` already.
        size_t giveBack(size_t keep = 0);
        size_t giveBack(const std::unique_lock<std::mutex>& held, size_t keep = 0);
        // Whether its body has stopped arriving at a useful rate.
        bool slow(Clock::time_point now);
        // Its streamed reply, once queued.
        std::shared_ptr<HttpStream> queuedStream();
    };

    // What a streamed reply's content reader works with.
    struct StreamLink {
        Impl* server;
        std::shared_ptr<Conn> conn;
        std::shared_ptr<HttpStream> stream;
    };

    // A socket closing with a linger: what its client still sends is read and dropped until
    // it closes, or until its time passes.
    struct Leaving {
        int fd = -1;
        size_t untaken = 0;  // bytes its client had not taken at the last look
        size_t dropped = 0;  // bytes it sent meanwhile
    };

    // A request the doorway made over and hands on through a pair of sockets of its own
    // (HttpRelayed.cpp): the thread that carries it, its client's socket while the thread has
    // it open (under relayMutex), and whether it has ended (it is joined then).
    struct Relayed {
        std::thread thread;
        int client = -1;
        bool cut = false;  // made to give way to a newcomer
        std::atomic<bool> ended{false};
    };
    // Requests relayed at a time; past that the oldest gives way to a newcomer.
    static constexpr size_t kMostRelayed = 16;

    HttpLimits limits;
    Screen screen;
    Handler handler;
    Admission admission;
    std::unique_ptr<Timers> timers;
    WorkerPool quick, slow;

    int listener = -1;
    std::atomic<int> port{-1};
    MHD_Daemon* daemon = nullptr;
    size_t connectionCap = 0;
    std::atomic<bool> stopped{false};
    // Waking a connection holds this shared; once the daemon is going nothing is woken. By
    // then every thread that could wake one (workers, timers, the doorway) has ended.
    std::shared_mutex gate;
    bool daemonGone = false;
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;

    // The doorway's thread and what it waits on; the rest is its own.
    std::thread doorThread;
    int epoll = -1;
    int doorBell = -1;   // an eventfd: stop, or a place freed while all were taken
    int doorTimer = -1;  // a timerfd: heads resting, or the listener to look at again
    bool listenerWatched = true;
    Clock::time_point timerAt = Clock::time_point::max();
    std::optional<Clock::time_point> listenerAt;  // when the listener is looked at again
    std::optional<Clock::time_point> roomAt;      // when room is looked for again
    // Newcomers waiting for a place, in the order they came (those given one meanwhile are
    // passed over as they come to the front), and those whose requests are whole, by when
    // they came; under connMutex. At most lineMost wait (fewer when descriptors are short).
    std::deque<std::shared_ptr<Conn>> line;
    std::set<std::pair<Clock::time_point, uint64_t>> readyLine;
    size_t lineCount = 0;
    size_t lineMost = 1024;
    std::deque<std::pair<Clock::time_point, std::weak_ptr<Conn>>> resting;  // heads, by when due

    // Sockets closing with a linger, by tag, and their tags by when due (all linger alike, so
    // in the order they began). Any thread adds; the doorway looks after them.
    std::mutex leavingMutex;
    std::unordered_map<uint64_t, Leaving> leaving;
    std::deque<std::pair<Clock::time_point, uint64_t>> leavingDue;
    uint64_t lastLeaving = 0;
    size_t leavingMost = 256;  // fewer when descriptors beyond the connections are short

    // Requests made over, and what wakes their threads at stop (an eventfd).
    std::mutex relayMutex;
    std::list<Relayed> relays;
    int relayStop = -1;
    double relayPatience = 30;  // seconds a client may take nothing of what waits for it

    // Connections, oldest first, by id, and those being handed to libmicrohttpd by their
    // descriptor; the requests that hold a reply in the making; bodies waiting for budget.
    std::mutex connMutex;
    std::list<std::shared_ptr<Conn>> conns;
    std::unordered_map<uint64_t, std::shared_ptr<Conn>> byId;
    std::unordered_map<int, std::shared_ptr<Conn>> handing;
    // Those that room is made of while every place is taken, each by id (so in the order they
    // came): heads at the door holding a place, bodies arriving, replies being written, and
    // those lingering, answered at the door or handed on. Each joins as it comes to its phase
    // and leaves as it closes; one found past its phase (none comes back to one) is dropped
    // as it is come to. Room is found without looking at every connection.
    std::set<uint64_t> headsAtDoor, bodiesComing, repliesGoing, lingeringAtDoor, lingeringHandedOn;
    uint64_t lastId = 0;
    size_t open = 0;
    bool full = false;  // the doorway found every place taken: one that frees rings it
    std::unordered_set<std::shared_ptr<Exchange>> live;
    std::vector<std::weak_ptr<Exchange>> waiting;
    bool waitTimer = false;                       // a look at the waiting is due
    // The deadlines are looked at on a timer due when the next one is, and none while none is.
    Timers::Ticket sweepTicket;
    Clock::time_point sweepAt = Clock::time_point::max();  // when the next deadline is looked at
    // The most connections open since memory was last handed back (the most bytes of bodies
    // claimed is the admission's peak).
    size_t peakOpen = 0;
    bool trimDue = false;

    Impl(HttpLimits l, Screen s, Handler h);
    ~Impl();

    // --- HttpServer.cpp: starting and stopping.
    int bind(int wanted, std::string& why);
    void stop();
    void stopDoor();  // the doorway ends: nothing comes in after, and nothing is late

    // --- HttpDoor.cpp: the doorway.
    void door();
    void takeNewcomers(std::vector<char>& peeked);
    // Takes a newcomer from the listener's queue, into a place or into the line; false once
    // none waits (or none can be taken now).
    bool takeOne(std::vector<char>& peeked, bool placed);
    // A free place goes to the newcomer in line that has waited longest, one whose request is
    // whole before any other; whether one waited.
    bool seatWaiting(std::vector<char>& peeked);
    enum class Room { made, coming, none };
    // Those handed on that may give way to newcomers in one round of making room, each
    // looked for once in the round rather than once for each place asked: bodies not arriving
    // at a useful rate, stalest first, and replies taken too slowly, slowest first.
    struct GivingWay {
        std::optional<std::deque<std::shared_ptr<Conn>>> bodies, replies;
    };
    // All places are taken and a newcomer waits (`whole`: one whose request is whole): a place
    // made now, one that frees soon, or none.
    Room makeRoom(std::vector<char>& peeked, bool whole, GivingWay& round);
    void turnAway();  // newcomers that waited past patience are told to come back
    std::optional<Clock::time_point> lineDue();  // when the first in line has waited its time
    // Under connMutex: the newcomer that has waited longest in line (those seated or gone
    // meanwhile are passed over), or none.
    std::shared_ptr<Conn> firstInLine();
    void watchListener(bool watched);
    void armTimer();
    void lookAgain();  // resting heads that are due
    void atDoor(const std::shared_ptr<Conn>& conn, uint32_t events, std::vector<char>& peeked);
    // settled: handed on, refused or gone; ready: whole, waiting in line for a place.
    enum class Look { unfinished, ready, settled };
    Look look(const std::shared_ptr<Conn>& conn, std::vector<char>& peeked);
    void rest(const std::shared_ptr<Conn>& conn);
    // Hands a whole head on (`whole`: its body too has come as far as it can at the door); one
    // waiting in line is only marked ready. With `madeOver`, the request as libmicrohttpd is
    // to read it instead of the `headBytes + bodyBytes` its client sent, `owed` bytes of its
    // body still to come: it is handed on through a relay.
    Look handOn(const std::shared_ptr<Conn>& conn, size_t headBytes, size_t bodyBytes, bool whole = true,
                const std::string* madeOver = nullptr, size_t owed = 0);
    void refuseAtDoor(const std::shared_ptr<Conn>& conn, int status, const std::string& text);
    void closeAtDoor(const std::shared_ptr<Conn>& conn);
    // Whether a whole head's chunked body has come whole, or as far as the door reads it (it
    // is handed on), is refused, or is still to come (Look::unfinished).
    Look chunkedAtDoor(const std::shared_ptr<Conn>& conn, const HttpRequest& head, size_t end, std::string_view seen);
    // An unfinished head gives way to a newcomer: told to come back, and closed.
    void evict(const std::shared_ptr<Conn>& conn);
    void ring();  // wakes the doorway
    // Asks the doorway's epoll for (EPOLL_CTL_ADD), or changes (_MOD) or drops (_DEL), a
    // descriptor's events under a tag; whether it took.
    bool watch(int fd, uint64_t tag, uint32_t events, int op = EPOLL_CTL_MOD);

    // --- HttpConnections.cpp: connections, their deadlines, room, sleep and budget.
    static void onConnection(void* cls, MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code);
    void connection(MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code);
    // Under connMutex: it takes a place, or (`inLine`) a spot in the doorway's line.
    void admitConn(const std::shared_ptr<Conn>& conn, bool inLine = false);
    void seat(Conn& conn);  // under connMutex: one in line takes a place
    void leaveLine(Conn& conn);  // under connMutex: one in line leaves it (seated or gone)
    void forget(Conn& conn);  // under connMutex: it has closed
    // Under connMutex: a connection handed on that can give way (one lingering, else a body
    // not arriving at a useful rate, which is told 408); whether one was asked to.
    bool giveWayToNewcomer(GivingWay& round);
    // Not under connMutex: the reply whose client has been taking it slower than the floor
    // for longest is cut off; whether one was.
    bool cutStalledReply(GivingWay& round);
    // Under connMutex: its exchange, when it is a body not arriving at a useful rate; those,
    // stalest first.
    std::shared_ptr<Exchange> slowBody(const Conn& conn, Clock::time_point now);
    std::deque<std::shared_ptr<Conn>> slowBodies(Clock::time_point now);
    // Not under connMutex: replies whose clients take them slower than the floor, slowest
    // first.
    std::deque<std::shared_ptr<Conn>> slowReplies();
    // Under connMutex: the first of `ids` in `phase` that holds a place, and all of them;
    // those past it are dropped on the way.
    std::shared_ptr<Conn> firstIn(std::set<uint64_t>& ids, Conn::Phase phase);
    std::vector<std::shared_ptr<Conn>> allIn(std::set<uint64_t>& ids, Conn::Phase phase);
    // Under connMutex: `take` is given each of `ids` still in `phase`, in order, until it says
    // false; those past it are dropped on the way.
    template <class Take>
    void eachIn(std::set<uint64_t>& ids, Conn::Phase phase, Take take);
    void close(Conn& conn);   // under connMutex: its next read sees the end
    // Under connMutex: its request is refused (408, unless another reply is given), and it
    // lingers a moment before it is closed.
    void late(Conn& conn, Clock::time_point now, const std::string& reply = "");
    void phase(Conn& conn, Conn::Phase p);        // under connMutex
    void armSweep(Clock::time_point at);           // under connMutex
    void deadlines();                              // a timer's: those due are looked at
    bool sweep(Clock::time_point now);             // under connMutex; whether budget was freed
    // Puts a connection aside until resume(); false (nothing done) when its client went. On
    // the connection's own thread, inside one of libmicrohttpd's calls.
    bool suspend(Conn& conn);
    void resume(Conn& conn);

    // --- HttpClosing.cpp: how connections end.
    // Under connMutex, as libmicrohttpd is about to close a connection's socket: reset for a
    // client that stalled or went, a linger for one that may still send or has not taken all
    // that was written, else nothing (an orderly close).
    void settle(Conn& conn);
    // Takes a socket over to close it with a linger (shut for writing now); `watched`: the
    // doorway watches it already. False (nothing done) when no more may linger just now.
    bool leave(int fd, bool watched);
    // The doorway's: an event of a lingering socket; those due; the first due.
    void atLeaving(uint64_t tag);
    void leavingDueNow();
    std::optional<Clock::time_point> nextLeaving();
    void closeLeaving();  // at stop: they all close

    // --- HttpRelayed.cpp: requests made over, handed on through a relay.
    // Under connMutex, at the door: takes the `sent` bytes of its request off the client's
    // socket, puts `madeOver` in their place on a socket pair, and gives the connection the
    // pair's other end, its client's socket going to a relay that carries `owed` bytes more of
    // its body. Past the most relayed at once the oldest relay gives way. False when the pair
    // cannot be made (the connection keeps its client's socket; its request has been taken
    // off it only if the relay's thread could not start).
    bool relayFrom(Conn& conn, const std::string& madeOver, size_t sent, size_t owed);
    // The relay's thread: carries `owed` bytes of the body from `client` to `inner`, and what
    // libmicrohttpd writes on `inner` back (an HTTP/1.1 client may be sent an interim reply,
    // with `interim`).
    void relay(Relayed& relayed, int inner, bool interim, size_t owed);
    void stopRelays();  // at stop: every relay ends, and its thread is joined
    // Whether a connection is relayed and its relay's socket has not ended (an event of it
    // then came from the client's own socket, taken over since).
    bool relayedAndOpen(const Conn& conn);

    // --- HttpDepartures.cpp: clients that go.
    // Its client went: it is woken (when put aside) to see that.
    void depart(Conn& conn);
    // Its client sent its end: whether it closed or only half-closed is found out.
    void clientEnded(const std::shared_ptr<Conn>& conn);
    void followEnd(const std::weak_ptr<Conn>& weak, int looked);
    // Writes what a client that is still there takes without harm, so that one that has gone
    // answers with a reset; whether it did.
    bool probe(Exchange& ex);
    // Whether a connection's client has closed it, looking at its socket; under connMutex,
    // for a connection still open.
    static bool left(const Conn& conn);
    // Whether it reset the connection; under connMutex, for a connection still open.
    static bool reset(const Conn& conn);
    // Under connMutex, for a connection still open whose client sent its end: whether its
    // request's body can no longer come whole (it is cut short for good).
    static bool bodyCut(const Conn& conn);
    // Under connMutex: its client is gone; it is woken (or its reading is) to see that.
    void endGone(Conn& conn);
    // Bodies that may give way to `except` (see there) do until `wanted` bytes of budget are
    // free; whether any did.
    bool giveWay(size_t wanted, const Exchange* except);
    void budgetFreed();
    void wakeWaiting();  // not under connMutex: bodies waiting for budget look again
    void loadFell();  // under connMutex: memory may go back once load has fallen
    void trim();

    // --- HttpExchange.cpp: requests.
    static MHD_Result onRequest(void* cls, MHD_Connection* c, const char* url, const char* method, const char* version,
                                const char* upload, size_t* uploadSize, void** context);
    static void onCompleted(void* cls, MHD_Connection* c, void** context, MHD_RequestTerminationCode code);
    MHD_Result head(const std::shared_ptr<Exchange>& holder, const char* url, const char* method, const char* version);
    std::optional<HttpResponse> screened(Exchange& ex);
    // Takes what it can of a body's bytes; how many it took (0: it waits for budget), or none
    // when its client went meanwhile.
    std::optional<size_t> body(Exchange& ex, const char* bytes, size_t size);
    MHD_Result complete(const std::shared_ptr<Exchange>& holder);
    void answer(const std::shared_ptr<Exchange>& ex);
    void keepForReply(Exchange& ex, size_t holds);
    void deliver(Exchange& ex, HttpResponse res);
    MHD_Result queue(Exchange& ex, HttpResponse res);
    // Its client went: whatever makes its reply is told.
    static void abandon(Exchange& ex);
    static ssize_t read(void* cls, uint64_t, char* into, size_t max);
    // Ends a streamed reply short from its content reader (see there why not as an error).
    static ssize_t cutShort(Conn& conn, char* into);
    static void unlink(void* cls);
    size_t endDeparted(const std::string& who, const HttpRequest& asking);
};

// What a body of `bytes` costs while its request is answered: its bytes, and the JSON read
// from them (a handler's parse holds both for a moment).
inline size_t bodyCost(size_t bytes) { return bytes > SIZE_MAX / 2 ? SIZE_MAX : bytes * 2; }

// Plain replies of the layer's own.
HttpResponse plainReply(int status, const std::string& text);
inline constexpr const char* kBusyText = "The gateway is busy just now; try again in a moment.\n";
inline constexpr const char* kTooLargeText = "The request body is too large.\n";
// What a head whose body's framing is refused (framing()'s status) is told, at the door or
// once screened.
inline const char* unframedText(int status) { return status == 413 ? kTooLargeText : "The request body's length is unclear.\n"; }
// A 503 that says when to try again.
HttpResponse busyReply(const std::string& text = kBusyText);
// The interim reply that tells a client to go on, or asks one whose end came whether it went.
inline constexpr std::string_view kGoOn = "HTTP/1.1 100 Continue\r\n\r\n";
// A reply written straight to a connection's socket, for the moments libmicrohttpd has no
// reply to send (at the door, a head or body that never ends, a connection turned away),
// closing after it.
std::string wireReply(int status, const std::string& text, const HttpFields& fields = {});
void sendNow(int fd, std::string_view bytes);
// Reads and drops up to `count` bytes waiting in a socket (what the doorway has seen of a
// request made over; all of it, so that closing the socket ends it in order, what was written
// to it arriving, rather than with a reset).
void dropWaiting(int fd, size_t count = SIZE_MAX);
std::chrono::steady_clock::time_point secondsFromNow(double seconds);

}  // namespace nolby::service
