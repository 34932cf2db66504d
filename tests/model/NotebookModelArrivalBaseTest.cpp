// A copy of the open notebook written by the app on another machine, arriving in its file:
// the version it was made from is the one it names, not a guess, so what the other side
// removed is removed (whatever the learner is doing, however the other machine's clock
// runs) and nothing is kept twice; a version put back is still told apart and kept.
#include "ModelTestSupport.h"
#include "StrokeSamples.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nolby;
using namespace nolby::test;

namespace {

using Sample = NotebookModel::Live::Sample;

// "Tides" of three notes on its first page, saved by this store, open in a model.
struct Machines : OpenTides {
    Machines() : OpenTides({PageItem(note(100, "first")), PageItem(note(160, "second")), PageItem(note(220, "third"))}) {}
    NotebookFile::Decoded onDisk() const { return NotebookFile::decode(*Files::read(file())); }
    // The other machine's app: the file as it holds it now, changed, saved as a version made
    // from it at `when` on its own clock, and brought in by the sync tool.
    void arrives(const std::function<void(Notebook&)>& change, double when) {
        ASSERT_TRUE(AtomicFile::write(file(), savedElsewhere(*Files::read(file()), change, dateFromReference(when))));
        lib.rescan();
        rig.settle();
    }
};

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

void rewrite(Notebook& n, size_t index, std::string text) {
    TextItem t = *n.pages[0].items[index].text();
    t.text = std::move(text);
    n.pages[0].items[index] = PageItem(t);
}

void erase(Notebook& n, const std::string& text) {
    for (Page& p : n.pages)
        std::erase_if(p.items, [&](const PageItem& item) { return item.text() && item.text()->text == text; });
}

}  // namespace

// The other machine erases a note, or rewrites one, its clock ahead or behind, while the
// learner here sits idle, types a note or draws a stroke: the change is taken, the learner's
// writing goes on whole, and no copy is made nor notice given.
TEST(NotebookModelArrivalBase, AChangeMadeElsewhereIsMergedWhateverTheLearnerDoes) {
    enum class Learner { idle, typing, drawing };
    struct Elsewhere {
        const char* name;
        std::function<void(Notebook&)> change;
        double clock;  // seconds from this run's reference; this run's saves are near 0
        std::vector<std::string> notes;  // the notebook's, besides the learner's
    };
    const Elsewhere changes[] = {
        {"an erase", [](Notebook& n) { erase(n, "second"); }, 1e9, {"first", "third"}},
        {"an erase from a clock behind", [](Notebook& n) { erase(n, "third"); }, 1000, {"first", "second"}},
        {"an edit from a clock behind", [](Notebook& n) { rewrite(n, 0, "first, edited"); }, 1000,
         {"first, edited", "second", "third"}},
    };
    // Each case on its own: one that stops short leaves the others to run.
    const auto run = [&](Learner learner, const Elsewhere& c) {
            Machines o;
            std::vector<Sample> drawn;
            for (int i = 0; i < 82; ++i) drawn.push_back({{60 + 3.0 * i, 400 + 2 * std::sin(i * 0.7)}, 0.5});
            if (learner == Learner::typing) {
                o.m->startWriting({28, 400}, false);
                o.type("The moon pulls the sea towa");
            } else if (learner == Learner::drawing) {
                o.m->penDown(0, drawn.front(), NotebookModel::Tool::pen);
                o.m->penMoved(std::vector<Sample>(drawn.begin() + 1, drawn.begin() + 41));
            }
            o.arrives(c.change, c.clock);
            std::vector<std::string> want = c.notes;
            if (learner == Learner::typing) {
                ASSERT_TRUE(o.m->editing.get());
                o.type("rds it twice a day.");
                o.m->commitEditing();
                want.push_back("The moon pulls the sea towards it twice a day.");
            } else if (learner == Learner::drawing) {
                ASSERT_TRUE(o.m->drawing());
                o.m->penMoved(std::vector<Sample>(drawn.begin() + 41, drawn.end()));
                ASSERT_TRUE(o.m->penUp());
            }
            o.rest();

            const Notebook onDisk = *o.onDisk().notebook;
            EXPECT_EQ(sorted(notesOf(o.m->nb.get())), sorted(want));
            EXPECT_EQ(sorted(notesOf(onDisk)), sorted(want));
            if (learner == Learner::drawing) {
                EXPECT_EQ(strokeSamples(o.m->nb.get()), 82u);
                EXPECT_EQ(strokeSamples(onDisk), 82u);
            }
            EXPECT_EQ(o.copies(), std::vector<std::string>{});
            EXPECT_FALSE(o.m->notice.get());
    };
    for (const Learner learner : {Learner::idle, Learner::typing, Learner::drawing})
        for (const Elsewhere& c : changes) {
            SCOPED_TRACE(std::string(c.name) + (learner == Learner::idle     ? ", idle"
                                                : learner == Learner::typing ? ", typing"
                                                                             : ", drawing"));
            run(learner, c);
        }
}

// A copy made elsewhere from this run's latest save, which removed a note and rewrote
// another, rewriting that one again and adding its own: merged as made from that save with
// what the learner wrote since (no copy, no notice), not taken for an older version put back.
TEST(NotebookModelArrivalBase, ACopyMadeFromTheLatestSaveThatRemovedIsMadeFromIt) {
    Machines o;
    o.m->nb.modify([](Notebook& n) {
        n.pages[0].items.erase(n.pages[0].items.begin() + 2);
        rewrite(n, 1, "second, mine");
    });
    o.m->save(true);
    o.rig.settle();
    o.m->mutate(0, true, [](std::vector<PageItem>& items) { items.push_back(PageItem(note(600, "undoable"))); });
    o.arrives(
        [](Notebook& n) {
            rewrite(n, 1, "second, theirs");
            n.pages[0].items.push_back(PageItem(note(500, "theirs")));
        },
        1e9);
    o.rest();
    EXPECT_EQ(sorted(notesOf(o.m->nb.get())), sorted({"first", "second, theirs", "theirs", "undoable"}));
    EXPECT_EQ(sorted(notesOf(*o.onDisk().notebook)), sorted({"first", "second, theirs", "theirs", "undoable"}));
    EXPECT_EQ(o.copies(), std::vector<std::string>{});
    EXPECT_FALSE(o.m->notice.get());
}

// The file as this run opened it, copied aside, is put back after the learner erased a note,
// wrote on for many saves, and brought the erased note back (an Undo brings it with its
// own id): an older version put back, shown, and everything this run wrote kept in a copy,
// the learner told; never merged as if the backup had removed all that.
TEST(NotebookModelArrivalBase, ABackupPutBackAfterManySavesIsAnOlderVersion) {
    Machines o;
    const std::string backup = *Files::read(o.file());
    const PageItem second = o.m->nb->pages[0].items[1];
    o.m->mutate(0, true, [](std::vector<PageItem>& items) { items.erase(items.begin() + 1); });
    o.rest();
    for (int i = 0; i < 40; ++i) {
        o.m->mutate(0, true, [&](std::vector<PageItem>& items) {
            items.push_back(PageItem(note(300 + 20 * i, "saved " + std::to_string(i))));
        });
        o.rest();
    }
    o.m->mutate(0, true, [&](std::vector<PageItem>& items) { items.insert(items.begin() + 1, second); });
    o.rest();

    ASSERT_TRUE(AtomicFile::write(o.file(), backup));
    o.lib.rescan();
    o.rig.settle();
    o.rest();
    EXPECT_EQ(notesOf(o.m->nb.get()), (std::vector<std::string>{"first", "second", "third"}));
    ASSERT_EQ(o.copies(), std::vector<std::string>{"Tides (copy)"});
    ASSERT_TRUE(o.m->notice.get());
    Notebook copy;
    for (const NotebookHead& head : o.lib.notebooks.get())
        if (head.id != o.saved.id) copy = *o.lib.notebook(head.id);
    EXPECT_EQ(notesOf(copy).size(), 43u);
}
