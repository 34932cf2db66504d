// One start of build/bin/nolby to its first drawn shelf ("-quit-after-shelf" ends it once the
// shelf has been painted), for the start-up benches: when the window system first showed the
// desk with the shelf in it (the app's "-log-frames" line for that frame, read as it comes),
// what that frame cost, and when the process had ended.
#pragma once

#include "AppLaunch.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nolby::bench {

struct ShelfLaunch {
    bool ok = false;
    std::string error;
    double shownMs = 0;   // from the start to the shelf's first frame shown
    double firstMs = 0;   // that frame's own drawing and copying to the screen
    double firstCpu = 0;  // the main thread's processor time for it
    double endedMs = 0;   // from the start to the process's end
    double cpuMs = 0;     // the process's processor time, all its threads
    double peakMb = 0;    // its peak resident memory
};

// Starts the app in this process's environment (see homeForApp) and waits for it to end.
inline ShelfLaunch launchToShelf() {
    using Clock = std::chrono::steady_clock;
    ShelfLaunch out;
    int err = -1;
    const auto start = Clock::now();
    const pid_t pid = spawnReading(appBeside().string(), {"nolby", "-quit-after-shelf", "-log-frames"}, 2, err);
    if (pid < 0) {
        out.error = "build/bin/nolby could not be started";
        return out;
    }
    auto ms = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(err, buffer, sizeof buffer);
        if (n <= 0) break;  // the app ended (its gateway, if any, went with it)
        const double at = ms();
        pending.append(buffer, size_t(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("first ", 0) != 0 || out.shownMs > 0) continue;
            out.shownMs = at;
            out.firstMs = std::atof(line.c_str() + 6);
            out.firstCpu = frameCpuMs(line);
        }
    }
    close(err);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    out.endedMs = ms();
    out.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    out.peakMb = double(usage.ru_maxrss) / 1024;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        out.error = "nolby did not end cleanly: " + (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                                                        : "signal " + std::to_string(WTERMSIG(status)));
        return out;
    }
    if (out.shownMs <= 0) {
        out.error = "nolby never showed its shelf";
        return out;
    }
    out.ok = true;
    return out;
}

// One launch as a start-up bench's iteration: timed from the start to the shelf shown, with
// that frame's cost and the start to the end beside it. False (the run skipped with the error)
// when the launch failed.
inline bool recordLaunch(benchmark::State& state, const ShelfLaunch& run) {
    if (!run.ok) {
        state.SkipWithError(run.error.c_str());
        return false;
    }
    state.SetIterationTime(run.shownMs / 1e3);
    state.counters["shown_ms"] = run.shownMs;
    state.counters["first_ms"] = run.firstMs;
    state.counters["first_cpu_ms"] = run.firstCpu;
    state.counters["ended_ms"] = run.endedMs;
    return true;
}

}  // namespace nolby::bench
