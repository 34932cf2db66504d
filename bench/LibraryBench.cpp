// The notebook store: loading a shelf of notebooks at launch, what a debounced save costs the
// main thread (the copy it keeps; encoding and writing run in the background), and what the
// save's own change of the folder costs it when the store looks at the folder.
#include "LargeNotebook.h"
#include "MixedNotebooks.h"
#include "library/Library.h"
#include "notebook/NotebookFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

using namespace nolby;
namespace fs = std::filesystem;

namespace {

// A data folder holding 1,000 notebooks of 3 pages, made once and removed at exit.
const fs::path& shelfFolder() {
    static const bench::TempFolder folder("nolby-bench-shelf");
    static const bool written = (bench::writeMixedNotebooks(folder.path, 1000, 3), true);
    (void)written;
    return folder.path;
}

void BM_LoadShelf(benchmark::State& state) {
    auto scheduler = std::make_shared<ManualScheduler>();
    auto lib = Library::make(shelfFolder(), scheduler);
    for (auto _ : state) {
        lib->notebooks.set({});
        lib->load();
        benchmark::DoNotOptimize(lib->notebooks.get().data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(lib->notebooks.get().size()));
    state.counters["KB/notebook"] =
        double(NotebookFile::encode(*lib->notebook(lib->notebooks.get().front().id)).size()) / 1024;
}
BENCHMARK(BM_LoadShelf)->Unit(benchmark::kMillisecond);

void BM_DebouncedSave40Pages(benchmark::State& state) {
    const bench::TempFolder folder("nolby-bench-save");
    const fs::path& data = folder.path;
    auto scheduler = std::make_shared<ManualScheduler>();
    auto lib = Library::make(data, scheduler);
    Notebook n = bench::mixedNotebook(40, 1);
    lib->save(n, false);
    int64_t saves = 0;
    for (auto _ : state) {
        lib->save(n, false);
        if (++saves % 256 == 0) {
            state.PauseTiming();
            scheduler->advance(0);  // clears the cancelled debounce timers
            state.ResumeTiming();
        }
    }
    state.counters["KB/notebook"] = double(NotebookFile::encode(n).size()) / 1024;
}
BENCHMARK(BM_DebouncedSave40Pages)->Unit(benchmark::kMicrosecond);

// A 60 MB notebook saved, then the folder looked at, as the application's watch has the store
// do after each save (its own write changed the folder): the time is the main thread's part of
// that look only. The save itself, and whatever the look leaves to the background, run
// untimed between.
void BM_RescanAfterASave60MB(benchmark::State& state) {
    const bench::TempFolder folder("nolby-bench-rescan");
    auto scheduler = std::make_shared<ManualScheduler>();
    auto lib = Library::make(folder.path, scheduler);
    const Notebook n = bench::largeNotebook(bench::LargeShape::mixed, size_t(60) << 20);
    for (auto _ : state) {
        state.PauseTiming();
        lib->save(n, true);
        scheduler->drain();
        state.ResumeTiming();
        lib->rescan();
        state.PauseTiming();
        scheduler->drain();
        state.ResumeTiming();
    }
    state.counters["MB"] = double(NotebookFile::encode(n).size()) / (1 << 20);
}
BENCHMARK(BM_RescanAfterASave60MB)->Unit(benchmark::kMillisecond)->Iterations(12);

// The main thread's part of saving a 60 MB notebook: handing the copy to its write, and taking
// in the report that it landed (the version then known). Encoding, writing and whatever else
// runs in the background are untimed.
void BM_SaveOnTheMainThread60MB(benchmark::State& state) {
    const bench::TempFolder folder("nolby-bench-save");
    auto scheduler = std::make_shared<ManualScheduler>();
    auto lib = Library::make(folder.path, scheduler);
    Notebook n = bench::largeNotebook(bench::LargeShape::mixed, size_t(60) << 20);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        n.title = "Large " + std::to_string(++round);
        state.ResumeTiming();
        lib->save(n, true);
        state.PauseTiming();
        while (scheduler->backgroundCount() > 0) scheduler->runBackground(0);
        state.ResumeTiming();
        scheduler->runPosted();
    }
}
BENCHMARK(BM_SaveOnTheMainThread60MB)->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace
