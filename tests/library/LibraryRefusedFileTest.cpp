// A notebook file that refuses writing while its folder takes files (another program made it
// read-only, or put a pipe or a folder in its place): the note typed is kept at once in a
// notebook of its own, told, where a view goes on and its later saves land; the live shelf
// and a fresh start show the same notebooks.
#include "LibraryTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace nolby;
using namespace nolby::test;

namespace {

// The notes of every notebook listed, by title.
std::multimap<std::string, std::vector<std::string>> shelf(const Library& lib) {
    std::multimap<std::string, std::vector<std::string>> out;
    for (const NotebookHead& head : lib.notebooks.get()) out.emplace(head.title, notesOf(*lib.notebook(head.id)));
    return out;
}

}  // namespace

TEST(LibraryRefusedFile, TheWritingIsKeptAtOnceInACopyWhereLaterSavesLand) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> refuse;
        const char* reason;
        bool listed;  // the notebook itself is still listed (its file still holds it)
    };
    const Case cases[] = {
        {"made read-only", [](const fs::path& file) { ASSERT_EQ(::chmod(file.c_str(), 0444), 0); },
         "the file is read-only", true},
        {"a pipe in its place",
         [](const fs::path& file) {
             fs::remove(file);
             ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
         },
         "something that is not a file stands where its file was", false},
        {"a folder in its place",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_directory(file);
         },
         "a folder stands where its file was", false},
    };
    for (const bool atQuit : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (atQuit ? ", at quit" : ""));
            Store s;
            const Notebook tides = notebook("Tides", 1, 10, 1);
            s.put(tides);
            Library& lib = s.open();
            Subscription view = lib.hold(tides.id);  // shown, as a window holds it
            std::vector<Library::Moved> moves;
            Subscription movedWatch = lib.moved.observe([&] {
                if (lib.moved.get()) moves.push_back(*lib.moved.get());
            });
            c.refuse(s.fileOf(tides.id));

            lib.save(withNote(tides, "a note"), false);
            if (atQuit) {
                EXPECT_TRUE(lib.flush().empty());  // nothing is lost: nothing to name
            } else {
                s.scheduler->advance(Library::debounce);
                s.scheduler->drain();
            }
            ASSERT_EQ(moves.size(), 1u);
            EXPECT_EQ(moves[0].from, tides.id);
            const Uuid copy = moves[0].to;
            ASSERT_TRUE(s.onDisk(copy));
            EXPECT_EQ(s.onDisk(copy)->title, "Tides (copy)");
            EXPECT_EQ(notesOf(*s.onDisk(copy)), std::vector<std::string>{"a note"});
            ASSERT_TRUE(s.onDisk(copy)->issue);
            EXPECT_NE(*s.onDisk(copy)->issue, 1);  // a number of its own
            EXPECT_TRUE(lib.unsaved->empty());
            EXPECT_TRUE(lib.notOnDisk().empty());
            ASSERT_EQ(lib.keptAside->size(), 1u);
            EXPECT_EQ(lib.keptAside->front().id, copy);
            EXPECT_EQ(lib.keptAside->front().text,
                      "Couldn't save \u201CTides\u201D: " + std::string(c.reason) +
                          ". Your writing is kept in \u201CTides (copy)\u201D, and saved there from now on");

            // The view goes on in the copy: its next save reaches the disk.
            Notebook later = *lib.notebook(copy);
            later = withNote(later, "a later note");
            lib.save(later, false);
            EXPECT_TRUE(lib.flush().empty());
            EXPECT_EQ(notesOf(*s.onDisk(copy)), (std::vector<std::string>{"a note", "a later note"}));

            // The live shelf is what a fresh start shows.
            auto live = shelf(lib);
            using Shelf = std::multimap<std::string, std::vector<std::string>>;
            Shelf expected{{"Tides (copy)", {"a note", "a later note"}}};
            if (c.listed) expected.emplace("Tides", std::vector<std::string>{});
            EXPECT_EQ(live, expected);
            view = {};
            movedWatch = {};
            Library& again = s.open();
            s.scheduler->drain();
            EXPECT_EQ(shelf(again), expected);
        }
    }
}
