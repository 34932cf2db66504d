// Notebook files changed on the disk while the store runs (a folder kept in step by a sync
// tool, a copy from another machine): a changed file is read again before its notebook
// opens, and a save never replaces one without keeping it beside it first.
#include "LibraryTestSupport.h"

#include <chrono>
#include <functional>

using namespace nolby;
using namespace nolby::test;

namespace {

// The files kept beside the notebook's file, by name.
std::vector<std::string> keptBeside(const Store& s, const Uuid& id) {
    std::vector<std::string> kept;
    for (const std::string& name : Files::names(s.notebooks()))
        if (name.starts_with(NotebookFile::fileName(id) + ".changed-")) kept.push_back(name);
    return kept;
}

}  // namespace

TEST(LibraryChangedOnDisk, ANotebookChangedOnTheDiskIsReadAgainBeforeItOpens) {
    Store s;
    const Notebook n = notebook("as loaded", 1, 10, 1);
    s.put(n);
    Library& lib = s.open();
    // Another machine's copy arrives, renamed into place.
    Notebook newer = titled(n, "newer");
    newer.updated = at(20);
    ASSERT_TRUE(AtomicFile::write(s.fileOf(n.id), NotebookFile::encode(newer)));
    EXPECT_EQ(lib.notebook(n.id)->title, "as loaded");  // only an opening looks at the disk

    EXPECT_EQ(lib.latest(n.id)->title, "newer");
    EXPECT_EQ(lib.head(n.id)->title, "newer");
    EXPECT_EQ(lib.notebook(n.id)->title, "newer");
    lib.save(titled(newer, "newer, edited"), true);
    s.scheduler->drain();
    EXPECT_EQ(s.titleOnDisk(n.id), "newer, edited");
    EXPECT_TRUE(keptBeside(s, n.id).empty());  // what it replaced is what was read
    EXPECT_TRUE(lib.keptAside->empty());

    // While a save of this run waits, this run's copy is the newer one to open. When it comes
    // due, the changed file is neither written over nor pushed out of sight beside it: its
    // copy is taken under the id, and this run's kept as a notebook of its own.
    lib.save(titled(newer, "typed here"), false);
    ASSERT_TRUE(AtomicFile::write(s.fileOf(n.id), NotebookFile::encode(titled(newer, "from elsewhere"))));
    EXPECT_EQ(lib.latest(n.id)->title, "typed here");
    s.scheduler->advance(Library::debounce);
    s.scheduler->drain();
    EXPECT_EQ(s.titleOnDisk(n.id), "from elsewhere");
    EXPECT_TRUE(keptBeside(s, n.id).empty());
    EXPECT_EQ(titles(lib.notebooks.get()), (std::vector<std::string>{"typed here (copy)", "from elsewhere"}));
}

// The notebook a start opens is kept as load decoded it, to be opened without decoding its
// file again; whatever changed it since (on the disk or in this run) must be what opens,
// every time it is opened.
TEST(LibraryChangedOnDisk, TheNotebookKeptAsLoadedNeverOpensStale) {
    struct Case {
        const char* name;
        std::function<void(Library&, const fs::path& file, const Notebook& n)> change;
        const char* opens;
    };
    const Case cases[] = {
        {"unchanged", [](Library&, const fs::path&, const Notebook&) {}, "as loaded"},
        {"replaced by a rename",
         [](Library&, const fs::path& f, const Notebook& n) {
             AtomicFile::write(f, NotebookFile::encode(titled(n, "from elsewhere")));
         },
         "from elsewhere"},
        {"written in place",
         [](Library&, const fs::path& f, const Notebook& n) {
             std::ofstream(f, std::ios::binary | std::ios::trunc) << NotebookFile::encode(titled(n, "from elsewhere"));
         },
         "from elsewhere"},
        {"touched, the same bytes",
         [](Library&, const fs::path& f, const Notebook&) {
             fs::last_write_time(f, fs::last_write_time(f) + std::chrono::hours(1));
         },
         "as loaded"},
        {"saved here", [](Library& lib, const fs::path&, const Notebook& n) { lib.save(titled(n, "saved here"), true); },
         "saved here"},
        {"saved here, waiting",
         [](Library& lib, const fs::path&, const Notebook& n) { lib.save(titled(n, "saved here"), false); },
         "saved here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        const Notebook n = notebook("as loaded", 1, 10, 1);
        const Notebook other = notebook("other", 1, 5, 2);
        s.put(n);
        s.put(other);
        Library& lib = s.open(n.id);
        c.change(lib, s.fileOf(n.id), n);
        s.scheduler->drain();
        EXPECT_EQ(lib.latest(n.id)->title, c.opens);
        EXPECT_EQ(lib.latest(n.id)->title, c.opens);  // opened again, the same
        EXPECT_EQ(lib.latest(other.id)->title, "other");
    }
}

TEST(LibraryChangedOnDisk, ASaveNeverReplacesAChangedFileWithoutKeepingItBeside) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file, const std::string& theirs)> change;
        bool kept;
    };
    const Case cases[] = {
        {"replaced by a rename", [](const fs::path& f, const std::string& theirs) { AtomicFile::write(f, theirs); },
         true},
        {"written in place",
         [](const fs::path& f, const std::string& theirs) {
             std::ofstream(f, std::ios::binary | std::ios::trunc) << theirs;
         },
         true},
        {"touched, the same bytes",
         [](const fs::path& f, const std::string&) {
             fs::last_write_time(f, fs::last_write_time(f) + std::chrono::hours(1));
         },
         false},
        {"removed", [](const fs::path& f, const std::string&) { fs::remove(f); }, false},
    };
    for (const Case& c : cases)
        for (const bool savedHere : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (savedHere ? ", after a save of this run" : ", as loaded"));
            Store s;
            const Notebook n = notebook("as loaded", 1, 10, 1);
            s.put(n);
            Library& lib = s.open();
            if (savedHere) {
                lib.save(titled(n, "saved here"), true);
                s.scheduler->drain();
            }
            const std::string theirs = NotebookFile::encode(titled(n, "from elsewhere"));
            c.change(s.fileOf(n.id), theirs);

            lib.save(titled(n, "mine"), true);
            s.scheduler->drain();
            EXPECT_EQ(s.titleOnDisk(n.id), "mine");
            const std::vector<std::string> kept = keptBeside(s, n.id);
            if (!c.kept) {
                EXPECT_TRUE(kept.empty());
                EXPECT_TRUE(lib.keptAside->empty());
                continue;
            }
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(*Files::read(s.notebooks() / kept[0]), theirs);
            EXPECT_EQ(lib.keptAside.get(), (std::vector<Library::KeptAside>{{n.id, kept[0]}}));
            EXPECT_NE(s.log.str().find("had changed on the disk; that version is kept as " + kept[0]),
                      std::string::npos)
                << s.log.str();
            // Kept once: the next save replaces the file this run wrote, and a store started
            // later never loads the kept file as a notebook.
            lib.save(titled(n, "mine, again"), true);
            s.scheduler->drain();
            EXPECT_EQ(keptBeside(s, n.id).size(), 1u);
            EXPECT_EQ(s.titleOnDisk(n.id), "mine, again");
            EXPECT_EQ(titles(s.open().notebooks.get()), (std::vector<std::string>{"mine, again"}));
        }
}
