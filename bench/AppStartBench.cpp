// Start-up: from starting build/bin/nolby to its first drawn shelf, with 100 issues that have
// printed covers in the data folder. The app is run as a process ("-quit-after-shelf" ends it
// once the shelf has been painted), on the display the environment names (under xvfb-run, the
// X server), else on the offscreen platform. Each iteration is one launch: its time is the
// start to the shelf's first frame shown; shown_ms is the same, first_ms and first_cpu_ms that
// frame's own cost (wall and main-thread processor time), ended_ms the start to the process's
// end. Goals: the shelf shown within 400 ms, its first frame under 50 ms.
#include "CoveredIssues.h"
#include "ShelfLaunch.h"

#include <benchmark/benchmark.h>

using namespace nolby;

namespace {

void StartToFirstShelf(benchmark::State& state) {
    const bench::AppHome home("nolby-bench-start");
    bench::writeCoveredIssues(home.appData(), 100);
    nolby::bench::homeForApp(home.path, true);
    for (auto _ : state) {
        if (!bench::recordLaunch(state, bench::launchToShelf())) break;
    }
}
BENCHMARK(StartToFirstShelf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
