// The data folder as file managers and sync tools leave it: copies of a notebook file, a
// renamed file, a link into another folder, files the learner may not write. The store shows
// one notebook per id, saves each where it was read from, never replaces a file it may not
// write, and loses no note, now or at the next start.
#include "LibraryTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

using namespace nolby;
using namespace nolby::test;

namespace {

// The notebook's one note, written anew.
void rewrite(Notebook& n, const std::string& text) {
    TextItem note = *n.pages[0].items[0].text();
    note.text = text;
    n.pages[0].items[0] = PageItem(note);
}

Notebook withOneNote(const std::string& title, const std::string& text) {
    Notebook n = notebook(title, 1, 10, 1);
    n.pages[0].items.push_back(PageItem(TextItem{}));
    rewrite(n, text);
    return n;
}

// Every note of every notebook the store lists, each notebook's joined by " | ".
std::multiset<std::string> reachable(const Library& lib) {
    std::multiset<std::string> out;
    for (const NotebookHead& head : lib.notebooks.get()) {
        std::string notes;
        for (const std::string& note : notesOf(*lib.notebook(head.id))) notes += (notes.empty() ? "" : " | ") + note;
        out.insert(notes);
    }
    return out;
}

unsigned modeOf(const fs::path& file) {
    struct stat st{};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::set<Uuid> ids(const Library& lib) {
    std::set<Uuid> out;
    for (const NotebookHead& head : lib.notebooks.get()) out.insert(head.id);
    return out;
}

}  // namespace

TEST(LibraryFolder, EveryOddStateOfTheFolderKeepsOneNotebookAnIdAndEveryNote) {
    struct Case {
        const char* name;
        // Puts the notebook `n` (with the note "first") in the folder, in this case's state;
        // returns the file the learner made.
        std::function<fs::path(Store&, const Notebook& n)> make;
        std::multiset<std::string> listed;  // the notes reachable, by notebook
        std::string log;                    // what standard error says of it ("": nothing)
        // Where a save of `n` lands ("id": its id's file; "copy": a notebook of its own, the
        // file refusing; "": nowhere, the file unreadable)
        const char* savedTo;
        std::multiset<std::string> again;   // reachable at the next start, after the save
    };
    const auto plain = [](Store& s, const Notebook& n) {
        s.put(n);
        return s.fileOf(n.id);
    };
    const auto modeled = [&](unsigned mode) {
        return [&, mode](Store& s, const Notebook& n) {
            const fs::path file = plain(s, n);
            ::chmod(file.c_str(), mode);
            return file;
        };
    };
    using Notes = std::multiset<std::string>;
    const bool root = ::geteuid() == 0;  // reads a file whatever its mode
    const std::vector<Case> cases = {
        // Its notes are all in the notebook, until the notebook changes: then the copy holds
        // notes of its own (an older version, a learner's backup), and is taken in.
        {"a copy with the same notes",
         [](Store& s, const Notebook& n) {
             s.put(n);
             s.put(n.id.string() + " (1).json", NotebookFile::encode(n));
             return s.notebooks() / (n.id.string() + " (1).json");
         },
         {"first"}, " (1).json: a copy of ", "id", {"second", "first"}},
        {"a conflicted copy with other notes",
         [](Store& s, const Notebook& n) {
             s.put(n);
             Notebook other = n;
             rewrite(other, "theirs");
             other.updated = at(20);
             s.put(n.id.string() + " (conflicted copy).json", NotebookFile::encode(other));
             return s.notebooks() / (n.id.string() + " (conflicted copy).json");
         },
         {"first", "theirs"}, " (conflicted copy).json holds the notebook of ", "id", {"second", "theirs"}},
        {"a renamed file",
         [](Store& s, const Notebook& n) {
             s.put("my lesson.json", NotebookFile::encode(n));
             return s.notebooks() / "my lesson.json";
         },
         {"first"}, "", "my lesson.json", {"second"}},
        {"a link into another folder",
         [](Store& s, const Notebook& n) {
             fs::create_directories(s.data.path / "Synced");
             const fs::path target = s.data.path / "Synced" / "lesson.json";
             std::ofstream(target, std::ios::binary) << NotebookFile::encode(n);
             ::chmod(target.c_str(), 0600);
             fs::create_directories(s.notebooks());
             fs::create_symlink("../Synced/lesson.json", s.fileOf(n.id));
             return s.fileOf(n.id);
         },
         {"first"}, "", "../Synced/lesson.json", {"second"}},
        {"a file of mode 0664", modeled(0664), {"first"}, "", "id", {"second"}},
        {"a read-only file", modeled(0444), {"first"}, "", "copy", {"first", "second"}},
        {"a file nobody may read or write", modeled(0000), root ? Notes{"first"} : Notes{},
         root ? "" : ": cannot be read", root ? "copy" : "", root ? Notes{"first", "second"} : Notes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        const Notebook n = withOneNote("lesson", "first");
        const fs::path made = c.make(s, n);
        const fs::path linked = AtomicFile::resolved(made);
        const std::string madeBytes = Files::read(linked).value_or("");
        const unsigned madeMode = modeOf(linked);

        Library& lib = s.open();
        s.scheduler->drain();
        EXPECT_EQ(reachable(lib), c.listed);
        EXPECT_EQ(ids(lib).size(), lib.notebooks->size());  // one notebook an id
        if (!c.log.empty()) {
            EXPECT_NE(s.log.str().find(c.log), std::string::npos) << s.log.str();
        } else {
            EXPECT_EQ(s.log.str(), "");
        }

        // The learner writes in the notebook: the save lands where it was read from, or,
        // refused, leaves the file as it was and says why.
        const std::string to = c.savedTo;
        fs::path saved = to.empty() || to == "copy" ? fs::path() : to == "id" ? s.fileOf(n.id) : s.notebooks() / to;
        if (lib.notebook(n.id)) {
            Notebook edited = *lib.notebook(n.id);
            rewrite(edited, "second");
            lib.save(edited, true);
            s.scheduler->drain();
            if (to == "copy") {
                for (const NotebookHead& head : lib.notebooks.get())
                    if (head.title == "lesson (copy)") saved = s.fileOf(head.id);
                ASSERT_FALSE(saved.empty());
            }
            if (saved.empty()) {
                EXPECT_EQ(lib.unsaved.get(), (std::map<Uuid, std::string>{{n.id, "the file is read-only"}}));
            } else {
                ASSERT_TRUE(Files::read(saved)) << saved;
                EXPECT_EQ(notesOf(*NotebookFile::decode(*Files::read(saved)).notebook), std::vector<std::string>{"second"});
                EXPECT_TRUE(lib.unsaved->empty());
            }
        }
        if (to == "my lesson.json") {
            EXPECT_FALSE(fs::exists(s.fileOf(n.id)));  // no second file for the id
        }
        if (saved.empty() || AtomicFile::resolved(saved) != linked) {
            EXPECT_EQ(Files::read(linked).value_or(""), madeBytes);  // the learner's file, as it was
        }
        EXPECT_EQ(modeOf(linked), madeMode);
        EXPECT_EQ(fs::is_symlink(made), linked != made);  // a link stays a link
        EXPECT_EQ(temporaries(s.notebooks()), 0u);
        EXPECT_EQ(temporaries(s.data.path / "Synced"), 0u);

        // The next start finds every note, and later ones take no copy in twice.
        Library& again = s.open();
        s.scheduler->drain();
        EXPECT_EQ(reachable(again), c.again);
        const std::set<Uuid> then = ids(again);
        const size_t files = Files::names(s.notebooks()).size();
        Library& third = s.open();
        s.scheduler->drain();
        EXPECT_EQ(ids(third), then);
        EXPECT_EQ(Files::names(s.notebooks()).size(), files);
    }
}

// A conflicted copy taken in is a notebook of its own: written to its own file, saved there,
// and deleting it deletes the stray that brought it, so it never comes back.
TEST(LibraryFolder, ACopyTakenInIsSavedApartAndGoesWithItsStrayWhenDeleted) {
    Store s;
    const Notebook n = withOneNote("lesson", "mine");
    s.put(n);
    Notebook other = n;
    rewrite(other, "theirs");
    const std::string stray = n.id.string() + " (2).json";
    s.put(stray, NotebookFile::encode(other));
    Library& lib = s.open();
    s.scheduler->drain();
    ASSERT_EQ(lib.notebooks->size(), 2u);
    ASSERT_EQ(lib.loadNotes().size(), 1u);
    ASSERT_TRUE(lib.loadNotes()[0].copiedAs);
    const Uuid copy = *lib.loadNotes()[0].copiedAs;
    EXPECT_EQ(lib.notebook(copy)->issue, *n.issue + 1);  // a number of its own, never its notebook's
    EXPECT_EQ(notesOf(*s.onDisk(copy)), std::vector<std::string>{"theirs"});

    Notebook edited = *lib.notebook(copy);
    edited.title = "theirs, edited";
    lib.save(edited, true);
    s.scheduler->drain();
    EXPECT_EQ(s.titleOnDisk(copy), "theirs, edited");
    EXPECT_EQ(s.titleOnDisk(n.id), "lesson");
    EXPECT_EQ(notesOf(*NotebookFile::decode(*Files::read(s.notebooks() / stray)).notebook),
              std::vector<std::string>{"theirs"});

    lib.remove(copy);
    s.scheduler->drain();
    EXPECT_FALSE(fs::exists(s.fileOf(copy)));
    EXPECT_FALSE(fs::exists(s.notebooks() / stray));
    EXPECT_EQ(ids(s.open()), std::set<Uuid>{n.id});
}

// The folder as a learner's desktop leaves it while the store runs and between starts: a
// notebook deleted after its conflicted copy was taken in, a folder put where the notebook
// file was, a file renamed, a Notebooks folder nobody may read (or a file in its place), a
// file refused whole. No
// deleted notebook comes back, no save goes astray, what cannot be read is said in the
// learner's words, and what the learner made is left as it was.
TEST(LibraryFolder, WhatHappensToTheFolderWhileItRunsLosesAndBringsBackNothing) {
    struct Case {
        const char* name;
        // Puts the notebook `n` (the note "first") in the folder; returns what the learner made.
        std::function<fs::path(Store&, const Notebook& n)> make;
        // Done while the store runs, before the learner writes "second" in `n`.
        std::function<void(Store&, Library&, const Notebook& n)> meanwhile;
        std::multiset<std::string> listed;  // the notes reachable at the first start
        std::string told;                   // what the learner is told of what it could not read
        std::string unsaved;                // why the save of "second" does not land ("": it does)
        std::multiset<std::string> again;   // reachable at the next start
    };
    const auto plain = [](Store& s, const Notebook& n) {
        s.put(n);
        return s.fileOf(n.id);
    };
    const auto nothing = [](Store&, Library&, const Notebook&) {};
    const bool root = ::geteuid() == 0;
    using Notes = std::multiset<std::string>;
    const std::vector<Case> cases = {
        {"the notebook deleted after its conflicted copy was taken in",
         [](Store& s, const Notebook& n) {
             s.put(n);
             Notebook other = n;
             rewrite(other, "theirs");
             s.put(n.id.string() + " (conflicted copy).json", NotebookFile::encode(other));
             return s.notebooks() / (n.id.string() + " (conflicted copy).json");
         },
         [](Store&, Library& lib, const Notebook& n) { lib.remove(n.id); }, {"first", "theirs"}, "", "", {"theirs"}},
        {"a folder put where the notebook file was", plain,
         [](Store& s, Library&, const Notebook& n) {
             fs::remove(s.fileOf(n.id));
             fs::create_directory(s.fileOf(n.id));
         },
         {"first"}, "", "", Notes{"second"}},  // the note kept in a copy, the folder left as it is
        {"the notebook file renamed", plain,
         [](Store& s, Library&, const Notebook& n) { fs::rename(s.fileOf(n.id), s.notebooks() / "lesson.json"); },
         {"first"}, "", "", {"second"}},
        {"a Notebooks folder nobody may read",
         [](Store& s, const Notebook& n) {
             s.put(n);
             ::chmod(s.notebooks().c_str(), 0);
             return s.notebooks();
         },
         nothing, root ? Notes{"first"} : Notes{},
         root ? "" : "Couldn't read your Notebooks folder: it may not be read. Nothing in it was changed.", "",
         root ? Notes{"second"} : Notes{}},
        {"a file where the Notebooks folder was",
         [](Store& s, const Notebook& n) {
             std::ofstream(s.notebooks(), std::ios::binary) << NotebookFile::encode(n);
             return s.notebooks();
         },
         nothing, Notes{}, "Couldn't read your Notebooks folder: it is not a folder. Nothing in it was changed.", "",
         Notes{}},
        {"a notebook file refused whole",
         [](Store& s, const Notebook& n) {
             s.put(n);
             Notebook other = withOneNote("other", "unread");
             std::string bytes = NotebookFile::encode(other);
             const std::string width = "\"pageW\":400";
             bytes.replace(bytes.find(width), width.size(), "\"pageW\":NaN");
             s.put(other.id.string() + ".json", bytes);
             return s.fileOf(other.id);
         },
         nothing, {"first"}, "\u201D: it is damaged. It is kept as it is.", "", {"second"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        const Notebook n = withOneNote("lesson", "first");
        fs::path made = c.make(s, n);

        Library& lib = s.open();
        s.scheduler->drain();
        EXPECT_EQ(reachable(lib), c.listed);
        if (c.told.empty()) {
            EXPECT_EQ(lib.unreadText(), std::nullopt);
        } else {
            EXPECT_NE(lib.unreadText().value_or("").find(c.told), std::string::npos) << lib.unreadText().value_or("");
        }
        // A copy says what it is beside the notebook it copies.
        for (const NotebookHead& head : lib.notebooks.get())
            EXPECT_EQ(head.title, head.id == n.id ? "lesson" : "lesson (copy)");

        c.meanwhile(s, lib, n);
        if (!fs::exists(made)) made = s.fileOf(n.id);  // what the learner put in its place
        const bool folder = fs::is_directory(made);
        const std::string madeBytes = folder ? "" : Files::read(made).value_or("");
        const unsigned madeMode = modeOf(made);
        if (lib.notebook(n.id)) {
            Notebook edited = *lib.notebook(n.id);
            rewrite(edited, "second");
            lib.save(edited, true);
            s.scheduler->drain();
            EXPECT_EQ(lib.unsaved->count(n.id) ? lib.unsaved->at(n.id) : "", c.unsaved);
        }
        EXPECT_EQ(fs::is_directory(made), folder);  // the learner's things, as they were
        if (!folder && c.unsaved.empty() && std::string(c.name) != "the notebook file renamed") {
            EXPECT_EQ(Files::read(made).value_or(""), madeBytes);
        }
        EXPECT_EQ(modeOf(made), madeMode);

        // The next start finds what there is, and no later start adds anything, nor says again
        // what the first said.
        const size_t said = s.log.str().size();
        Library& again = s.open();
        s.scheduler->drain();
        EXPECT_EQ(reachable(again), c.again);
        const std::set<Uuid> then = ids(again);
        const std::vector<std::string> files = Files::names(s.notebooks());
        Library& third = s.open();
        s.scheduler->drain();
        EXPECT_EQ(ids(third), then);
        EXPECT_EQ(Files::names(s.notebooks()), files);
        EXPECT_EQ(s.log.str().find("taken in before", said), std::string::npos) << s.log.str().substr(said);
        ::chmod(s.notebooks().c_str(), 0755);  // for the folder's removal
    }
}
