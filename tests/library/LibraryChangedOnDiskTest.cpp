// Notebook files changed on the disk while the store runs (a folder kept in step by a sync
// tool, a copy from another machine): a changed file is read again before its notebook
// opens, and a save never replaces one without keeping it beside it first.
#include "LibraryTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <set>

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

// The notebook in `bytes` with a title of the same length, its revision kept (as a program that
// edits the file in place keeps it): another version of the same size.
std::string sameSizeOther(const std::string& bytes) {
    NotebookFile::Decoded decoded = NotebookFile::decode(bytes);
    Notebook n = *decoded.notebook;
    n.title = std::string(n.title.size(), 'z');
    return NotebookFile::encode(n, decoded.revision ? &*decoded.revision : nullptr);
}

// A store on the notebook `n`, whose file another program replaces with a version titled
// `theirs` before this run saves its own, "mine" (asked for, not yet written).
Library& savingOverAChange(Store& s, const Notebook& n, const std::string& theirs) {
    s.put(n);
    Library& lib = s.open();
    AtomicFile::write(s.fileOf(n.id), NotebookFile::encode(titled(n, theirs)));
    lib.save(titled(n, "mine"), true);
    return lib;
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
        {"written in place, the same size, its times set back",
         [](Library&, const fs::path& f, const Notebook& n) {
             writeInPlaceKeepingTimes(f, NotebookFile::encode(titled(n, "elsewhere")));
         },
         "elsewhere"},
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
        // Changes the file (holding this run's version, `ours`) as another program would;
        // what it holds then.
        std::function<std::string(const fs::path& file, const std::string& ours, const std::string& theirs)> change;
        bool kept;
    };
    const Case cases[] = {
        {"replaced by a rename",
         [](const fs::path& f, const std::string&, const std::string& theirs) {
             AtomicFile::write(f, theirs);
             return theirs;
         },
         true},
        {"written in place",
         [](const fs::path& f, const std::string&, const std::string& theirs) {
             std::ofstream(f, std::ios::binary | std::ios::trunc) << theirs;
             return theirs;
         },
         true},
        {"written in place, the same size, its times set back",
         [](const fs::path& f, const std::string& ours, const std::string&) {
             const std::string same = sameSizeOther(ours);
             writeInPlaceKeepingTimes(f, same);
             return same;
         },
         true},
        {"touched, the same bytes",
         [](const fs::path& f, const std::string& ours, const std::string&) {
             fs::last_write_time(f, fs::last_write_time(f) + std::chrono::hours(1));
             return ours;
         },
         false},
        {"removed",
         [](const fs::path& f, const std::string&, const std::string&) {
             fs::remove(f);
             return std::string();
         },
         false},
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
            const std::string theirs =
                c.change(s.fileOf(n.id), *Files::read(s.fileOf(n.id)), NotebookFile::encode(titled(n, "from elsewhere")));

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
            // later takes the kept file in as a notebook of its own, never as this one.
            lib.save(titled(n, "mine, again"), true);
            s.scheduler->drain();
            EXPECT_EQ(keptBeside(s, n.id).size(), 1u);
            EXPECT_EQ(s.titleOnDisk(n.id), "mine, again");
            Library& next = s.open();
            s.scheduler->drain();
            EXPECT_EQ(titleSet(next), (std::multiset<std::string>{
                                          "mine, again", NotebookFile::decode(theirs).notebook->title + " (copy)"}));
            EXPECT_EQ(next.notebook(n.id)->title, "mine, again");
        }
}

// Another program's version put in the file's place while a save is being written (a sync
// tool renaming its copy in the moment the save's temporary appears) is never replaced
// unseen: what stands there when the save lands is what is looked at. Also where the file
// system cannot exchange two files, and through a link into another folder.
TEST(LibraryChangedOnDisk, AVersionPutInPlaceWhileTheSaveIsWrittenIsKeptBeside) {
    struct Case {
        const char* name;
        bool exchange;       // the file system exchanges two files in one step
        bool linked;         // the notebook's file is a link into another folder
        bool savedHere;      // this run wrote the file before
        bool sameAsKnown;    // what is put in place holds what this run last saw there
    };
    const Case cases[] = {
        {"renamed over it, as loaded", true, false, false, false},
        {"renamed over it, after a save of this run", true, false, true, false},
        {"renamed over it, with no exchange", false, false, false, false},
        {"renamed over it, with no exchange, after a save", false, false, true, false},
        {"renamed over the file a link leads to", true, true, false, false},
        {"a copy of what it held put back", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        const Notebook n = notebook("as loaded", 1, 10, 1);
        fs::path file = s.fileOf(n.id);
        if (c.linked) {
            fs::create_directories(s.data.path / "Synced");
            file = s.data.path / "Synced" / "lesson.json";
            std::ofstream(file, std::ios::binary) << NotebookFile::encode(n);
            ::chmod(file.c_str(), 0640);
            fs::create_directories(s.notebooks());
            fs::create_symlink(file, s.fileOf(n.id));
        } else {
            s.put(n);
        }
        Library& lib = s.open();
        if (c.savedHere) {
            lib.save(titled(n, "saved here"), true);
            s.scheduler->drain();
        }
        const std::string known = *Files::read(file);
        const std::string theirs = c.sameAsKnown ? known : NotebookFile::encode(titled(n, "from elsewhere"));
        int puts = 0;
        AtomicFile::setStepHook([&](AtomicFile::Step step, const fs::path& at) {
            // Once the temporary is written and closed, just before it goes in place.
            if (step != AtomicFile::Step::closed || at != file || puts++) return;
            const fs::path other = at.parent_path() / "sync-tool.tmp";
            std::ofstream(other, std::ios::binary) << theirs;
            fs::rename(other, at);
        });
        if (!c.exchange)
            AtomicFile::setFaultHook([](AtomicFile::Step step, const fs::path&) {
                return step == AtomicFile::Step::exchanged ? EINVAL : 0;
            });
        lib.save(titled(n, "mine"), true);
        s.scheduler->drain();
        AtomicFile::setStepHook(nullptr);
        AtomicFile::setFaultHook(nullptr);
        ASSERT_EQ(puts, 1);

        EXPECT_EQ(NotebookFile::decode(*Files::read(file)).notebook->title, "mine");
        EXPECT_TRUE(fs::is_symlink(s.fileOf(n.id)) == c.linked);
        if (c.linked) {
            EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0640));
        }
        std::vector<std::string> kept;
        for (const std::string& name : Files::names(file.parent_path()))
            if (name.starts_with(file.filename().string() + ".changed-")) kept.push_back(name);
        EXPECT_EQ(temporaries(file.parent_path()), 0u);
        if (c.sameAsKnown) {
            EXPECT_TRUE(kept.empty());
            EXPECT_TRUE(lib.keptAside->empty());
            continue;
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(*Files::read(file.parent_path() / kept[0]), theirs);
        const std::string told = c.linked ? (file.parent_path() / kept[0]).string() : kept[0];
        EXPECT_EQ(lib.keptAside.get(), (std::vector<Library::KeptAside>{{n.id, told}}));
        // Nothing of it out of sight: the next start shows it, as a notebook of its own.
        Library& next = s.open();
        s.scheduler->drain();
        EXPECT_EQ(titleSet(next), (std::multiset<std::string>{"mine", "from elsewhere (copy)"}));
    }
}

// A version another program put in place while a save of a notebook shown was written is
// shown in its view at once, as any change of its file is (the view keeps the learner's
// writing apart), and written to the notebook's file; then nothing is left beside it.
TEST(LibraryChangedOnDisk, AVersionASaveOfANotebookShownMetIsShownAndSavedAsIt) {
    Store s;
    const Notebook n = notebook("as loaded", 1, 10, 1);
    s.put(n);
    Library& lib = s.open();
    Subscription holding = lib.hold(n.id);
    std::vector<std::string> shown;
    Subscription watch = lib.replaced.observe([&] {
        if (lib.replaced.get()) shown.push_back(lib.replaced.get()->now->title);
    });
    const fs::path file = s.fileOf(n.id);
    bool put = false;  // once: the notebook's later saves meet no other version
    AtomicFile::setStepHook([&](AtomicFile::Step step, const fs::path& at) {
        if (step != AtomicFile::Step::closed || at != file || put) return;
        put = true;
        const fs::path other = at.parent_path() / "sync-tool.tmp";
        std::ofstream(other, std::ios::binary) << NotebookFile::encode(titled(n, "from elsewhere"));
        fs::rename(other, at);
    });
    lib.save(titled(n, "mine"), true);
    s.scheduler->drain();
    AtomicFile::setStepHook(nullptr);
    ASSERT_TRUE(put);

    EXPECT_EQ(shown, (std::vector<std::string>{"from elsewhere"}));
    EXPECT_EQ(s.titleOnDisk(n.id), "from elsewhere");
    EXPECT_EQ(lib.head(n.id)->title, "from elsewhere");
    EXPECT_TRUE(keptBeside(s, n.id).empty());
    EXPECT_TRUE(lib.keptAside->empty());
}

// The last save of a quit may keep a changed file aside after every window is gone: it is
// named on the log then, even when the report of the write never reached the main loop.
TEST(LibraryChangedOnDisk, AVersionKeptAsideByASaveAtQuitIsNamed) {
    Store s;
    const Notebook n = notebook("as loaded", 1, 10, 1);
    Library& lib = savingOverAChange(s, n, "from elsewhere");
    ASSERT_EQ(s.scheduler->backgroundCount(), 1u);
    s.scheduler->runBackground();  // written; its report waits for a main loop that has ended
    EXPECT_TRUE(lib.flush().empty());
    ASSERT_EQ(keptBeside(s, n.id).size(), 1u);
    const std::string kept = keptBeside(s, n.id)[0];
    EXPECT_NE(s.log.str().find("had changed on the disk; that version is kept as " + kept), std::string::npos)
        << s.log.str();
    EXPECT_EQ(lib.keptAside.get(), (std::vector<Library::KeptAside>{{n.id, kept}}));
    s.scheduler->drain();
    EXPECT_EQ(lib.keptAside->size(), 1u);  // told once
}

// A version kept aside is taken in at the next start as a notebook of its own, once: later
// starts skip it without a word, and it goes with the notebook it belongs to (the one it
// was kept from, until that start; the copy, from then on), so it never brings back a
// deleted notebook.
TEST(LibraryChangedOnDisk, AVersionKeptAsideIsTakenInOnceAndGoesWithItsNotebook) {
    struct Case {
        const char* name;
        bool removeNotebook;  // in the run that kept it
        bool removeCopy;      // at the next start
        std::multiset<std::string> next, after;
    };
    const Case cases[] = {
        {"kept", false, false, {"mine", "theirs (copy)"}, {"mine", "theirs (copy)"}},
        {"the notebook deleted in the run that kept it", true, false, {}, {}},
        {"the copy deleted at the next start", false, true, {"mine", "theirs (copy)"}, {"mine"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        const Notebook n = notebook("as loaded", 1, 10, 1);
        Library& lib = savingOverAChange(s, n, "theirs");
        s.scheduler->drain();
        ASSERT_EQ(keptBeside(s, n.id).size(), 1u);
        if (c.removeNotebook) {
            lib.remove(n.id);
            s.scheduler->drain();
        }

        Library& next = s.open();
        s.scheduler->drain();
        EXPECT_EQ(titleSet(next), c.next);
        if (c.removeCopy)
            for (const NotebookHead& head : next.notebooks.get())
                if (head.id != n.id) next.remove(head.id);
        s.scheduler->drain();

        const size_t said = s.log.str().size();
        const std::vector<std::string> files = Files::names(s.notebooks());
        Library& after = s.open();
        s.scheduler->drain();
        EXPECT_EQ(titleSet(after), c.after);
        EXPECT_EQ(Files::names(s.notebooks()), files);  // nothing taken in twice
        EXPECT_EQ(s.log.str().find(".changed-", said), std::string::npos) << s.log.str().substr(said);
    }
}
