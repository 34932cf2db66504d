// A notebook another program rewrote while the shelf shows, taken in from its file: the shelf
// shows it as a fresh start on the folder would, its cover printing what the file holds and
// standing where its date puts it.
#include "ShelfTestSupport.h"

#include "notebook/NotebookFile.h"
#include "platform/AtomicFile.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace nolby {
namespace {

using test::Desk;
using test::issue;

// The covers as the shelf draws them once everything it asked for is made.
QImage covers(Desk& d) {
    Shelf* shelf = d.stand->shelf();
    shelf->verticalScrollBar()->setValue(shelf->verticalScrollBar()->maximum());
    d.settled();
    QRectF area;
    for (size_t i = 0; i < shelf->shown().size(); ++i) area = area.united(shelf->coverInView(i));
    return shelf->viewport()->grab(area.toAlignedRect()).toImage();
}

std::vector<std::string> titles(const Shelf& shelf) {
    std::vector<std::string> out;
    for (const NotebookHead& n : shelf.shown()) out.push_back(n.title);
    return out;
}

}  // namespace

TEST(ShelfTakesFiles, ANotebookTakenFromItsFileIsShownAsAFreshStartShowsIt) {
    struct Case {
        const char* name;
        double updated;  // the date of the file's copy
    };
    const Case cases[] = {{"retitled, its date kept", 800000200}, {"retitled and the newest", 800000400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk d;
        const Notebook tides = issue("Tides", 1, 800000300), bread = issue("Bread", 2, 800000200),
                       salt = issue("Salt", 3, 800000100);
        d.add({tides, bread, salt});
        d.library.reset();  // started on the folder, as the learner finds it
        d.library = Library::make(d.data.path, d.scheduler, d.press, &d.log);
        d.open().show();
        ASSERT_EQ(titles(*d.stand->shelf()), (std::vector<std::string>{"Tides", "Bread", "Salt"}));
        covers(d);

        Notebook newer = bread;
        newer.title = "Bread, newer";
        newer.updated = dateFromReference(c.updated);
        ASSERT_TRUE(AtomicFile::write(d.library->dir / NotebookFile::fileName(bread.id), NotebookFile::encode(newer)));
        d.library->rescan();
        d.scheduler->runPosted();
        const std::vector<std::string> shown = titles(*d.stand->shelf());
        const QImage drawn = covers(d);

        // A start on the folder as it is now, beside the store running (which keeps the folder).
        std::shared_ptr<Library> running = d.library;
        d.library = Library::make(d.data.path, d.scheduler, d.press, &d.log);
        d.open().show();
        EXPECT_EQ(shown, titles(*d.stand->shelf()));
        const QImage fresh = covers(d);
        ASSERT_EQ(drawn.size(), fresh.size());
        EXPECT_TRUE(drawn == fresh);
    }
}

}  // namespace nolby
