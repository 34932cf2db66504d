// The nolby-gateway program's door as clients in the wild try it: more clients than it has
// places for, heads sent a byte a segment, clients that half-close after their request or
// close while their reply waits. Real processes and real sockets; crowds kept small (the
// benches take them to thousands).
#include "Crowd.h"
#include "GatewayCalls.h"
#include "GatewayProcess.h"
#include "SocketMemory.h"

#include <netinet/tcp.h>

using namespace nolby;
using namespace nolby::testing;

namespace {

const std::string kLoginBody = json{{"unsupported", true}}.dump();
const std::string kLessonBody = json{{"messages", {{{"role", "user"}, {"content", "What is a half?"}}}}}.dump();

std::string request(int port, const std::string& path, const std::string& body, const std::string& token = "") {
    std::string head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                       "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (!token.empty()) head += "Authorization: Bearer " + token + "\r\n";
    return head + "\r\n" + body;
}

// Lessons asked on raw connections, each held open (paused by a stall) until it is let go of.
std::vector<std::unique_ptr<RawClient>> pausedLessons(const GatewayProcess& g, int count) {
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < count; ++i) {
        const std::string token = login(g.base);
        held.push_back(std::make_unique<RawClient>(g.port));
        held.back()->send(request(g.port, "/v1/messages", kLessonBody, token));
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
    newcomer.send(request(gateway.port, "/v1/attest", kLoginBody));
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
        request(gateway.port, "/v1/messages", kLessonBody, token),  // paused for a second
        request(gateway.port, "/v1/challenge", ""),
        request(gateway.port, "/v1/attest", kLoginBody),
        request(gateway.port, "/v1/messages", kLessonBody, token),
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
        staying.back()->send(request(gateway.port, "/v1/attest", std::string(1000, ' ')).substr(0, 200));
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
