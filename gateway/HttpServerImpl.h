#pragma once
// The insides of the HTTP layer, shared by its source files: the doorway (HttpDoor.cpp), the
// connections, their deadlines and their room (HttpConnections.cpp), the requests on them
// (HttpExchange.cpp), and starting and stopping (HttpServer.cpp).
//
// A connection's life: the doorway accepts it and waits for its head (phase door); once the
// head is whole it is handed to libmicrohttpd (head), whose loop reads its body (body) and
// waits for its reply to be decided and written (answering); a late one gets 408 and lingers
// a moment (lingering) before it is closed (closing). Locks, in the order they may be taken:
// connMutex, an exchange's mutex or budget, a stream's, a connection's sleep, the gate.

#include "Admission.h"
#include "HttpServer.h"
#include "WorkerPool.h"

#include <microhttpd.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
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
    // A body arrives at a useful rate while each step of it takes no longer than the window
    // (64 KB a second); one that falls behind gives way to bodies that need the budget and
    // to connections that need a place.
    static constexpr size_t kProgressStep = 32 << 10;
    static constexpr double kProgressWindow = 0.5;
    // How long a body waits for the budget before it is told to try again (503).
    static constexpr double kBudgetPatience = 3;
    // How often bodies waiting for budget, and connections waiting for a place, look again
    // (as bodies fall behind and give way).
    static constexpr double kWaitingLook = 0.1;
    // Connections that may wait at the door for a place, beyond the cap.
    static constexpr size_t kWaitingRoom = 64;

    // One connection, from its accept to its close.
    struct Conn : std::enable_shared_from_this<Conn> {
        enum class Phase { door, head, body, answering, lingering, closing };
        uint64_t id = 0;
        int fd = -1;
        sockaddr_storage address{};
        socklen_t addressLength = 0;

        // Under connMutex.
        Phase phase = Phase::door;
        bool ours = true;    // the doorway holds it (and closes it); false once handed on
        bool heard = false;  // some of a head came
        bool waits = false;  // it came with every place taken: it waits at the door for one
        bool whole = false;  // its head came whole while it waited
        Clock::time_point deadline;
        std::list<std::shared_ptr<Conn>>::iterator at;
        std::weak_ptr<Exchange> exchange;  // the request on it

        // Put aside by libmicrohttpd and woken, under `sleep`; `gone` once its client went.
        std::mutex sleep;
        MHD_Connection* connection = nullptr;
        bool aside = false;
        std::atomic<bool> gone{false};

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
        size_t limit = 0;        // the most its body may hold
        size_t declared = 0;     // its length as the head gave it (0: chunked)
        bool chunked = false;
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
        std::shared_ptr<HttpLater> later;    // while its reply is decided elsewhere

        Exchange(Impl& s, std::shared_ptr<Conn> c, MHD_Connection* m) : server(s), conn(std::move(c)), connection(m) {}
        ~Exchange();
        // Gives its share of the budget back to the admission at once; the bytes it held.
        size_t giveBack();
        // Gives its share back, and those waiting for the budget look again.
        void release();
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

    // The doorway's thread and what it waits on.
    std::thread doorThread;
    int epoll = -1;
    int doorBell = -1;  // an eventfd: stop, or take the listener back
    std::atomic<bool> listening{true};

    // Connections, oldest first, by id, and those being handed to libmicrohttpd by their
    // descriptor; the requests that hold a reply in the making; bodies waiting for budget.
    std::mutex connMutex;
    std::list<std::shared_ptr<Conn>> conns;
    std::unordered_map<uint64_t, std::shared_ptr<Conn>> byId;
    std::unordered_map<int, std::shared_ptr<Conn>> handing;
    uint64_t lastId = 0;
    size_t open = 0;
    size_t waitingForPlace = 0;
    std::unordered_set<std::shared_ptr<Exchange>> live;
    std::vector<std::weak_ptr<Exchange>> waiting;
    bool waitTimer = false;                       // a look at the waiting is due
    // The deadlines' thread waits until the next one is due, and while none is, for ever.
    std::thread deadlineThread;
    std::condition_variable deadlineChanged;  // on connMutex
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
    void stopThreads();  // the doorway's and the deadlines'; nothing comes in or is late after

    // --- HttpDoor.cpp: the doorway.
    void door();
    void acceptAll();
    void atDoor(const std::shared_ptr<Conn>& conn, uint32_t events, std::vector<char>& peeked);
    void handOn(const std::shared_ptr<Conn>& conn);
    void refuseAtDoor(const std::shared_ptr<Conn>& conn, int status, const std::string& text);
    void closeAtDoor(const std::shared_ptr<Conn>& conn);
    void ring();  // wakes the doorway

    // --- HttpConnections.cpp: connections, their deadlines, room, sleep and budget.
    static void onConnection(void* cls, MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code);
    void connection(MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code);
    static Conn* connOf(MHD_Connection* c);
    // Counts a connection in (under connMutex); false when it is turned away.
    bool admitConn(const std::shared_ptr<Conn>& conn);
    void forget(Conn& conn);  // under connMutex: it has closed
    bool makeRoom(const std::shared_ptr<Conn>& newcomer);
    // Places for connections waiting at the door, as others give way; those whose head came
    // whole meanwhile, to hand on.
    std::vector<std::shared_ptr<Conn>> placeWaiting();
    void close(Conn& conn);   // under connMutex: its next read sees the end
    void stopWaiting(Conn& conn);  // under connMutex: it no longer waits for a place
    // Under connMutex: its request is refused (408, unless another reply is given), and it
    // lingers a moment before it is closed.
    void late(Conn& conn, Clock::time_point now, const std::string& reply = "");
    void phase(Conn& conn, Conn::Phase p);        // under connMutex
    void armSweep(Clock::time_point at);           // under connMutex
    void deadlines();                              // the deadlines' thread
    bool sweep(Clock::time_point now);             // under connMutex; whether budget was freed
    // Puts a connection aside until resume(); false (nothing done) when its client went. On
    // the connection's own thread, inside one of libmicrohttpd's calls.
    bool suspend(Conn& conn);
    void resume(Conn& conn);
    // Its client went: it is woken (when put aside) to see that.
    void depart(Conn& conn);
    // Whether a connection's client has closed it, looking at its socket; under connMutex,
    // for a connection still open.
    static bool left(const Conn& conn);
    // Bodies not arriving at a useful rate give way until `wanted` bytes of budget (or, with
    // 0, one connection) are free; whether they were.
    bool giveWay(size_t wanted, const Exchange* except);
    void budgetFreed();
    void wakeWaiting();  // not under connMutex: bodies waiting for budget look again
    void lookAtWaiting();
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
    void deliver(Exchange& ex, HttpResponse res);
    MHD_Result queue(Exchange& ex, HttpResponse res);
    // Its client went: whatever makes its reply is told.
    static void abandon(Exchange& ex);
    static ssize_t read(void* cls, uint64_t, char* into, size_t max);
    static void unlink(void* cls);
    size_t endDeparted(const std::string& who);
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
// A reply written straight to a connection's socket, for the moments libmicrohttpd has no
// reply to send (at the door, a head or body that never ends, a connection turned away),
// closing after it.
std::string wireReply(int status, const std::string& text, const HttpFields& fields = {});
void sendNow(int fd, const std::string& bytes);
std::chrono::steady_clock::time_point secondsFromNow(double seconds);

}  // namespace nolby::service
