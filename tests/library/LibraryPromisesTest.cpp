// What the store says it does with another program's version of a notebook file, it does:
// a large copy written with spaces is read like any other; bytes that hold no notebook are
// said to be so and moved out of the way, as they are at a start, unless a writer finishes a
// notebook in them; a copy that comes back after a delete is on the live shelf as a fresh
// start shows it.
#include "LibraryTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

using namespace nolby;
using namespace nolby::test;

namespace {

// "Tides" in its file with a store open on the folder, and another machine's newer copy of it,
// holding a note.
struct TidesInStore {
    Store s;
    const Notebook tides = notebook("Tides", 1, 10, 1);
    const Notebook theirs = [&] {
        Notebook n = withNote(tides, "their note");
        n.updated = at(20);
        return n;
    }();
    Library& lib = (s.put(tides), s.open());
};

struct LibraryPromises : ::testing::Test, TidesInStore {};

}  // namespace

// The other machine's notebook plus a note, written out with spaces past the size this
// writer's own files may have (64 MB): read while open, and at the next start, as any copy.
TEST_F(LibraryPromises, ANewerCopyWrittenWithSpacesPastTheWritersBoundIsTakenIn) {
    std::string bytes = NotebookFile::encode(theirs);
    bytes.insert(1, std::string(NotebookFile::maxBytes + 1024, ' '));  // as another program may space it
    ASSERT_GT(bytes.size(), NotebookFile::maxBytes);
    ASSERT_TRUE(AtomicFile::write(s.fileOf(tides.id), bytes));
    bytes = {};

    lib.rescan();
    s.scheduler->drain();
    EXPECT_EQ(notesOf(*lib.notebook(tides.id)), std::vector<std::string>{"their note"});
    Library& again = s.open();
    s.scheduler->drain();
    ASSERT_TRUE(again.notebook(tides.id));
    EXPECT_EQ(notesOf(*again.notebook(tides.id)), std::vector<std::string>{"their note"});
}

// Another machine's copy lands just after the learner deleted the notebook (it was written
// before the deletion reached it): the live shelf lists it as a fresh start does, and this
// run's own save that was under way at the deletion never brings the notebook back.
TEST_F(LibraryPromises, ACopyLandingAfterADeleteIsListedAsAFreshStartListsIt) {
    lib.save(withNote(tides, "mine"), true);  // being written as it is deleted
    lib.remove(tides.id);
    s.scheduler->drain();
    lib.rescan();
    s.scheduler->drain();
    EXPECT_FALSE(fs::exists(s.fileOf(tides.id)));
    EXPECT_TRUE(titleSet(lib).empty());

    s.scheduler->advance(0.1);
    ASSERT_TRUE(AtomicFile::write(s.fileOf(tides.id), NotebookFile::encode(theirs)));
    lib.rescan();
    s.scheduler->drain();
    ASSERT_TRUE(lib.notebook(tides.id));
    EXPECT_EQ(notesOf(*lib.notebook(tides.id)), std::vector<std::string>{"their note"});

    // Its later saves land, as any notebook's.
    lib.save(withNote(theirs, "mine again"), true);
    s.scheduler->drain();
    EXPECT_EQ(notesOf(*s.onDisk(tides.id)), (std::vector<std::string>{"their note", "mine again"}));
    const std::multiset<std::string> live = titleSet(lib);
    EXPECT_EQ(titleSet(s.open()), live);
}

// A `git pull` that stopped on a conflict leaves text that is no notebook in the open
// notebook's place: the save keeps it beside the file and says what it is and what becomes of
// it, and the next start does just that, saying so.
TEST_F(LibraryPromises, BytesThatHoldNoNotebookAreToldAsTheyAreAndMovedWhereTheLearnerWasTold) {
    Subscription view = lib.hold(tides.id);
    const std::string conflict = "<<<<<<< HEAD\n" + NotebookFile::encode(tides) + "\n=======\n{}\n>>>>>>> theirs\n";
    ASSERT_TRUE(AtomicFile::write(s.fileOf(tides.id), conflict));
    lib.save(withNote(tides, "mine"), true);
    s.scheduler->drain();
    EXPECT_EQ(notesOf(*s.onDisk(tides.id)), std::vector<std::string>{"mine"});
    ASSERT_EQ(lib.keptAside->size(), 1u);
    EXPECT_EQ(lib.keptAside->front().text,
              "\u201CTides\u201D had been replaced on the disk by a file that holds no notebook: it is kept beside it, "
              "and moved to the Kept folder at the next start if it holds none by then");
    const std::string kept = lib.keptAside->front().file;

    view = {};
    Library& again = s.open();
    s.scheduler->drain();
    EXPECT_EQ(titleSet(again), std::multiset<std::string>{"Tides"});
    EXPECT_TRUE(fs::exists(s.data.path / "Kept" / kept));
    EXPECT_FALSE(fs::exists(s.notebooks() / kept));
    EXPECT_EQ(again.unreadText(), "Couldn't read the notebook file \u201C" + kept +
                                      "\u201D: it is damaged. It is moved to the Kept folder.");
}

// A writer cut the open notebook's file short to write it again and writes slowly: a save meets
// it unfinished, keeps it aside and says it holds no notebook. The writer finishes a notebook in
// it while the app runs: that is told, as any kept version holding a notebook, and it goes with
// its notebook should that be deleted; otherwise the next start takes it in as it was told.
TEST_F(LibraryPromises, AVersionKeptUnfinishedIsToldAgainOnceItsWriterFinishesIt) {
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "kept");
        TidesInStore fresh;
        auto& [s, tides, theirs, lib] = fresh;
        const std::string bytes = NotebookFile::encode(theirs);
        const int writer = ::open(s.fileOf(tides.id).c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, bytes.data(), bytes.size() / 2), ssize_t(bytes.size() / 2));

        lib.save(withNote(tides, "mine"), true);
        s.scheduler->drain();
        ASSERT_EQ(lib.keptAside->size(), 1u);
        const Library::KeptAside unfinished = lib.keptAside->front();
        EXPECT_EQ(unfinished.text, Library::noNotebookText("Tides"));
        lib.told(unfinished);

        const std::string rest = bytes.substr(bytes.size() / 2);
        ASSERT_EQ(::write(writer, rest.data(), rest.size()), ssize_t(rest.size()));
        ::close(writer);
        lib.rescan();
        s.scheduler->drain();
        EXPECT_EQ(lib.keptAside.get(), (std::vector<Library::KeptAside>{{tides.id, unfinished.file}}));

        if (deleted) lib.remove(tides.id);
        s.scheduler->drain();
        Library& again = s.open();
        s.scheduler->drain();
        const std::multiset<std::string> expected =
            deleted ? std::multiset<std::string>{} : std::multiset<std::string>{"Tides", "Tides (copy)"};
        EXPECT_EQ(titleSet(again), expected);
    }
}
