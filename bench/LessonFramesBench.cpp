// What the app spends while the tutor writes a whole lesson: build/bin/nolby is started to
// learn a topic ("--learn"), starts its own gateway (the offline demo tutor writes the
// lesson), and is measured from the moment its writer starts to the moment it has stopped
// for good: the process's CPU time (user and system, from /proc) per second of writing, the
// frames its views showed per second, and the main thread's time for each frame (drawing it
// and copying it to the screen), at the median and the 99th percentile, and how many frames
// of the screen the views' ticks came too late for ("late"; frames drawn on the screen's
// beat only). The app says when it writes and what each frame costs with "-log-frames".
//
// Each run is made in the two ways the app can draw: "whole" (the launch argument
// "-whole-frames": the whole viewport repainted on a fixed 120 Hz timer while anything
// animates, as before) and "damage" (frames at the screen's rate, drawing only what changed),
// at 1 and 2 device pixels per point, in the desk at its usual 1280 × 860. Goal for "damage":
// at most 0.1 of a core at 1× and 0.15 at 2×, every frame of a 60 Hz screen delivered (p99
// under 16 ms). It runs on the window system the environment names (under xvfb-run, the X
// server: give it a screen of 2600 × 1800 for the 2× runs; else the offscreen platform).
//
// The frames a learner waits for as the lesson comes are reported too: the desk's first frame
// (the window system showing it, the lesson already in it), the longest frame from then until
// the writing begins (the lesson opening), the longest of the first two seconds of writing and
// the longest while the writing goes on. Goal: the first under 100 ms, none of the others over
// 50 ms, on two cores (taskset -c 0,1). NOLBY_APP names another build to measure the same way.
// Beside each, the main thread's processor time for the same frames ("_cpu"): on a machine
// others load, the wall clock also counts waiting for a core, which this does not. While the
// lesson is written: how many frames took longer than a 60 Hz screen's frame (over_16ms; by
// processor time, over_16ms_cpu) and longer than 50 ms (over_50ms).
//
// OpeningALesson measures only the lesson's coming: from the start to the writing's
// beginning, the first frame and the longest while the lesson opens, repeated (a run is a few
// seconds; the whole lesson's writing is left out).
#include "AppLaunch.h"
#include "ProcCpu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using nolby::bench::cpuSeconds;
using nolby::bench::frameCpuMs;

constexpr double kQuietAfter = 6;     // seconds without writing that end the lesson
constexpr double kLongest = 240;      // seconds a run may take in all

struct Lesson {
    double wall = 0, cpu = 0;
    std::vector<double> frames;  // milliseconds, in the order shown
    std::vector<double> framesCpu;  // the main thread's processor time for each
    int missed = 0;              // frames of the screen the views' ticks came too late for
    bool written = false;
    double first = 0;            // the desk's first frame, milliseconds
    double opening = 0;          // the longest frame after it until the writing begins
    double beginning = 0;        // the longest of the first two seconds of writing
    double firstCpu = 0, openingCpu = 0;  // the same as the main thread's processor time
    double toWriting = 0;        // seconds from the start to the writing's beginning
};

constexpr double kBeginning = 2;  // seconds of writing counted as its beginning

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Starts the app, reads its frame log as it comes and measures the lesson (only its opening
// when `opening`: the app is ended as the writing begins).
Lesson run(bool whole, int scale, const std::filesystem::path& home, std::string& error, bool opening = false) {
    nolby::bench::homeForApp(home, true);
    unsetenv("NOLBY_API");  // the app starts its own gateway: the offline demo tutor
    const bool display = getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
    if (display) {
        setenv("QT_SCALE_FACTOR", scale == 2 ? "2" : "1", 1);
    } else {
        const std::filesystem::path screens = home / "screens.json";
        std::ofstream(screens) << R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 2600, "height": 1800,)"
                               << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": )" << scale << "}]}";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.string()).c_str(), 1);
    }
    std::vector<std::string> args = {"nolby", "--learn", "how fractions work", "-gateway-at",
                                     "http://127.0.0.1:9/", "-log-frames"};
    if (whole) args.push_back("-whole-frames");
    int out = -1;
    const pid_t pid = nolby::bench::spawnReading(nolby::bench::appBeside().string(), args, 2, out);
    if (pid < 0) {
        error = "build/bin/nolby could not be started";
        return {};
    }

    Lesson lesson;
    const auto began = Clock::now();
    auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    bool writing = false, started = false, firstSeen = false;
    Clock::time_point start, stop;
    double cpuStart = 0, cpuStop = 0;
    std::vector<double> frames, framesCpu;  // since the writing started
    size_t framesAtStop = 0;
    int missed = 0, missedAtStop = 0;
    std::string pending;
    for (;;) {
        const auto now = Clock::now();
        if (seconds(began, now) > kLongest || (opening && lesson.written)) break;
        if (started && !writing && seconds(stop, now) > kQuietAfter) {
            lesson.written = true;
            break;
        }
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(out, buffer, sizeof buffer);
        if (n <= 0) break;  // the app ended
        pending.append(buffer, size_t(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "writing 1") {
                if (!started) {
                    started = true;
                    start = Clock::now();
                    cpuStart = cpuSeconds(pid);
                    lesson.toWriting = seconds(began, start);
                }
                writing = true;
                if (opening) {
                    lesson.written = true;
                    break;
                }
            } else if (line == "writing 0" && started) {
                writing = false;
                stop = Clock::now();
                cpuStop = cpuSeconds(pid);
                framesAtStop = frames.size();
                missedAtStop = missed;
            } else if (line.rfind("first ", 0) == 0 && !firstSeen) {
                firstSeen = true;
                lesson.first = std::atof(line.c_str() + 6);
                lesson.firstCpu = frameCpuMs(line);
            } else if (line.rfind("frame ", 0) == 0 && !started) {
                lesson.opening = std::max(lesson.opening, std::atof(line.c_str() + 6));
                lesson.openingCpu = std::max(lesson.openingCpu, frameCpuMs(line));
            } else if (line.rfind("frame ", 0) == 0 && started) {
                const double ms = std::atof(line.c_str() + 6);
                frames.push_back(ms);
                framesCpu.push_back(frameCpuMs(line));
                if (seconds(start, Clock::now()) <= kBeginning) lesson.beginning = std::max(lesson.beginning, ms);
            } else if (line.rfind("late ", 0) == 0 && started) {
                missed += std::atoi(line.c_str() + 5);
            }
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out);
    if (!lesson.written) {
        error = started ? "the writing did not end" : "no lesson was written";
        return lesson;
    }
    if (opening) return lesson;
    lesson.wall = seconds(start, stop);
    lesson.cpu = cpuStop - cpuStart;
    frames.resize(framesAtStop);
    framesCpu.resize(framesAtStop);
    lesson.frames = std::move(frames);
    lesson.framesCpu = std::move(framesCpu);
    lesson.missed = missedAtStop;
    return lesson;
}

void WritingALesson(benchmark::State& state) {
    const bool whole = state.range(0) == 0;
    const int scale = int(state.range(1));
    for (auto _ : state) {
        const nolby::bench::AppHome home("nolby-bench-lesson");
        std::string error;
        const Lesson lesson = run(whole, scale, home.path, error);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(lesson.wall);
        state.counters["writing_s"] = lesson.wall;
        state.counters["cores"] = lesson.cpu / lesson.wall;
        state.counters["fps"] = double(lesson.frames.size()) / lesson.wall;
        state.counters["p50_ms"] = percentile(lesson.frames, 0.5);
        state.counters["p99_ms"] = percentile(lesson.frames, 0.99);
        state.counters["p99_cpu_ms"] = percentile(lesson.framesCpu, 0.99);
        // Frames that missed a 60 Hz screen's beat, and long ones.
        state.counters["over_16ms"] = double(std::count_if(lesson.frames.begin(), lesson.frames.end(), [](double ms) { return ms > 1000.0 / 60; }));
        state.counters["over_16ms_cpu"] = double(std::count_if(lesson.framesCpu.begin(), lesson.framesCpu.end(), [](double ms) { return ms > 1000.0 / 60; }));
        state.counters["over_50ms"] = double(std::count_if(lesson.frames.begin(), lesson.frames.end(), [](double ms) { return ms > 50; }));
        state.counters["late"] = lesson.missed;
        state.counters["max_ms"] = lesson.frames.empty() ? 0 : *std::max_element(lesson.frames.begin(), lesson.frames.end());
        state.counters["first_ms"] = lesson.first;
        state.counters["first_cpu_ms"] = lesson.firstCpu;
        state.counters["opening_max_ms"] = lesson.opening;
        state.counters["opening_cpu_max_ms"] = lesson.openingCpu;
        state.counters["beginning_max_ms"] = lesson.beginning;
    }
}
void OpeningALesson(benchmark::State& state) {
    const int scale = int(state.range(0));
    std::vector<Lesson> runs;
    for (auto _ : state) {
        const nolby::bench::AppHome home("nolby-bench-lesson");
        std::string error;
        Lesson lesson = run(false, scale, home.path, error, true);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(lesson.toWriting);
        runs.push_back(std::move(lesson));
    }
    auto median = [&](double Lesson::*field) {
        std::vector<double> v;
        for (const Lesson& l : runs) v.push_back(l.*field);
        return percentile(v, 0.5);
    };
    auto most = [&](double Lesson::*field) {
        double m = 0;
        for (const Lesson& l : runs) m = std::max(m, l.*field);
        return m;
    };
    state.counters["first_ms"] = median(&Lesson::first);
    state.counters["first_cpu_ms"] = median(&Lesson::firstCpu);
    state.counters["opening_max_ms"] = median(&Lesson::opening);
    state.counters["opening_cpu_max_ms"] = median(&Lesson::openingCpu);
    state.counters["worst_first_ms"] = most(&Lesson::first);
    state.counters["worst_opening_ms"] = most(&Lesson::opening);
    state.counters["worst_opening_cpu_ms"] = most(&Lesson::openingCpu);
}
// Medians over the runs (and the worst); the time is the start to the writing's beginning.
BENCHMARK(OpeningALesson)
    ->ArgName("scale")
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

BENCHMARK(WritingALesson)
    ->ArgNames({"damage", "scale"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
