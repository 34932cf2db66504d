// Another program's copy arriving in a notebook's file while a debounced save of it still
// waits and no view shows it: merged with the waiting copy by item, rather than the waiting
// copy kept apart as a notebook of its own.
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

using namespace nolby;
using namespace nolby::test;

TEST(LibraryArrival, ASaveWaitingWhenTheFileChangesIsMergedWithIt) {
    Store s;
    Library& lib = s.open();
    const Notebook n = withNote(notebook("Tides"), "first");
    lib.save(n, true);
    s.scheduler->drain();
    lib.save(withNote(*lib.notebook(n.id), "written here"), false);  // its save waits

    ASSERT_TRUE(AtomicFile::write(s.fileOf(n.id), NotebookFile::encode(withNote(*s.onDisk(n.id), "from elsewhere"))));
    lib.rescan();
    s.scheduler->drain();
    s.scheduler->advance(Library::debounce);
    s.scheduler->drain();

    std::vector<std::string> notes = notesOf(*s.onDisk(n.id));
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<std::string>{"first", "from elsewhere", "written here"}));
    EXPECT_EQ(lib.notebooks->size(), 1u);  // nothing kept apart
    EXPECT_EQ(notesOf(*lib.notebook(n.id)), notesOf(*s.onDisk(n.id)));
}
