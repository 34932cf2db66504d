// nolby-gateway programs that share their state: a gateway restarted on its state file, two
// gateways on one file or one Redis server (a redis-server of the test's own), and the
// refusals of a state that cannot be kept.
#include "GatewayCalls.h"
#include "GatewayProcess.h"
#include "GatewayState.h"
#include "RedisProcess.h"

#include "tutor/Base64.h"
#include "tutor/Sha256.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <optional>

using namespace nolby;
using namespace nolby::testing;

namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A SQLite file with a table of rows whose pages past the first (the schema) are then
// overwritten, as a failing disk or a stray write would.
void damage(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE notes (text TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                           "INSERT INTO notes SELECT printf('note %d of many', i) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096);
    f << std::string(4096, '\x5a');
}

class GatewaysSharing : public ::testing::TestWithParam<std::string> {
protected:
    TempFolder folder;
    std::unique_ptr<RedisProcess> redis;

    // The arguments of a gateway on the shared state, with the shared secret.
    std::vector<std::string> args(std::vector<std::string> more) {
        more.insert(more.end(), {"--port", "0", "--control", "--secret-file", (folder.path / "secret").string()});
        if (GetParam() == "sqlite") {
            more.insert(more.end(), {"--state", (folder.path / "state.sqlite").string()});
        } else {
            if (!redis) redis = std::make_unique<RedisProcess>();
            EXPECT_TRUE(redis->running()) << redis->why;
            more.insert(more.end(), {"--redis", redis->url(1)});
        }
        return more;
    }

    // Starts two gateways alike on the shared state, with `more` arguments, and queues
    // `replies` short replies on each.
    void startBoth(const std::vector<std::string>& more, int replies) {
        const std::vector<std::string> both = args(more);
        for (std::optional<GatewayProcess>& p : processes) p.emplace(both);
        ASSERT_FALSE(processes[0]->base.empty() || processes[1]->base.empty())
            << processes[0]->errors() << processes[1]->errors();
        gateways = {processes[0]->base, processes[1]->base};
        for (const std::string& base : gateways) queue(base, replies);
    }
    std::optional<GatewayProcess> processes[2];
    std::array<std::string, 2> gateways;  // their addresses
};

}  // namespace

TEST_P(GatewaysSharing, TokensAllowanceChallengesAndRevocationsHoldAcrossBoth) {
    constexpr int kAllowance = 25, kAsked = 60;
    ASSERT_NO_FATAL_FAILURE(startBoth({"--allowance", std::to_string(kAllowance)}, kAsked / 2 + 4));
    const GatewayProcess &one = *processes[0], &two = *processes[1];

    // A token from one is good on the other.
    const std::string token = login(one.base);
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(ask(two.base, token, false), 200);

    // Sixty lessons at once, half on each: exactly the allowance streams.
    const std::vector<int> statuses = atOnce(kAsked, [&](int i) { return ask(gateways[i % 2], token); });
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), kAllowance);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), kAsked - kAllowance);
    EXPECT_EQ(ask(one.base, token), 429);
    EXPECT_EQ(ask(two.base, login(two.base)), 200);  // another installation has its own

    // A challenge from one serves one login, on whichever gateway comes first.
    const std::string challenge = json::parse(post(one.base, "v1/challenge", json::object()).body)["challenge"];
    const json proof = {{"keyId", "k"},
                        {"challenge", challenge},
                        {"attestation", Base64::encode("made over " + sha256(*Base64::decode(challenge)))}};
    EXPECT_EQ(post(two.base, "v1/attest", proof).status, 200);
    EXPECT_EQ(post(one.base, "v1/attest", proof).status, 401);
    EXPECT_EQ(post(two.base, "v1/attest", proof).status, 401);

    // A token revoked on one is refused by the other; a revocation of all, by both.
    const std::string other = login(two.base);
    EXPECT_EQ(revoke(two.base, token), 200);
    EXPECT_EQ(ask(one.base, token, false), 401);
    EXPECT_EQ(ask(one.base, other, false), 200);
    EXPECT_EQ(post(one.base, "_control/fault", {{"kind", "revoke"}}).status, 200);
    EXPECT_EQ(ask(two.base, other, false), 401);
    EXPECT_EQ(ask(one.base, login(two.base), false), 200);  // minted since
}

// Replies asked for at once on both gateways, lessons or not, never pass the day's ceiling
// on replies; a reply that never came whole is given back to it on whichever gateway.
TEST_P(GatewaysSharing, TheDaysRepliesHaveOneCeilingAcrossBoth) {
    constexpr int kTurns = 12, kAsked = 30;
    ASSERT_NO_FATAL_FAILURE(startBoth({"--turns", std::to_string(kTurns)}, kAsked / 2 + 2));
    const GatewayProcess &one = *processes[0], &two = *processes[1];
    const std::string token = login(one.base);
    ASSERT_FALSE(token.empty());

    // An overload on one costs nothing.
    EXPECT_EQ(post(two.base, "_control/fault", {{"kind", "error"}, {"after", 4}}).status, 200);
    EXPECT_EQ(ask(two.base, token, false), 200);

    // Thirty replies at once, half on each and a third of them lessons.
    const std::vector<int> statuses = atOnce(kAsked, [&](int i) { return ask(gateways[i % 2], token, i % 3 == 0); });
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), kTurns);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), kAsked - kTurns);
    EXPECT_EQ(ask(one.base, token, false), 429);
    EXPECT_EQ(ask(two.base, login(two.base), false), 200);  // another installation has its own
}

INSTANTIATE_TEST_SUITE_P(, GatewaysSharing, ::testing::Values("sqlite", "redis"), [](const auto& info) { return info.param; });

TEST(GatewayState, ARestartedGatewayKeepsItsTokensCountsAndSecret) {
    TempFolder folder;
    const std::filesystem::path state = folder.path / "Gateway" / "state.sqlite";
    const std::vector<std::string> args = {"--port", "0", "--control", "--allowance", "2", "--state", state.string()};
    std::string token, secret;
    {
        GatewayProcess gateway(args);
        ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
        queue(gateway.base, 1);
        token = login(gateway.base);
        EXPECT_EQ(ask(gateway.base, token), 200);
        ::kill(gateway.pid, SIGTERM);
        ASSERT_EQ(gateway.wait(10), 0);
        // The secret beside the state, private as the state and its folder.
        secret = contents(folder.path / "Gateway" / "secret");
        EXPECT_EQ(secret.size(), 65u);
        for (const auto& file : {folder.path / "Gateway", state, folder.path / "Gateway" / "secret"}) {
            struct stat st {};
            ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
            EXPECT_EQ(st.st_mode & 077, 0u) << file;
        }
    }
    GatewayProcess again(args);
    ASSERT_FALSE(again.base.empty()) << again.errors();
    queue(again.base, 2);
    EXPECT_EQ(ask(again.base, token), 200);  // the same token, the day's second lesson
    EXPECT_EQ(ask(again.base, token), 429);
    EXPECT_EQ(contents(folder.path / "Gateway" / "secret"), secret);
}

TEST(GatewayState, AStateThatCannotBeKeptStopsTheStartWithTheReason) {
    TempFolder folder;
    std::ofstream(folder.path / "a file") << "not a folder";
    std::ofstream(folder.path / "notes.txt") << std::string(5000, 'x');
    const std::string state = (folder.path / "state.sqlite").string();
    // Secrets: too short; others may read it; others may write to its folder; a link to a
    // file anyone may read.
    auto secret = [&](const std::filesystem::path& file, const std::string& text, mode_t mode) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
        ::chmod(file.c_str(), mode);
        return file.string();
    };
    const std::string good = std::string(64, 's') + "\n";
    const std::string shortSecret = secret(folder.path / "short", "too short\n", 0600);
    const std::string readable = secret(folder.path / "readable", good, 0644);
    const std::string shared = secret(folder.path / "shared" / "secret", good, 0666);
    ::chmod((folder.path / "shared").c_str(), 0777);
    const std::string linked = (folder.path / "linked").string();
    std::filesystem::create_symlink(readable, linked);
    // A state file SQLite finds damaged.
    const std::string damaged = (folder.path / "damaged.sqlite").string();
    damage(damaged);
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string says;
    };
    const Case cases[] = {
        {{"--redis", "redis://127.0.0.1:1/0"}, 1, "cannot be reached"},
        {{"--redis", "http://127.0.0.1:6379"}, 1, "redis://host[:port][/db]"},
        {{"--redis", "redis://user:pass@127.0.0.1"}, 1, "redis://host[:port][/db]"},
        {{"--state", state, "--redis", "redis://127.0.0.1"}, 2, "give one"},
        {{"--state", (folder.path / "a file" / "state.sqlite").string()}, 1, "Not a directory"},
        {{"--state", (folder.path / "notes.txt").string()}, 1, "not a database"},
        {{"--state", damaged}, 1, "is damaged (SQLite's quick check found: "},
        {{"--state", state, "--secret-file", shortSecret}, 1, "fewer than 32"},
        {{"--state", state, "--secret-file", readable}, 1, "may be read or changed by others (mode 0644)"},
        {{"--state", state, "--secret-file", shared}, 1, "is in a folder others may write to"},
        {{"--state", state, "--secret-file", linked}, 1, "is a symbolic link"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--port", "0"});
        GatewayProcess gateway(args);
        EXPECT_TRUE(gateway.base.empty()) << c.says;
        const std::optional<int> status = gateway.wait(10);
        ASSERT_TRUE(status) << c.says;
        EXPECT_EQ(WEXITSTATUS(*status), c.exit) << c.says;
        EXPECT_NE(gateway.errors().find(c.says), std::string::npos) << c.says;
    }
}

TEST(GatewayState, WhenItsStoreIsOutOfReachTheAppIsToldThePressCannotBeReached) {
    auto redis = std::make_unique<RedisProcess>();
    ASSERT_TRUE(redis->running()) << redis->why;
    service::Options options = quiet();
    options.state = service::redisState(redis->url());
    Served served(options);
    Client client(served);
    ASSERT_EQ(client.send().status, 200);
    redis.reset();  // the server stops
    const std::string unreachable = "Couldn't reach the press. Check your connection and try again.";
    for (const char* path : {"v1/messages", "v1/paint"}) {
        Outcome out = client.send(path, {{"messages", json::array()}}, {{"x-nolby-op", "lesson"}});
        EXPECT_EQ(out.text(), unreachable) << path;
    }
    EXPECT_EQ(served.last("/v1/messages")["status"], 503);
    Client newcomer(served);
    EXPECT_EQ(newcomer.send().text(), unreachable);  // its login is refused too
}
