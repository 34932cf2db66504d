// The nolby-gateway program under many clients at once and under the system's limits: real
// processes, real connections (a crowd of libcurl transfers on one thread, bare sockets for
// heads that never end). Kept to a few hundred clients so that CI stays quick; the benches
// take it to thousands.
#include "Crowd.h"
#include "FakeModel.h"
#include "GatewayCalls.h"
#include "GatewayProcess.h"
#include "support/Sanitizers.h"

#include <sys/resource.h>

#include <algorithm>
#include <functional>

using namespace nolby;
using namespace nolby::testing;

namespace {

std::string url(const GatewayProcess& g, const std::string& path) { return g.base + path; }

Crowd::Visit visit(const GatewayProcess& g, const std::string& path, const json& body, const std::string& token = "") {
    Crowd::Visit v;
    v.url = url(g, path);
    v.body = std::make_shared<const std::string>(body.dump());
    v.headers = {"Content-Type: application/json"};
    if (!token.empty()) v.headers.push_back("Authorization: Bearer " + token);
    return v;
}

// Logs `n` installations in at once; their tokens (empty where a login failed).
std::vector<std::string> logIn(const GatewayProcess& g, size_t n) {
    Crowd crowd;
    for (size_t i = 0; i < n; ++i) crowd.add(visit(g, "v1/attest", {{"unsupported", true}}));
    EXPECT_TRUE(crowd.runAll(60));
    std::vector<std::string> tokens;
    for (size_t i = 0; i < n; ++i) {
        const json answer = json::parse(crowd[i].text, nullptr, false);
        tokens.push_back(crowd[i].status == 200 && answer.is_object() ? answer.value("token", "") : "");
    }
    return tokens;
}

const json kLessonBody = {{"messages", {{{"role", "user"}, {"content", "What is a half?"}}}}};

// Connections from `from` that send the start of a head and never finish it, or (with
// `body`) a whole head of a login whose body never comes.
std::vector<std::unique_ptr<RawClient>> unfinishedHeads(const GatewayProcess& g, int count, const char* from, bool body = false) {
    std::vector<std::unique_ptr<RawClient>> held;
    const std::string host = "Host: 127.0.0.1:" + std::to_string(g.port) + "\r\n";
    const std::string start = body ? "POST /v1/attest HTTP/1.1\r\n" + host + "Content-Length: 1000\r\n\r\n{"
                                   : "POST /v1/challenge HTTP/1.1\r\n" + host + "X-Slow: a";
    for (int i = 0; i < count; ++i) {
        held.push_back(std::make_unique<RawClient>(g.port, from));
        held.back()->send(start);
    }
    return held;
}

// The status of the reply on a connection, once its head has come (a lesson's body takes its
// time); 0 when none comes within 20 s.
int statusHeard(RawClient& raw) { return statusOf(raw.head(20)); }

// Whether a figure of the gateway's load (GET _control/load) comes to reach `value` within
// 30 s (with `down`, to fall to it).
bool loadReaches(const GatewayProcess& g, const char* field, size_t value, bool down = false) {
    return within(30, [&] {
        const json load = json::parse(get(g.base, "_control/load").body, nullptr, false);
        if (!load.is_object() || !load.contains(field)) return false;
        const size_t now = load[field].get<size_t>();
        return down ? now <= value : now >= value;
    });
}

// How many visits of a crowd got a 200 whose kept body starts with `start`.
size_t answeredWith(Crowd& crowd, const std::string& start) {
    size_t n = 0;
    for (size_t i = 0; i < crowd.size(); ++i) n += crowd[i].status == 200 && crowd[i].text.rfind(start, 0) == 0;
    return n;
}

}  // namespace

TEST(GatewayLoad, UnderAThreadLimitEveryLessonIsAnsweredAndTheGatewayLives) {
    // 64 threads beyond what its user runs, and 100 lessons at once that pause midway.
    GatewayProcess::Launch limits;
    limits.threads = 64;
    GatewayProcess gateway({"--port", "0", "--control"}, limits);
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::vector<std::string> tokens = logIn(gateway, 100);
    EXPECT_EQ(post(gateway.base, "_control/fault", {{"kind", "stall"}, {"after", 4}, {"seconds", 1}, {"times", 100}}).status, 200);
    Crowd crowd;
    for (const std::string& token : tokens) crowd.add(visit(gateway, "v1/messages", kLessonBody, token));
    EXPECT_TRUE(crowd.runAll(120));
    int answered = 0;
    for (size_t i = 0; i < crowd.size(); ++i) answered += crowd[i].ok() && crowd[i].text.find("message_start") != std::string::npos;
    EXPECT_EQ(answered, 100);
    ASSERT_TRUE(gateway.running()) << gateway.errors();
    EXPECT_EQ(appLogin(gateway.base), 200);
}

TEST(GatewayLoad, UnderAnAddressSpaceLimitLargeBodiesAreBudgetedAndTheGatewayLives) {
    if (test::kShadowMemory) GTEST_SKIP() << "a sanitizer's shadow memory takes the address space";
    // 16 lessons of 60 MB at once in 3 GB of address space.
    GatewayProcess::Launch limits;
    limits.addressSpace = 3L << 30;
    GatewayProcess gateway({"--port", "0"}, limits);
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::string token = logIn(gateway, 1)[0];
    ASSERT_FALSE(token.empty());
    const auto body = std::make_shared<const std::string>(
        json{{"messages", {{{"role", "user"}, {"content", "What is this?"}}}}, {"pad", std::string(60 << 20, 'p')}}.dump());
    Crowd crowd;
    for (int i = 0; i < 16; ++i) {
        Crowd::Visit v = visit(gateway, "v1/messages", json::object(), token);
        v.body = body;
        v.stopAfter = 1;  // its first bytes will do
        crowd.add(std::move(v));
    }
    EXPECT_TRUE(crowd.runAll(120));
    int taught = 0, later = 0;
    for (size_t i = 0; i < crowd.size(); ++i) {
        if (crowd[i].ok()) ++taught;
        else if (crowd[i].status == 503 && !crowd[i].retryAfter.empty()) ++later;
        else ADD_FAILURE() << "status " << crowd[i].status << ", " << curl_easy_strerror(crowd[i].result);
    }
    EXPECT_GE(taught, 1);
    EXPECT_EQ(taught + later, 16);
    ASSERT_TRUE(gateway.running()) << gateway.errors();
    EXPECT_LT(gateway.peakKiB(), 1L << 20);  // KiB: under a gigabyte
    EXPECT_EQ(appLogin(gateway.base), 200);
}

TEST(GatewayLoad, NoOtherProcessCanLockTheAppsLoginOut) {
    struct Case {
        std::vector<std::string> flags;
        int heads;  // unfinished heads held from each of two addresses
        bool bodies;  // whole heads whose bodies never come, rather
    };
    const Case cases[] = {
        {{}, 300, false},
        {{"--connections", "100"}, 100, false},  // more than all the gateway will hold
        {{"--connections", "100"}, 50, true},    // all it will hold, with bodies that never come
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--port", "0", "--header-deadline", "600", "--body-deadline", "600"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        GatewayProcess gateway(args);
        ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
        // Another local process takes the app's own address and a second one of its own.
        std::vector<std::unique_ptr<RawClient>> held = unfinishedHeads(gateway, c.heads, "127.0.0.1", c.bodies);
        std::vector<std::unique_ptr<RawClient>> more = unfinishedHeads(gateway, c.heads, "127.0.0.2", c.bodies);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // all are in before the app comes
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(appLoginWithin(gateway.base, 20), 200) << c.heads << (c.bodies ? " bodies" : " heads") << ", try " << i;
    }
}

TEST(GatewayLoad, ManyLearnersBehindOneAddressAreServedAndALoginIsNotQueuedBehindTheirStreams) {
    // 300 installations stream at once from one address (as behind a load balancer), each
    // stream pausing for a minute after its first events.
    GatewayProcess gateway({"--port", "0", "--control"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::vector<std::string> tokens = logIn(gateway, 300);
    EXPECT_EQ(post(gateway.base, "_control/fault", {{"kind", "stall"}, {"after", 3}, {"seconds", 60}, {"times", 300}}).status, 200);
    Crowd crowd;
    for (const std::string& token : tokens) crowd.add(visit(gateway, "v1/messages", kLessonBody, token));
    auto streaming = [&] {
        size_t n = 0;
        for (size_t i = 0; i < crowd.size(); ++i) n += crowd[i].status == 200 && crowd[i].text.find("event: ping") != std::string::npos;
        return n;
    };
    EXPECT_TRUE(crowd.run([&] { return streaming() == 300 || crowd.running() == 0; }, 60));
    EXPECT_EQ(streaming(), 300u);
    for (size_t i = 0; i < crowd.size(); ++i)
        if (crowd[i].status != 200) ADD_FAILURE() << "lesson " << i << ": status " << crowd[i].status;
    // While they all pause, the app logs in.
    EXPECT_EQ(appLoginWithin(gateway.base, 20), 200);
}

TEST(GatewayLoad, AnInstallationsRequestsAreCappedAndOthersAreStillServed) {
    GatewayProcess gateway({"--port", "0", "--control", "--installation-requests", "8"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::vector<std::string> tokens = logIn(gateway, 2);
    EXPECT_EQ(post(gateway.base, "_control/fault", {{"kind", "stall"}, {"after", 3}, {"seconds", 60}, {"times", 20}}).status, 200);
    Crowd crowd;
    for (int i = 0; i < 12; ++i) crowd.add(visit(gateway, "v1/messages", kLessonBody, tokens[0]));
    auto heard = [&] {
        size_t n = 0;
        for (size_t i = 0; i < crowd.size(); ++i) n += crowd[i].status != 0;
        return n;
    };
    EXPECT_TRUE(crowd.run([&] { return heard() == 12; }, 30));
    int streaming = 0, refused = 0;
    for (size_t i = 0; i < crowd.size(); ++i) {
        if (crowd[i].status == 200) ++streaming;
        if (crowd[i].status == 503 && crowd[i].retryAfter == "1") ++refused;
    }
    EXPECT_EQ(streaming, 8);
    EXPECT_EQ(refused, 4);
    // Another installation is served meanwhile.
    const size_t other = crowd.add(visit(gateway, "v1/messages", kLessonBody, tokens[1]));
    EXPECT_TRUE(crowd.run([&] { return crowd[other].status != 0; }, 30));
    EXPECT_EQ(crowd[other].status, 200);
}

// Bodies claim the budget as their bytes come. One that finds it spent waits, and bodies that
// have stopped coming give way to it (408); the others go on to their answers.
TEST(GatewayLoad, ABodyPastTheBudgetWaitsAndBodiesThatStoppedComingGiveWay) {
    // Room for three bodies of 21 MB in flight, not four (a body costs twice its size).
    GatewayProcess gateway({"--port", "0", "--control", "--body-budget", "128"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::string token = logIn(gateway, 1)[0];
    const std::string body = json{{"messages", json::array()}, {"pad", std::string(21 << 20, 'p')}}.dump();
    const std::string head = lessonHead(gateway.port, token, body.size());
    const size_t held = body.size() - (1 << 20);  // all but its last megabyte
    std::vector<std::unique_ptr<RawClient>> stalled;
    for (int i = 0; i < 3; ++i) {
        stalled.push_back(std::make_unique<RawClient>(gateway.port));
        ASSERT_TRUE(stalled.back()->send(head + body.substr(0, held)));
    }
    ASSERT_TRUE(loadReaches(gateway, "bodyBytes", 3 * 2 * body.size()));  // all three have it claimed
    RawClient fourth(gateway.port);
    ASSERT_TRUE(fourth.send(head + body));
    EXPECT_EQ(statusHeard(fourth), 200);
    int gaveWay = 0;
    for (auto& s : stalled) {
        if (s->heardFrom()) {
            EXPECT_EQ(statusOf(s->reply()), 408);
            ++gaveWay;
        } else {
            s->send(body.substr(held));
            EXPECT_EQ(statusHeard(*s), 200);
        }
    }
    EXPECT_GE(gaveWay, 1);
    EXPECT_LE(gaveWay, 2);
}

// Bodies that arrive at a useful rate and hold the whole budget, from two installations anyone
// can get and coming straight back when turned away, keep nobody out: once a small body has
// waited a moment, the largest give way to it. The app's logins and an ordinary lesson are
// answered within two seconds among them, and a script's login that half-closes as it waits is
// answered too.
TEST(GatewayLoad, BodiesHoldingTheWholeBudgetGiveWayToASmallOneThatWaited) {
    GatewayProcess gateway({"--port", "0", "--control", "--body-budget", "16", "--body-deadline", "600"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::vector<std::string> tokens = logIn(gateway, 3);
    queue(gateway.base, 3);
    // Four lessons announced at 6 MB: a megabyte and a little at once (each then holds a
    // quarter of the budget), then 160 KB a second each.
    const auto holder = [&](size_t i) {
        auto raw = std::make_unique<RawClient>(gateway.port);
        raw->send(lessonHead(gateway.port, tokens[i % 2], 6 << 20) + std::string((1 << 20) + (16 << 10), ' '));
        return raw;
    };
    std::vector<std::unique_ptr<RawClient>> holders;
    for (size_t i = 0; i < 4; ++i) holders.push_back(holder(i));
    ASSERT_TRUE(loadReaches(gateway, "bodyBytes", 16 << 20));
    std::mutex held;
    std::atomic<bool> sending{true};
    std::thread steady([&] {
        const std::string piece(16 << 10, ' ');
        while (sending) {
            {
                std::lock_guard lock(held);
                for (size_t i = 0; i < holders.size(); ++i) {
                    if (holders[i]->heardFrom()) holders[i] = holder(i);  // turned away: straight back
                    ::send(holders[i]->fd, piece.data(), piece.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(loadReaches(gateway, "bodyBytes", 16 << 20));  // those turned away are back
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(appLoginWithin(gateway.base, 2), 200) << "login " << i;
        EXPECT_EQ(ask(gateway.base, tokens[2]), 200) << "lesson " << i;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "login and lesson " << i;
    }
    // A one-shot script's login, sent whole and half-closed while it waits for the budget, is
    // answered too (libmicrohttpd would read its end before its body).
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(loadReaches(gateway, "bodyBytes", 16 << 20));
        RawClient script(gateway.port);
        script.send(postRequest(gateway.port, "/v1/attest", json{{"unsupported", true}}.dump()));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::shutdown(script.fd, SHUT_WR);
        EXPECT_NE(statusOf(script.reply(10)), 0) << "script " << i;
    }
    sending = false;
    steady.join();
}

// A head that declares a large body holds none of the budget until its bytes come: no number
// of such heads (each with a token anyone can get) keeps a learner out, or is held against
// them.
TEST(GatewayLoad, HeadsThatDeclareLargeBodiesAndSendNoneLockNobodyOut) {
    GatewayProcess gateway({"--port", "0", "--control"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::vector<std::string> tokens = logIn(gateway, 9);
    std::vector<std::unique_ptr<RawClient>> promising;
    for (int i = 0; i < 8; ++i) {
        promising.push_back(std::make_unique<RawClient>(gateway.port));
        promising.back()->send(lessonHead(gateway.port, tokens[i], 64 << 20, "Expect: 100-continue\r\n"));
        // Told to go on: its head was screened and let through.
        EXPECT_EQ(promising.back()->head().rfind("HTTP/1.1 100 Continue\r\n", 0), 0u) << i;
    }
    EXPECT_EQ(appLoginWithin(gateway.base, 20), 200);
    queue(gateway.base, 1);
    EXPECT_EQ(ask(gateway.base, tokens[8]), 200);
}

// A client that goes is seen gone at once, whatever its reply is doing (a stream held back by
// a stall, a model that holds its reply): its connection ends, whatever its reply cost comes
// back, and the model's transfer made for it is let go of.
TEST(GatewayLoad, ClientsThatGoGiveBackTheirConnectionsAndTheModelsTransfers) {
    {
        GatewayProcess gateway({"--port", "0", "--control"});
        ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
        const std::vector<std::string> tokens = logIn(gateway, 200);
        // The logins' connections close a moment after their answers: counted once they have.
        ASSERT_TRUE(loadReaches(gateway, "connections", 1, true));
        const long before = gateway.openFiles();
        EXPECT_EQ(post(gateway.base, "_control/fault", {{"kind", "stall"}, {"after", 3}, {"seconds", 600}, {"times", 200}}).status, 200);
        Crowd crowd;
        for (size_t i = 0; i < tokens.size(); ++i) {
            Crowd::Visit v = visit(gateway, "v1/messages", kLessonBody, tokens[i]);
            v.reset = i % 2 == 1;  // half of them reset their connection, half close it
            crowd.add(std::move(v));
        }
        auto streaming = [&] {
            size_t n = 0;
            for (size_t i = 0; i < crowd.size(); ++i) n += crowd[i].text.find("event: ping") != std::string::npos;
            return n;
        };
        ASSERT_TRUE(crowd.run([&] { return streaming() == tokens.size(); }, 60));
        // (Give or take the state file's few, which come and go with the load.)
        EXPECT_GE(gateway.openFiles(), before + 200 - 16);
        for (size_t i = 0; i < crowd.size(); ++i) crowd.drop(i);
        // (A few more than before: the state file's connections grow with the load.)
        EXPECT_TRUE(within(30, [&] { return gateway.openFiles() <= before + 16; }))
            << gateway.openFiles() << " open, " << before << " before";
        EXPECT_TRUE(loadReaches(gateway, "connections", 1, true));  // the one asking
    }
    {
        FakeModel model;  // holds every reply after its first event
        GatewayProcess::Launch relaying;
        relaying.environment = {"ANTHROPIC_API_KEY=sk-test-never-leaves", "NOLBY_UPSTREAM=" + model.base()};
        GatewayProcess gateway({"--port", "0"}, relaying);
        ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
        const std::vector<std::string> tokens = logIn(gateway, 50);
        Crowd crowd;
        for (const std::string& token : tokens) crowd.add(visit(gateway, "v1/messages", kLessonBody, token));
        ASSERT_TRUE(crowd.run([&] { return answeredWith(crowd, FakeModel::kFirst) == tokens.size(); }, 60));
        for (size_t i = 0; i < crowd.size(); ++i) crowd.drop(i);
        EXPECT_TRUE(within(30, [&] { return model.dropped() == 50; })) << model.dropped() << " of 50 let go of";
    }
}

// After a burst the gateway hands its memory back to the system: once two thousand streams
// have ended, it soon holds no more than twice what it held before them.
TEST(GatewayLoad, AfterABurstTheMemoryGoesBack) {
    if (test::kShadowMemory) GTEST_SKIP() << "a sanitizer's shadow memory and quarantine hold memory of their own";
    GatewayProcess gateway({"--port", "0", "--control"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    EXPECT_EQ(post(gateway.base, "_control/fault", {{"kind", "stall"}, {"after", 3}, {"seconds", 1}, {"times", 2000}}).status, 200);
    const long before = gateway.residentKiB();
    const std::vector<std::string> tokens = logIn(gateway, 2000);
    Crowd crowd;
    for (const std::string& token : tokens) {
        Crowd::Visit v = visit(gateway, "v1/messages", kLessonBody, token);
        v.keep = 0;
        crowd.add(std::move(v));
    }
    ASSERT_TRUE(crowd.runAll(120));
    for (size_t i = 0; i < crowd.size(); ++i) ASSERT_TRUE(crowd[i].ok()) << i;
    const long peak = gateway.peakKiB();
    EXPECT_TRUE(within(60, [&] { return gateway.residentKiB() <= 2 * before; }))
        << before << " KiB before, " << peak << " at the peak, " << gateway.residentKiB() << " after";
}

// A reader who reads nothing holds its reply back once its stream is full: it costs what the
// stream holds, not the reply, however long.
TEST(GatewayLoad, ReadersWhoReadNothingCostWhatTheirStreamHolds) {
    if (test::kShadowMemory) GTEST_SKIP() << "a sanitizer's shadow memory and quarantine hold memory of their own";
    GatewayProcess gateway({"--port", "0", "--control"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::vector<std::string> tokens = logIn(gateway, 20);
    // Replies of 2 MB of text, written as fast as the stream takes them.
    const std::string line = json{{"t", "p"}, {"text", std::string(200, 'x')}}.dump() + "\n";
    std::string reply;
    while (reply.size() < (2 << 20)) reply += line;
    for (size_t i = 0; i < tokens.size(); ++i) ASSERT_EQ(post(gateway.base, "_control/queue", {{"text", reply}}).status, 200);
    const long before = gateway.residentKiB();
    Crowd crowd;
    for (const std::string& token : tokens) {
        Crowd::Visit v = visit(gateway, "v1/messages", kLessonBody, token);
        v.read = false;
        crowd.add(std::move(v));
    }
    ASSERT_TRUE(crowd.run([&] { return answeredWith(crowd, "") == tokens.size(); }, 60));
    // Their streams fill (the kernel's buffers first) and the replies stop, each holding its
    // text (2 MB) and a full stream, not its events written out (80 MB).
    EXPECT_TRUE(fallsQuiet(gateway, 60));
    EXPECT_LT(gateway.peakKiB() - before, 20 * 8 * 1024) << before << " KiB before";
}

TEST(GatewayLoad, AChunkSizeLineOf1024CharactersPassesHoweverItsEndArrives) {
    Served served;
    const std::string data = "{\"unsupported\":true}";
    std::string line = "14;n=";
    line.resize(1024, 'a');
    const std::string head = "POST /v1/attest HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(served.service.port()) +
                             "\r\nTransfer-Encoding: chunked\r\n\r\n" + line;
    for (bool apart : {false, true}) {
        RawClient raw(served.service.port());
        if (apart) {
            raw.send(head + "\r");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            raw.send("\n" + data + "\r\n0\r\n\r\n");
        } else {
            raw.send(head + "\r\n" + data + "\r\n0\r\n\r\n");
        }
        const std::string reply = raw.reply();
        EXPECT_EQ(statusOf(reply), 200) << (apart ? "CR and LF apart: " : "together: ") << reply;
    }
}

TEST(GatewayLoad, RelayedLessonsHoldNoThreadEachUnderAThreadLimit) {
    // 100 lessons relayed to a model that holds every reply after its first event.
    FakeModel model;
    GatewayProcess::Launch limits;
    limits.threads = 64;
    limits.environment = {"ANTHROPIC_API_KEY=sk-test-never-leaves", "NOLBY_UPSTREAM=" + model.base()};
    GatewayProcess gateway({"--port", "0"}, limits);
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::vector<std::string> tokens = logIn(gateway, 100);
    Crowd crowd;
    for (const std::string& token : tokens) crowd.add(visit(gateway, "v1/messages", kLessonBody, token));
    auto streaming = [&] {
        size_t n = 0;
        for (size_t i = 0; i < crowd.size(); ++i) n += crowd[i].status == 200 && crowd[i].text == FakeModel::kFirst;
        return n;
    };
    EXPECT_TRUE(crowd.run([&] { return streaming() == 100 || crowd.running() == 0; }, 60));
    EXPECT_EQ(streaming(), 100u);
    EXPECT_EQ(model.requests(), 100);
    model.release();
    EXPECT_TRUE(crowd.runAll(60));
    for (size_t i = 0; i < crowd.size(); ++i)
        EXPECT_EQ(crowd[i].text, std::string(FakeModel::kFirst) + FakeModel::kRest) << i << ", status " << crowd[i].status;
    ASSERT_TRUE(gateway.running()) << gateway.errors();
}
