// The gateway's state, the same cases for every store: in memory, in a SQLite file and in a
// Redis server of the test's own. `open()` gives another gateway's view of the same state
// (the same object, another connection to the file, another client of the server).
#include "Allowance.h"
#include "GatewayState.h"
#include "RedisProcess.h"

#include "../TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

using namespace nolby;
using namespace nolby::service;

namespace {

// Noon of day 20500 (2026-02-15), in seconds since 1970.
constexpr int64_t kDay = 20500;
constexpr int64_t kNoon = kDay * 86400 + 43200;

class GatewayStateStores : public ::testing::TestWithParam<std::string> {
protected:
    std::shared_ptr<GatewayState> open() {
        const std::string& store = GetParam();
        if (store == "memory") {
            if (!memory_) memory_ = memoryState();
            return memory_;
        }
        if (store == "sqlite") return sqliteState(folder_.path / "state" / "state.sqlite");
        if (!redis_) redis_ = std::make_unique<nolby::testing::RedisProcess>();
        if (!redis_->running()) throw std::runtime_error(redis_->why);
        return redisState(redis_->url(3));
    }

private:
    test::TempFolder folder_;
    std::shared_ptr<GatewayState> memory_;
    std::unique_ptr<nolby::testing::RedisProcess> redis_;
};

}  // namespace

TEST_P(GatewayStateStores, AChallengeIsUsedOnceByAnyGatewayBeforeItExpires) {
    auto one = open(), two = open();
    one->issueChallenge("c1", kNoon, 300);
    one->issueChallenge("c2", kNoon, 300);
    EXPECT_TRUE(two->useChallenge("c1", kNoon + 299));
    EXPECT_FALSE(one->useChallenge("c1", kNoon + 1));  // used
    EXPECT_FALSE(two->useChallenge("never issued", kNoon));
    EXPECT_FALSE(one->useChallenge("c2", kNoon + 300));  // expired
    EXPECT_FALSE(two->useChallenge("c2", kNoon));       // and gone
}

TEST_P(GatewayStateStores, HeldLessonsCountUntilChargedOrGivenBackOnEveryGateway) {
    auto state = open();
    Allowance allowance(state, 2), elsewhere(open(), 2);
    auto first = allowance.hold("a", kDay, kNoon);
    auto second = elsewhere.hold("a", kDay, kNoon);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(allowance.hold("a", kDay, kNoon));  // two asked at once use up the day
    EXPECT_FALSE(elsewhere.hold("a", kDay, kNoon));
    EXPECT_TRUE(allowance.hold("b", kDay, kNoon));  // another installation has its own
    second.reset();                                 // never streamed: given back
    auto third = allowance.hold("a", kDay, kNoon);
    ASSERT_TRUE(third);
    first->charge();
    third->charge();
    third->charge();  // once only
    first.reset();
    third.reset();
    EXPECT_FALSE(elsewhere.hold("a", kDay, kNoon));
    EXPECT_TRUE(elsewhere.hold("a", kDay + 1, kNoon + 86400));  // a new day
    EXPECT_TRUE(Allowance(state, std::nullopt).hold("c", kDay, kNoon));
    EXPECT_FALSE(Allowance(state, 0).hold("d", kDay, kNoon));
    EXPECT_TRUE(Allowance(state, 1).hold("d", kDay, kNoon));  // a refusal took nothing
}

TEST_P(GatewayStateStores, LessonsTakenAtOnceOnTwoGatewaysNeverPassTheLimit) {
    std::shared_ptr<GatewayState> gateways[] = {open(), open()};
    constexpr int kThreads = 8, kTries = 40, kLimit = 100;
    std::atomic<int> taken{0};
    std::latch ready(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ready.arrive_and_wait();
            for (int i = 0; i < kTries; ++i)
                if (gateways[t % 2]->take(Counted::lessons, "a", kDay, kLimit, kNoon)) ++taken;
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(taken, kLimit);
    gateways[0]->giveBack(Counted::lessons, "a", kDay);
    EXPECT_TRUE(gateways[1]->take(Counted::lessons, "a", kDay, kLimit, kNoon));
    EXPECT_FALSE(gateways[0]->take(Counted::lessons, "a", kDay, kLimit, kNoon));
}

TEST_P(GatewayStateStores, TurnsAreCountedApartFromLessonsOnEveryGateway) {
    auto state = open();
    Allowance turns(state, 2, Allowance::Of::turns), elsewhere(open(), 2, Allowance::Of::turns);
    Allowance lessons(state, 1);
    auto lesson = lessons.hold("a", kDay, kNoon);
    ASSERT_TRUE(lesson);
    auto first = turns.hold("a", kDay, kNoon);
    auto second = elsewhere.hold("a", kDay, kNoon);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(turns.hold("a", kDay, kNoon));  // two at once use up the day
    EXPECT_FALSE(lessons.hold("a", kDay, kNoon));  // the lessons have their own count
    second.reset();                                // never had: given back
    auto third = elsewhere.hold("a", kDay, kNoon);
    ASSERT_TRUE(third);
    first->charge();
    third->charge();
    first.reset();
    third.reset();
    lesson.reset();  // the lesson given back leaves the turns as they are
    EXPECT_FALSE(turns.hold("a", kDay, kNoon));
    EXPECT_TRUE(lessons.hold("a", kDay, kNoon));
    EXPECT_TRUE(elsewhere.hold("b", kDay, kNoon));             // another installation
    EXPECT_TRUE(elsewhere.hold("a", kDay + 1, kNoon + 86400));  // a new day
    EXPECT_FALSE(Allowance(state, 0, Allowance::Of::turns).hold("c", kDay, kNoon));
}

TEST_P(GatewayStateStores, RevokedTokensAreRefusedByEveryGatewayUntilTheyExpire) {
    auto one = open(), two = open();
    const int64_t epoch = one->epoch();
    EXPECT_EQ(two->epoch(), epoch);
    EXPECT_TRUE(two->accepts("a", epoch, kNoon));
    one->revoke("a", kNoon, kNoon + 100);
    one->revoke("a", kNoon, kNoon + 50);  // a shorter revocation does not shorten it
    EXPECT_FALSE(two->accepts("a", epoch, kNoon + 99));
    EXPECT_TRUE(two->accepts("a", epoch, kNoon + 100));  // its tokens have expired by then
    EXPECT_TRUE(two->accepts("b", epoch, kNoon));
    two->revokeAll();
    EXPECT_EQ(one->epoch(), epoch + 1);
    EXPECT_FALSE(one->accepts("b", epoch, kNoon));
    EXPECT_TRUE(one->accepts("b", epoch + 1, kNoon));  // minted since
}

TEST_P(GatewayStateStores, ANewStateRefusesTokensMintedBeforeIt) {
    // Their revocations, if any, were in a state that is gone.
    const int64_t started =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto state = open();
    EXPECT_GE(state->epoch(), started);
    EXPECT_FALSE(state->accepts("a", started - 1, kNoon));
}

// Each gateway judges by its own clock, and one whose clock runs ahead (by `kAhead`) must
// not end for the others what they still count: their day, their challenges, their
// revocations; nor may its own revocation be lost because its clock says it ended.
TEST_P(GatewayStateStores, AGatewayWhoseClockRunsAheadEndsNothingForTheOthers) {
    auto one = open(), ahead = open();
    const int64_t epoch = one->epoch();
    constexpr int64_t kMonth = 31 * 86400;
    EXPECT_TRUE(one->take(Counted::lessons, "a", kDay, 1, kNoon));
    EXPECT_TRUE(one->take(Counted::turns, "a", kDay, 1, kNoon));
    one->issueChallenge("c1", kNoon, 300);
    one->revoke("r", kNoon, kNoon + 30 * 86400);
    // Ten minutes ahead, a day ahead, a month ahead.
    ahead->issueChallenge("c2", kNoon + 600, 300);
    EXPECT_TRUE(ahead->take(Counted::lessons, "b", kDay + 1, 1, kNoon + 86400));
    EXPECT_TRUE(ahead->take(Counted::turns, "b", kDay + 1, 1, kNoon + 86400));
    EXPECT_TRUE(ahead->take(Counted::lessons, "b", kDay + 31, 1, kNoon + kMonth));
    ahead->issueChallenge("c3", kNoon + kMonth, 300);
    ahead->revoke("s", kNoon + kMonth, kNoon + 30 * 86400);  // expired, by its clock
    EXPECT_TRUE(ahead->accepts("t", epoch, kNoon + kMonth));

    EXPECT_FALSE(one->take(Counted::lessons, "a", kDay, 1, kNoon + 1));  // still today's one lesson
    EXPECT_FALSE(one->take(Counted::turns, "a", kDay, 1, kNoon + 1));    // and reply
    EXPECT_TRUE(one->useChallenge("c1", kNoon + 2));
    EXPECT_FALSE(one->accepts("r", epoch, kNoon + 3));
    EXPECT_FALSE(one->accepts("s", epoch, kNoon + 3));
}

TEST(GatewayRedisState, ADaysCountsOutliveItByADaySoAClockAheadCannotEndThemEarly) {
    // A gateway whose clock says 23:59:59 may be a day's worth of seconds ahead of the others.
    nolby::testing::RedisProcess redis;
    ASSERT_TRUE(redis.running()) << redis.why;
    auto state = redisState(redis.url(0));
    state->take(Counted::lessons, "a", kDay, 1, (kDay + 1) * 86400 - 1);
    state->take(Counted::turns, "a", kDay, 1, (kDay + 1) * 86400 - 1);
    for (const char* kind : {"lessons", "turns"}) {
        const std::string ttl = redis.command({"TTL", std::string("nolby:") + kind + ":a:" + std::to_string(kDay)});
        ASSERT_EQ(ttl.rfind(":", 0), 0u) << kind << " " << ttl;
        EXPECT_GE(std::stoll(ttl.substr(1)), 86400) << kind;
    }
}

INSTANTIATE_TEST_SUITE_P(, GatewayStateStores, ::testing::Values("memory", "sqlite", "redis"),
                         [](const auto& info) { return info.param; });
