// A data folder holding copies of one notebook file shows one cover a notebook, and a shelf
// handed a list that names a notebook twice still scrolls, hovers and opens.
#include "ShelfTestSupport.h"

#include "notebook/NotebookFile.h"
#include "platform/AtomicFile.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace nolby {
namespace {

using test::Desk;
using test::issue;

// Moves over every cover in view and clicks it; the notebooks opened, in that order.
std::vector<Uuid> clickEvery(Desk& d, Shelf* shelf) {
    d.opened.clear();
    for (size_t i = 0; i < shelf->shown().size(); ++i) {
        const QRectF cover = shelf->coverInView(i);
        if (!shelf->viewport()->rect().contains(cover.center().toPoint())) continue;
        QTest::mouseMove(shelf->viewport(), cover.center().toPoint());
        shelf->grab();  // painted with the pointer over it
        QTest::mouseClick(shelf->viewport(), Qt::LeftButton, {}, cover.center().toPoint());
    }
    return d.opened;
}

}  // namespace

TEST(ShelfCopies, CopiesOfANotebookFileShowOneCoverANotebook) {
    Desk d;
    Notebook n = issue("Tides", 1);
    Notebook conflicted = n;
    conflicted.title = "Tides, elsewhere";
    const std::filesystem::path notebooks = d.data.path / "Notebooks";
    const std::string file = NotebookFile::fileName(n.id);
    ASSERT_TRUE(AtomicFile::write(notebooks / file, NotebookFile::encode(n)));
    ASSERT_TRUE(AtomicFile::write(notebooks / (n.id.string() + " (1).json"), NotebookFile::encode(n)));
    ASSERT_TRUE(AtomicFile::write(notebooks / (n.id.string() + " (conflicted copy).json"),
                                  NotebookFile::encode(conflicted)));
    d.library.reset();  // started again on the folder as the learner left it
    d.library = Library::make(d.data.path, d.scheduler, d.press, &d.log);
    d.scheduler->drain();

    d.open().show();
    Shelf* shelf = d.stand->shelf();
    shelf->verticalScrollBar()->setValue(shelf->verticalScrollBar()->maximum());
    d.settled();
    std::set<Uuid> shown;
    for (const NotebookHead& head : shelf->shown()) shown.insert(head.id);
    EXPECT_EQ(shown.size(), 2u);  // the notebook, and the conflicted copy as one of its own
    EXPECT_EQ(shelf->shown().size(), 2u);
    EXPECT_EQ(shelf->tiles().size(), 2u);
    const std::vector<Uuid> opened = clickEvery(d, shelf);
    EXPECT_EQ(std::set<Uuid>(opened.begin(), opened.end()), shown);
}

TEST(ShelfCopies, AListNamingANotebookTwiceNeitherCrashesNorMakesTwoTiles) {
    Desk d;
    d.add({issue("Tides", 1), issue("Moons", 2)});
    d.open().show();
    Shelf* shelf = d.stand->shelf();
    const NotebookHead tides = d.library->issues().at(0), moons = d.library->issues().at(1);
    shelf->setIssues({tides, moons, tides, tides}, shelf->texts());
    shelf->verticalScrollBar()->setValue(shelf->verticalScrollBar()->maximum());
    d.settled();
    EXPECT_EQ(shelf->tiles().size(), 2u);
    NotebookHead saved = tides;
    saved.title = "Tides, again";
    shelf->mendIssues({{0, saved}, {2, saved}});
    shelf->setIssues({moons, moons}, shelf->texts());  // the same order check, with the list changed
    d.settled();
    EXPECT_EQ(shelf->tiles(), std::vector<Uuid>{moons.id});
    shelf->setIssues({tides, moons, tides}, shelf->texts());
    d.settled();
    EXPECT_FALSE(clickEvery(d, shelf).empty());
    shelf->verticalScrollBar()->setValue(0);
    shelf->verticalScrollBar()->setValue(shelf->verticalScrollBar()->maximum());
    d.settled();
    EXPECT_EQ(shelf->tiles().size(), 2u);
}

}  // namespace nolby
