#include "notebook/VersionTrail.h"

#include "notebook/NotebookMerge.h"

#include "NotebookVersions.h"

#include <gtest/gtest.h>

#include <functional>

using namespace nolby;
using namespace nolby::test;

namespace {

using Kind = VersionTrail::Arrival::Kind;

// A run that read "Tides" (v0), then wrote m1 (v1) and m2 (v2) into it.
struct ThisRun {
    Notebook v0 = tides();
    Notebook v1 = written(v0, "m1", 2100);
    Notebook v2 = written(v1, "m2", 2200);
    VersionTrail trail;

    ThisRun() {
        for (const Notebook* v : {&v0, &v1, &v2}) trail.add(NotebookPrint::of(*v));
    }

    static Notebook written(Notebook nb, std::string text, double when) {
        addNote(nb, 0, 99, std::move(text), 100);
        nb.updated = dateFromReference(when);
        return nb;
    }
};

}  // namespace

TEST(VersionTrail, TellsWhichKnownVersionAFileCameFrom) {
    struct Case {
        const char* name;
        std::function<Notebook(const ThisRun&)> theirs;
        Kind kind;
        int base;  // which of v0, v1, v2 for descends
    };
    const Case cases[] = {
        {"another program added a note to the latest",
         [](const ThisRun& r) { return ThisRun::written(r.v2, "t", 2300); }, Kind::descends, 2},
        {"the latest itself, saved again", [](const ThisRun& r) { return r.v2; }, Kind::descends, 2},
        {"another machine added a note to what this run first read",
         [](const ThisRun& r) { return ThisRun::written(r.v0, "t", 2300); }, Kind::descends, 0},
        {"another machine that saw this run's first write",
         [](const ThisRun& r) {
             Notebook nb = ThisRun::written(r.v1, "t", 2300);
             removeNote(nb, "a");
             return nb;
         },
         Kind::descends, 1},
        {"a backup of an earlier write put back", [](const ThisRun& r) { return r.v1; }, Kind::older, 0},
        {"a backup of what this run first read put back", [](const ThisRun& r) { return r.v0; }, Kind::older, 0},
        {"a copy from before this run, lacking a note it read",
         [](const ThisRun& r) {
             Notebook nb = r.v0;
             removeNote(nb, "b");
             nb.updated = dateFromReference(1500);
             return nb;
         },
         Kind::older, 0},
        {"a copy from before this run, with a note as it was then",
         [](const ThisRun& r) {
             Notebook nb = r.v0;
             noteNamed(nb, "b").text = "b, first draft";
             nb.updated = dateFromReference(1500);
             return nb;
         },
         Kind::older, 0},
        {"another notebook's content under this id",
         [](const ThisRun& r) {
             Notebook nb;
             nb.id = r.v0.id;
             nb.pages[0].items.push_back(note("x", 10));
             return nb;
         },
         Kind::unrelated, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThisRun run;
        VersionTrail::Arrival a = run.trail.arrival(c.theirs(run));
        EXPECT_EQ(a.kind, c.kind);
        if (c.kind != Kind::descends) continue;
        const Notebook* versions[] = {&run.v0, &run.v1, &run.v2};
        ASSERT_TRUE(a.base);
        EXPECT_EQ(*a.base, NotebookPrint::of(*versions[c.base]));
    }
}

// Two machines typing in one notebook at once: the other machine never saw this run's
// writes, this run never saw its note; the merge holds both, with nothing to keep twice.
TEST(VersionTrail, TwoMachinesWritingAtOnceEndInOneNotebook) {
    ThisRun run;
    Notebook theirs = ThisRun::written(run.v0, "t", 2300);
    VersionTrail::Arrival a = run.trail.arrival(theirs);
    ASSERT_EQ(a.kind, Kind::descends);
    NotebookMerge m = NotebookMerge::of(*a.base, theirs, run.v2);
    EXPECT_FALSE(m.clashed());
    EXPECT_EQ(describe(m.merged), "Tides: a@10,b@40,c@70,t@100,m1@100,m2@100|d@10");
}

// A note this run deleted stays deleted when a machine that never saw the deletion adds
// its own; a machine that saw it and wrote on is taken as made from that version.
TEST(VersionTrail, AVersionThatOnlyRemovedIsKnownByWhatTheFileLacks) {
    Notebook v0 = tides();
    Notebook v1 = v0;
    removeNote(v1, "b");
    v1.updated = dateFromReference(2100);
    VersionTrail trail;
    trail.add(NotebookPrint::of(v0));
    trail.add(NotebookPrint::of(v1));

    Notebook sawIt = ThisRun::written(v1, "t", 2300);
    EXPECT_EQ(trail.arrival(sawIt).base, trail.latest());

    Notebook missedIt = ThisRun::written(v0, "t", 2300);
    VersionTrail::Arrival a = trail.arrival(missedIt);
    ASSERT_EQ(a.kind, Kind::descends);
    EXPECT_EQ(describe(NotebookMerge::of(*a.base, missedIt, v1).merged), "Tides: a@10,c@70,t@100|d@10");
}

// A write that only retitled the notebook or rewrote a note adds nothing a file could be
// known by: a later file made from the version before it is not taken as made from it, so
// the merge keeps this run's change instead of taking it back.
TEST(VersionTrail, AWriteThatOnlyChangedIsNotTakenBackByAFileThatNeverSawIt) {
    const std::pair<const char*, std::function<void(Notebook&)>> changes[] = {
        {"retitled", [](Notebook& nb) { nb.title = "Tides, retitled"; }},
        {"a note rewritten", [](Notebook& nb) { noteNamed(nb, "b").text = "b, rewritten"; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        Notebook v0 = tides();
        Notebook v1 = v0;
        change(v1);
        v1.updated = dateFromReference(2100);
        VersionTrail trail;
        trail.add(NotebookPrint::of(v0));
        trail.add(NotebookPrint::of(v1));

        Notebook missedIt = ThisRun::written(v0, "t", 2300);
        VersionTrail::Arrival a = trail.arrival(missedIt);
        ASSERT_EQ(a.kind, Kind::descends);
        NotebookMerge m = NotebookMerge::of(*a.base, missedIt, v1);
        EXPECT_FALSE(m.clashed());
        Notebook expected = ThisRun::written(v1, "t", 2300);
        EXPECT_EQ(describe(m.merged), describe(expected));

        Notebook sawIt = ThisRun::written(v1, "t", 2300);
        EXPECT_EQ(trail.arrival(sawIt).base, trail.latest());
    }
}

TEST(VersionTrail, KeepsTheNewestVersions) {
    VersionTrail trail(3);
    Notebook nb = tides();
    for (int i = 0; i < 5; ++i) {
        nb = ThisRun::written(nb, "n" + std::to_string(i), 2100 + i);
        trail.add(NotebookPrint::of(nb));
        trail.add(NotebookPrint::of(nb));
    }
    EXPECT_EQ(trail.size(), 3u);
    EXPECT_EQ(*trail.latest(), NotebookPrint::of(nb));
}
