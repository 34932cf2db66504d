// What taking another program's version of an open notebook costs on the main thread: the
// print of a version (made at every read and write of the file), the trail's answer to
// where an arrived file came from, and the three-way merge, for a notebook of 50 pages of
// 200 items each (pen strokes of 60 samples, typed notes and tutor blocks).

#include "LargeNotebook.h"
#include "notebook/NotebookMerge.h"
#include "notebook/NotebookPrint.h"
#include "notebook/VersionTrail.h"

#include <benchmark/benchmark.h>

using namespace nolby;
using namespace nolby::bench;

namespace {

Notebook busyNotebook() {
    Draws d{74};
    Notebook nb;
    nb.id = d.id();
    nb.title = "Tides, a year of it";
    nb.updated = dateFromReference(790000000);
    nb.pages.clear();
    const Date when = dateFromReference(780000000);
    for (int p = 0; p < 50; ++p) {
        Page page;
        page.id = d.id();
        for (int i = 0; i < 120; ++i) page.items.emplace_back(penStroke(d, 40 + (i % 10) * 50, 60 + (i / 10) * 60.0, 60, when));
        for (int i = 0; i < 60; ++i) page.items.emplace_back(typedNote(d, 80 + 12 * i, "The moon pulls the sea towards it", when));
        for (int i = 0; i < 20; ++i) page.items.emplace_back(tutorBlock(d, 900 + 30 * i, p, when));
        nb.pages.push_back(std::move(page));
    }
    return nb;
}

// Theirs added a note on page 3 and edited one on page 10; mine drew a stroke on the last
// page and pushed page 20's notes down.
struct Sides {
    Notebook base = busyNotebook();
    Notebook theirs = base;
    Notebook mine = base;
    Sides() {
        Draws d{75};
        const Date when = dateFromReference(790000100);
        theirs.pages[3].items.emplace_back(typedNote(d, 700, "Springs and neaps", when));
        std::get<TextItem>(theirs.pages[10].items[130].value).text += ", twice a day";
        theirs.updated = when;
        mine.pages.back().items.emplace_back(penStroke(d, 100, 1200, 80, when));
        for (PageItem& item : mine.pages[20].items) item = item.shifted(24, 0);
        mine.updated = when;
    }
};

void BM_PrintOf(benchmark::State& state) {
    const Notebook nb = busyNotebook();
    for (auto _ : state) benchmark::DoNotOptimize(NotebookPrint::of(nb));
}
BENCHMARK(BM_PrintOf)->Unit(benchmark::kMillisecond);

// A copy that carries no revision this run knows (an older build's): told by what it holds,
// the slowest way.
void BM_Arrival(benchmark::State& state) {
    Sides s;
    VersionTrail trail;
    Notebook written = s.base;
    const auto add = [&] {
        trail.add(std::make_shared<const NotebookPrint>(NotebookPrint::of(written)), Revision{Uuid::random(), {}});
    };
    add();
    Draws d{76};
    for (int i = 0; i < 7; ++i) {  // this run's writes since the other side read base
        written.pages[size_t(i)].items.emplace_back(typedNote(d, 760, "a later note", written.updated));
        add();
    }
    const NotebookPrint theirs = NotebookPrint::of(s.theirs);
    const Revision unknown{Uuid::random(), {}};
    for (auto _ : state) benchmark::DoNotOptimize(trail.arrival(theirs, unknown));
}
BENCHMARK(BM_Arrival)->Unit(benchmark::kMillisecond);

void BM_Merge(benchmark::State& state) {
    Sides s;
    const NotebookPrint base = NotebookPrint::of(s.base);
    for (auto _ : state) benchmark::DoNotOptimize(NotebookMerge::of(base, s.theirs, s.mine));
}
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond);

}  // namespace
