// The merge's table of a notebook's own fields against the notebook itself: every field its
// file holds is one the table takes (or one the merge takes otherwise), so no field is taken
// from one side only.
#include "notebook/NotebookFields.h"

#include "notebook/NotebookFile.h"
#include "notebook/NotebookMerge.h"
#include "notebook/NotebookPrint.h"

#include <gtest/gtest.h>

using namespace nolby;

namespace {

// Every field set, each to a value of its own for `n`.
Notebook everyFieldSet(int n) {
    const std::string s = std::to_string(n);
    Notebook nb;
    nb.title = "title " + s;
    nb.color = "color " + s;
    nb.created = dateFromReference(1000 + n);
    nb.updated = dateFromReference(2000 + n);
    nb.pageW = 400 + n;
    nb.pageH = 800 + n;
    nb.pages = {Page{}, Page{}};
    nb.plan = "plan " + s;
    nb.step = 2 + n;
    nb.mode = "mode " + s;
    nb.learner = "learner " + s;
    nb.pace = 3 + n;
    nb.turns = {Turn{dateFromReference(1500 + n), "read " + s, "kind", "reply", 1}};
    nb.lastPage = n % 2;
    nb.issue = 10 + n;
    nb.next = "next " + s;
    nb.verdict = "verdict " + s;
    nb.misses = n;
    nb.review = std::vector<std::string>{"review " + s};
    nb.parent = Uuid::random();
    nb.from = "from " + s;
    nb.passage = "passage " + s;
    return nb;
}

}  // namespace

// A notebook whose every field differs from another's: taking every field of the table, and
// the id, pages, turns, lastPage and updated the merge takes otherwise, gives the other's file
// byte for byte. A field missing from the table would be left as it was.
TEST(NotebookFields, TheTableTakesEveryFieldOfTheFile) {
    const Notebook from = everyFieldSet(1);
    Notebook to = everyFieldSet(2);
    for (const NotebookField& f : notebookFields) {
        EXPECT_NE(f.hash(to), f.hash(from));
        f.take(to, from);
        EXPECT_EQ(f.hash(to), f.hash(from));
    }
    to.id = from.id;
    to.pages = from.pages;
    to.turns = from.turns;
    to.lastPage = from.lastPage;
    to.updated = from.updated;
    EXPECT_EQ(NotebookFile::encode(to), NotebookFile::encode(from));
}

// Each field changed on one side alone is taken by the merge, whichever side changed it.
TEST(NotebookFields, AFieldChangedOnOneSideIsMergedFromIt) {
    const Notebook base = everyFieldSet(1), changed = everyFieldSet(2);
    for (size_t i = 0; i < notebookFields.size(); ++i) {
        SCOPED_TRACE(i);
        const NotebookField& f = notebookFields[i];
        Notebook one = base;
        f.take(one, changed);
        const NotebookPrint print = NotebookPrint::of(base);
        EXPECT_EQ(f.hash(NotebookMerge::of(print, one, base).merged), f.hash(changed));
        EXPECT_EQ(f.hash(NotebookMerge::of(print, base, one).merged), f.hash(changed));
    }
}
