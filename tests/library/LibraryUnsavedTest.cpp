// Saves that cannot be written: a full disk, a read-only folder, a refused rename, a notebook
// too large to read back. The newest copy waits, the learner is told why, the old file stays
// whole, and the copy lands once it can. The disk fails through the writer's fault hook.
#include "LibraryTestSupport.h"

#include "platform/AtomicFile.h"
#include "support/FailingDisk.h"

#include <cerrno>
#include <memory>
#include <sched.h>
#include <sys/mount.h>

using namespace nolby;
using namespace nolby::test;

namespace {

using Step = AtomicFile::Step;

// Moves the clock on and runs the writes that fell due.
void after(Store& s, double seconds) {
    s.scheduler->advance(seconds);
    s.scheduler->drain();
}

}  // namespace

TEST(LibraryUnsaved, AFailedSaveWaitsTellsWhyAndLandsOnceTheDiskTakesIt) {
    struct Case {
        const char* name;
        Step step;
        int error;
        const char* reason;
    };
    const Case cases[] = {
        {"full disk", Step::written, ENOSPC, "the disk is full"},
        {"quota spent, told at close", Step::closed, EDQUOT, "the disk is full"},
        {"read-only disk", Step::opened, EROFS, "the disk is read-only"},
        {"folder made read-only", Step::opened, EACCES, "its folder may not be written to"},
        {"flush refused", Step::synced, EIO, "the disk reported an error"},
        {"rename refused", Step::renamed, EBUSY, "device or resource busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        Notebook n = notebook("old", 1, 10, 1);
        s.put(n);
        Library& lib = s.open();
        FailingDisk disk(c.step, c.error);
        n.title = "new";
        lib.save(n, true);
        s.scheduler->drain();
        EXPECT_EQ(lib.unsaved.get(), (std::map<Uuid, std::string>{{n.id, c.reason}}));
        EXPECT_EQ(lib.notebook(n.id)->title, "new");  // the list keeps the newest
        EXPECT_EQ(s.titleOnDisk(n.id), "old");        // and the old file is whole
        EXPECT_EQ(temporaries(s.notebooks()), 0u);

        // Tried again 1, 2 and then 4 seconds after each failure.
        EXPECT_EQ(disk.tries, 1);
        for (auto [wait, tries] : {std::pair{0.99, 1}, {0.01, 2}, {1.99, 2}, {0.01, 3}, {3.99, 3}, {0.01, 4}}) {
            after(s, wait);
            EXPECT_EQ(disk.tries, tries);
        }
        EXPECT_EQ(lib.unsaved->size(), 1u);

        disk.failing = false;  // room again
        after(s, 8);
        EXPECT_EQ(disk.tries, 5);
        EXPECT_EQ(s.titleOnDisk(n.id), "new");
        EXPECT_TRUE(lib.unsaved->empty());
        after(s, 600);
        EXPECT_EQ(disk.tries, 5);  // nothing more to write
    }
}

TEST(LibraryUnsaved, TheNewestCopyIsTheOneThatLands) {
    Store s;
    Library& lib = s.open();
    FailingDisk disk(Step::written, ENOSPC);
    Notebook n = notebook("v1", 1, 10, 1);
    lib.save(n, true);
    s.scheduler->drain();
    n.title = "v2";
    lib.save(n, false);
    after(s, 0.6);  // the debounced copy fails too and waits in place of v1
    EXPECT_EQ(disk.tries, 2);
    n.title = "v3";
    lib.save(n, false);
    after(s, 0.3);

    // Asked by the learner, the waiting copy is tried at once; the debounced v3 still waits.
    disk.failing = false;
    lib.retrySaves();
    s.scheduler->drain();
    EXPECT_EQ(s.titleOnDisk(n.id), "v2");
    EXPECT_TRUE(lib.unsaved->empty());
    after(s, 0.3);
    EXPECT_EQ(s.titleOnDisk(n.id), "v3");

    // Deleting a notebook whose save fails ends its trouble and its tries.
    disk.failing = true;
    n.title = "v4";
    lib.save(n, true);
    s.scheduler->drain();
    ASSERT_EQ(lib.unsaved->size(), 1u);
    const int tries = disk.tries;
    lib.remove(n.id);
    EXPECT_TRUE(lib.unsaved->empty());
    after(s, 600);
    EXPECT_EQ(disk.tries, tries);
    EXPECT_FALSE(fs::exists(s.fileOf(n.id)));
}

TEST(LibraryUnsaved, AChangedFolderIsTriedAtOnceButNeverTwiceASecond) {
    Store s;
    Library& lib = s.open();
    FailingDisk disk(Step::opened, EACCES);
    Notebook n = notebook("kept", 1, 10, 1);
    lib.save(n, true);
    s.scheduler->drain();
    after(s, 1);
    after(s, 2);
    after(s, 4);  // t = 7: the fourth try failed; the next waits 8 seconds
    ASSERT_EQ(disk.tries, 4);

    // The folder's permissions change a second later: tried at once.
    after(s, 1);
    fs::permissions(s.notebooks(), fs::perms::group_write, fs::perm_options::add);
    lib.folderChanged();
    after(s, 0);
    EXPECT_EQ(disk.tries, 5);

    // Its own failed try just now changed nothing that matters; a change straight after it
    // waits a second from that try.
    fs::permissions(s.notebooks(), fs::perms::group_write, fs::perm_options::remove);
    lib.folderChanged();
    after(s, 0.99);
    EXPECT_EQ(disk.tries, 5);
    disk.failing = false;
    after(s, 0.01);
    EXPECT_EQ(disk.tries, 6);
    EXPECT_EQ(s.titleOnDisk(n.id), "kept");
    EXPECT_TRUE(lib.unsaved->empty());
}

TEST(LibraryUnsaved, QuittingTriesOnceMoreAndNamesWhatStillFails) {
    Store s;
    Library& lib = s.open();
    FailingDisk disk(Step::written, ENOSPC);
    Notebook failing = notebook("failing", 1, 10, 1), debounced = notebook("debounced", 1, 10, 2);
    lib.save(failing, true);
    s.scheduler->drain();
    lib.save(debounced, false);
    EXPECT_EQ(lib.flush(), (std::map<Uuid, std::string>{{failing.id, "the disk is full"},
                                                        {debounced.id, "the disk is full"}}));
    EXPECT_EQ(lib.unsaved->size(), 2u);
    disk.failing = false;
    EXPECT_TRUE(lib.flush().empty());
    EXPECT_EQ(s.titleOnDisk(failing.id), "failing");
    EXPECT_EQ(s.titleOnDisk(debounced.id), "debounced");
    EXPECT_TRUE(lib.unsaved->empty());
}

TEST(LibraryUnsaved, TheStoreWritesOnlyWhatItsReaderTakesBackWhole) {
    struct Case {
        const char* name;
        size_t pages;
        size_t noteBytes;
        std::optional<std::string> refused;
        bool readBack = !refused;  // the reader takes the refused copy back whole all the same
    };
    const Case cases[] = {
        {"as many pages as a file may hold", NotebookFile::maxPages, 0, std::nullopt},
        {"one page more", NotebookFile::maxPages + 1, 0, "it has more pages than a notebook file may hold (10000)"},
        // The reader reads larger files than the writer writes (another program's, written
        // with spaces), so a copy past the writer's bound reads back, and is not written.
        {"larger than a file may be", 1, NotebookFile::maxBytes, "it is larger than a notebook file may be (64 MB)",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Notebook n = notebook("new", 1, 10, 1);
        n.pages.resize(c.pages);
        if (c.noteBytes) {
            TextItem note;
            note.text = std::string(c.noteBytes, 'x');
            n.pages[0].items.push_back(PageItem(std::move(note)));
        }
        {
            // The store writes only what the reader takes back whole.
            const NotebookFile::Decoded read = NotebookFile::decode(NotebookFile::encode(n));
            EXPECT_EQ(read.notebook && read.issues.empty() && read.notebook->pages.size() == c.pages, c.readBack);
        }

        Store s;
        Notebook old = notebook("old", 1, 10, 1);
        old.id = n.id;
        s.put(old);
        Library& lib = s.open();
        int tries = 0;
        AtomicFile::setStepHook([&](Step step, const fs::path&) { tries += step == Step::begin; });
        lib.save(n, true);
        n = Notebook{};
        s.scheduler->drain();
        if (!c.refused) {
            EXPECT_TRUE(lib.unsaved->empty());
            EXPECT_EQ(s.onDisk(old.id)->pages.size(), c.pages);
        } else {
            EXPECT_EQ(lib.unsaved.get(), (std::map<Uuid, std::string>{{old.id, *c.refused}}));
            EXPECT_EQ(s.titleOnDisk(old.id), "old");
            after(s, 600);
            EXPECT_EQ(tries, 0);  // the same copy would be refused again: not retried on a timer
            // Made smaller, it lands.
            lib.save(old, true);
            s.scheduler->drain();
            EXPECT_TRUE(lib.unsaved->empty());
            EXPECT_EQ(tries, 1);
        }
        AtomicFile::setStepHook(nullptr);
    }
}

TEST(LibraryFolder, OnlyTheStoreHoldingTheFolderClearsNumbersAndWrites) {
    Store s;
    Notebook n = notebook("unnumbered");
    s.put(n);
    const std::string temporary = "." + NotebookFile::fileName(n.id) + "." + Uuid::random().string() + ".tmp";
    const fs::path leftovers[] = {s.notebooks() / temporary, s.covers() / temporary,
                                  s.data.path / "Sketches" / temporary};
    for (const fs::path& file : leftovers) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "a write in flight";
    }

    // Another process holds the folder: this store only reads.
    auto running = FolderLock::take(s.data.path);
    ASSERT_EQ(running->state(), FolderLock::State::held);
    Library& reader = s.open();
    EXPECT_FALSE(reader.owner());
    EXPECT_EQ(reader.notebook(n.id)->issue, std::nullopt);
    Notebook edited = n;
    edited.title = "edited";
    reader.save(edited, true);
    reader.remove(n.id);
    s.scheduler->drain();
    EXPECT_TRUE(reader.flush().empty());
    EXPECT_EQ(s.onDisk(n.id)->title, "unnumbered");
    EXPECT_EQ(s.onDisk(n.id)->issue, std::nullopt);
    for (const fs::path& file : leftovers) EXPECT_TRUE(fs::exists(file)) << file;

    // Once it is free, the next store takes it, clears every folder and numbers the issue.
    running.reset();
    Library& owner = s.open();
    EXPECT_TRUE(owner.owner());
    for (const fs::path& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
    s.scheduler->drain();
    EXPECT_EQ(s.onDisk(n.id)->issue, 1);
    // And it holds the folder against the next.
    EXPECT_EQ(FolderLock::take(s.data.path)->state(), FolderLock::State::busy);
}

namespace {

// A data folder where no lock file can be made and nothing can be written, until writable():
// a read-only bind mount where the test may make a mount namespace of its own, else a
// stand-in (the lock file's path leads nowhere, and notebook files fail with EROFS).
struct ReadOnlyFolder {
    fs::path folder;
    bool mounted = false;
    std::unique_ptr<FailingDisk> disk;

    explicit ReadOnlyFolder(fs::path f) : folder(std::move(f)) {
        for (const char* sub : {"Notebooks", "Sketches", "Covers"}) fs::create_directories(folder / sub);
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            mounted = true;
            if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) return;
            ::umount2(folder.c_str(), MNT_DETACH);
            mounted = false;
        }
        fs::create_symlink("nowhere/" + std::string(FolderLock::fileName), folder / FolderLock::fileName);
        disk = std::make_unique<FailingDisk>(Step::opened, EROFS);
    }
    void writable() {
        if (mounted) {
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr);
            return;
        }
        fs::remove(folder / FolderLock::fileName);
        disk->failing = false;
    }
    ~ReadOnlyFolder() {
        if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
    }
};

}  // namespace

// Two starts on a read-only disk each keep a note; when the disk takes writes again, the first
// to claim the folder writes, and the other writes nothing while the first holds it. Once the
// first has ended, the other holds the folder but writes nothing until it has read the folder
// again: what the first wrote stays, and the other's note is taken in beside it, as a
// notebook of its own. No note ends only in a copy kept aside.
TEST(LibraryFolder, OfTwoStoresThatFoundNoLockOnlyTheFirstToClaimTheFolderWrites) {
    Store s;
    const Notebook n = notebook("as found", 1, 10, 1);
    s.put(n);
    ReadOnlyFolder readOnly(s.data.path);
    auto first = Library::make(s.data.path, s.scheduler, nullptr, &s.log);
    auto second = Library::make(s.data.path, s.scheduler, nullptr, &s.log);
    EXPECT_TRUE(first->owner());  // nobody could hold it: both mean to write
    EXPECT_TRUE(second->owner());
    Notebook mine = n, theirs = n;
    mine.title = "first's note";
    theirs.title = "second's note";
    first->save(mine, true);
    second->save(theirs, true);
    s.scheduler->drain();
    // No lock file could be made: the disk says why.
    const std::string why = readOnly.mounted ? "the disk is read-only" : "its folder is missing";
    EXPECT_EQ(first->unsaved.get(), (std::map<Uuid, std::string>{{n.id, why}}));
    EXPECT_EQ(second->unsaved.get(), (std::map<Uuid, std::string>{{n.id, why}}));

    // The first to claim it holds it, and reads it again before it writes (the other could
    // have written meanwhile): nothing changed, so its note goes in as it is.
    readOnly.writable();
    first->retrySaves();
    s.scheduler->drain();
    EXPECT_EQ(first->folder.get(), Library::Folder::returned);
    EXPECT_EQ(s.titleOnDisk(n.id), "as found");
    EXPECT_EQ(first->reload(), (std::map<Uuid, Uuid>{{n.id, n.id}}));
    s.scheduler->drain();
    second->retrySaves();
    s.scheduler->drain();
    EXPECT_EQ(s.titleOnDisk(n.id), "first's note");
    EXPECT_TRUE(first->unsaved->empty());
    EXPECT_EQ(second->unsaved.get(), (std::map<Uuid, std::string>{{n.id, NotebookWrites::heldElsewhere}}));
    EXPECT_EQ(second->folder.get(), Library::Folder::elsewhere);
    EXPECT_EQ(first->folder.get(), Library::Folder::ours);
    EXPECT_EQ(FolderLock::take(s.data.path)->state(), FolderLock::State::busy);

    first.reset();
    second->retrySaves();
    s.scheduler->drain();
    EXPECT_EQ(second->folder.get(), Library::Folder::returned);
    EXPECT_EQ(s.titleOnDisk(n.id), "first's note");  // nothing written over it yet
    const std::map<Uuid, Uuid> kept = second->reload();
    s.scheduler->drain();
    EXPECT_EQ(second->folder.get(), Library::Folder::ours);
    ASSERT_EQ(kept.size(), 1u);
    const Uuid copy = kept.at(n.id);
    EXPECT_NE(copy, n.id);
    EXPECT_EQ(s.titleOnDisk(n.id), "first's note");
    EXPECT_EQ(s.titleOnDisk(copy), "second's note (copy)");
    EXPECT_EQ(titles(second->notebooks.get()).size(), 2u);
    EXPECT_TRUE(second->unsaved->empty());
    EXPECT_TRUE(second->keptAside->empty());
    for (const std::string& name : Files::names(s.notebooks())) EXPECT_EQ(name.find(".changed-"), std::string::npos);
    EXPECT_NE(s.log.str().find("was changed in two places"), std::string::npos) << s.log.str();
}

// The store that cannot write hands its notebooks to the one that does: one the writer has
// not changed since they were read goes in under its own id, one both changed is taken in as
// a notebook of its own, one the writer never had is added; the store that handed them over
// writes nothing more, and has nothing left unsaved.
TEST(LibraryFolder, AStoreThatCannotWriteHandsItsNotebooksToTheOneThatDoes) {
    Store s;
    const Notebook bothChanged = notebook("both", 1, 10, 1), onlyTheirs = notebook("theirs", 1, 10, 2);
    s.put(bothChanged);
    s.put(onlyTheirs);
    ReadOnlyFolder readOnly(s.data.path);
    auto writer = Library::make(s.data.path, s.scheduler, nullptr, &s.log);
    auto other = Library::make(s.data.path, s.scheduler, nullptr, &s.log);
    Notebook a = bothChanged, b = onlyTheirs, fresh = notebook("new", 1, 10, 3), w = bothChanged;
    a.title = "both, theirs";
    b.title = "theirs, edited";
    w.title = "both, the writer's";
    other->save(a, true);
    other->save(b, false);  // still waiting on its debounce
    other->save(fresh, true);
    writer->save(w, true);
    s.scheduler->drain();
    readOnly.writable();
    writer->retrySaves();
    s.scheduler->drain();
    writer->reload();
    s.scheduler->drain();
    other->retrySaves();
    s.scheduler->drain();
    ASSERT_EQ(other->folder.get(), Library::Folder::elsewhere);

    std::map<std::string, Uuid> keptAs;
    for (Library::Unwritten& u : other->unwritten()) {
        const std::string title = u.copy.title;
        keptAs[title] = writer->takeIn(std::move(u.copy), u.base);
    }
    other->handedOver();
    s.scheduler->drain();
    ASSERT_EQ(keptAs.size(), 3u);
    EXPECT_NE(keptAs["both, theirs"], bothChanged.id);
    EXPECT_EQ(keptAs["theirs, edited"], onlyTheirs.id);
    EXPECT_EQ(keptAs["new"], fresh.id);
    EXPECT_EQ(s.titleOnDisk(bothChanged.id), "both, the writer's");
    EXPECT_EQ(s.titleOnDisk(keptAs["both, theirs"]), "both, theirs (copy)");
    EXPECT_EQ(s.titleOnDisk(onlyTheirs.id), "theirs, edited");
    EXPECT_EQ(s.titleOnDisk(fresh.id), "new");
    EXPECT_TRUE(other->flush().empty());
    EXPECT_TRUE(other->unsaved->empty());
    EXPECT_TRUE(writer->unsaved->empty());
    for (const std::string& name : Files::names(s.notebooks())) EXPECT_EQ(name.find(".changed-"), std::string::npos);
}
