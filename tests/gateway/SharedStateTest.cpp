// nolby-gateway programs that share their state: a gateway restarted on its state file, two
// gateways on one file or one Redis server (a redis-server of the test's own), and the
// refusals of a state that cannot be kept.
#include "GatewayProcess.h"
#include "GatewayState.h"
#include "GatewayTestSupport.h"
#include "RedisProcess.h"

#include "tutor/Base64.h"
#include "tutor/Sha256.h"

#include <sys/stat.h>

#include <fstream>
#include <latch>
#include <thread>

using namespace nolby;
using namespace nolby::testing;

namespace {

// A token from the unsupported login at `base`; empty when there was none.
std::string login(const std::string& base) {
    const json reply = json::parse(post(base, "v1/attest", {{"unsupported", true}}).body, nullptr, false);
    return reply.is_object() ? reply.value("token", "") : "";
}

// The status of a lesson (or, with `lesson` false, another tutor request) asked with `token`;
// the reply is a short scripted one queued first.
int ask(const std::string& base, const std::string& token, bool lesson = true) {
    Http::Headers headers = {{"authorization", "Bearer " + token}};
    if (lesson) headers.push_back({"x-nolby-op", "lesson"});
    return post(base, "v1/messages", {{"messages", json::array()}}, headers).status;
}

// The statuses of `n` requests made at once, `ask(i)` making the i-th.
std::vector<int> atOnce(int n, const std::function<int(int)>& ask) {
    std::latch ready(n);
    std::vector<int> statuses(n);
    std::vector<std::thread> askers;
    for (int i = 0; i < n; ++i)
        askers.emplace_back([&, i] {
            ready.arrive_and_wait();
            statuses[i] = ask(i);
        });
    for (std::thread& t : askers) t.join();
    return statuses;
}

void queue(const std::string& base, int replies) {
    for (int i = 0; i < replies; ++i)
        EXPECT_EQ(post(base, "_control/queue", {{"text", "{\"t\":\"p\",\"text\":\"Hi.\"}\n"}}).status, 200);
}

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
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
};

}  // namespace

TEST_P(GatewaysSharing, TokensAllowanceChallengesAndRevocationsHoldAcrossBoth) {
    constexpr int kAllowance = 25, kAsked = 60;
    GatewayProcess one(args({"--allowance", std::to_string(kAllowance)}));
    GatewayProcess two(args({"--allowance", std::to_string(kAllowance)}));
    ASSERT_FALSE(one.base.empty() || two.base.empty()) << one.errors() << two.errors();
    const std::string gateways[] = {one.base, two.base};
    for (const std::string& base : gateways) queue(base, kAsked / 2 + 4);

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
    EXPECT_EQ(post(two.base, "_control/fault", {{"kind", "revoke"}, {"token", token}}).status, 200);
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
    GatewayProcess one(args({"--turns", std::to_string(kTurns)}));
    GatewayProcess two(args({"--turns", std::to_string(kTurns)}));
    ASSERT_FALSE(one.base.empty() || two.base.empty()) << one.errors() << two.errors();
    const std::string gateways[] = {one.base, two.base};
    for (const std::string& base : gateways) queue(base, kAsked / 2 + 2);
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
    std::ofstream(folder.path / "short") << "too short\n";
    const std::string state = (folder.path / "state.sqlite").string();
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
        {{"--state", state, "--secret-file", (folder.path / "short").string()}, 1, "fewer than 32"},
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
