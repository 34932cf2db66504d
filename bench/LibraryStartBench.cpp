// Start-up as the library grows: from starting build/bin/nolby to its first drawn shelf with
// none, 100, 1,000 and 5,000 notebooks of three mixed pages (about 50 KB a file) and no
// covers, run as a process ("-quit-after-shelf" ends it once the shelf has been painted) on
// the display the environment names (under xvfb-run, the X server), else on the offscreen
// platform. Each iteration is one launch, timed from the start to the shelf's first frame
// shown (shown_ms); first_ms and first_cpu_ms are that frame's own cost (wall and main-thread
// processor time), ended_ms the start to the process's end, cpu_ms the process's CPU time
// (all its threads; on a busy machine the steadier figure), peak_rss_mb its peak resident
// memory and files_mb the notebook files' size. The goals are the shelf shown within 400 ms
// with none and 600 ms with 1,000 and under 1.5 s with 5,000, its first frame under 50 ms,
// and memory no more than the files' size over what an empty library takes.
#include "MixedNotebooks.h"
#include "ShelfLaunch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

using namespace nolby;

namespace {

// A home of `count` notebooks (data, config and runtime folders), made once per count.
const bench::AppHome& homeOf(int count) {
    static std::map<int, std::unique_ptr<bench::AppHome>> homes;
    auto& home = homes[count];
    if (!home) {
        home = std::make_unique<bench::AppHome>("nolby-bench-librarystart");
        bench::writeMixedNotebooks(home->appData(), count, 3);
    }
    return *home;
}

double megabytesIn(const std::filesystem::path& folder) {
    std::error_code ec;
    uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec)) bytes += entry.file_size(ec);
    return double(bytes) / (1 << 20);
}

void StartWithNotebooks(benchmark::State& state) {
    const int count = int(state.range(0));
    const bench::AppHome& home = homeOf(count);
    nolby::bench::homeForApp(home.path, true);
    double peak = 0;
    for (auto _ : state) {
        const bench::ShelfLaunch run = bench::launchToShelf();
        if (!bench::recordLaunch(state, run)) break;
        peak = std::max(peak, run.peakMb);
        state.counters["cpu_ms"] = run.cpuMs;
    }
    state.counters["peak_rss_mb"] = peak;
    state.counters["files_mb"] = megabytesIn(home.appData() / "Notebooks");
}
BENCHMARK(StartWithNotebooks)
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->ArgName("notebooks")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
