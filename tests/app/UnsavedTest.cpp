// What the app adds to a save that fails: the notebooks' folder watched while it fails (a
// change there tries it at once, through real file-system events), and the last word on
// quitting while it still fails.

#include "TempFolder.h"
#include "app/UnsavedAtQuit.h"
#include "app/UnsavedWatch.h"
#include "library/Library.h"
#include "notebook/NotebookFile.h"
#include "platform/Files.h"
#include "platform/FolderLock.h"
#include "support/FailingDisk.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

using namespace nolby;

namespace {

namespace fs = std::filesystem;

// A disk where every write of a file `fails` picks fails with `error` as it begins (through the
// writer's fault hook), until it goes.
struct FailingFiles {
    FailingFiles(int error, std::function<bool(const fs::path&)> fails) {
        AtomicFile::setFaultHook([error, fails = std::move(fails)](AtomicFile::Step step, const fs::path& target) {
            return step == AtomicFile::Step::opened && fails(target) ? error : 0;
        });
    }
    ~FailingFiles() { AtomicFile::setFaultHook(nullptr); }
    FailingFiles(const FailingFiles&) = delete;
    FailingFiles& operator=(const FailingFiles&) = delete;
};

struct Store {
    test::TempFolder folder;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<Library> library = Library::make(folder.path, scheduler, nullptr, nullptr);

    Notebook saved(const std::string& title) {
        Notebook n;
        n.title = title;
        n.issue = 1;
        library->save(n, true);
        scheduler->drain();
        return n;
    }
    std::string titleOnDisk(const Uuid& id) const {
        auto bytes = Files::read(library->dir / NotebookFile::fileName(id));
        auto n = bytes ? NotebookFile::decode(*bytes).notebook : std::nullopt;
        return n ? n->title : "(no file)";
    }
    void after(double seconds) {
        scheduler->advance(seconds);
        scheduler->drain();
    }
};

}  // namespace

TEST(UnsavedWatch, AChangeOfTheFolderTriesTheWaitingSaveAtOnce) {
    Store s;
    UnsavedWatch watch(s.library);
    EXPECT_FALSE(watch.watching());  // nothing is watched while saves land
    test::FailingDisk disk(AtomicFile::Step::opened, EACCES);
    const Notebook n = s.saved("kept");
    EXPECT_TRUE(watch.watching());
    s.after(1);
    s.after(2);
    s.after(4);
    s.after(2);  // t = 9: four tries so far, the next due at t = 15
    ASSERT_EQ(disk.tries, 4);

    // The learner gives the folder its permission back.
    disk.failing = false;
    fs::permissions(s.library->dir, fs::perms::group_write, fs::perm_options::add);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            s.after(0);
            return disk.tries == 5;
        },
        5000));
    EXPECT_EQ(s.titleOnDisk(n.id), "kept");
    EXPECT_TRUE(s.library->unsaved->empty());
    EXPECT_FALSE(watch.watching());
}

// A full disk takes no file anywhere: the quit names what is lost.
TEST(UnsavedAtQuit, NamesWhatStillFailsAndWritesItOnceItCan) {
    Store s;
    std::optional<FailingFiles> disk(std::in_place, ENOSPC, [](const fs::path&) { return true; });
    Notebook tides = s.saved("Tides");
    tides.title = "Tides, later";
    s.library->save(tides, false);  // still waiting on its debounce at quit
    std::ostringstream err;
    EXPECT_FALSE(UnsavedAtQuit::settle(*s.library, err));  // no display here: no dialog waits
    EXPECT_EQ(err.str(),
              "nolby: couldn't save \u201CTides, later\u201D: the disk is full; its changes since it was last saved "
              "are lost\n");
    EXPECT_EQ(s.titleOnDisk(tides.id), "(no file)");

    disk.reset();
    err.str("");
    EXPECT_TRUE(UnsavedAtQuit::settle(*s.library, err));
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(s.titleOnDisk(tides.id), "Tides, later");
}

// The "Notebooks" folder takes no file (made read-only) while the data folder does: a quit
// that asks nobody (the session's, or one without a display) keeps the writing in a file of
// its own there and says where; the next start takes it in as a notebook of its own, and the
// file goes once that is written.
TEST(UnsavedAtQuit, WhatCannotBeWrittenIsKeptWhereTheDataFolderTakesAFile) {
    Store s;
    const fs::path notebooks = s.library->dir;
    Notebook tides = s.saved("Tides");
    std::optional<FailingFiles> disk(std::in_place, EACCES,
                                     [&](const fs::path& file) { return file.parent_path() == notebooks; });
    TextItem note;
    note.text = "a note";
    tides.pages[0].items.push_back(PageItem(note));
    s.library->save(tides, false);
    std::ostringstream err;
    EXPECT_TRUE(UnsavedAtQuit::settle(*s.library, err));  // nothing is lost
    const std::vector<std::string> kept = Files::names(s.folder.path / "Unsaved");
    ASSERT_EQ(kept.size(), 1u);
    const fs::path at = s.folder.path / "Unsaved" / kept[0];
    EXPECT_EQ(err.str(), "nolby: couldn't save \u201CTides\u201D: its folder may not be written to; its writing is kept in " +
                             at.string() + ", taken in as a notebook of its own at the next start\n");
    EXPECT_EQ(Files::read(at), NotebookFile::encode(tides));

    disk.reset();
    // The app ended, its retries with it: the next start holds the folder.
    s.library.reset();
    s.scheduler = std::make_shared<ManualScheduler>();
    auto next = Library::make(s.folder.path, s.scheduler, nullptr, nullptr);
    s.scheduler->drain();
    std::map<std::string, size_t> notes;  // by title
    for (const NotebookHead& head : next->notebooks.get()) notes[head.title] = next->notebook(head.id)->pages[0].items.size();
    EXPECT_EQ(notes, (std::map<std::string, size_t>{{"Tides", 0}, {"Tides (copy)", 1}}));
    EXPECT_FALSE(fs::exists(at));
}

// Quitting just as the folder has come back from another instance (which has ended): what
// this one kept is taken in after the folder is read again, beside what the other wrote.
TEST(UnsavedAtQuit, AFolderBackFromAnotherInstanceIsReadAgainBeforeTheSavesAreWritten) {
    test::TempFolder folder;
    auto scheduler = std::make_shared<ManualScheduler>();
    fs::create_directories(folder.path / "Notebooks");
    const fs::path lock = folder.path / FolderLock::fileName;
    fs::create_symlink("nowhere/" + std::string(FolderLock::fileName), lock);  // no lock file yet
    auto other = Library::make(folder.path, scheduler, nullptr, nullptr);
    auto mine = Library::make(folder.path, scheduler, nullptr, nullptr);
    fs::remove(lock);
    Notebook n;
    n.title = "the other's";
    n.issue = 1;
    other->save(n, true);
    scheduler->drain();
    other->reload();  // it holds the folder now, and reads it again before it writes
    scheduler->drain();
    n.title = "mine";
    mine->save(n, true);
    scheduler->drain();
    ASSERT_EQ(mine->folder.get(), Library::Folder::elsewhere);
    other.reset();
    mine->retrySaves();
    scheduler->drain();
    ASSERT_EQ(mine->folder.get(), Library::Folder::returned);

    std::ostringstream err;
    EXPECT_TRUE(UnsavedAtQuit::settle(*mine, err));
    EXPECT_EQ(err.str(), "");
    std::multiset<std::string> titles;
    for (const std::string& name : Files::names(folder.path / "Notebooks"))
        if (auto bytes = Files::read(folder.path / "Notebooks" / name))
            if (auto notebook = NotebookFile::decode(*bytes).notebook) titles.insert(notebook->title);
    EXPECT_EQ(titles, (std::multiset<std::string>{"the other's", "mine (copy)"}));
}
