// The store following its folder while it runs: notebook files another program adds,
// replaces, rewrites or removes are taken as a load takes them, each read only when new or
// changed, and a notebook shown in a view takes its file's newer copy rather than hiding it.
#include "LibraryTestSupport.h"

#include <chrono>
#include <functional>

using namespace nolby;
using namespace nolby::test;

namespace {

// The titles of the list, in its order.
std::vector<std::string> listed(const Library& lib) { return titles(lib.notebooks.get()); }

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Writes in place, as an editor or `cp` onto the file does: same file, new bytes.
void writeInPlace(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A store on a folder holding one notebook, "Tides" with the note "first", and the newer
// copies it tells its views of.
struct OneNotebook {
    Store s;
    const Notebook n = withNote(notebook("Tides", 1, 20, 1), "first");
    Library& lib;
    std::vector<Library::Replaced> told;
    Subscription watch;

    OneNotebook() : lib((s.put(n), s.open())) {
        watch = lib.replaced.observe([this] {
            if (lib.replaced.get()) told.push_back(*lib.replaced.get());
        });
    }
    // Another program's copy, renamed over the notebook's file.
    void theirs(const Notebook& copy) const { ASSERT_TRUE(AtomicFile::write(s.fileOf(n.id), NotebookFile::encode(copy))); }
};

}  // namespace

// Another program changes the folder while the store runs, with no view open: a rescan makes
// the list what a fresh load of the folder would make it.
TEST(LibraryRescan, TheListFollowsFilesAddedReplacedAndRemoved) {
    struct Case {
        const char* name;
        std::function<void(Store&, const Notebook& a, const Notebook& b)> change;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"nothing", [](Store&, const Notebook&, const Notebook&) {}, {"A", "B"}},
        {"replaced by a rename",
         [](Store& s, const Notebook& a, const Notebook&) {
             AtomicFile::write(s.fileOf(a.id), NotebookFile::encode(titled(a, "A, newer")));
         },
         {"A, newer", "B"}},
        {"written in place",
         [](Store& s, const Notebook& a, const Notebook&) {
             writeInPlace(s.fileOf(a.id), NotebookFile::encode(titled(a, "A, newer")));
         },
         {"A, newer", "B"}},
        // As `rsync --inplace -t` or `cp -p` onto the file leave it: its size and times as
        // they were.
        {"written in place, its size and times kept",
         [](Store& s, const Notebook& a, const Notebook&) {
             writeInPlaceKeepingTimes(s.fileOf(a.id), NotebookFile::encode(titled(a, "Z")));
         },
         {"Z", "B"}},
        {"touched, the same bytes",
         [](Store& s, const Notebook& a, const Notebook&) {
             fs::last_write_time(s.fileOf(a.id), fs::last_write_time(s.fileOf(a.id)) + std::chrono::hours(1));
         },
         {"A", "B"}},
        {"removed", [](Store& s, const Notebook&, const Notebook& b) { fs::remove(s.fileOf(b.id)); }, {"A"}},
        {"added", [](Store& s, const Notebook&, const Notebook&) { s.put(notebook("C", 5, 50, 3)); }, {"C", "A", "B"}},
        // The new file may well take up the removed one's inode: it is no rename of it.
        {"removed, and another added at once",
         [](Store& s, const Notebook&, const Notebook& b) {
             fs::remove(s.fileOf(b.id));
             s.put(notebook("C", 5, 50, 3));
         },
         {"C", "A"}},
        {"renamed",
         [](Store& s, const Notebook& a, const Notebook&) { fs::rename(s.fileOf(a.id), s.notebooks() / "A.json"); },
         {"A", "B"}},
        {"a copy with the same notes",
         [](Store& s, const Notebook& a, const Notebook&) { fs::copy_file(s.fileOf(a.id), s.notebooks() / "A (1).json"); },
         {"A", "B"}},
        {"a conflicted copy with other notes",
         [](Store& s, const Notebook& a, const Notebook&) {
             s.put(a.id.string() + " (conflicted copy).json", NotebookFile::encode(withNote(a, "theirs")));
         },
         {"A (copy)", "A", "B"}},
        {"a damaged file", [](Store& s, const Notebook&, const Notebook&) { s.put("X.json", "{\"id\": 12"); }, {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        const Notebook a = withNote(notebook("A", 1, 20, 1), "a note");
        const Notebook b = notebook("B", 2, 10, 2);
        s.put(a);
        s.put(b);
        Library& lib = s.open();
        c.change(s, a, b);
        lib.rescan();
        s.scheduler->drain();
        EXPECT_EQ(listed(lib), c.after);
        // Looked at again, nothing more changes, nothing is taken in twice.
        lib.rescan();
        s.scheduler->drain();
        EXPECT_EQ(listed(lib), c.after);
        // What the next start makes of the folder: the same notebooks.
        std::vector<std::string> now = listed(lib), again = listed(s.open());
        std::sort(now.begin(), now.end());
        std::sort(again.begin(), again.end());
        EXPECT_EQ(again, now);
    }
}

// Only new or changed files are read: a file that cannot be read is said once, and again
// only once it changes; an unchanged notebook file is never taken for a newer copy.
TEST(LibraryRescan, OnlyFilesNewOrChangedSinceLastSeenAreRead) {
    Store s;
    const Notebook a = notebook("A", 1, 20, 1);
    s.put(a);
    Library& lib = s.open();
    s.put("X.json", "{\"id\": 12");
    for (int i = 0; i < 3; ++i) lib.rescan();
    EXPECT_EQ(occurrences(s.log.str(), "skipped notebook file X.json"), 1u) << s.log.str();
    writeInPlace(s.notebooks() / "X.json", "{\"id\": 13");
    for (int i = 0; i < 3; ++i) lib.rescan();
    EXPECT_EQ(occurrences(s.log.str(), "skipped notebook file X.json"), 2u) << s.log.str();

    // A file of this notebook holding something else (another notebook's copy) is no newer
    // copy of it: the list keeps it, and the file is not read again until it changes.
    const Notebook other = notebook("other", 1, 5);
    writeInPlace(s.fileOf(a.id), NotebookFile::encode(other));
    for (int i = 0; i < 3; ++i) lib.rescan();
    EXPECT_EQ(listed(lib), (std::vector<std::string>{"A"}));
    writeInPlace(s.fileOf(a.id), NotebookFile::encode(titled(a, "A, back")));
    lib.rescan();
    EXPECT_EQ(listed(lib), (std::vector<std::string>{"A, back"}));
}

// An issue another program adds without a number is numbered, and a save of the new notebook
// goes to the file it came in.
TEST(LibraryRescan, ANotebookAddedWhileRunningIsNumberedAndSavedWhereItCame) {
    Store s;
    s.put(notebook("A", 1, 20, 4));
    Library& lib = s.open();
    const Notebook c = notebook("C", 5, 50);
    s.put("from elsewhere.json", NotebookFile::encode(c));
    lib.rescan();
    s.scheduler->drain();
    ASSERT_TRUE(lib.head(c.id));
    EXPECT_EQ(lib.head(c.id)->issue, 5);
    lib.save(titled(*lib.notebook(c.id), "C, edited"), true);
    s.scheduler->drain();
    EXPECT_FALSE(fs::exists(s.fileOf(c.id)));
    const auto bytes = Files::read(s.notebooks() / "from elsewhere.json");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(NotebookFile::decode(*bytes).notebook->title, "C, edited");
    EXPECT_EQ(NotebookFile::decode(*bytes).notebook->issue, 5);
}

// A notebook shown in a view (held) whose file another program replaced: the view is told
// of the newer copy, with what the file held before, so it can find the learner's own
// writing; the list takes the newer copy, and nothing is told twice.
TEST(LibraryRescan, AHeldNotebookIsToldOfItsFilesNewerCopy) {
    OneNotebook one;
    Subscription holding = one.lib.hold(one.n.id);
    one.theirs(withNote(one.n, "from elsewhere"));
    one.lib.rescan();
    ASSERT_EQ(one.told.size(), 1u);
    EXPECT_EQ(one.told[0].id, one.n.id);
    EXPECT_EQ(notesOf(*one.told[0].now), (std::vector<std::string>{"first", "from elsewhere"}));
    EXPECT_EQ(notesOf(*one.told[0].was), (std::vector<std::string>{"first"}));
    EXPECT_EQ(notesOf(*one.lib.notebook(one.n.id)), (std::vector<std::string>{"first", "from elsewhere"}));
    one.lib.rescan();
    EXPECT_EQ(one.told.size(), 1u);
}

// A file another program replaced while a save of this run waits, or just before one is
// made: the file's copy is taken under the id, never written over nor pushed out of sight
// beside the file, and this run's writing is kept by the view showing the notebook (told with
// what the file held before, never the waiting copy) or, with no view, merged with the file's
// copy (it was made from the version the waiting save began from) and written.
TEST(LibraryRescan, AFileReplacedUnderAWaitingOrComingSaveIsTakenAndThisRunsWritingKept) {
    struct Case {
        const char* name;
        bool shown, now, lookedAt;
    };
    const Case cases[] = {
        {"a view's save waiting, the folder looked at", true, false, true},
        {"a view saving at once", true, true, false},
        {"a save waiting for a notebook not shown, the folder looked at", false, false, true},
        {"a save of a notebook not shown coming due", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneNotebook one;
        Library& lib = one.lib;
        Subscription holding = c.shown ? lib.hold(one.n.id) : Subscription();
        if (!c.now) lib.save(withNote(one.n, "written here"), false);
        one.theirs(withNote(one.n, "from elsewhere"));
        if (c.lookedAt) lib.rescan();
        if (c.now) lib.save(withNote(one.n, "written here"), true);
        one.s.scheduler->advance(Library::debounce);
        one.s.scheduler->drain();
        EXPECT_TRUE(lib.keptAside->empty());
        if (c.shown) {
            EXPECT_EQ(notesOf(*one.s.onDisk(one.n.id)), (std::vector<std::string>{"first", "from elsewhere"}));
            ASSERT_EQ(one.told.size(), 1u);
            EXPECT_EQ(notesOf(*one.told[0].was), (std::vector<std::string>{"first"}));
            continue;
        }
        std::vector<std::string> notes = notesOf(*one.s.onDisk(one.n.id));
        std::sort(notes.begin(), notes.end());
        EXPECT_EQ(notes, (std::vector<std::string>{"first", "from elsewhere", "written here"}));
        EXPECT_EQ(lib.notebooks->size(), 1u);
    }
}

// A notebook file removed by another program: a notebook no view shows leaves the list; one
// shown stays, and its next save writes the file again, so it never vanishes from under the
// learner nor is lost.
TEST(LibraryRescan, ARemovedFileOfAShownNotebookIsWrittenAgainAtItsNextSave) {
    Store s;
    const Notebook shown = notebook("shown", 1, 20, 1), other = notebook("other", 1, 10, 2);
    s.put(shown);
    s.put(other);
    Library& lib = s.open();
    Subscription holding = lib.hold(shown.id);
    fs::remove(s.fileOf(shown.id));
    fs::remove(s.fileOf(other.id));
    lib.rescan();
    lib.rescan();
    EXPECT_EQ(listed(lib), (std::vector<std::string>{"shown"}));
    EXPECT_EQ(occurrences(s.log.str(), "was removed while the notebook was open"), 1u) << s.log.str();
    lib.save(titled(shown, "shown, saved"), true);
    s.scheduler->drain();
    EXPECT_EQ(s.titleOnDisk(shown.id), "shown, saved");

    // Let go by its view, and removed again: now it goes.
    holding.reset();
    fs::remove(s.fileOf(shown.id));
    lib.rescan();
    EXPECT_TRUE(lib.notebooks->empty());
}

// A change that lands while this run is writing the same file is looked at once the write
// has ended, without waiting for another change of the folder.
TEST(LibraryRescan, AChangeMetDuringThisRunsWriteIsLookedAtOnceItEnds) {
    OneNotebook one;
    Library& lib = one.lib;
    Subscription holding = lib.hold(one.n.id);
    lib.save(withNote(one.n, "saved here"), true);  // its write waits for the background
    one.theirs(withNote(one.n, "early"));
    lib.rescan();  // the write is under way: nothing taken yet
    // (The file's load, stamped within a step of the disk's clock, is confirmed off the main
    // thread first: that look is queued before the write.)
    while (one.s.scheduler->backgroundCount() > 1) one.s.scheduler->runBackground();
    ASSERT_EQ(one.s.scheduler->backgroundCount(), 1u);
    one.s.scheduler->runBackground();  // the write lands, keeping the early change beside it
    // Another program's copy lands right after this run's write, before the write is settled.
    one.theirs(withNote(withNote(one.n, "saved here"), "late"));
    one.s.scheduler->runPosted();
    EXPECT_EQ(notesOf(*lib.notebook(one.n.id)), (std::vector<std::string>{"first", "saved here", "late"}));
}

// A notebook's file replaced (renamed over, as a sync tool does) by a version the reader
// repairs (another build's copy, lacking a field) is taken in once: the learner's next note
// goes into that notebook and its file, never into a copy of it, and the file's original
// bytes are kept beside it.
TEST(LibraryRescan, AFileReplacedByAVersionNeedingRepairsIsTakenOnce) {
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown in a view" : "no view");
        OneNotebook one;
        Library& lib = one.lib;
        Subscription holding = shown ? lib.hold(one.n.id) : Subscription();
        const std::string theirs = damaged(withNote(one.n, "from elsewhere"));
        ASSERT_FALSE(NotebookFile::decode(theirs).issues.empty());
        ASSERT_TRUE(AtomicFile::write(one.s.fileOf(one.n.id), theirs));
        lib.rescan();
        ASSERT_EQ(notesOf(*lib.notebook(one.n.id)), (std::vector<std::string>{"first", "from elsewhere"}));

        // The learner types a note into what is shown now; the folder is looked at again
        // before its save comes due, and once it is written.
        lib.save(withNote(*lib.notebook(one.n.id), "typed here"), false);
        lib.rescan();
        one.s.scheduler->drain();
        one.s.scheduler->advance(Library::debounce);
        one.s.scheduler->drain();
        lib.rescan();
        one.s.scheduler->drain();

        EXPECT_EQ(listed(lib), (std::vector<std::string>{"Tides"}));
        ASSERT_TRUE(one.s.onDisk(one.n.id));
        EXPECT_EQ(notesOf(*one.s.onDisk(one.n.id)), (std::vector<std::string>{"first", "from elsewhere", "typed here"}));
        EXPECT_EQ(one.told.size(), shown ? 1u : 0u);
        EXPECT_EQ(Files::read(NotebookWrites::originalFile(one.s.fileOf(one.n.id))), theirs);
        EXPECT_EQ(listed(one.s.open()), (std::vector<std::string>{"Tides"}));
    }
}

// A notebook taken in from its file stands in the list where a fresh start puts it: by the
// date its file gives it.
TEST(LibraryRescan, ANotebookTakenFromItsFileStandsWhereAFreshStartPutsIt) {
    struct Case {
        const char* name;
        const char* changed;  // the notebook another program rewrote
        double updated;       // the date its copy gives it
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"the oldest made the newest", "C", 90, {"C, again", "A", "B"}},
        {"the newest set back", "A", 5, {"B", "C", "A, again"}},
        {"retitled, its date kept", "B", 20, {"A", "B, again", "C"}},
        {"a new file, older than all", nullptr, 1, {"A", "B", "C", "D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        const std::vector<Notebook> stored = {notebook("A", 1, 30, 1), notebook("B", 1, 20, 2), notebook("C", 1, 10, 3)};
        for (const Notebook& n : stored) s.put(n);
        Library& lib = s.open();
        ASSERT_EQ(listed(lib), (std::vector<std::string>{"A", "B", "C"}));
        if (c.changed) {
            Notebook copy = *std::find_if(stored.begin(), stored.end(), [&](const Notebook& n) { return n.title == c.changed; });
            copy.title += ", again";
            copy.updated = at(c.updated);
            ASSERT_TRUE(AtomicFile::write(s.fileOf(copy.id), NotebookFile::encode(copy)));
        } else {
            s.put(notebook("D", 1, c.updated, 4));
        }
        lib.rescan();
        s.scheduler->drain();
        EXPECT_EQ(listed(lib), c.after);
        EXPECT_EQ(listed(s.open()), c.after);
    }
}
