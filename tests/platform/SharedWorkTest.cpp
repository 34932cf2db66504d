#include "platform/SharedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace nolby;

// Every part runs once, whether the jobs run along (threads), never run (a manual scheduler
// that is not told to), or run only after the work has ended.
TEST(SharedWork, EveryPartRunsOnceWhoeverTakesIt) {
    {
        LoopScheduler threads;
        std::vector<std::atomic<int>> ran(5000);
        shareWork(ran.size(), 16, 7, threads, [&](size_t i) { ++ran[i]; });
        for (size_t i = 0; i < ran.size(); ++i) ASSERT_EQ(ran[i], 1) << i;
    }
    ManualScheduler manual;
    std::vector<int> ran(100);
    const std::thread::id here = std::this_thread::get_id();
    bool elsewhere = false;
    shareWork(ran.size(), 16, 7, manual, [&](size_t i) {
        ++ran[i];
        elsewhere = elsewhere || std::this_thread::get_id() != here;
    });
    EXPECT_EQ(ran, std::vector<int>(100, 1));
    EXPECT_FALSE(elsewhere);  // the caller took every part no job had taken
    // The jobs asked for start now, after the work: they find nothing left.
    while (manual.backgroundCount()) manual.runBackground();
    EXPECT_EQ(ran, std::vector<int>(100, 1));
}

// Jobs are asked for only when there is enough work for them, and never more than allowed.
TEST(SharedWork, JobsFollowTheWork) {
    struct Case {
        size_t count, perJob, most, jobs;
    };
    const size_t others = std::max(1u, std::thread::hardware_concurrency()) - 1;
    for (const Case& c : {Case{0, 16, 7, 0}, Case{15, 16, 7, 0}, Case{16, 16, 7, std::min<size_t>(1, others)},
                          Case{1000, 16, 3, std::min<size_t>(3, others)}, Case{10, 0, 7, std::min<size_t>(7, others)}}) {
        ManualScheduler manual;
        size_t ran = 0;
        shareWork(c.count, c.perJob, c.most, manual, [&](size_t) { ++ran; });
        EXPECT_EQ(ran, c.count);
        EXPECT_EQ(manual.backgroundCount(), c.jobs) << c.count << " parts, " << c.perJob << " a job";
        while (manual.backgroundCount()) manual.runBackground();
    }
}
