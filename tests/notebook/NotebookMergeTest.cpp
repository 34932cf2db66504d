/*
 * Checks NotebookMerge::of, a three-way merge that takes a print of a common base plus theirs' and
 * mine's notebooks. It returns a merged notebook, the ids that clashed, and mine's side of those
 * clashes as pages. Small Edit functions change a copy of tides(), and a table of cases applies
 * one edit to each side and compares describe() strings. Helpers turn the clash ids and mine's
 * side back into names and into that string form. Further tests cover the notebook's own fields
 * and turns, a turn whose page moved on both sides, a seeded random search for lost writing, and
 * each side dropping a different page.
 */
#include "notebook/NotebookMerge.h"

#include "NotebookVersions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

using namespace nolby;
using namespace nolby::test;

namespace {

using Edit = std::function<void(Notebook&)>;

Edit none() {
    return [](Notebook&) {};
}
// The note is found by its current text through noteNamed, so a later edit in a chain must name it
// by any new text an earlier edit gave it.
Edit edit(std::string from, std::string to) {
    return [=](Notebook& nb) { noteNamed(nb, from).text = to; };
}
Edit removed(std::string text) {
    return [=](Notebook& nb) { removeNote(nb, text); };
}
// Moves the note by dy on its own page; in the cases a positive dy pushes it lower, as c at 70
// pushed 30 ends at 100.
Edit down(std::string text, double dy) {
    return [=](Notebook& nb) { noteNamed(nb, text).y += dy; };
}
// Sets the turn a note reads, which describe() shows after '#', as in a#1@10.
Edit stamp(std::string text, int64_t turn) {
    return [=](Notebook& nb) { noteNamed(nb, text).turn = turn; };
}
// addNote clamps the index to the page's item count, so index 3 on a page of three notes appends.
Edit add(size_t page, size_t index, std::string text, double y) {
    return [=](Notebook& nb) { addNote(nb, page, index, text, y); };
}
Edit retitle(std::string title) {
    return [=](Notebook& nb) { nb.title = title; };
}
// Runs first and then second on one notebook; the order matters when second looks up a note by
// text that first changed.
Edit both(Edit first, Edit second) {
    return [=](Notebook& nb) {
        first(nb);
        second(nb);
    };
}
// The new page holds one note at height 10 and goes before the page at `at`, so addPage(1, "e")
// puts it between a's page and d's.
Edit addPage(size_t at, std::string text) {
    return [=](Notebook& nb) {
        Page page;
        page.items.push_back(note(text, 10));
        nb.pages.insert(nb.pages.begin() + std::ptrdiff_t(at), page);
    };
}
Edit dropPage(size_t at) {
    return [=](Notebook& nb) { nb.pages.erase(nb.pages.begin() + std::ptrdiff_t(at)); };
}
// c carried over to the top of page 2, as the page's flow does when page 1 fills.
Edit carryC() {
    // c is copied before removeNote erases it, then placed at height 40 after d on the second
    // page.
    return [](Notebook& nb) {
        TextItem c = noteNamed(nb, "c");
        removeNote(nb, "c");
        c.y = 40;
        nb.pages[1].items.push_back(c);
    };
}

// One row of the table: the edit each side makes to its own copy of tides(), the merged notebook
// expected in describe()'s form, and what the merge should report as clashed.
struct MergeCase {
    const char* name;
    Edit theirs;
    Edit mine;
    const char* merged;
    std::vector<std::string> clashes;  // notes by their text in base; "title" for the title
    const char* mineSide = "";         // mine's side of them that merged lacks, page by page
};

// mine's side of a merge's clashes in describe()'s form, without the title.
std::string sideOf(const NotebookMerge& m) {
    // An empty title makes describe() start with ":", followed by a space only when there is a
    // page.
    Notebook side;
    side.title = "";
    side.pages = m.mineSide;
    // Drops that ":" and, when there is a page, the space after it. Pages [M@40] and [N@10]
    // describe as ": M@40|N@10" and come back as "M@40|N@10"; no pages give "".
    return describe(side).substr(1 + (m.mineSide.empty() ? 0 : 1));
}

// The clashes by the name of what clashed in `base`, in name order.
std::vector<std::string> clashNames(const NotebookMerge& m, const Notebook& base) {
    std::vector<std::string> out;
    // Each clash id is matched against the notebook's own id, named "title", and against every
    // item of base; an id found in neither adds no name.
    for (const Uuid& id : m.clashes) {
        if (id == base.id) out.push_back("title");
        for (const Page& page : base.pages)
            for (const PageItem& item : page.items)
                if (item.id() == id) out.push_back(item.text()->text);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(NotebookMerge, TakesBothSidesByItem) {
    // Heights combine as the expectations show. Pushes add up, so c at 70 pushed 30 by theirs and
    // 20 by mine ends at 120. A note theirs added after b rides along with mine's push, so t at 55
    // becomes 79 when mine moves b and c down 24. When both sides change a note, theirs' text is
    // merged and mine's goes to mineSide. A removal against an edit keeps the edit and still
    // counts as a clash.
    const MergeCase cases[] = {
        {"untouched", none(), none(), "Tides: a@10,b@40,c@70|d@10", {}},
        {"both add to one page", add(0, 3, "t", 100), add(0, 3, "m", 130), "Tides: a@10,b@40,c@70,t@100,m@130|d@10", {}},
        {"theirs adds at a page's top", add(0, 0, "t", 5), none(), "Tides: t@5,a@10,b@40,c@70|d@10", {}},
        {"theirs adds between mine's", add(0, 2, "t", 55), add(0, 1, "m", 25), "Tides: a@10,m@25,b@40,t@55,c@70|d@10", {}},
        {"theirs edits", edit("b", "B"), none(), "Tides: a@10,B@40,c@70|d@10", {}},
        {"mine edits", none(), edit("b", "B"), "Tides: a@10,B@40,c@70|d@10", {}},
        {"both edit alike", edit("b", "B"), edit("b", "B"), "Tides: a@10,B@40,c@70|d@10", {}},
        {"both edit", edit("b", "T"), edit("b", "M"), "Tides: a@10,T@40,c@70|d@10", {"b"}, "M@40"},
        {"both edit on two pages", both(edit("b", "T"), edit("d", "U")), both(edit("d", "N"), edit("b", "M")),
         "Tides: a@10,T@40,c@70|U@10", {"b", "d"}, "M@40|N@10"},
        {"both edit, mine pushed down", edit("c", "T"), both(down("c", 20), edit("c", "M")), "Tides: a@10,b@40,T@70|d@10",
         {"c"}, "M@90"},
        {"theirs removes", removed("b"), none(), "Tides: a@10,c@70|d@10", {}},
        {"mine removes", none(), removed("b"), "Tides: a@10,c@70|d@10", {}},
        {"theirs removes what mine edited", removed("b"), edit("b", "M"), "Tides: a@10,M@40,c@70|d@10", {"b"}},
        {"mine removes what theirs edited", edit("b", "T"), removed("b"), "Tides: a@10,T@40,c@70|d@10", {"b"}},
        {"theirs removes what mine only pushed down", removed("c"), down("c", 30), "Tides: a@10,b@40|d@10", {}},
        {"theirs pushes down what mine edited", down("c", 30), edit("c", "M"), "Tides: a@10,b@40,M@100|d@10", {}},
        {"mine pushes down what theirs edited", edit("c", "T"), down("c", 20), "Tides: a@10,b@40,T@90|d@10", {}},
        {"both push down", down("c", 30), down("c", 20), "Tides: a@10,b@40,c@120|d@10", {}},
        {"theirs adds below what mine pushed down", add(0, 3, "t", 100), both(down("b", 24), down("c", 24)),
         "Tides: a@10,b@64,c@94,t@124|d@10", {}},
        {"theirs adds between what mine pushed down", add(0, 2, "t", 55), both(down("b", 24), down("c", 24)),
         "Tides: a@10,b@64,t@79,c@94|d@10", {}},
        {"a turn reads mine's note", none(), stamp("a", 1), "Tides: a#1@10,b@40,c@70|d@10", {}},
        {"a turn reads a note theirs pushed down", down("a", 5), stamp("a", 1), "Tides: a#1@15,b@40,c@70|d@10", {}},
        {"theirs' turn reads a note mine edits", stamp("b", 2), edit("b", "M"), "Tides: a@10,M@40,c@70|d@10", {}},
        {"mine's turn reads a note theirs edits", edit("b", "T"), stamp("b", 2), "Tides: a@10,T@40,c@70|d@10", {}},
        {"theirs carries c to page 2", carryC(), edit("a", "A"), "Tides: A@10,b@40|d@10,c@40", {}},
        {"theirs adds a page", addPage(1, "e"), add(1, 1, "m", 40), "Tides: a@10,b@40,c@70|e@10|d@10,m@40", {}},
        {"theirs drops a page", dropPage(1), none(), "Tides: a@10,b@40,c@70", {}},
        {"theirs drops a page mine wrote on", dropPage(1), add(1, 1, "m", 40), "Tides: a@10,b@40,c@70|m@40", {}},
        {"theirs retitles", retitle("Tides, newer"), edit("a", "A"), "Tides, newer: A@10,b@40,c@70|d@10", {}},
        {"both retitle", retitle("Tides, newer"), both(retitle("Sea"), add(1, 1, "m", 40)),
         "Tides, newer: a@10,b@40,c@70|d@10,m@40", {"title"}},
        {"each drops the page the other kept", dropPage(0), dropPage(1), "Tides: ", {}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh tides(), so one case's edits never reach the next; both
        // sides copy it and keep its ids for matching.
        const Notebook base = tides();
        Notebook theirs = base, mine = base;
        c.theirs(theirs);
        c.mine(mine);
        NotebookMerge m = NotebookMerge::of(NotebookPrint::of(base), theirs, mine);
        EXPECT_EQ(describe(m.merged), c.merged);
        EXPECT_EQ(clashNames(m, base), c.clashes);
        EXPECT_EQ(sideOf(m), c.mineSide);
        // clashed() must agree with there being any clash name, the title included.
        EXPECT_EQ(m.clashed(), !c.clashes.empty());
        EXPECT_EQ(m.merged.id, mine.id);
    }
}

// The notebook's own fields merge one by one; turns by date, their pages and where the
// learner reads following the pages they named.
TEST(NotebookMerge, FieldsAndTurnsOfBothSides) {
    Notebook base = tides();
    // One turn at date 100, reading page 1, the page that holds d.
    base.turns = {Turn{dateFromReference(100), "r", "note", "one", 1}};
    Notebook theirs = base, mine = base;
    theirs.step = 3;
    theirs.verdict = "right";
    // theirs' new first page shifts every base page up by one in theirs' numbering.
    theirs.pages.insert(theirs.pages.begin(), Page{});
    theirs.turns.push_back(Turn{dateFromReference(300), "r", "note", "three", 0});
    theirs.updated = dateFromReference(2600);
    mine.step = 2;
    mine.mode = "think";
    mine.turns.push_back(Turn{dateFromReference(200), "r", "note", "two", 0});
    mine.lastPage = 1;
    mine.updated = dateFromReference(2500);

    NotebookMerge m = NotebookMerge::of(NotebookPrint::of(base), theirs, mine);
    EXPECT_FALSE(m.clashed());
    // Both sides changed step, and theirs' 3 is expected over mine's 2; verdict and mode each come
    // from the one side that set them.
    EXPECT_EQ(m.merged.step, 3);
    EXPECT_EQ(m.merged.verdict, "right");
    EXPECT_EQ(m.merged.mode, "think");
    EXPECT_EQ(m.merged.updated, dateFromReference(2600));
    ASSERT_EQ(m.merged.pages.size(), 3u);
    EXPECT_EQ(m.merged.pages[1].id, base.pages[0].id);
    // d's page ends at index 2, after theirs' new page and base's first page, so mine's lastPage
    // of 1 becomes 2.
    EXPECT_EQ(m.merged.lastPage, 2);
    std::vector<std::pair<std::string, int64_t>> turns;
    for (const Turn& t : m.merged.turns) turns.push_back({t.reply, t.page});
    // Turns come in date order 100, 200, 300. Both one's page 1 and two's page 0 are numbered
    // without theirs' new first page, so they become 2 and 1. Three already names that new page 0
    // and stays there.
    EXPECT_EQ(turns, (std::vector<std::pair<std::string, int64_t>>{{"one", 2}, {"two", 1}, {"three", 0}}));
}

// Pages added before a turn's page on both sides move the page it names, each side its own
// way: the turn is still one turn, on its page among the merged notebook's.
TEST(NotebookMerge, ATurnWhosePageMovedOnBothSidesIsKeptOnce) {
    Notebook base = tides();
    base.turns = {Turn{dateFromReference(100), "r", "note", "one", 1}};
    // The page is tracked by id because both sides renumber it.
    const Uuid turnsPage = base.pages[1].id;
    Notebook theirs = base, mine = base;
    theirs.pages.insert(theirs.pages.begin(), Page{});
    // theirs calls the turn's page 2 after one page goes in before it, while mine calls it 3 after
    // two go in after page 0. The same turn thus differs between the sides only in its page
    // number.
    theirs.turns[0].page = 2;
    mine.pages.insert(mine.pages.begin() + 1, {Page{}, Page{}});
    mine.turns[0].page = 3;

    const NotebookMerge m = NotebookMerge::of(NotebookPrint::of(base), theirs, mine);
    ASSERT_EQ(m.merged.turns.size(), 1u);
    ASSERT_LT(size_t(m.merged.turns[0].page), m.merged.pages.size());
    // The single kept turn must index a merged page, and that page must be base's second.
    EXPECT_EQ(m.merged.pages[size_t(m.merged.turns[0].page)].id, turnsPage);
}

// Random edits on both sides of a notebook: whatever either side added or changed is in
// the merged notebook, or (where both touched it) in mine's side of the clash, which the
// caller keeps; what both removed is gone; an untouched side gives the other side's version.
TEST(NotebookMerge, NothingEitherSideWroteIsLost) {
    // Forty fixed seeds make every run reproducible, and SCOPED_TRACE reports the failing seed.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Gives 0 when n is 0, so the modulus never divides by zero; callers still check for empty
        // items before indexing.
        auto pick = [&](size_t n) { return size_t(rng() % std::max<size_t>(n, 1)); };
        // Counts every added note, so the texts n0, n1 and so on stay distinct across base and
        // both sides.
        int written = 0;
        auto randomEdits = [&](Notebook& nb, int count) {
            for (int e = 0; e < count; ++e) {
                Page& page = nb.pages[pick(nb.pages.size())];
                auto& items = page.items;
                // No case removes a page, so nb.pages never shrinks below tides()' two and
                // indexing a picked page stays in range.
                switch (rng() % 6) {
                // The page's index comes from its address within nb.pages, because addNote takes
                // an index.
                case 0: addNote(nb, size_t(&page - nb.pages.data()), pick(items.size() + 1), "n" + std::to_string(written++), double(pick(800))); break;
                case 1: if (!items.empty()) std::get<TextItem>(items[pick(items.size())].value).text += "+"; break;
                case 2: if (!items.empty()) items.erase(items.begin() + std::ptrdiff_t(pick(items.size()))); break;
                case 3: for (PageItem& item : items) std::get<TextItem>(item.value).y += 12; break;
                case 4: if (!items.empty()) std::get<TextItem>(items[pick(items.size())].value).turn = e; break;
                case 5: nb.pages.insert(nb.pages.begin() + std::ptrdiff_t(pick(nb.pages.size() + 1)), Page{}); break;
                }
            }
        };
        Notebook base = tides();
        // Base is itself edited at random first, so the sides start from a varied notebook rather
        // than plain tides().
        randomEdits(base, 12);
        Notebook theirs = base, mine = base;
        randomEdits(theirs, 8);
        randomEdits(mine, 8);
        const NotebookPrint b = NotebookPrint::of(base), t = NotebookPrint::of(theirs), m = NotebookPrint::of(mine);
        NotebookMerge merged = NotebookMerge::of(b, theirs, mine);
        const NotebookPrint out = NotebookPrint::of(merged.merged);

        std::set<Uuid> ids;
        for (const auto& item : out.items) EXPECT_TRUE(ids.insert(item.id).second) << "an item twice";
        auto clashed = [&](const Uuid& id) { return std::count(merged.clashes.begin(), merged.clashes.end(), id) > 0; };
        Notebook kept;
        // mineSide is wrapped in a notebook so it can be printed and searched like the others.
        kept.pages = merged.mineSide;
        const NotebookPrint keptPrint = NotebookPrint::of(kept);
        for (const NotebookPrint* side : {&t, &m}) {
            const NotebookPrint* other = side == &t ? &m : &t;
            for (const auto& item : side->items) {
                const auto* before = b.item(item.id);
                if (before && before->shape == item.shape) continue;  // not written, at most moved
                const auto* now = out.item(item.id);
                // Here `theirs` is the other side's print of the item, shadowing the notebook of
                // that name.
                const auto* theirs = other->item(item.id);
                // Added: in merged as written. Changed: in merged as this side or the other
                // side changed it. Else mine's, in mine's side of a clash.
                bool asWritten = now && now->shape == item.shape;
                bool asChanged = before && now && theirs && theirs->shape != before->shape && now->shape == theirs->shape;
                const auto* keptSide = keptPrint.item(item.id);
                // Only mine's writing may survive in mineSide, and only for an id the merge
                // reported as clashed.
                bool asKept = side == &m && clashed(item.id) && keptSide && keptSide->content == item.content;
                EXPECT_TRUE(asWritten || asChanged || asKept) << "lost what one side wrote";
            }
        }
        for (const auto& item : b.items) {
            // An item of base that neither side still holds must not reappear in the merge.
            bool bothRemoved = !t.item(item.id) && !m.item(item.id);
            EXPECT_FALSE(bothRemoved && out.item(item.id)) << "an item both removed came back";
        }
        // A merge against an untouched side must equal the other side's print exactly, checked for
        // mine and then for theirs.
        EXPECT_EQ(NotebookPrint::of(NotebookMerge::of(b, base, mine).merged), m);
        EXPECT_EQ(NotebookPrint::of(NotebookMerge::of(b, theirs, base).merged), t);
    }
}

// Each side removed a different page of a two-page notebook: the merge keeps a page, the
// same one on both sides (the first of base's), emptied, so that the two machines agree.
TEST(NotebookMerge, EachSideRemovingTheOtherPageKeepsTheSamePage) {
    const Notebook base = tides();
    Notebook first = base, second = base;
    // first removes d and then its emptied second page; second removes a, b and c and then its
    // first page.
    removeNote(first, "d");
    first.pages.erase(first.pages.begin() + 1);
    for (const char* text : {"a", "b", "c"}) removeNote(second, text);
    second.pages.erase(second.pages.begin());
    const NotebookPrint b = NotebookPrint::of(base);
    // The merge runs both ways round, so the kept page must not depend on which side is theirs.
    for (const auto& [theirs, mine] : {std::pair{&first, &second}, std::pair{&second, &first}}) {
        const Notebook merged = NotebookMerge::of(b, *theirs, *mine).merged;
        ASSERT_EQ(merged.pages.size(), 1u);
        EXPECT_EQ(merged.pages[0].id, base.pages[0].id);
        EXPECT_TRUE(merged.pages[0].items.empty());
        EXPECT_EQ(merged.lastPage, 0);
    }
}
