#include "notebook/VersionTrail.h"

#include "notebook/NotebookFile.h"
#include "notebook/NotebookMerge.h"

#include "NotebookVersions.h"

#include <gtest/gtest.h>

#include <functional>

using namespace nolby;
using namespace nolby::test;

namespace {

using Kind = VersionTrail::Arrival::Kind;

// A revision id of its own for each number, the same on every run.
Uuid revisionId(int n) {
    Uuid id;
    id.bytes[0] = 0xAB;
    id.bytes[15] = uint8_t(n);
    id.bytes[14] = uint8_t(n >> 8);
    return id;
}

// A version made elsewhere from `parents` (another machine running the app).
Revision madeFrom(int n, std::vector<Revision> parents) { return Revision::madeFrom(revisionId(n), parents); }

// What a copy carrying no revision (an older build's, another program's) is known by.
Revision bare(const Notebook& nb) { return Revision::ofContent(NotebookFile::encode(nb)); }

Notebook written(Notebook nb, std::string text, double when) {
    addNote(nb, 0, 99, std::move(text), 100);
    nb.updated = dateFromReference(when);
    return nb;
}

Notebook without(Notebook nb, std::string_view text, double when) {
    removeNote(nb, text);
    nb.updated = dateFromReference(when);
    return nb;
}

Notebook rewritten(Notebook nb, std::string_view text, std::string now, double when) {
    noteNamed(nb, text).text = std::move(now);
    nb.updated = dateFromReference(when);
    return nb;
}

// A run that read "Tides" (v0), then wrote m1 (v1) and m2 (v2) into it, each with the
// revision this run gave it. `carried`: the file it read carried a revision (else it is known
// by its content, as an older build's file is).
struct ThisRun {
    Notebook v0 = tides();
    Notebook v1 = written(v0, "m1", 2100);
    Notebook v2 = written(v1, "m2", 2200);
    Revision r0, r1, r2;
    VersionTrail trail;

    explicit ThisRun(bool carried = true) {
        r0 = carried ? Revision{revisionId(100), {revisionId(99)}} : bare(v0);
        r1 = Revision::madeFrom(revisionId(101), {r0});
        r2 = Revision::madeFrom(revisionId(102), {r1});
        add(v0, r0);
        add(v1, r1);
        add(v2, r2);
    }
    void add(const Notebook& v, const Revision& r) {
        trail.add(std::make_shared<const NotebookPrint>(NotebookPrint::of(v)), r);
    }
    VersionTrail::Arrival arrival(const Notebook& theirs, const Revision& r) const {
        return trail.arrival(NotebookPrint::of(theirs), r);
    }
};

struct Case {
    const char* name;
    std::function<std::pair<Notebook, Revision>(const ThisRun&)> theirs;
    Kind kind;
    int base;  // which of v0, v1, v2 for descends
};

void expectArrivals(const Case* begin, const Case* end, bool carried) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        ThisRun run(carried);
        auto [theirs, revision] = c->theirs(run);
        VersionTrail::Arrival a = run.arrival(theirs, revision);
        EXPECT_EQ(a.kind, c->kind);
        if (c->kind != Kind::descends) continue;
        const Notebook* versions[] = {&run.v0, &run.v1, &run.v2};
        ASSERT_TRUE(a.base);
        EXPECT_EQ(*a.base, NotebookPrint::of(*versions[c->base]));
    }
}

}  // namespace

// Every copy the app writes names the versions it was made from: what it removed, however
// its clock runs, is a removal made from the very version it names, and a version put back is
// one this run knew.
TEST(VersionTrail, ARevisionTellsExactlyWhatAFileWasMadeFrom) {
    const Case cases[] = {
        {"another machine erased a note of what this run first read",
         [](const ThisRun& r) { return std::pair(without(r.v0, "b", 2300), madeFrom(1, {r.r0})); }, Kind::descends, 0},
        {"another machine erased a note of this run's latest",
         [](const ThisRun& r) { return std::pair(without(r.v2, "a", 2300), madeFrom(1, {r.r2})); }, Kind::descends, 2},
        {"an erase from a machine whose clock is behind",
         [](const ThisRun& r) { return std::pair(without(r.v1, "c", 900), madeFrom(1, {r.r1})); }, Kind::descends, 1},
        {"an edit from a machine whose clock is behind",
         [](const ThisRun& r) { return std::pair(rewritten(r.v2, "b", "b, edited", 900), madeFrom(1, {r.r2})); },
         Kind::descends, 2},
        {"the earlier of two writes a sync tool took, written on elsewhere",
         [](const ThisRun& r) { return std::pair(written(r.v1, "t", 2300), madeFrom(1, {r.r1})); }, Kind::descends, 1},
        {"three saves elsewhere, the sync tool bringing only the last",
         [](const ThisRun& r) {
             Revision t1 = madeFrom(1, {r.r1}), t2 = madeFrom(2, {t1}), t3 = madeFrom(3, {t2});
             return std::pair(without(written(r.v1, "t", 2300), "a", 2400), t3);
         },
         Kind::descends, 1},
        {"another machine's merge of this run's latest with its own",
         [](const ThisRun& r) {
             Revision theirs = madeFrom(1, {r.r0});
             return std::pair(written(r.v2, "t", 2300), madeFrom(2, {theirs, r.r2}));
         },
         Kind::descends, 2},
        {"a program that kept the revision changed this run's latest",
         [](const ThisRun& r) { return std::pair(without(r.v2, "m1", 2300), r.r2); }, Kind::descends, 2},
        {"a backup of an earlier write put back", [](const ThisRun& r) { return std::pair(r.v1, r.r1); }, Kind::older, 0},
        {"a backup from before this run put back, once an Undo brought a note of it back",
         [](const ThisRun& r) { return std::pair(written(r.v2, "x", 1500), Revision{revisionId(99), {}}); },
         Kind::older, 0},
        {"the latest itself", [](const ThisRun& r) { return std::pair(r.v2, r.r2); }, Kind::descends, 2},
    };
    expectArrivals(std::begin(cases), std::end(cases), true);
}

// A file that carries no revision this run knows (an older build's, another program's) is
// told by what it holds, and, where that cannot tell (it removed something), by its date.
TEST(VersionTrail, AFileWithoutARevisionIsToldByWhatItHolds) {
    const auto plain = [](Notebook nb) { return std::pair(nb, bare(nb)); };
    const Case cases[] = {
        {"another program added a note to the latest", [&](const ThisRun& r) { return plain(written(r.v2, "t", 2300)); },
         Kind::descends, 2},
        {"the latest itself, saved again", [&](const ThisRun& r) { return plain(r.v2); }, Kind::descends, 2},
        {"another machine added a note to what this run first read",
         [&](const ThisRun& r) { return plain(written(r.v0, "t", 2300)); }, Kind::descends, 0},
        {"another machine that saw this run's first write",
         [&](const ThisRun& r) { return plain(without(written(r.v1, "t", 2300), "a", 2300)); }, Kind::descends, 1},
        {"another machine erased a note of what this run first read, later",
         [&](const ThisRun& r) { return plain(without(r.v0, "b", 2300)); }, Kind::descends, 0},
        {"a backup of an earlier write put back", [&](const ThisRun& r) { return plain(r.v1); }, Kind::older, 0},
        {"a backup of what this run first read put back", [&](const ThisRun& r) { return plain(r.v0); }, Kind::older, 0},
        {"a copy from before this run, lacking a note it read",
         [&](const ThisRun& r) { return plain(without(r.v0, "b", 1500)); }, Kind::older, 0},
        {"a copy from before this run, with a note as it was then",
         [&](const ThisRun& r) { return plain(rewritten(r.v0, "b", "b, first draft", 1500)); }, Kind::older, 0},
        {"another notebook's content under this id",
         [&](const ThisRun& r) {
             Notebook nb;
             nb.id = r.v0.id;
             nb.pages[0].items.push_back(note("x", 10));
             return plain(nb);
         },
         Kind::unrelated, 0},
    };
    expectArrivals(std::begin(cases), std::end(cases), false);
}

// A write that removed a note and rewrote another adds nothing a file could be known by: a
// file made from it that rewrites the same note again is made from it (by its revision), not
// an older version put back. Without a revision nothing tells it from a file made from the
// version before that rewrote the note too: merged from that one, the note a clash, both
// sides' writing kept.
TEST(VersionTrail, AFileMadeFromAWriteThatRemovedAndChangedIsMadeFromIt) {
    for (const bool carried : {true, false}) {
        SCOPED_TRACE(carried ? "with revisions" : "without");
        Notebook v0 = tides();
        Notebook v1 = rewritten(without(v0, "a", 2100), "b", "b, mine", 2100);
        const Revision r0 = carried ? Revision{revisionId(1), {}} : bare(v0);
        const Revision r1 = Revision::madeFrom(revisionId(2), {r0});
        VersionTrail trail;
        trail.add(std::make_shared<const NotebookPrint>(NotebookPrint::of(v0)), r0);
        trail.add(std::make_shared<const NotebookPrint>(NotebookPrint::of(v1)), r1);

        Notebook theirs = written(rewritten(v1, "b, mine", "b, theirs", 2200), "t", 2200);
        VersionTrail::Arrival a = trail.arrival(NotebookPrint::of(theirs), carried ? madeFrom(3, {r1}) : bare(theirs));
        ASSERT_EQ(a.kind, Kind::descends);
        EXPECT_EQ(*a.base, NotebookPrint::of(carried ? v1 : v0));
        const NotebookMerge m = NotebookMerge::of(*a.base, theirs, v1);
        EXPECT_EQ(m.clashed(), !carried);
        EXPECT_EQ(describe(m.merged), "Tides: b, theirs@40,c@70,t@100|d@10");
    }
}

// Two machines typing in one notebook at once: the other machine never saw this run's
// writes, this run never saw its note; the merge holds both, with nothing to keep twice.
TEST(VersionTrail, TwoMachinesWritingAtOnceEndInOneNotebook) {
    ThisRun run;
    Notebook theirs = written(run.v0, "t", 2300);
    VersionTrail::Arrival a = run.arrival(theirs, madeFrom(1, {run.r0}));
    ASSERT_EQ(a.kind, Kind::descends);
    NotebookMerge m = NotebookMerge::of(*a.base, theirs, run.v2);
    EXPECT_FALSE(m.clashed());
    EXPECT_EQ(describe(m.merged), "Tides: a@10,b@40,c@70,t@100,m1@100,m2@100|d@10");
}

// A note this run deleted stays deleted when a machine that never saw the deletion adds
// its own; a machine that saw it and wrote on is taken as made from that version.
TEST(VersionTrail, AVersionThatOnlyRemovedIsKnownByWhatTheFileLacks) {
    Notebook v0 = tides();
    Notebook v1 = without(v0, "b", 2100);
    VersionTrail trail;
    trail.add(std::make_shared<const NotebookPrint>(NotebookPrint::of(v0)), bare(v0));
    trail.add(std::make_shared<const NotebookPrint>(NotebookPrint::of(v1)), bare(v1));

    Notebook sawIt = written(v1, "t", 2300);
    EXPECT_EQ(trail.arrival(NotebookPrint::of(sawIt), bare(sawIt)).base, trail.latest()->print);

    Notebook missedIt = written(v0, "t", 2300);
    VersionTrail::Arrival a = trail.arrival(NotebookPrint::of(missedIt), bare(missedIt));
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
        trail.add(std::make_shared<const NotebookPrint>(NotebookPrint::of(v0)), bare(v0));
        trail.add(std::make_shared<const NotebookPrint>(NotebookPrint::of(v1)), bare(v1));

        Notebook missedIt = written(v0, "t", 2300);
        VersionTrail::Arrival a = trail.arrival(NotebookPrint::of(missedIt), bare(missedIt));
        ASSERT_EQ(a.kind, Kind::descends);
        NotebookMerge m = NotebookMerge::of(*a.base, missedIt, v1);
        EXPECT_FALSE(m.clashed());
        Notebook expected = written(v1, "t", 2300);
        EXPECT_EQ(describe(m.merged), describe(expected));

        Notebook sawIt = written(v1, "t", 2300);
        EXPECT_EQ(trail.arrival(NotebookPrint::of(sawIt), bare(sawIt)).base, trail.latest()->print);
    }
}

// The newest versions are held; one written long before, put back (its note brought back
// since, as an Undo brings it, and its revision named by none held), is still an older
// version, never a base.
TEST(VersionTrail, KeepsTheNewestVersionsAndKnowsTheOlderOnesPutBack) {
    VersionTrail trail(3);
    Notebook nb = tides();
    Notebook first;
    for (int i = 0; i < 5; ++i) {
        nb = written(nb, "n" + std::to_string(i), 2100 + i);
        if (i == 0) first = nb;
        const Revision r{revisionId(i), {}};
        trail.add(std::make_shared<const NotebookPrint>(NotebookPrint::of(nb)), r);
        trail.add(std::make_shared<const NotebookPrint>(NotebookPrint::of(nb)), r);
    }
    EXPECT_EQ(trail.size(), 3u);
    EXPECT_EQ(*trail.latest()->print, NotebookPrint::of(nb));
    EXPECT_EQ(trail.arrival(NotebookPrint::of(first), Revision{revisionId(0), {}}).kind, Kind::older);
    EXPECT_EQ(trail.arrival(NotebookPrint::of(written(first, "t", 2300)), madeFrom(9, {Revision{revisionId(0), {}}})).kind,
              Kind::older);
}

// A merge names both sides, nearest first, a generation at a time, each once and at most
// `kept` of them.
TEST(Revision, AMergeNamesBothSidesNearestFirst) {
    const Revision a = madeFrom(1, {}), b = madeFrom(2, {a}), c = madeFrom(3, {a});
    const Revision m = madeFrom(4, {b, c});
    EXPECT_EQ(m.ancestors, (std::vector<Uuid>{revisionId(2), revisionId(3), revisionId(1)}));
    EXPECT_TRUE(m.names(revisionId(4)) && m.descendsFrom(revisionId(1)) && !m.descendsFrom(revisionId(4)));

    Revision line = madeFrom(1000, {});
    for (int i = 1001; i < 1100; ++i) line = madeFrom(i, {line});
    EXPECT_EQ(line.ancestors.size(), Revision::kept);
    EXPECT_EQ(line.ancestors.front(), revisionId(1098));
}
