// What this run knows of a notebook's file: every version it wrote carries a revision, so a
// copy made from any of them elsewhere (the app on another machine, brought in by a sync
// tool) is merged against the very version it names; and what the disk holds stays known
// through a folder that cannot be flushed and a link another program puts in its place.
#include "LibraryTestSupport.h"

#include <functional>

using namespace nolby;
using namespace nolby::test;

namespace {

// "Tides", three notes, saved by a store that has it open for nothing but saves.
struct SavedTides {
    Store s;
    Library& lib;
    Notebook n;

    SavedTides() : lib(s.open()) {
        n = test::withNote(test::withNote(test::withNote(notebook("Tides", 1, 10, 1), "a"), "b"), "c");
        lib.save(n, true);
        s.scheduler->drain();
    }
    fs::path file() const { return s.fileOf(n.id); }
    // The app on another machine: `bytes` (a version of the file it had), changed, saved as a
    // version made from it at `when` on its own clock, brought into the file.
    void elsewhere(const std::string& bytes, const std::function<void(Notebook&)>& change, double when) {
        ASSERT_TRUE(AtomicFile::write(file(), savedElsewhere(bytes, change, at(when))));
        lib.rescan();
        s.scheduler->drain();
    }
    void rest() {
        s.scheduler->advance(Library::debounce + 0.1);
        s.scheduler->drain();
    }
};

void eraseNote(Notebook& n, const std::string& text) {
    std::erase_if(n.pages[0].items, [&](const PageItem& item) { return item.text() && item.text()->text == text; });
}

void rewriteNote(Notebook& n, const std::string& text, const std::string& now) {
    for (PageItem& item : n.pages[0].items)
        if (const TextItem* t = item.text(); t && t->text == text) {
            TextItem changed = *t;
            changed.text = now;
            item = PageItem(changed);
        }
}

}  // namespace

// Each write carries a revision of its own and names the one it was made from, nearest first:
// the first, the file this run read (which carried none: known by its bytes).
TEST(LibraryVersions, EachWriteNamesTheVersionsItWasMadeFrom) {
    Store s;
    const Notebook n = withNote(notebook("Tides", 1, 10, 1), "a");
    s.put(n);
    const std::string read = *Files::read(s.fileOf(n.id));
    Library& lib = s.open();
    int made = 0;
    const auto revisionNumbered = [](int i) {
        Uuid id;
        id.bytes[15] = uint8_t(i);
        return id;
    };
    lib.revisionIds([&] { return revisionNumbered(++made); });
    lib.save(withNote(n, "b"), true);
    s.scheduler->drain();
    lib.save(withNote(withNote(n, "b"), "c"), true);
    s.scheduler->drain();
    const NotebookFile::Decoded now = NotebookFile::decode(*Files::read(s.fileOf(n.id)));
    ASSERT_TRUE(now.revision);
    EXPECT_EQ(now.revision->id, revisionNumbered(2));
    EXPECT_EQ(now.revision->ancestors, (std::vector<Uuid>{revisionNumbered(1), Revision::ofContent(read).id}));
}

// Another machine erases a note, or rewrites one, with its clock ahead or behind, while a
// save of this run waits: the file ends with both sides' writing, and no copy is made. So
// too when this run's last save (the version the other machine wrote on from) had itself
// erased one note and rewritten the one the other machine rewrites again.
TEST(LibraryVersions, AChangeMadeElsewhereWhileASaveWaitsIsMergedWithIt) {
    struct Case {
        const char* name;
        std::function<void(Notebook&)> savedBefore;  // this run's save before the waiting one
        std::function<void(Notebook&)> change;
        double when;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"an erase", nullptr, [](Notebook& n) { eraseNote(n, "b"); }, 5000, {"a", "c", "mine"}},
        {"an erase from a clock behind", nullptr, [](Notebook& n) { eraseNote(n, "a"); }, 2, {"b", "c", "mine"}},
        {"an edit from a clock behind", nullptr, [](Notebook& n) { n.title = "Tides, renamed"; }, 2,
         {"a", "b", "c", "mine"}},
        {"an edit and a note added to a save that erased and rewrote",
         [](Notebook& n) {
             eraseNote(n, "c");
             rewriteNote(n, "b", "b, mine");
         },
         [](Notebook& n) {
             rewriteNote(n, "b, mine", "b, theirs");
             n = withNote(n, "theirs");
         },
         5000, {"a", "b, theirs", "mine", "theirs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedTides o;
        if (c.savedBefore) {
            c.savedBefore(o.n);
            o.lib.save(o.n, true);
            o.s.scheduler->drain();
        }
        o.lib.save(withNote(o.n, "mine"), false);
        o.elsewhere(*Files::read(o.file()), c.change, c.when);
        o.rest();
        EXPECT_EQ(sortedNotesOf(*o.s.onDisk(o.n.id)), c.notes);
        EXPECT_EQ(titleSet(o.lib).size(), 1u);
    }
}

// A run of writes is coalesced (a copy asked for while the one before is being written): a
// sync tool takes the earlier one from the file in between, and another machine writes on
// from it. What the later write added is still in the notebook and its file, merged with
// what the other machine added.
TEST(LibraryVersions, EveryWriteOfACoalescedRunIsKnown) {
    SavedTides o;
    const Notebook a = withNote(o.n, "from A"), b = withNote(a, "from B");
    std::string tookA;
    bool askedB = false;
    AtomicFile::setStepHook([&](AtomicFile::Step step, const fs::path& target) {
        if (target != o.file() || !tookA.empty()) return;
        if (step == AtomicFile::Step::written && !askedB) {
            askedB = true;
            o.lib.save(b, true);  // asked while A is written: the same job writes it next
        }
        if (step == AtomicFile::Step::finished) tookA = *Files::read(target);
    });
    o.lib.save(a, true);
    o.s.scheduler->drain();
    AtomicFile::setStepHook(nullptr);
    ASSERT_TRUE(askedB);
    ASSERT_EQ(notesOf(*NotebookFile::decode(tookA).notebook), (std::vector<std::string>{"a", "b", "c", "from A"}));
    ASSERT_EQ(notesOf(*o.s.onDisk(o.n.id)), notesOf(b));

    o.elsewhere(tookA, [](Notebook& n) { n = withNote(n, "theirs"); }, 5000);
    o.rest();
    const std::vector<std::string> both{"a", "b", "c", "from A", "from B", "theirs"};
    EXPECT_EQ(sortedNotesOf(*o.s.onDisk(o.n.id)), both);
    EXPECT_EQ(sortedNotesOf(*o.lib.notebook(o.n.id)), both);
    EXPECT_EQ(titleSet(o.lib).size(), 1u);
}

// The folder cannot be flushed once the new file has taken the old one's place (EIO): the
// file holds that save all the same, and the next save replaces it as this run's own, never
// setting it aside as another program's version.
TEST(LibraryVersions, AFolderThatCannotBeFlushedAfterASaveLeavesThatSaveKnown) {
    SavedTides o;
    std::atomic<int> failures{1};
    AtomicFile::setFaultHook([&](AtomicFile::Step step, const fs::path&) {
        return step == AtomicFile::Step::folderSynced && failures-- > 0 ? EIO : 0;
    });
    o.lib.save(withNote(o.n, "first try"), true);
    o.s.scheduler->drain();
    AtomicFile::setFaultHook(nullptr);
    EXPECT_EQ(notesOf(*o.s.onDisk(o.n.id)).back(), "first try");

    o.lib.save(withNote(withNote(o.n, "first try"), "next"), true);
    o.s.scheduler->drain();
    o.rest();
    EXPECT_EQ(notesOf(*o.s.onDisk(o.n.id)).back(), "next");
    for (const std::string& name : Files::names(o.s.notebooks())) EXPECT_EQ(name.find(".changed-"), std::string::npos) << name;
    EXPECT_TRUE(o.lib.keptAside->empty());
    EXPECT_EQ(titleSet(o.lib), (std::multiset<std::string>{"Tides"}));
}

// Another program puts a link in the notebook file's place while this runs, leading to a
// copy of the notebook in another folder: its notebook is read, but nothing is ever written
// where it leads (no save, no ".orig"); the next save puts a file of its own in its place and
// keeps the link aside as a link. A link the learner had there before the run is written
// through, as before.
TEST(LibraryVersions, OnlyALinkTheLearnerHadBeforeTheRunIsWrittenThrough) {
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "the learner's link" : "a link put there while this runs");
        Store s;
        TempFolder elsewhere;
        Notebook n = withNote(notebook("Tides", 1, 10, 1), "a");
        const fs::path outside = elsewhere.path / "Tides.json";
        // A copy that needs repairs, so reading it would keep an ".orig" beside it.
        std::ofstream(outside, std::ios::binary) << damaged(withNote(n, "outside"));
        const std::string outsideBytes = *Files::read(outside);
        if (before) {
            fs::create_directories(s.notebooks());
            fs::create_symlink(outside, s.fileOf(n.id));
        } else {
            s.put(n);
        }
        Library& lib = s.open();
        Subscription view = lib.hold(n.id);
        ASSERT_TRUE(lib.latest(n.id));
        if (!before) {
            fs::remove(s.fileOf(n.id));
            fs::create_symlink(outside, s.fileOf(n.id));
            lib.rescan();
            s.scheduler->drain();
        }
        lib.save(withNote(*lib.notebook(n.id), "typed here"), true);
        s.scheduler->drain();

        if (before) {
            EXPECT_EQ(notesOf(*NotebookFile::decode(*Files::read(outside)).notebook).back(), "typed here");
            EXPECT_TRUE(fs::is_symlink(s.fileOf(n.id)));
            continue;
        }
        EXPECT_EQ(*Files::read(outside), outsideBytes);
        EXPECT_EQ(Files::names(elsewhere.path), std::vector<std::string>{"Tides.json"});
        EXPECT_FALSE(fs::is_symlink(s.fileOf(n.id)));
        EXPECT_EQ(notesOf(*s.onDisk(n.id)).back(), "typed here");
    }
}
