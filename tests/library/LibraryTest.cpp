/*
 * Tests the notebook library, each one on a Store from the support header: a temporary data
 * folder, a manual scheduler and a log. Each test places files with Store::put, opens a Library
 * with s.open(), and then checks the in-memory list in lib.notebooks. It checks files only after
 * s.scheduler->drain(), because the library queues its writes on the scheduler instead of writing
 * them at once. The tests cover which files load and in what order, issue numbering, create, save
 * and remove, when observers are told of a change, unreadable or repaired files, and the cover
 * press.
 */
#include "LibraryTestSupport.h"

#include "ink/Ink.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

#include <sys/stat.h>

using namespace nolby;
using namespace nolby::test;

TEST(Library, LoadsJsonFilesByExactExtensionAndSortsNewestFirst) {
    Store s;
    // notebook() takes title, created, updated and issue, so the updated dates here are a 300, b
    // 100, c 200, d 400, e 500 and f 300.
    Notebook a = notebook("a", 1, 300, 1), b = notebook("b", 2, 100, 2), c = notebook("c", 3, 200, 3);
    Notebook d = notebook("d", 4, 400, 4), e = notebook("e", 5, 500, 5), f = notebook("f", 6, 300, 6);
    s.put(a);
    s.put("any.json", NotebookFile::encode(b));      // the name need not be the id
    s.put(".hidden.json", NotebookFile::encode(c));  // hidden entries count
    s.put(NotebookFile::fileName(d.id) + ".orig", NotebookFile::encode(d));
    s.put(d.id.string() + ".JSON", NotebookFile::encode(d));  // the extension is case-sensitive
    s.put(e.id.string() + ".json.txt", NotebookFile::encode(e));
    s.put("zzz.json", NotebookFile::encode(f));  // same date as a: name order decides
    Library& lib = s.open();
    // If d (400) or e (500) had loaded, they would head the list. Their absence shows that the
    // ".orig", ".JSON" and ".json.txt" names are passed over. What remains is sorted by updated
    // date: a and f (300), then c (200), then b (100).
    EXPECT_EQ(titles(lib.notebooks.get()), (std::vector<std::string>{"a", "f", "c", "b"}));
    // Files passed over for their name are not load notes and write nothing to the log.
    EXPECT_TRUE(lib.loadNotes().empty());
    EXPECT_EQ(s.log.str(), "");
}

TEST(Library, NumbersIssueLessIssuesByCreationAndLeavesDivesAlone) {
    Store s;
    Notebook one = notebook("one", 1, 10, 1), two = notebook("two", 2, 20, 2), five = notebook("five", 3, 30, 5);
    // Neither of these has an issue. They are ordered by creation, not by updated date: early was
    // created at 40 and late at 50.
    Notebook late = notebook("late", 50, 60), early = notebook("early", 40, 70);
    Notebook dive = notebook("dive", 45, 80, std::nullopt, one.id);
    for (const auto& n : {one, two, five, late, early, dive}) s.put(n);
    Library& lib = s.open();
    // Numbering starts past the highest issue present, which is 5, so the gaps at 3 and 4 are not
    // filled. early gets 6 and late gets 7.
    EXPECT_EQ(lib.notebook(early.id)->issue, 6);
    EXPECT_EQ(lib.notebook(late.id)->issue, 7);
    // A notebook with a parent is a dive and never gets a number.
    EXPECT_EQ(lib.notebook(dive.id)->issue, std::nullopt);
    EXPECT_EQ(lib.notebook(five.id)->issue, 5);
    // The numbers assigned at load reach the files only once the queued writes have run.
    s.scheduler->drain();
    EXPECT_EQ(s.onDisk(early.id)->issue, 6);
    EXPECT_EQ(s.onDisk(late.id)->issue, 7);
    EXPECT_EQ(s.onDisk(dive.id)->issue, std::nullopt);
    // The list follows updated dates, newest first (70, 60, 30, 20, 10), not issue numbers: early
    // (6) comes before late (7). The dive is left out.
    EXPECT_EQ(titles(lib.issues()), (std::vector<std::string>{"early", "late", "five", "two", "one"}));
    EXPECT_EQ(titles(lib.dives(one.id)), (std::vector<std::string>{"dive"}));
}

TEST(Library, CreateMakesTheNextIssueFirstAndWritesItAtOnce) {
    Store s;
    Library& lib = s.open();
    // The height is passed first: 1600 becomes pageH and 600 becomes pageW.
    Notebook first = lib.create(1600, 600);
    EXPECT_EQ(first.issue, 1);
    EXPECT_EQ(first.pageH, 1600);
    EXPECT_EQ(first.pageW, 600);
    EXPECT_NE(std::find(Ink::names().begin(), Ink::names().end(), first.color), Ink::names().end());
    Notebook second = lib.create(869, 400);
    EXPECT_EQ(second.issue, 2);
    EXPECT_EQ(lib.notebooks.get().front().id, second.id);
    // Each create queues its own write, so two are pending before the drain.
    EXPECT_EQ(s.scheduler->backgroundCount(), 2u);
    s.scheduler->drain();
    EXPECT_EQ(s.onDisk(first.id)->issue, 1);
    EXPECT_EQ(s.onDisk(second.id)->pageH, 869);
}

TEST(Library, SavingAnUnknownNotebookPutsItFirstAndAKnownOneKeepsItsPlace) {
    Store s;
    s.put(notebook("old", 1, 10, 1));
    s.put(notebook("older", 1, 5, 2));
    Library& lib = s.open();
    // Index 1 is "older", because its updated date of 5 sorts after old's 10.
    Notebook older = *lib.notebook(lib.notebooks.get()[1].id);
    older.title = "older, edited";
    lib.save(older, true);
    Notebook fresh = notebook("fresh", 1, 1, 3);
    lib.save(fresh, false);
    // fresh has the oldest date (1) but goes first, because the library did not know it. The
    // edited notebook keeps its slot without being sorted again.
    EXPECT_EQ(titles(lib.notebooks.get()), (std::vector<std::string>{"fresh", "old", "older, edited"}));
    lib.sortByRecent();
    // Sorting by updated date gives old (10), older (5), fresh (1). Editing the title did not
    // change older's date.
    EXPECT_EQ(titles(lib.notebooks.get()), (std::vector<std::string>{"old", "older, edited", "fresh"}));
}

TEST(Library, AssigningTheSameIdsAndDatesTellsNobody) {
    Store s;
    s.put(notebook("a", 1, 10, 1));
    s.put(notebook("b", 1, 20, 2));
    Library& lib = s.open();
    int told = 0;
    auto sub = lib.notebooks.observe([&] { ++told; });

    auto renamed = lib.notebooks.get();
    // Only titles change here. Ids, dates and order stay the same, so observers are not called.
    for (auto& n : renamed) n.title += " (renamed)";
    lib.notebooks.set(renamed);
    EXPECT_EQ(told, 0);
    // b (updated 20) comes before a (10).
    EXPECT_EQ(titles(lib.notebooks.get()), (std::vector<std::string>{"b (renamed)", "a (renamed)"}));

    auto touched = lib.notebooks.get();
    // touched[1] is a. Its date changes from 10 to 30, which counts as a change.
    touched[1].updated = at(30);
    lib.notebooks.set(touched);
    EXPECT_EQ(told, 1);
    // Reversing the order with the same ids and dates also counts as a change.
    std::reverse(touched.begin(), touched.end());
    lib.notebooks.set(touched);
    EXPECT_EQ(told, 2);
    lib.sortByRecent();  // in place: always told, even when nothing moves
    EXPECT_EQ(told, 3);
}

TEST(Library, OnlyASaveInItsPlaceIsToldAsOneAndOnlyToItsOwnObservers) {
    Store s;
    s.put(notebook("a", 1, 10, 1));
    s.put(notebook("b", 1, 20, 2));
    Library& lib = s.open();
    // The first observer makes a change of its own while the first save in place is told;
    // the second records what it is told each time.
    bool changeOnce = true;
    // The fresh notebook is new to the library, so it goes first. Saving it tells the observers
    // again while the first notification is still in progress.
    auto meddler = lib.notebooks.observe([&] {
        if (!lib.savedInPlace() || !changeOnce) return;
        changeOnce = false;
        lib.save(notebook("fresh", 1, 30, 3), false);
    });
    std::vector<std::optional<Library::SavedInPlace>> heard;
    auto listener = lib.notebooks.observe([&] { heard.push_back(lib.savedInPlace()); });

    // Index 1 is a, because a (10) sorts after b (20).
    Notebook a = *lib.notebook(lib.notebooks.get()[1].id);
    a.title = "a, edited";
    a.updated = at(40);
    lib.save(a, false);
    // The listener hears the new notebook first (not a save in place), then the edit, which
    // it must no longer take as only that: the list has changed since.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FALSE(heard[0]);
    EXPECT_FALSE(heard[1]);

    heard.clear();
    a.title = "a, edited again";
    lib.save(a, false);  // "fresh" went first, so "a" is now third
    ASSERT_EQ(heard.size(), 1u);
    ASSERT_TRUE(heard[0]);
    EXPECT_EQ(heard[0]->id, a.id);
    // The list is now fresh, b, a, so a sits at index 2.
    EXPECT_EQ(heard[0]->index, 2u);
    EXPECT_FALSE(lib.savedInPlace());  // only while it is told

    // A save that changes the notebook's number changes what is counted: told as any change.
    heard.clear();
    a.issue = 9;
    lib.save(a, false);
    lib.sortByRecent();
    // One notification comes from the save and one from the sort, and neither counts as a save in
    // place.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FALSE(heard[0]);
    EXPECT_FALSE(heard[1]);
}

TEST(Library, DeletingRemovesDivesFilesAndCoversDeepestFirst) {
    Store s;
    Notebook top = notebook("top", 1, 10, 1), other = notebook("other", 1, 20, 2);
    Notebook dive = notebook("dive", 2, 11, std::nullopt, top.id);
    Notebook deeper = notebook("deeper", 3, 12, std::nullopt, dive.id);
    fs::create_directories(s.covers());
    for (const auto& n : {top, other, dive, deeper}) {
        s.put(n);
        std::ofstream(s.covers() / (n.id.string() + ".jpg")) << "jpeg";
    }
    std::ofstream(s.covers() / "notes.txt") << "not a cover";
    Library& lib = s.open();
    std::vector<std::vector<std::string>> seen;
    auto sub = lib.notebooks.observe([&] { seen.push_back(titles(lib.notebooks.get())); });

    // Removing top also removes its dive and the dive's own dive. Each removal is a separate
    // change that observers are told of.
    lib.remove(top.id);
    EXPECT_EQ(titles(lib.notebooks.get()), (std::vector<std::string>{"other"}));
    // One removal at a time, the deepest first.
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"other", "dive", "top"}, {"other", "top"}, {"other"}}));
    for (const auto& n : {top, dive, deeper}) {
        EXPECT_FALSE(fs::exists(s.fileOf(n.id))) << n.title;
        EXPECT_FALSE(fs::exists(s.covers() / (n.id.string() + ".jpg"))) << n.title;
    }
    EXPECT_TRUE(fs::exists(s.fileOf(other.id)));
    EXPECT_TRUE(fs::exists(s.covers() / (other.id.string() + ".jpg")));
    // Files in the cover folder that no notebook names are left in place.
    EXPECT_TRUE(fs::exists(s.covers() / "notes.txt"));
}

TEST(Library, DeletingANotebookThatIsItsOwnAncestorEnds) {
    Store s;
    Notebook a = notebook("a", 1, 10), b = notebook("b", 1, 20);
    a.parent = b.id;
    b.parent = a.id;
    Notebook self = notebook("self", 1, 30);
    self.parent = self.id;
    for (const auto& n : {a, b, self}) s.put(n);
    Library& lib = s.open();
    // a and b are each other's parent, and self is its own parent. remove still finishes and takes
    // every notebook in the cycle.
    lib.remove(a.id);
    lib.remove(self.id);
    EXPECT_TRUE(lib.notebooks.get().empty());
    // No file remains in the notebook folder once the cycle is removed.
    EXPECT_TRUE(fs::is_empty(s.notebooks()));
}

// The copy is a notebook of its own (see LibraryFolderStatesTest): deleting the one named
// by the id leaves it and its file.
TEST(Library, TwoFilesWithOneIdLoadAsTwoNotebooksAndDeleteRemovesOnlyTheNamedFile) {
    Store s;
    Notebook n = notebook("named", 1, 20, 1);
    Notebook copy = n;
    copy.title = "copy";
    copy.updated = at(10);
    s.put(n);
    s.put("copy.json", NotebookFile::encode(copy));
    Library& lib = s.open();
    // named (updated 20) sorts before the copy (10). The copy loads under a title with " (copy)"
    // appended.
    EXPECT_EQ(titles(lib.notebooks.get()), (std::vector<std::string>{"named", "copy (copy)"}));
    EXPECT_EQ(lib.notebook(n.id)->title, "named");
    lib.remove(n.id);
    EXPECT_EQ(titles(lib.notebooks.get()), (std::vector<std::string>{"copy (copy)"}));
    // The copy loaded under an id of its own, so it outlives the removal of n.id.
    EXPECT_NE(lib.notebooks->front().id, n.id);
    EXPECT_FALSE(fs::exists(s.fileOf(n.id)));
    EXPECT_TRUE(fs::exists(s.notebooks() / "copy.json"));
}

namespace {

Notebook withNote(const std::string& title, int64_t issue) {
    // Keeps one note on the first page so that damaged() has a "spoken" flag to erase.
    Notebook n = notebook(title, 1, 10, issue);
    TextItem t;
    t.text = "a note";
    t.width = 100;
    n.pages[0].items.push_back(PageItem(t));
    return n;
}

}  // namespace

TEST(Library, UnreadableFilesAreSkippedLeftAloneAndNamed) {
    Store s;
    Notebook good = notebook("good", 1, 10, 1);
    s.put(good);
    s.put("garbage.json", "not json at all");
    s.put("noid.json", R"({"title":"no id"})");
    fs::create_directories(s.notebooks() / "folder.json");
    // A named pipe is never opened (reading it would wait for a writer for ever), and a file
    // past the size a notebook file may have is refused by its size, never read: this one
    // could not even be held in memory.
    ASSERT_EQ(::mkfifo((s.notebooks() / "pipe.json").c_str(), 0644), 0);
    std::error_code sparse;
    {
        std::ofstream(s.notebooks() / "huge.json");
        // This makes a sparse file of 2^40 bytes. If the file system refuses, `sparse` holds the
        // error and the huge file is not counted below.
        fs::resize_file(s.notebooks() / "huge.json", uintmax_t(1) << 40, sparse);
    }
    Library& lib = s.open();
    EXPECT_EQ(titles(lib.notebooks.get()), (std::vector<std::string>{"good"}));
    std::map<std::string, std::string> why;
    // Only the first issue of each note is kept, keyed by file name: folder, pipe, garbage, noid
    // and possibly huge.
    for (const auto& note : lib.loadNotes()) why[note.file] = note.issues.at(0);
    EXPECT_EQ(why.size(), sparse ? 4u : 5u);  // on a file system without sparse files, no huge file
    EXPECT_EQ(why["folder.json"], "not a regular file");
    EXPECT_EQ(why["pipe.json"], "not a regular file");
    if (!sparse) {
        EXPECT_EQ(why["huge.json"], "file too large (more than 256 MB)");
    }
    EXPECT_TRUE(why.count("garbage.json") && why.count("noid.json"));
    for (const auto& note : lib.loadNotes()) {
        EXPECT_TRUE(note.skipped);
        EXPECT_NE(s.log.str().find("skipped notebook file " + note.file), std::string::npos) << s.log.str();
    }
    s.scheduler->drain();
    // Skipped files are never rewritten, not even after the queued writes run.
    EXPECT_EQ(*Files::read(s.notebooks() / "garbage.json"), "not json at all");
    EXPECT_EQ(*Files::read(s.notebooks() / "noid.json"), R"({"title":"no id"})");
    EXPECT_TRUE(fs::is_fifo(s.notebooks() / "pipe.json"));
}

TEST(Library, ARepairedFileLoadsAndItsOriginalIsKeptOnceBeforeItIsReplaced) {
    // A note without its "spoken" flag; a number JSON does not allow ("step" written "00").
    const std::pair<const char*, std::string (*)(const Notebook&)> damages[] = {
        {"a missing field", damaged},
        {"a number with a leading zero",
         [](const Notebook& n) {
             std::string text = NotebookFile::encode(n);
             // The offset 7 is the length of "step": with its quotes and colon, so the 0 goes in
             // right before the number's first digit.
             return text.insert(text.find("\"step\":") + 7, "0");
         }},
    };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        Store s;
        Notebook n = withNote("repaired", 1);
        const std::string original = damage(n);
        s.put(NotebookFile::fileName(n.id), original);
        const std::string name = NotebookFile::fileName(n.id);
        Library& lib = s.open();
        ASSERT_EQ(titles(lib.notebooks.get()), (std::vector<std::string>{"repaired"}));
        ASSERT_EQ(lib.loadNotes().size(), 1u);
        EXPECT_FALSE(lib.loadNotes()[0].skipped);
        EXPECT_FALSE(lib.loadNotes()[0].issues.empty());
        EXPECT_NE(s.log.str().find("repaired notebook file " + name + ": "), std::string::npos) << s.log.str();
        // The repair stays in memory until the notebook is saved.
        EXPECT_FALSE(fs::exists(s.notebooks() / (name + ".orig")));  // nothing written yet

        Notebook edited = *lib.notebook(n.id);
        edited.title = "edited";
        lib.save(edited, true);
        s.scheduler->drain();
        // The first save that replaces the repaired file keeps its damaged bytes beside it, under
        // the ".orig" name.
        EXPECT_EQ(*Files::read(s.notebooks() / (name + ".orig")), original);
        EXPECT_EQ(s.titleOnDisk(n.id), "edited");

        // The file is clean now; a second damaged load must not replace the first original.
        Notebook damagedAgain = withNote("again", 1);
        damagedAgain.id = n.id;
        // The file is damaged again under the same id, so the next save meets a repaired file
        // while a ".orig" already exists.
        s.put(name, damage(damagedAgain));
        Library& again = s.open();
        ASSERT_TRUE(again.notebook(n.id));
        again.save(*again.notebook(n.id), true);
        s.scheduler->drain();
        // The existing ".orig" is not overwritten; it still holds the first damaged text.
        EXPECT_EQ(*Files::read(s.notebooks() / (name + ".orig")), original);
        EXPECT_EQ(s.titleOnDisk(n.id), "again");
        EXPECT_EQ(again.notebooks.get().size(), 1u);  // the .orig file is never loaded
    }
}

TEST(Library, PressForgetsDeletedCovers) {
    Store s;
    Uuid kept = Uuid::random(), gone = Uuid::random();
    fs::create_directories(s.covers());
    std::ofstream(s.covers() / (kept.string() + ".jpg")) << "x";
    std::ofstream(s.covers() / (gone.string() + ".jpg")) << "x";
    auto press = Press::make(s.data.path, s.scheduler, nullptr);
    // The press lists as printed the ids of the .jpg files it found in the cover folder.
    EXPECT_EQ(press->printed(), (std::set<Uuid>{kept, gone}));
    // The library is given the press, so removing a notebook also takes its cover out of the
    // press's set.
    s.library = Library::make(s.data.path, s.scheduler, press, &s.log);
    s.library->remove(gone);
    press->forget(Uuid::random());  // no file: nothing happens
    EXPECT_EQ(press->printed(), (std::set<Uuid>{kept}));
    EXPECT_FALSE(fs::exists(s.covers() / (gone.string() + ".jpg")));
}
