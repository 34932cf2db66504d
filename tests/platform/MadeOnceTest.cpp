// A value is made once by whoever comes first: a worker asked to make it ahead, or the first
// thread that needs it. Threads that need it while another makes it wait for that one; a
// value let go before any worker reached it is never made.
#include "platform/MadeOnce.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace nolby;

namespace {

// A value that counts its makings and says which one it is.
struct MakingsCounted {
    std::atomic<int> makings{0};
    MadeOnce<std::string>::Make make() {
        return [this] { return "made " + std::to_string(++makings); };
    }
};

}  // namespace

// The worker first, or the one who needs it first: either way it is made once, and both
// have the one value.
TEST(MadeOnce, WhoeverComesFirstMakesItAndTheOtherFindsItMade) {
    for (const bool workerFirst : {true, false}) {
        SCOPED_TRACE(workerFirst ? "worker first" : "needed first");
        ManualScheduler scheduler;
        MakingsCounted counted;
        auto once = std::make_shared<MadeOnce<std::string>>(counted.make());
        MadeOnce<std::string>::ahead(scheduler, once);
        EXPECT_FALSE(once->made());
        if (workerFirst) scheduler.runBackground();
        EXPECT_EQ(once->get(), "made 1");
        EXPECT_TRUE(once->made());
        EXPECT_FALSE(once->make()) << "made already: nothing more to make";
        scheduler.drain();  // the worker, if it comes last, has nothing to do
        EXPECT_EQ(once->get(), "made 1");
        EXPECT_EQ(counted.makings, 1);
    }
}

// A value let go before a worker reached it is not made at all.
TEST(MadeOnce, AValueLetGoBeforeAWorkerReachedItIsNeverMade) {
    ManualScheduler scheduler;
    MakingsCounted counted;
    auto once = std::make_shared<MadeOnce<std::string>>(counted.make());
    MadeOnce<std::string>::ahead(scheduler, once);
    once.reset();
    scheduler.drain();
    EXPECT_EQ(counted.makings, 0);
}

// A thread needing the value while a worker makes it does its other work meanwhile, then waits
// for the worker's value rather than make one beside it. The worker is held inside its making
// until the waiting thread's work lets it go, so the thread is sure to find it being made.
TEST(MadeOnce, ANeedWhileAWorkerMakesItWaitsForThatOne) {
    ManualScheduler scheduler;
    std::atomic<int> makings{0};
    std::latch making(1), letGo(1);
    auto once = std::make_shared<MadeOnce<std::string>>([&] {
        ++makings;
        making.count_down();
        letGo.wait();
        return std::string("the worker's");
    });
    MadeOnce<std::string>::ahead(scheduler, once);
    std::thread worker([&] { scheduler.runBackground(); });
    making.wait();
    int meanwhile = 0;
    const std::string got = once->get([&] {
        // Other work: two pieces of it, the worker let go with the last.
        if (++meanwhile == 2) letGo.count_down();
        return meanwhile < 2;
    });
    if (meanwhile < 2) letGo.count_down();  // never left hanging if the value was made here
    worker.join();
    EXPECT_EQ(meanwhile, 2);
    EXPECT_EQ(got, "the worker's");
    EXPECT_EQ(makings, 1);
}

// Many threads needing it at once, with no worker: one makes it, the rest wait for that one.
TEST(MadeOnce, ManyThreadsAtOnceMakeItOnce) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 50; ++round) {
        MakingsCounted counted;
        MadeOnce<std::string> once(counted.make());
        std::barrier start(kThreads);
        std::vector<std::string> got(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                got[size_t(t)] = once.get();
            });
        for (std::thread& t : threads) t.join();
        ASSERT_EQ(counted.makings, 1) << "round " << round;
        for (const std::string& g : got) EXPECT_EQ(g, "made 1");
    }
}

// A making that throws leaves the value unmade: the thread that needs it next makes it, and a
// thread that was waiting for the failed one makes it rather than wait for ever.
TEST(MadeOnce, AMakingThatFailsIsLeftToTheNextThread) {
    std::atomic<int> makings{0};
    std::latch making(1), letGo(1);
    MadeOnce<int> once([&] {
        if (++makings == 1) {
            making.count_down();
            letGo.wait();
            throw std::runtime_error("out of memory");
        }
        return 42;
    });
    std::thread first([&] { EXPECT_THROW(once.get(), std::runtime_error); });
    making.wait();
    bool waited = false;
    const int got = once.get([&] {
        waited = true;
        letGo.count_down();  // the first making fails while this one waits
        return false;
    });
    if (!waited) letGo.count_down();
    first.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(got, 42);
    EXPECT_EQ(makings, 2);
    EXPECT_TRUE(once.made());
}
