// What one running app keeps of the lessons it has closed: build/bin/nolby is started once,
// and lesson after lesson is handed over to it ("--learn", as the desktop's shortcut does;
// its own gateway's offline demo tutor writes each); each begins in the desk, which closes
// the one before. After each lesson is written the app's resident memory (VmRSS) is read.
// Reported: the memory after the first lesson, after lesson `settle` (by then the covers'
// thumbnail cache has filled its cap), after the last, the growth from lesson `settle` to the
// last, and the growth a lesson over that stretch (a least-squares line). Goal: the growth
// from lesson `settle` on stays within 20 MB over 100 lessons.
//
// It runs on the window system the environment names (under xvfb-run, the X server), else on
// the offscreen platform. NOLBY_APP names another build of the app to measure the same way.
// A lesson takes about half a minute to write: 100 take about an hour.
#include "AppLaunch.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSettle = 75;           // lessons after which the covers' cache is full
constexpr double kLessonLongest = 300;  // seconds a lesson may take to be written

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// VmRSS of a process, in MB; negative once it has ended.
double residentMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return -1;
}

// Starts the app with `args` (its own name first), its output this bench's.
pid_t spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const std::string path = nolby::bench::appBeside().string();
    return posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0 ? -1 : pid;
}

// The app's frame log, read line by line as it comes.
struct Log {
    int fd;
    std::string pending;
    // Waits for the line (or, with `begins`, a line that begins so), at most `limit` seconds;
    // false when it did not come.
    bool waitFor(const std::string& wanted, double limit, bool begins = false) {
        const auto began = Clock::now();
        while (seconds(began, Clock::now()) < limit) {
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (begins ? line.rfind(wanted, 0) == 0 : line == wanted) return true;
            }
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) return false;  // the app ended
            pending.append(buffer, size_t(n));
        }
        return false;
    }
};

void LessonsInARow(benchmark::State& state) {
    const int lessons = int(state.range(0));
    for (auto _ : state) {
        const nolby::bench::AppHome home("nolby-bench-lessons");
        nolby::bench::homeForApp(home.path, true);
        unsetenv("NOLBY_API");  // the app starts its own gateway: the offline demo tutor
        int out = -1;
        const pid_t app = nolby::bench::spawnReading(
            nolby::bench::appBeside().string(), {"nolby", "-gateway-at", "http://127.0.0.1:9/", "-log-frames"}, 2, out);
        if (app < 0) {
            state.SkipWithError("build/bin/nolby could not be started");
            break;
        }
        Log log{out, {}};
        std::vector<double> rss;
        std::string error;
        // The lessons are handed to this app once its window shows: a start that came first
        // would hold the data folder itself, and this one would hand over to it and end.
        if (!log.waitFor("first ", 60, true)) error = "the app did not show its window";
        for (int i = 0; i < lessons && error.empty(); ++i) {
            const pid_t later = spawn({"nolby", "--learn", "how fractions work, part " + std::to_string(i + 1)});
            int status = 0;
            if (later > 0) waitpid(later, &status, 0);
            if (!log.waitFor("writing 1", 120) || !log.waitFor("writing 0", kLessonLongest)) {
                error = "lesson " + std::to_string(i + 1) + " was not written";
                break;
            }
            // The writing over, what follows it (the ink's pictures kept, the save) settles.
            (void)log.waitFor("never", 2);
            rss.push_back(residentMb(app));
            std::fprintf(stderr, "lesson %d: %.1f MB\n", i + 1, rss.back());
        }
        kill(app, SIGTERM);
        int status = 0;
        waitpid(app, &status, 0);
        close(out);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        const size_t from = std::min<size_t>(kSettle, rss.size()) - 1;
        // The growth a lesson from `from` on: the slope of the least-squares line.
        double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
        for (size_t k = from; k < rss.size(); ++k) {
            sx += double(k), sy += rss[k], sxx += double(k) * double(k), sxy += double(k) * rss[k], n += 1;
        }
        const double slope = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0;
        state.counters["rss_first_mb"] = rss.front();
        for (size_t at : {size_t(25), size_t(50)})
            if (rss.size() >= at) state.counters["rss_" + std::to_string(at) + "_mb"] = rss[at - 1];
        state.counters["rss_settled_mb"] = rss[from];
        state.counters["rss_last_mb"] = rss.back();
        state.counters["growth_mb"] = rss.back() - rss[from];
        state.counters["mb_per_lesson"] = slope;
    }
}
BENCHMARK(LessonsInARow)->ArgName("lessons")->Arg(100)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
