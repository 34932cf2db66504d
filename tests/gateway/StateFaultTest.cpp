// A gateway's state is never silently forgotten nor silently stalled: nolby-gateway programs
// on a SQLite file that another process keeps locked, that is deleted or replaced under them;
// on a Redis server (of the test's own) that keeps nothing, or forgets everything; and
// gateways whose clocks run ahead of the others' (--clock-offset).
#include "GatewayCalls.h"
#include "GatewayProcess.h"
#include "RedisProcess.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

using namespace nolby;
using namespace nolby::testing;

namespace {

// A write transaction on a SQLite file, held until destroyed, as another program's would be.
struct HeldWrite {
    sqlite3* db = nullptr;
    bool held = false;
    explicit HeldWrite(const std::string& file) {
        held = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
               sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT OR REPLACE INTO settings (name, value) VALUES ('held', 1);", nullptr,
                            nullptr, nullptr) == SQLITE_OK;
    }
    ~HeldWrite() {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

// Whether what the gateway wrote to standard error (gathered in `seen`) comes to hold
// `text` within ten seconds.
bool said(GatewayProcess& gateway, std::string& seen, const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        seen += gateway.errors();
        if (seen.find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Two tokens of the gateway at `base`: one revoked, one kept (and seen accepted).
std::pair<std::string, std::string> revokedAndKept(const std::string& base) {
    queue(base, 2);
    const std::string revoked = login(base), kept = login(base);
    EXPECT_EQ(revoke(base, revoked), 200);
    EXPECT_EQ(ask(base, kept, false), 200);
    return {revoked, kept};
}

// The arguments of a gateway with the secret in `folder` and the control paths on.
std::vector<std::string> on(const TempFolder& folder, std::vector<std::string> more) {
    more.insert(more.end(), {"--port", "0", "--control", "--secret-file", (folder.path / "secret").string()});
    return more;
}

}  // namespace

TEST(StateFaults, AStateFileAnotherProcessKeepsLockedRefusesChangesAtOnceAndStillReads) {
    TempFolder folder;
    const std::string file = (folder.path / "state.sqlite").string();
    GatewayProcess gateway(on(folder, {"--state", file}));
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    queue(gateway.base, 3);
    const std::string token = login(gateway.base);
    ASSERT_FALSE(token.empty());
    std::string seen;
    {
        HeldWrite other(file);
        ASSERT_TRUE(other.held);
        // Lessons asked at once each need a change: each is refused, none waits the lock out.
        const auto asked = std::chrono::steady_clock::now();
        const std::vector<int> statuses = atOnce(3, [&](int) { return ask(gateway.base, token); });
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
        EXPECT_EQ(statuses, std::vector<int>(3, 503));
        // A painting only reads the state (is the token revoked?): it goes on.
        const Http::Headers bearer = {{"authorization", "Bearer " + token}};
        EXPECT_EQ(post(gateway.base, "v1/paint", {{"kind", "sketch"}, {"subject", "a leaf"}}, bearer).status, 200);
        EXPECT_TRUE(said(gateway, seen, "stayed locked by another process's write")) << seen;
    }
    EXPECT_EQ(ask(gateway.base, token), 200);
}

TEST(StateFaults, AStateFileDeletedOrReplacedUnderAGatewayIsRefusedAndTheNewOneTrustsNoEarlierToken) {
    TempFolder folder;
    const std::filesystem::path file = folder.path / "state.sqlite";
    const std::vector<std::string> args = on(folder, {"--state", file.string()});
    GatewayProcess one(args);
    ASSERT_FALSE(one.base.empty()) << one.errors();
    const auto [revoked, kept] = revokedAndKept(one.base);

    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
    std::string seen;
    EXPECT_EQ(ask(one.base, kept, false), 503);  // never written on unseen
    EXPECT_TRUE(said(one, seen, "is gone (deleted or moved while this gateway used it)")) << seen;

    // A gateway started now makes a new state, and says so; the revocation it lacks cannot
    // let the revoked token back in, as no token minted before it is trusted.
    GatewayProcess two(args);
    ASSERT_FALSE(two.base.empty()) << two.errors();
    std::string heard;
    EXPECT_TRUE(said(two, heard, "state in " + file.string() + " (a new one: tokens minted before it are refused)")) << heard;
    queue(two.base, 1);
    EXPECT_EQ(ask(two.base, revoked, false), 401);
    EXPECT_EQ(ask(two.base, kept, false), 401);
    EXPECT_EQ(ask(two.base, login(two.base), false), 200);
    EXPECT_EQ(ask(one.base, kept, false), 503);  // the name is another file's now
    EXPECT_TRUE(said(one, seen, "was replaced by another file while this gateway used it")) << seen;
}

TEST(StateFaults, ARedisServerThatKeepsNothingIsRefusedUnlessTheOperatorAcceptsIt) {
    struct Case {
        std::vector<std::string> server, gateway;
        std::string says;  // empty: it starts
    };
    const Case cases[] = {
        {{"--appendonly", "no"}, {}, "keeps nothing on disk (appendonly no, no save points)"},
        {{"--appendonly", "no"}, {"--accept-volatile-state"}, ""},
        {{"--appendonly", "no", "--save", "3600 1"}, {}, ""},
        // Where CONFIG is not to be had, the append-only file as INFO tells it decides.
        {{"--rename-command", "CONFIG", ""}, {}, ""},
        {{"--rename-command", "CONFIG", "", "--appendonly", "no"}, {}, "does not say whether it keeps its data on disk"},
    };
    for (const Case& c : cases) {
        RedisProcess redis(c.server);
        ASSERT_TRUE(redis.running()) << redis.why;
        std::vector<std::string> args = c.gateway;
        args.insert(args.end(), {"--port", "0", "--redis", redis.url()});
        GatewayProcess gateway(args);
        if (c.says.empty()) {
            EXPECT_FALSE(gateway.base.empty()) << gateway.errors();
            continue;
        }
        EXPECT_TRUE(gateway.base.empty()) << c.says;
        const std::optional<int> status = gateway.wait(10);
        ASSERT_TRUE(status) << c.says;
        EXPECT_EQ(WEXITSTATUS(*status), 1) << c.says;
        const std::string errors = gateway.errors();
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        EXPECT_NE(errors.find("--accept-volatile-state"), std::string::npos) << errors;
    }
}

TEST(StateFaults, ARedisStateFoundWipedAnswers503UntilAGatewayIsStartedAcceptingTheLoss) {
    TempFolder folder;
    RedisProcess redis;
    ASSERT_TRUE(redis.running()) << redis.why;
    const std::vector<std::string> args = on(folder, {"--redis", redis.url(1)});
    GatewayProcess one(args);
    ASSERT_FALSE(one.base.empty()) << one.errors();
    const auto [revoked, kept] = revokedAndKept(one.base);

    // The server forgets everything, as one restarted without its data would.
    ASSERT_EQ(redis.command({"FLUSHALL"}), "+OK");
    std::string seen;
    EXPECT_EQ(ask(one.base, revoked, false), 503);
    EXPECT_EQ(ask(one.base, kept, false), 503);
    EXPECT_TRUE(said(one, seen, "was lost (its mark is gone")) << seen;
    {
        GatewayProcess refused(args);
        EXPECT_TRUE(refused.base.empty());
        ASSERT_TRUE(refused.wait(10));
        EXPECT_NE(refused.errors().find("start a gateway with --accept-state-loss"), std::string::npos);
    }

    std::vector<std::string> accepting = args;
    accepting.push_back("--accept-state-loss");
    GatewayProcess two(accepting);
    ASSERT_FALSE(two.base.empty()) << two.errors();
    std::string heard;
    EXPECT_TRUE(said(two, heard, "(a new one: tokens minted before it are refused)")) << heard;
    queue(two.base, 1);
    EXPECT_EQ(ask(two.base, revoked, false), 401);  // no token minted before is trusted
    EXPECT_EQ(ask(two.base, kept, false), 401);
    EXPECT_EQ(ask(two.base, login(two.base), false), 200);
    EXPECT_EQ(ask(one.base, kept, false), 503);  // until it is restarted
    GatewayProcess restarted(args);
    EXPECT_FALSE(restarted.base.empty()) << restarted.errors();
}

TEST(StateFaults, ARedisServerRestartedWithItsDataKeepsEveryRevocationAndCount) {
    TempFolder folder;
    RedisProcess redis;
    ASSERT_TRUE(redis.running()) << redis.why;
    GatewayProcess gateway(on(folder, {"--redis", redis.url(1), "--allowance", "1"}));
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    queue(gateway.base, 2);
    const std::string revoked = login(gateway.base), kept = login(gateway.base);
    EXPECT_EQ(revoke(gateway.base, revoked), 200);
    EXPECT_EQ(ask(gateway.base, kept), 200);

    ASSERT_TRUE(redis.restart());
    EXPECT_EQ(ask(gateway.base, revoked, false), 401);
    EXPECT_EQ(ask(gateway.base, kept), 429);
    EXPECT_EQ(ask(gateway.base, kept, false), 200);

    // A gateway whose clock runs two minutes ahead of the server's is told so.
    GatewayProcess ahead(on(folder, {"--redis", redis.url(1), "--clock-offset", "120"}));
    ASSERT_FALSE(ahead.base.empty()) << ahead.errors();
    std::string seen;
    EXPECT_TRUE(said(ahead, seen, "s ahead of the clock of Redis at " + redis.url(1))) << seen;
}

TEST(StateFaults, AGatewayWhoseClockRunsAheadNeitherEndsTheOthersDayNorRevivesTheirRevokedTokens) {
    TempFolder folder;
    const std::string file = (folder.path / "state.sqlite").string();
    auto gateway = [&](const char* offset) {
        return std::make_unique<GatewayProcess>(on(folder, {"--state", file, "--allowance", "1", "--clock-offset", offset}));
    };
    auto one = gateway("0"), dayAhead = gateway("86400");
    ASSERT_FALSE(one->base.empty() || dayAhead->base.empty()) << one->errors() << dayAhead->errors();
    queue(one->base, 3);
    queue(dayAhead->base, 1);
    const std::string token = login(one->base), revoked = login(one->base);
    EXPECT_EQ(ask(one->base, token), 200);
    EXPECT_EQ(revoke(one->base, revoked), 200);

    EXPECT_EQ(ask(dayAhead->base, login(dayAhead->base)), 200);  // a lesson of its tomorrow
    EXPECT_EQ(ask(one->base, token), 429);                       // today's one lesson is still spent

    // A month ahead, every token of the others has expired by its clock, and their
    // revocations with them; not by theirs.
    auto monthAhead = gateway("2678400");
    ASSERT_FALSE(monthAhead->base.empty()) << monthAhead->errors();
    queue(monthAhead->base, 1);
    EXPECT_EQ(ask(monthAhead->base, login(monthAhead->base)), 200);
    EXPECT_EQ(ask(one->base, revoked, false), 401);
    EXPECT_EQ(ask(one->base, token, false), 200);
    EXPECT_EQ(ask(one->base, token), 429);

    // The gateways ahead are told so, against the clock of the file system that holds the
    // state; the one on time is told that another recorded times ahead of it, and never to
    // set its own clock.
    std::string ahead, onTime;
    EXPECT_TRUE(said(*dayAhead, ahead, "this gateway's clock is 8640")) << ahead;
    EXPECT_NE(ahead.find(" s ahead of the clock of the file system that holds the state file " + file), std::string::npos) << ahead;
    EXPECT_TRUE(said(*one, onTime, "recorded a time ")) << onTime;
    EXPECT_NE(onTime.find("a gateway sharing the state file " + file + " (process "), std::string::npos) << onTime;
    EXPECT_EQ(onTime.find("this gateway's clock is"), std::string::npos) << onTime;
}

// Apps started together each start their own gateway on the one default state file.
TEST(StateFaults, GatewaysStartedTogetherOnANewStateFileAllStart) {
    TempFolder folder;
    const std::string file = (folder.path / "state.sqlite").string();
    std::vector<std::unique_ptr<GatewayProcess>> gateways(12);
    std::vector<std::thread> starting;
    for (auto& gateway : gateways)
        starting.emplace_back([&] { gateway = std::make_unique<GatewayProcess>(on(folder, {"--state", file})); });
    for (std::thread& t : starting) t.join();
    for (auto& gateway : gateways) EXPECT_FALSE(gateway->base.empty()) << gateway->errors();
}
