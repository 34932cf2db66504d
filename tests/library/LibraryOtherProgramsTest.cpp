// What other programs do to the notebook folder, as a shared folder sees it: a link put in a
// notebook file's place, a file cut short to be written again a moment later, file systems
// that lack calls, private notebooks, copies two machines each take in.
#include "LibraryTestSupport.h"

#include "../support/RefusingDisk.h"

#include <sys/stat.h>

#include <set>

using namespace nolby;
using namespace nolby::test;

namespace {

std::vector<std::string> keptOf(const fs::path& folder, const std::string& file) {
    std::vector<std::string> kept;
    for (const std::string& name : Files::names(folder))
        if (keptFrom(name) == file) kept.push_back(name);
    return kept;
}

}  // namespace

// A link another program puts in a notebook file's place (a sync peer syncs links as links)
// leads anywhere: the save keeps the link itself aside, as a link, and writes a regular file
// in its place; the file it leads to is never written. The next start never follows it.
TEST(LibraryOtherPrograms, ALinkPutInAFilesPlaceIsKeptAsALinkAndWhereItLeadsIsNeverWritten) {
    struct Case {
        const char* name;
        bool relative;
        bool exchange;
    };
    const Case cases[] = {
        {"absolute link", false, true},
        {"relative link", true, true},
        {"absolute link, no exchange", false, false},
        {"relative link, no exchange", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        TempFolder home;
        const fs::path secret = home.path / "authorized_keys";
        const std::string secretBytes = "ssh-ed25519 AAAAC3Nza the learner's key\n";
        std::ofstream(secret, std::ios::binary) << secretBytes;
        const Notebook n = notebook("as loaded", 1, 10, 1);
        s.put(n);
        Library& lib = s.open();
        const fs::path file = s.fileOf(n.id);
        const fs::path to = c.relative ? fs::relative(secret, s.notebooks()) : secret;
        fs::remove(file);
        fs::create_symlink(to, file);

        std::optional<RefusingDisk::On> disk;
        if (!c.exchange) disk.emplace(RefusingDisk{true, false, 0});
        lib.save(titled(n, "mine"), true);
        s.scheduler->drain();
        disk.reset();

        EXPECT_EQ(Files::read(secret), secretBytes);  // byte for byte untouched
        EXPECT_FALSE(fs::is_symlink(file));
        EXPECT_EQ(s.titleOnDisk(n.id), "mine");
        const std::vector<std::string> kept = keptOf(s.notebooks(), file.filename().string());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(fs::read_symlink(s.notebooks() / kept[0]), to);

        // Never followed at a start: set aside once, out of the folder's way.
        Library& next = s.open();
        s.scheduler->drain();
        EXPECT_EQ(titleSet(next), (std::multiset<std::string>{"mine"}));
        EXPECT_TRUE(keptOf(s.notebooks(), file.filename().string()).empty());
        EXPECT_TRUE(fs::is_symlink(s.data.path / "Kept" / kept[0]));
        EXPECT_EQ(Files::read(secret), secretBytes);
    }
}

// A shell redirect onto the open notebook's file (`ssh host cat X > X.json`) cuts it to
// nothing at once and writes it seconds later, into the same file: the empty file a save
// meets is kept, so what the writer writes into it is kept too, and taken in at the next start.
TEST(LibraryOtherPrograms, AFileCutShortByAWriterIsKeptForWhatItWritesLater) {
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchange" : "no exchange");
        Store s;
        const Notebook n = notebook("as loaded", 1, 10, 1);
        s.put(n);
        Library& lib = s.open();
        std::ofstream writer(s.fileOf(n.id), std::ios::binary | std::ios::trunc);  // cut, not yet written
        ASSERT_TRUE(writer);
        std::optional<RefusingDisk::On> disk;
        if (!exchange) disk.emplace(RefusingDisk{true, false, 0});
        lib.save(titled(n, "mine"), true);
        s.scheduler->drain();
        disk.reset();
        EXPECT_EQ(s.titleOnDisk(n.id), "mine");
        writer << NotebookFile::encode(withNote(titled(n, "theirs"), "the writer's note"));
        writer.close();

        Library& next = s.open();
        s.scheduler->drain();
        EXPECT_EQ(titleSet(next), (std::multiset<std::string>{"mine", "theirs (copy)"}));
    }
}

// On a file system that lacks the exchange, hard links or a mode change (FUSE exFAT, bindfs,
// fusefat), a save over a version another program put in place still lands, and that version
// is kept.
TEST(LibraryOtherPrograms, ASaveLandsAndKeepsAnotherVersionWhereTheFileSystemLacksCalls) {
    const RefusingDisk disks[] = {{true, true, 0}, {true, false, 0}, {false, false, ENOSYS}, {true, true, EPERM}};
    for (const RefusingDisk& disk : disks) {
        SCOPED_TRACE(disk.what());
        Store s;
        const Notebook n = notebook("as loaded", 1, 10, 1);
        s.put(n);
        Library& lib = s.open();
        ASSERT_TRUE(AtomicFile::write(s.fileOf(n.id), NotebookFile::encode(titled(n, "torn copy"))));
        {
            RefusingDisk::On on(disk);
            lib.save(titled(n, "mine"), true);
            s.scheduler->drain();
        }
        EXPECT_TRUE(lib.unsaved->empty());
        EXPECT_EQ(s.titleOnDisk(n.id), "mine");
        const std::vector<std::string> kept = keptOf(s.notebooks(), s.fileOf(n.id).filename().string());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(NotebookFile::decode(*Files::read(s.notebooks() / kept[0])).notebook->title, "torn copy");
        EXPECT_EQ(temporaries(s.notebooks()), 0u);
    }
}

// A private notebook's file (0600) never gets copies others may read, whatever the umask: its
// original kept before a repair, a version kept aside by copying, the "(copy)" notebooks made
// from it.
TEST(LibraryOtherPrograms, FilesMadeFromAPrivateNotebookAreAsPrivate) {
    const mode_t umask = ::umask(022);
    Store s;
    Notebook n = withNote(notebook("private", 1, 10, 1), "a note");
    s.put(NotebookFile::fileName(n.id), damaged(n));
    ::chmod(s.fileOf(n.id).c_str(), 0600);
    Library& lib = s.open();
    // Another version put in place, its mode kept private by the program that wrote it.
    const std::string theirs = NotebookFile::encode(titled(n, "theirs"));
    ASSERT_TRUE(AtomicFile::write(s.fileOf(n.id), theirs, 0600));
    {
        RefusingDisk::On on({true, true, 0});  // kept by copying
        lib.save(titled(n, "mine"), true);
        s.scheduler->drain();
    }
    // A waiting save the file's newer version takes over: this run's writing kept as a copy.
    lib.save(titled(n, "typed here"), false);
    ASSERT_TRUE(AtomicFile::write(s.fileOf(n.id), NotebookFile::encode(titled(n, "from elsewhere")), 0600));
    s.scheduler->advance(Library::debounce);
    s.scheduler->drain();
    Library& next = s.open();  // takes the kept version in as a copy
    s.scheduler->drain();
    EXPECT_EQ(titleSet(next), (std::multiset<std::string>{"from elsewhere", "typed here (copy)", "theirs (copy)"}));

    size_t files = 0;
    for (const std::string& name : Files::names(s.notebooks())) {
        struct stat st{};
        ASSERT_EQ(::stat((s.notebooks() / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u) << name << " is " << std::oct << (st.st_mode & 0777);
        ++files;
    }
    EXPECT_GE(files, 4u);  // the notebook, its original, and two copies at least
    EXPECT_TRUE(fs::exists(NotebookWrites::originalFile(s.fileOf(n.id))));
    ::umask(umask);
}

// A version kept aside is taken in with an issue number of its own, never its notebook's, and
// otherwise alike on every machine that takes it in (the folder kept in step between two): the
// same id and notes, so two machines' copies that differ only in their numbers are one
// notebook to a store (the same notes). One whose notes are the notebook's (only when it
// changed differs) is no copy at all, and leaves the folder.
TEST(LibraryOtherPrograms, AKeptVersionIsTakenInAlikeEverywhereAndOnlyWithNotesOfItsOwn) {
    std::string copies[2];
    const Notebook n = withNote(notebook("lesson", 1, 10, 7), "shared note");
    const Notebook theirs = withNote(titled(n, "theirs"), "their note");
    for (int machine = 0; machine < 2; ++machine) {
        Store s;
        Notebook other = notebook("other", 1, 10, 30 + machine);  // numbers differ between machines
        s.put(n);
        s.put(other);
        s.put(NotebookFile::fileName(n.id) + ".changed-20261212T060102Z", NotebookFile::encode(theirs));
        Notebook touched = n;
        touched.updated = at(50);
        s.put(NotebookFile::fileName(n.id) + ".changed-20261212T060103Z", NotebookFile::encode(touched));

        Library& lib = s.open();
        s.scheduler->drain();
        EXPECT_EQ(titleSet(lib), (std::multiset<std::string>{"lesson", "other", "theirs (copy)"}));
        for (const NotebookHead& head : lib.notebooks.get())
            if (head.title == "theirs (copy)") {
                EXPECT_EQ(head.issue, 31 + machine);  // the next after the highest, 30 + machine
                Notebook copy = *NotebookFile::decode(*Files::read(s.fileOf(head.id))).notebook;
                copy.issue.reset();
                copies[machine] = NotebookFile::encode(copy);
            }
        EXPECT_TRUE(keptOf(s.notebooks(), NotebookFile::fileName(n.id)).empty());
    }
    EXPECT_FALSE(copies[0].empty());
    EXPECT_EQ(copies[0], copies[1]);
}
