// Starting a child costs this process nothing after the child has started: its memory is not
// left copy-on-write, so writing pages it had written before takes no fault (the app's frames,
// tens of megabytes written every frame, would otherwise fault page by page after the app
// started its gateway). And the child still gets what it was given: its arguments, its
// environment, its input, a clean slate of signals.
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace nolby {
namespace {

long faultsOfThisThread() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

TEST(ChildProcess, WritingOurMemoryAgainAfterAChildStartedTakesNoFaults) {
    // 64 MB written once, as a frame is: every page of it is ours.
    std::vector<char> memory(64 << 20);
    std::memset(memory.data(), 1, memory.size());
    auto child = ChildProcess::start({"/bin/sh", {"-c", "echo started"}, {}, {}});
    ASSERT_TRUE(child);
    EXPECT_EQ(child->firstLine(10000), "started");  // it has run, so it has exec'd
    const long before = faultsOfThisThread();
    std::memset(memory.data(), 2, memory.size());
    const long faults = faultsOfThisThread() - before;
    // 16,384 pages: one fault each if they had been left copy-on-write.
    EXPECT_LT(faults, 200);
    child->stop();
}

TEST(ChildProcess, TheChildGetsItsArgumentsEnvironmentInputAndDefaultSignals) {
    // A signal ignored here and one blocked in the starting thread are neither in the child.
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    struct sigaction before {};
    sigaction(SIGPIPE, &ignored, &before);
    sigset_t usr2, mask;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &usr2, &mask);
    // The shell prints its argument, a variable, its input, and the signals it was given
    // blocked and ignored.
    const char* script =
        R"(read line; printf '%s %s %s' "$1" "$NOLBY_TEST_VALUE" "$line"; )"
        R"(while read key value; do case $key in SigBlk:|SigIgn:) printf ' %s %s' $key $value;; esac; done < /proc/$$/status; echo)";
    auto child = ChildProcess::start({"/bin/sh", {"-c", script, "sh", "first"}, {"NOLBY_TEST_VALUE=42"}, "given\n"});
    ASSERT_TRUE(child);
    EXPECT_EQ(child->firstLine(10000), "first 42 given SigBlk: 0000000000000000 SigIgn: 0000000000000000");
    child->stop();
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGPIPE, &before, nullptr);
}

TEST(ChildProcess, AProgramThatCannotRunEndsAtOnce) {
    auto child = ChildProcess::start({"/nonexistent/program", {}, {}, {}});
    ASSERT_TRUE(child);
    EXPECT_EQ(child->firstLine(10000), std::nullopt);
    for (int i = 0; i < 1000 && child->running(); ++i) usleep(10000);
    EXPECT_FALSE(child->running());
}

}  // namespace
}  // namespace nolby
