// A process killed at any moment of a save never leaves a copy out of nothing: the next start
// knows the version the dead run knew again, wherever the kill left it, and removes it.
#include "LibraryTestSupport.h"

#include "platform/ContentDigest.h"
#include "platform/Uuid.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

using namespace nolby;
using namespace nolby::test;

namespace {

// A notebook large enough that looking at what a save swapped out takes a while.
Notebook sizeable(const std::string& title, int64_t issue) {
    Notebook n = notebook(title, 1, 10, issue);
    for (int i = 0; i < 40; ++i) n = withNote(n, std::string(4000, char('a' + i % 26)));
    return n;
}

// Starts a process that saves the notebooks over and over, telling each save begun on `told`.
pid_t savingForever(const fs::path& dataFolder, std::vector<Notebook> notebooks, int told) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    auto scheduler = std::make_shared<ManualScheduler>();
    auto lib = Library::make(dataFolder, scheduler, nullptr, nullptr);
    for (uint64_t round = 0;; ++round)
        for (Notebook& n : notebooks) {
            n = *lib->notebook(n.id);
            n.title = "round " + std::to_string(round);
            lib->save(n, true);
            (void)!::write(told, "s", 1);
            scheduler->drain();
        }
}

}  // namespace

TEST(LibraryKilledSave, SixtyKillsMidSaveLeaveExactlyTheNotebooksThereWere) {
    Store s;
    std::vector<Notebook> notebooks;
    for (int i = 0; i < 4; ++i) {
        notebooks.push_back(sizeable("first", i + 1));
        s.put(notebooks.back());
    }
    std::mt19937 random(73);
    for (int kill = 0; kill < 60; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        s.library.reset();  // the folder is the child's
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const pid_t child = savingForever(s.data.path, notebooks, pipe[1]);
        ::close(pipe[1]);
        // Killed once it has begun a few saves, at a moment drawn anywhere in the next one.
        const int saves = 1 + int(random() % 6);
        char c;
        for (int i = 0; i < saves; ++i) ASSERT_EQ(::read(pipe[0], &c, 1), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(pipe[0]);

        Library& lib = s.open();
        s.scheduler->drain();
        ASSERT_EQ(lib.notebooks->size(), 4u) << s.log.str();
        for (const Notebook& n : notebooks) {
            ASSERT_TRUE(lib.notebook(n.id));
            EXPECT_EQ(notesOf(*lib.notebook(n.id)).size(), 40u);
        }
        for (const std::string& name : Files::names(s.notebooks()))
            EXPECT_TRUE(fs::path(name).extension() == ".json") << name;  // nothing left beside them
    }
}

// What a kill leaves of each step, put in place by hand: what came out of the exchange, or
// was held while it was looked at, named with the digest of the version known there. The
// version known goes; any other is taken in, once; a kept version taken in leaves the folder.
TEST(LibraryKilledSave, WhatAKilledSaveLeftIsKnownByTheVersionItNames) {
    struct Case {
        const char* name;
        bool sameAsKnown;  // it holds the version the dead run knew
        bool named;        // its name carries that version's digest
        std::multiset<std::string> titles;
    };
    const Case cases[] = {
        {"the version known, swapped out", true, true, {"saved"}},
        {"another version, swapped out", false, true, {"saved", "theirs (copy)"}},
        {"another version, from a save that knew none", false, false, {"saved", "theirs (copy)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        const Notebook n = notebook("known", 1, 10, 1);
        const std::string known = NotebookFile::encode(n);
        s.put(NotebookFile::fileName(n.id), NotebookFile::encode(titled(n, "saved")));
        const std::string left = c.sameAsKnown ? known : NotebookFile::encode(titled(n, "theirs"));
        const fs::path at = AtomicFile::holdingName(
            s.fileOf(n.id), c.named ? std::optional(ContentDigest::of(known)) : std::nullopt);
        std::ofstream(at, std::ios::binary) << left;

        Library& lib = s.open();
        s.scheduler->drain();
        std::multiset<std::string> titles;
        for (const NotebookHead& head : lib.notebooks.get()) titles.insert(head.title);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(Files::names(s.notebooks()).size(), c.titles.size());  // nothing else left
        const size_t said = s.log.str().size();
        Library& again = s.open();
        s.scheduler->drain();
        EXPECT_EQ(again.notebooks->size(), c.titles.size());
        EXPECT_EQ(s.log.str().substr(said), "");  // nothing told twice
    }
}
