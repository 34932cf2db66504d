// The nolby-gateway program's door as clients in the wild try it: more clients than it has
// places for, heads sent a byte a segment, clients that half-close after their request or
// close while their reply waits. Real processes and real sockets; crowds kept small (the
// benches take them to thousands).
#include "Crowd.h"
#include "GatewayCalls.h"
#include "GatewayProcess.h"
#include "HalfClosers.h"
#include "SocketMemory.h"
#include "support/StandInModel.h"

#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <thread>

using namespace nolby;
using namespace nolby::testing;

namespace {

const std::string kLoginBody = json{{"unsupported", true}}.dump();
const std::string kLessonBody = json{{"messages", {{{"role", "user"}, {"content", "What is a half?"}}}}}.dump();

// Lessons asked on raw connections, each held open (paused by a stall) until it is let go of.
std::vector<std::unique_ptr<RawClient>> pausedLessons(const GatewayProcess& g, int count) {
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < count; ++i) {
        const std::string token = login(g.base);
        held.push_back(std::make_unique<RawClient>(g.port));
        held.back()->send(postRequest(g.port, "/v1/messages", kLessonBody, token));
        EXPECT_EQ(statusOf(held.back()->head()), 200) << i;
    }
    return held;
}

// Reads and drops what has come on a connection so far.
void drain(RawClient& raw) {
    char sink[4096];
    while (::recv(raw.fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

// The connections the gateway holds (the one asking left out).
long held(const GatewayProcess& g) {
    const json load = json::parse(get(g.base, "_control/load").body, nullptr, false);
    return load.is_object() ? load.value("connections", 0L) - 1 : -1;
}

// 127.0.0.2, another client than the app.
const uint32_t kOtherClient = htonl(0x7F000002);

// Lessons asked from 127.0.0.2 by clients whose kernels take about `receiveBuffer` bytes of
// a reply of 300 KB written as fast as the stream takes it, and nothing more until they read.
// Their replies are queued first: a request of the test's own among them could take a place
// they fill, and cut off one that stopped.
std::vector<std::unique_ptr<RawClient>> readersWhoReadNothing(const GatewayProcess& g, int count, int receiveBuffer = 1024) {
    const std::string token = login(g.base);
    const std::string line = json{{"t", "p"}, {"text", std::string(200, 'x')}}.dump() + "\n";
    std::string reply;
    while (reply.size() < 300000) reply += line;
    for (int i = 0; i < count; ++i) EXPECT_EQ(post(g.base, "_control/queue", {{"text", reply}}).status, 200);
    std::vector<std::unique_ptr<RawClient>> readers;
    for (int i = 0; i < count; ++i) {
        readers.push_back(std::make_unique<RawClient>(g.port, "127.0.0.2", receiveBuffer));
        readers.back()->send(postRequest(g.port, "/v1/messages", kLessonBody, token));
    }
    return readers;
}

// Whether all `count` of the gateway's connections to 127.0.0.2 hold bytes their clients have
// not taken, and have sent nothing for `ms` milliseconds.
bool stalledFor(const GatewayProcess& g, size_t count, uint32_t ms) {
    size_t stalled = 0;
    for (const ServerSocket& s : serverSockets(g.port, kOtherClient)) stalled += !s.orphan() && s.sending > 0 && s.sinceDataSent >= ms;
    return stalled == count;
}

// The kernel's state of a client's own end of its connection.
int stateOf(const RawClient& raw) {
    tcp_info info{};
    socklen_t length = sizeof info;
    return ::getsockopt(raw.fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 ? info.tcpi_state : -1;
}

}  // namespace

// Over its places, a crowd logging in again and again is answered every time: newcomers wait
// in the listener's queue while every place is taken, rather than push out connections whose
// whole requests have come.
TEST(GatewayDoor, OverItsConnectionsEveryLoginIsAnswered) {
    GatewayProcess gateway({"--port", "0", "--connections", "20"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    Crowd crowd;
    std::function<void(Crowd&, int)> again = [&](Crowd& c, int left) {
        Crowd::Visit v;
        v.url = gateway.base + "v1/attest";
        v.body = std::make_shared<const std::string>(kLoginBody);
        v.headers = {"Content-Type: application/json"};
        v.idle = 30;
        if (left > 1) v.then = [&again, left](Crowd& next, Crowd::Visit&) { again(next, left - 1); };
        c.add(std::move(v));
    };
    for (int i = 0; i < 60; ++i) again(crowd, 5);
    ASSERT_TRUE(crowd.runAll(120));
    ASSERT_EQ(crowd.size(), 300u);
    size_t answered = 0;
    for (size_t i = 0; i < crowd.size(); ++i) answered += crowd[i].status == 200;
    EXPECT_EQ(answered, 300u);
}

// A newcomer that finds every place held by a reply in the making, none of which can give way,
// is told to come back (503 with Retry-After) rather than left waiting; once a place frees, it
// is served.
TEST(GatewayDoor, ANewcomerNothingCanGiveWayToIsToldToComeBack) {
    GatewayProcess gateway({"--port", "0", "--control", "--connections", "6", "--header-deadline", "600"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    EXPECT_EQ(post(gateway.base, "_control/fault", {{"kind", "stall"}, {"after", 3}, {"seconds", 600}, {"times", 6}}).status, 200);
    std::vector<std::unique_ptr<RawClient>> lessons = pausedLessons(gateway, 6);
    RawClient newcomer(gateway.port);
    newcomer.send(postRequest(gateway.port, "/v1/attest", kLoginBody));
    const std::string reply = newcomer.reply(20);
    EXPECT_EQ(statusOf(reply), 503) << reply;
    EXPECT_NE(reply.find("\r\nRetry-After: 1\r\n"), std::string::npos) << reply;
    lessons.pop_back();  // one lesson's client goes: its place is free
    EXPECT_TRUE(within(20, [&] { return post(gateway.base, "v1/challenge", json::object()).status == 200; }));
}

// When every place is taken and a newcomer waits, a head unfinished for a while gives way to
// it, and is told why.
TEST(GatewayDoor, AnUnfinishedHeadGivesWayToANewcomerAndIsToldToComeBack) {
    GatewayProcess gateway({"--port", "0", "--connections", "4", "--header-deadline", "600"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    std::vector<std::unique_ptr<RawClient>> heads;
    for (int i = 0; i < 4; ++i) {
        heads.push_back(std::make_unique<RawClient>(gateway.port, "127.0.0.2"));
        heads.back()->send("POST /v1/challenge HTTP/1.1\r\nX-Slow: a");
    }
    EXPECT_EQ(post(gateway.base, "v1/attest", {{"unsupported", true}}).status, 200);
    const std::string told = heads.front()->reply(20);  // the oldest
    EXPECT_EQ(statusOf(told), 503) << told;
    EXPECT_NE(told.find("\r\nRetry-After: 1\r\n"), std::string::npos) << told;
}

// A head sent a byte a segment costs the kernel no more than a few tens of kilobytes, however
// many segments it takes (left alone, the kernel would grow its buffer with each).
TEST(GatewayDoor, AHeadSentAByteASegmentHoldsLittleKernelMemory) {
    GatewayProcess gateway({"--port", "0"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    RawClient raw(gateway.port);
    const int one = 1;
    setsockopt(raw.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    raw.send("POST /v1/challenge HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(gateway.port) + "\r\nX-Slow: ");
    for (int i = 0; i < 1000; ++i) {
        raw.send("a");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::vector<long> memory = receiveMemory(gateway.port);
    ASSERT_EQ(memory.size(), 1u);
    EXPECT_LE(memory[0], 64 << 10);
    raw.send("\r\n\r\n");  // the head, whole, is answered
    EXPECT_EQ(statusOf(raw.reply()), 200);
}

// A client that sends its request and then half-closes its connection (as a one-shot script
// does) is answered, its lesson streamed whole through a pause.
TEST(GatewayDoor, AClientThatHalfClosesAfterItsRequestIsAnswered) {
    GatewayProcess gateway({"--port", "0", "--control"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::string token = login(gateway.base);
    queue(gateway.base, 6);  // short replies, written at once
    EXPECT_EQ(post(gateway.base, "_control/fault", {{"kind", "stall"}, {"after", 3}, {"seconds", 1}, {"times", 1}}).status, 200);
    const std::string requests[] = {
        postRequest(gateway.port, "/v1/messages", kLessonBody, token),  // paused for a second
        postRequest(gateway.port, "/v1/challenge", ""),
        postRequest(gateway.port, "/v1/attest", kLoginBody),
        postRequest(gateway.port, "/v1/messages", kLessonBody, token),
    };
    for (const std::string& r : requests)
        for (int i = 0; i < 3; ++i) {
            RawClient raw(gateway.port);
            raw.send(r);
            ::shutdown(raw.fd, SHUT_WR);
            const std::string reply = raw.reply(30);
            EXPECT_EQ(statusOf(reply), 200) << r.substr(0, 20) << ", try " << i;
            if (r.find("/v1/messages") != std::string::npos) {
                EXPECT_NE(reply.find("event: message_stop"), std::string::npos) << reply.substr(0, 300);
            }
        }
}

// A client that closes its connection, in order or with a reset, is seen gone while its
// reply waits, even among connections that stay as long (replies that wait, bodies that are
// still to come): its place and descriptor come back.
TEST(GatewayDoor, ClientsThatCloseAreSeenGoneWhileOthersWait) {
    // Deadlines far beyond the test, so that nothing but the clients' going ends a connection.
    GatewayProcess gateway({"--port", "0", "--control", "--header-deadline", "600", "--body-deadline", "600"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    EXPECT_EQ(post(gateway.base, "_control/fault", {{"kind", "stall"}, {"after", 3}, {"seconds", 600}, {"times", 24}}).status, 200);
    std::vector<std::unique_ptr<RawClient>> staying = pausedLessons(gateway, 8);
    for (int i = 0; i < 8; ++i) {
        staying.push_back(std::make_unique<RawClient>(gateway.port));
        staying.back()->send(postRequest(gateway.port, "/v1/attest", std::string(1000, ' ')).substr(0, 200));
    }
    std::vector<std::unique_ptr<RawClient>> going = pausedLessons(gateway, 16);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (auto& g : going) drain(*g);  // its first events are read: it closes in order
    const long fds = gateway.openFiles();
    ASSERT_TRUE(within(20, [&] { return held(gateway) == 32; })) << held(gateway);
    for (size_t i = 0; i < going.size(); ++i) {
        if (i % 2) {
            const linger now{1, 0};
            setsockopt(going[i]->fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        }
        going[i].reset();
    }
    EXPECT_TRUE(within(10, [&] { return held(gateway) == 16; })) << held(gateway) << " held";
    EXPECT_TRUE(within(10, [&] { return gateway.openFiles() <= fds - 16; })) << gateway.openFiles() << " open, " << fds << " before";
    for (const auto& s : staying) EXPECT_FALSE(s->closedByService());
}

// A client that never reads its reply costs the kernel what its stream may hold, not the
// reply (the kernel would let its send buffer grow to megabytes).
TEST(GatewayDoor, AReaderWhoReadsNothingCostsTheKernelLittle) {
    GatewayProcess gateway({"--port", "0", "--control"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::vector<std::unique_ptr<RawClient>> readers = readersWhoReadNothing(gateway, 8);
    // Their replies stop once every buffer on the way is full.
    ASSERT_TRUE(within(60, [&] { return stalledFor(gateway, 8, 1000); }));
    for (const ServerSocket& s : serverSockets(gateway.port, kOtherClient)) EXPECT_LE(s.sending, 256 << 10) << s.remotePort;
}

// Over its places, a reply whose client has taken nothing of it for a while gives way to a
// newcomer: the app logs in beside a place's worth of readers who stopped reading. The reader
// cut off leaves nothing behind: what waited for it goes with its connection.
TEST(GatewayDoor, OverItsConnectionsAReaderWhoStoppedReadingGivesWayAndLeavesNothing) {
    GatewayProcess gateway({"--port", "0", "--control", "--connections", "8"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::vector<std::unique_ptr<RawClient>> readers = readersWhoReadNothing(gateway, 8);
    ASSERT_TRUE(within(60, [&] { return stalledFor(gateway, 8, 2500); }));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(appLoginWithin(gateway.base, 20), 200) << "login " << i;
    for (const ServerSocket& s : serverSockets(gateway.port, kOtherClient))
        EXPECT_FALSE(s.orphan() && s.sending > 0) << s.remotePort << " in state " << s.state << " holds " << s.sending;
}

// Whatever answer the door writes itself, its client may send more after it (the rest of its
// request, which crossed the answer) and still read the answer: the connection ends in order,
// never with a reset.
TEST(GatewayDoor, EveryAnswerTheDoorWritesEndsInOrderWhateverItsClientSendsAfter) {
    using Held = std::vector<std::unique_ptr<RawClient>>;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<Held(GatewayProcess&)> before;           // before the client connects
        std::function<Held(GatewayProcess&, RawClient&)> then;  // makes the door answer it
        int status;
    };
    const auto host = [](const GatewayProcess& g) { return "Host: 127.0.0.1:" + std::to_string(g.port) + "\r\n"; };
    const auto sends = [](std::function<std::string(const GatewayProcess&)> bytes) {
        return [bytes](GatewayProcess& g, RawClient& raw) {
            raw.send(bytes(g));
            return Held();
        };
    };
    const Case cases[] = {
        {"turned away when nothing gives way", {"--control", "--connections", "1", "--header-deadline", "600"},
         [](GatewayProcess& g) {
             EXPECT_EQ(post(g.base, "_control/fault", {{"kind", "stall"}, {"after", 3}, {"seconds", 600}, {"times", 1}}).status, 200);
             return pausedLessons(g, 1);  // the one place, held by a reply in the making
         },
         [](GatewayProcess&, RawClient&) { return Held(); }, 503},
        {"an unfinished head given way", {"--connections", "1", "--header-deadline", "600"}, nullptr,
         [&](GatewayProcess& g, RawClient& raw) {
             raw.send("POST /v1/challenge HTTP/1.1\r\n" + host(g) + "X-Slow: a");
             Held newcomer;
             newcomer.push_back(std::make_unique<RawClient>(g.port, "127.0.0.2"));
             newcomer.back()->send(postRequest(g.port, "/v1/challenge", ""));
             return newcomer;
         },
         503},
        {"a malformed head", {}, nullptr, sends([&](const GatewayProcess& g) { return "POST  /v1/challenge HTTP/1.1\r\n" + host(g) + "\r\n"; }),
         400},
        {"a late head", {"--header-deadline", "0.3"}, nullptr,
         sends([&](const GatewayProcess& g) { return "POST /v1/challenge HTTP/1.1\r\n" + host(g) + "X-Slow: a"; }), 408},
        {"a chunk past what may come", {}, nullptr,
         sends([&](const GatewayProcess& g) {
             return "POST /v1/attest HTTP/1.1\r\n" + host(g) + "Transfer-Encoding: chunked\r\n\r\nfffff\r\n";
         }),
         413},
        {"a length past a login's, before its body", {}, nullptr,
         sends([&](const GatewayProcess& g) { return "POST /v1/attest HTTP/1.1\r\n" + host(g) + "Content-Length: 70000\r\n\r\n"; }),
         413},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--port", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        GatewayProcess gateway(args);
        ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
        const Held before = c.before ? c.before(gateway) : Held();
        RawClient raw(gateway.port);
        const Held after = c.then(gateway, raw);
        EXPECT_EQ(statusOf(raw.reply(40)), c.status) << c.what;
        // The rest of what it meant to send, which crossed the answer; then its own end.
        const bool sent = raw.send(std::string(70000, 'x'));
        ::shutdown(raw.fd, SHUT_WR);
        EXPECT_TRUE(within(20, [&] { return stateOf(raw) == TCP_CLOSE; })) << c.what;
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(raw.fd, SOL_SOCKET, SO_ERROR, &error, &length);
        EXPECT_TRUE(sent && error == 0) << c.what << ": " << std::strerror(error);
    }
}

// A client that goes while its body is on its way is seen gone within a moment, whether the
// gateway was reading its body or took it in from its queue after it went: its place and
// descriptor come back long before the body's deadline.
TEST(GatewayDoor, ABodyWhoseClientWentIsSeenGone) {
    struct Case {
        const char* what;
        int places;   // the gateway's connections (0: its default)
        int holders;  // bodies from another client that take every place while the rest wait
    };
    const Case cases[] = {
        {"while its body was read", 0, 0},
        {"taken in from the queue after it went", 2, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--port", "0", "--control", "--header-deadline", "600", "--body-deadline", "600"};
        if (c.places) args.insert(args.end(), {"--connections", std::to_string(c.places)});
        GatewayProcess gateway(args);
        ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
        const long fds = gateway.openFiles();
        const std::string start = postRequest(gateway.port, "/v1/attest", std::string(1000, ' ')).substr(0, 200);
        std::vector<std::unique_ptr<RawClient>> holders, going;
        for (int i = 0; i < c.holders; ++i) {
            holders.push_back(std::make_unique<RawClient>(gateway.port, "127.0.0.2"));
            holders.back()->send(start);
        }
        if (c.holders) {
            ASSERT_TRUE(within(20, [&] { return receiveMemory(gateway.port, kOtherClient).size() == size_t(c.holders); }));
        }
        for (int i = 0; i < 3; ++i) {
            going.push_back(std::make_unique<RawClient>(gateway.port));
            going.back()->send(start);
        }
        if (!c.holders) {
            ASSERT_TRUE(within(20, [&] { return held(gateway) == 3; })) << c.what;
        }
        going.clear();   // closed in order, their bodies cut short
        holders.clear();  // places free for those that waited
        EXPECT_TRUE(within(10, [&] { return held(gateway) == 0; })) << c.what << ": " << held(gateway) << " held";
        EXPECT_TRUE(within(10, [&] { return gateway.openFiles() <= fds; })) << c.what << ": " << gateway.openFiles() << " open, " << fds << " before";
    }
}

// A whole request is answered however many pieces its bytes come in, and wherever its
// client's end falls: none, with its last piece, or a moment after it. A head that comes in
// many pieces rests between looks, and its end may bring its last bytes.
TEST(GatewayDoor, AWholeRequestIsAnsweredInAnyNumberOfPiecesAndWhereverItsEndFalls) {
    GatewayProcess gateway({"--port", "0"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    enum class End { none, withTheLastPiece, aMomentAfter };
    struct Client {
        std::vector<std::string> pieces;
        std::unique_ptr<RawClient> raw;
    };
    const std::string requests[] = {postRequest(gateway.port, "/v1/challenge", ""), postRequest(gateway.port, "/v1/attest", kLoginBody)};
    for (const std::string& r : requests)
        for (End end : {End::none, End::withTheLastPiece, End::aMomentAfter}) {
            // Sent in 1 to 20 pieces at once, a piece a round, each its own segment, the rounds
            // far enough apart for the gateway to look at each piece on its own.
            std::vector<Client> clients;
            for (size_t count = 1; count <= 20; ++count) {
                Client c{{}, std::make_unique<RawClient>(gateway.port)};
                for (size_t i = 0; i < count; ++i) c.pieces.push_back(r.substr(r.size() * i / count, r.size() * (i + 1) / count - r.size() * i / count));
                const int one = 1;
                setsockopt(c.raw->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                clients.push_back(std::move(c));
            }
            for (size_t round = 0; round <= 21; ++round) {
                for (Client& c : clients) {
                    const bool last = round + 1 == c.pieces.size();
                    if (round < c.pieces.size()) {
                        // The end that comes with the last piece comes in its segment.
                        const bool withEnd = last && end == End::withTheLastPiece;
                        ::send(c.raw->fd, c.pieces[round].data(), c.pieces[round].size(), MSG_NOSIGNAL | (withEnd ? MSG_MORE : 0));
                    }
                    if ((end == End::withTheLastPiece && last) || (end == End::aMomentAfter && round == c.pieces.size()))
                        ::shutdown(c.raw->fd, SHUT_WR);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            for (Client& c : clients) {
                const std::string reply = c.raw->reply(20);
                EXPECT_EQ(statusOf(reply), 200) << r.substr(0, 18) << " in " << c.pieces.size() << " pieces, its end " << int(end);
            }
        }
}

// A whole request sent at once and half-closed a moment later, its end in a segment of its own
// that often comes while its reply is being decided, is answered: rounds of 60 clients logging
// in, asking for a challenge and asking a lesson, each half-closing 0 to 3 ms after its request.
TEST(GatewayDoor, AWholeRequestIsAnsweredWhenItsEndComesWhileItsReplyIsDecided) {
    GatewayProcess gateway({"--port", "0", "--turns", "100000"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::vector<std::string> requests = {postRequest(gateway.port, "/v1/attest", kLoginBody), postRequest(gateway.port, "/v1/challenge", ""),
                                               postRequest(gateway.port, "/v1/messages", kLessonBody, login(gateway.base))};
    std::vector<int> unanswered(requests.size(), 0);
    for (int round = 0; round < 50; ++round) {
        const std::vector<int> missed = halfClosingRound(gateway.port, requests, 60, round);
        for (size_t i = 0; i < missed.size(); ++i) unanswered[i] += missed[i];
    }
    for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(unanswered[i], 0) << "of 1000: " << requests[i].substr(0, 20);
}

// Over its places, a reply whose client takes it, but more slowly than a floor, gives way to a
// newcomer, as one whose client took nothing does: the app's logins beside a place's worth of
// readers each taking 10 KB a second, never two seconds without a byte, are answered within a
// newcomer's own wait for a place.
TEST(GatewayDoor, OverItsConnectionsAReaderTakingItsReplyTooSlowlyGivesWay) {
    GatewayProcess gateway({"--port", "0", "--control", "--connections", "8"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::vector<std::unique_ptr<RawClient>> readers = readersWhoReadNothing(gateway, 8, 4096);
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        char sink[1024];
        while (reading) {
            for (const auto& r : readers) [[maybe_unused]] const ssize_t n = ::recv(r->fd, sink, sizeof sink, MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Every place holds a reply whose client has no room for more of it.
    EXPECT_TRUE(within(60, [&] {
        size_t behind = 0;
        for (const ServerSocket& s : serverSockets(gateway.port, kOtherClient)) behind += !s.orphan() && s.sending > 0;
        return behind == 8;
    }));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(appLoginWithin(gateway.base, 6), 200) << "login " << i;
    reading = false;
    reader.join();
}

// Over its places, each newcomer waits its own full time for a place, however long others
// have waited before it, and a place that frees meanwhile goes to it.
TEST(GatewayDoor, EachNewcomerWaitsItsOwnTimeForAPlace) {
    GatewayProcess gateway({"--port", "0", "--control", "--connections", "1", "--header-deadline", "600"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    EXPECT_EQ(post(gateway.base, "_control/fault", {{"kind", "stall"}, {"after", 3}, {"seconds", 600}, {"times", 1}}).status, 200);
    std::vector<std::unique_ptr<RawClient>> lesson = pausedLessons(gateway, 1);  // the one place, held
    RawClient first(gateway.port);
    first.send(postRequest(gateway.port, "/v1/attest", kLoginBody));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    RawClient second(gateway.port);
    second.send(postRequest(gateway.port, "/v1/attest", kLoginBody));
    EXPECT_EQ(statusOf(first.reply(20)), 503);
    EXPECT_FALSE(second.heardFrom());  // it has waited a second at most, of its two
    lesson.clear();                    // the place frees
    EXPECT_EQ(statusOf(second.reply(20)), 200);
}

// A lesson whose chunk lines have white space before their extensions (the gateway makes such
// a request over before it is read) is answered as any other, its whole stream, with or without
// its client's end straight after the request. Clients that go while such replies wait, in
// order or with a reset, are seen gone: their places and every descriptor of theirs come back.
// Past the few that may be made over at once the oldest gives way to the next, so that no one
// keeps them from others.
TEST(GatewayDoor, ALessonSentInSpacedChunksIsAnsweredWholeAndItsClientsGoingIsSeen) {
    GatewayProcess gateway({"--port", "0", "--control", "--header-deadline", "600", "--body-deadline", "600"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::string token = login(gateway.base);
    const std::string half = kLessonBody.substr(0, 10), rest = kLessonBody.substr(10);
    std::ostringstream body;
    body << std::hex << half.size() << " ;a=b\r\n" << half << "\r\n" << rest.size() << "\t;c\r\n" << rest << "\r\n0 ;end\r\n\r\n";
    const std::string lesson = "POST /v1/messages HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(gateway.port) +
                               "\r\nAuthorization: Bearer " + token +
                               "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + body.str();
    for (const bool halfClosed : {false, true}) {
        RawClient raw(gateway.port);
        raw.send(lesson);
        if (halfClosed) ::shutdown(raw.fd, SHUT_WR);
        const std::string reply = raw.reply(30);
        EXPECT_EQ(statusOf(reply), 200) << reply.substr(0, 300);
        EXPECT_NE(reply.find("event: message_stop"), std::string::npos) << (halfClosed ? "half-closed: " : "") << reply.substr(0, 300);
    }

    EXPECT_EQ(post(gateway.base, "_control/fault", {{"kind", "stall"}, {"after", 3}, {"seconds", 600}, {"times", 40}}).status, 200);
    const long before = gateway.openFiles();
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < 16; ++i) {
        waiting.push_back(std::make_unique<RawClient>(gateway.port));
        waiting.back()->send(lesson);
        EXPECT_EQ(statusOf(waiting.back()->head()), 200) << i;
    }
    // Past the few made over at once, a newcomer is served and the oldest gives way, cut off.
    waiting.push_back(std::make_unique<RawClient>(gateway.port));
    waiting.back()->send(lesson);
    EXPECT_EQ(statusOf(waiting.back()->head()), 200);
    EXPECT_TRUE(within(10, [&] {
        drain(*waiting.front());
        return waiting.front()->closedByService();
    }));
    waiting.erase(waiting.begin());
    ASSERT_TRUE(within(20, [&] { return held(gateway) == 16; })) << held(gateway);
    const long during = gateway.openFiles();
    for (int i = 0; i < 8; ++i) {
        if (i % 2) {
            const linger now{1, 0};
            setsockopt(waiting.back()->fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        } else {
            drain(*waiting.back());  // what came is read: it closes in order
        }
        waiting.pop_back();
    }
    EXPECT_TRUE(within(10, [&] { return held(gateway) == 8; })) << held(gateway) << " held";
    // Each held its client's socket and a pair of the gateway's own.
    EXPECT_TRUE(within(10, [&] { return gateway.openFiles() <= during - 8 * 3; }))
        << gateway.openFiles() << " open, " << during << " with all 16, " << before << " before";
    RawClient again(gateway.port);
    again.send(lesson);
    EXPECT_EQ(statusOf(again.head()), 200);
    for (const auto& w : waiting) EXPECT_FALSE(w->closedByService());
}

// A lesson sent whole and half-closed while its installation is at its day's turn limit is
// told so (429): its own end is not taken for its client's going.
TEST(GatewayDoor, ALessonHalfClosedAtItsTurnLimitIsAnswered) {
    GatewayProcess gateway({"--port", "0", "--control", "--turns", "1"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::string token = login(gateway.base);
    queue(gateway.base, 1);
    ASSERT_EQ(ask(gateway.base, token), 200);  // the day's one turn
    for (int i = 0; i < 10; ++i) {
        RawClient raw(gateway.port);
        raw.send(postRequest(gateway.port, "/v1/messages", kLessonBody, token));
        ::shutdown(raw.fd, SHUT_WR);
        EXPECT_EQ(statusOf(raw.reply(10)), 429) << "try " << i;
    }
}

// A lesson sent whole over HTTP/1.0 and half-closed while its reply is decided (the model asked
// for a pause) is answered, though another lesson of its installation asks meanwhile at the
// day's turn limit: an HTTP/1.0 client cannot be asked whether it went, and only a reset says so.
TEST(GatewayDoor, AnHttp10LessonHalfClosedWhileDecidedIsAnsweredWhenAnotherAsksAtTheTurnLimit) {
    StandInModel model;
    model.queue(StandInModel::failure(429, "rate_limit_error", "Slow down", "2"));
    model.queue(StandInModel::stream(StandInModel::reply("{\"t\":\"p\",\"text\":\"Half.\"}\n")));
    GatewayProcess::Launch relaying;
    relaying.environment = {"ANTHROPIC_API_KEY=sk-test-never-leaves", "NOLBY_UPSTREAM=" + model.base()};
    GatewayProcess gateway({"--port", "0", "--turns", "1"}, relaying);
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::string token = login(gateway.base);
    std::string lesson = postRequest(gateway.port, "/v1/messages", kLessonBody, token);
    lesson.replace(lesson.find("HTTP/1.1"), 8, "HTTP/1.0");
    RawClient raw(gateway.port);
    raw.send(lesson);
    ::shutdown(raw.fd, SHUT_WR);
    ASSERT_TRUE(within(10, [&] { return model.requests() == 1; }));  // and told to wait 2 s
    EXPECT_EQ(ask(gateway.base, token), 429);
    const std::string reply = raw.reply(20);
    EXPECT_EQ(statusOf(reply), 200) << reply.substr(0, 300);
    EXPECT_NE(reply.find("event: message_stop"), std::string::npos) << reply.substr(0, 300);
}
