// A large notebook (60 MB of file) read, written and opened, in three shapes: pages of pen
// strokes (2,000 a page), of typed notes, and of mixed content (LargeNotebook.h).
//
// Decode and Encode: the notebook file read into a notebook and written from one, on this
// thread; MB/s of file.
//
// OpenInApp: build/bin/nolby started on a data folder holding only that notebook, opening it
// ("-open <id>") and writing a note in it ("-write"), on the offscreen platform (or the display
// the environment names): first_ms is the time from starting the process to the desk's first
// frame (the notebook in it; the app's "-log-frames"), save_ms to the note's save on the disk
// (the file replaced), quit_ms from SIGTERM to the process's end; cpu_first_s and main_first_s
// are the CPU seconds of the whole process and of its main thread at the first frame (on a
// busy machine the steadier figures). Goal: the first frame under
// 2 s. NOLBY_APP names another build to measure the same way, side by side.
//
// NOLBY_BENCH_KEEP=<folder>: each notebook file made is also written there as
// "<shape>/Notebooks/<id>.json" (a data folder each), to run the app on it by hand.
#include "AppLaunch.h"
#include "ProcCpu.h"
#include "LargeNotebook.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "ink/Faces.h"
#include "model/InkCache.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace nolby;
using bench::LargeShape;

namespace {

constexpr size_t kBytes = size_t(60) << 20;
constexpr double kLongest = 300;  // seconds an opening may take in all

struct Made {
    Notebook notebook;
    std::string file;
    std::unique_ptr<bench::TempFolder> folder;  // holding the file, as "<id>.json"
    std::filesystem::path path;
};

const Made& made(LargeShape shape) {
    static std::map<LargeShape, std::unique_ptr<Made>> cache;
    auto& m = cache[shape];
    if (!m) {
        m = std::make_unique<Made>();
        m->notebook = bench::largeNotebook(shape, kBytes);
        m->file = NotebookFile::encode(m->notebook);
        m->folder = std::make_unique<bench::TempFolder>("nolby-bench-large-file");
        m->path = m->folder->path / NotebookFile::fileName(m->notebook.id);
        AtomicFile::write(m->path, m->file);
        if (const char* keep = std::getenv("NOLBY_BENCH_KEEP"); keep && *keep) {
            const auto folder = std::filesystem::path(keep) / bench::shapeName(shape) / "Notebooks";
            std::filesystem::create_directories(folder);
            AtomicFile::write(folder / NotebookFile::fileName(m->notebook.id), m->file);
        }
    }
    return *m;
}

LargeShape shapeOf(const benchmark::State& state) { return LargeShape(state.range(0)); }

// The file read from the disk (the page cache) as the store reads it.
void Read(benchmark::State& state) {
    const Made& m = made(shapeOf(state));
    for (auto _ : state) {
        Files::Contents read = Files::read(m.path, NotebookFile::maxBytes);
        if (!read.bytes) {
            state.SkipWithError("the file could not be read");
            break;
        }
        benchmark::DoNotOptimize(read.bytes->data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.file.size()));
}

void Decode(benchmark::State& state) {
    const Made& m = made(shapeOf(state));
    for (auto _ : state) {
        NotebookFile::Decoded d = NotebookFile::decode(m.file);
        if (!d.notebook || !d.issues.empty()) {
            state.SkipWithError("the notebook did not read back clean");
            break;
        }
        benchmark::DoNotOptimize(d.notebook->pages.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.file.size()));
    state.counters["file_mb"] = double(m.file.size()) / (1 << 20);
}

void Encode(benchmark::State& state) {
    const Made& m = made(shapeOf(state));
    for (auto _ : state) {
        std::string bytes = NotebookFile::encode(m.notebook);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.file.size()));
}

// What the sheet asks of a notebook it shows: the ink of every item of every page (their
// bounds crop each page to the band holding its ink), laid out once into an empty cache. Over a
// twentieth of the pages (about 3 MB of file); MB/s of file.
void LayOut(benchmark::State& state) {
    Faces::registerFrom();
    const Made& m = made(shapeOf(state));
    const size_t pages = std::max<size_t>(1, m.notebook.pages.size() / 20);
    const Geo geo{m.notebook.pageW, m.notebook.pageH};
    for (auto _ : state) {
        InkCache cache;
        for (size_t p = 0; p < pages; ++p)
            for (const PageItem& item : m.notebook.pages[p].items) benchmark::DoNotOptimize(cache.entry(item, geo, Ink::ink).bounds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.file.size() * pages / m.notebook.pages.size()));
}

using Clock = std::chrono::steady_clock;

double since(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

void OpenInApp(benchmark::State& state) {
    const Made& m = made(shapeOf(state));
    for (auto _ : state) {
        state.PauseTiming();
        const bench::AppHome home("nolby-bench-large");
        const std::filesystem::path file = home.appData() / "Notebooks" / NotebookFile::fileName(m.notebook.id);
        std::filesystem::create_directories(file.parent_path());
        AtomicFile::write(file, m.file);
        const auto before = Files::stamp(file);
        bench::homeForApp(home.path, true);
        state.ResumeTiming();

        const auto start = Clock::now();
        int out = -1;
        const pid_t pid = bench::spawnReading(bench::appBeside().string(),
                                              {"nolby", "-open", m.notebook.id.string(), "-write", "one more line",
                                               "-log-frames"},
                                              2, out);
        if (pid < 0) {
            state.SkipWithError("build/bin/nolby could not be started");
            break;
        }
        double first = 0, saved = 0, cpuFirst = 0, mainFirst = 0;
        std::string pending;
        while (since(start) < kLongest * 1000 && (!first || !saved)) {
            if (!saved && Files::stamp(file) != before) saved = since(start);
            const bench::Output got = bench::readMore(out, 5, pending);
            if (got == bench::Output::ended) break;
            if (got == bench::Output::none) continue;
            if (!first && pending.find("first ") != std::string::npos) {
                first = since(start);
                cpuFirst = bench::cpuSeconds(pid);
                mainFirst = bench::mainThreadCpuSeconds(pid);
            }
        }
        const auto quitting = Clock::now();
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        const double quit = since(quitting);
        close(out);
        if (!first || !saved) {
            state.SkipWithError(first ? "the note was not saved" : "no frame was shown");
            break;
        }
        state.SetIterationTime(first / 1000);
        state.counters["first_ms"] = first;
        state.counters["save_ms"] = saved;
        state.counters["cpu_first_s"] = cpuFirst;
        state.counters["main_first_s"] = mainFirst;
        state.counters["quit_ms"] = quit;
    }
    state.counters["file_mb"] = double(m.file.size()) / (1 << 20);
}

void shapes(benchmark::internal::Benchmark* b) {
    b->ArgName("shape");
    for (LargeShape s : {LargeShape::strokes, LargeShape::notes, LargeShape::mixed}) b->Arg(int(s));
}

BENCHMARK(Read)->Apply(shapes)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Decode)->Apply(shapes)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Encode)->Apply(shapes)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(LayOut)->Apply(shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenInApp)->Apply(shapes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
