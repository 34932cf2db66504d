// The note being typed as content of its page: page flow moves it with what it stands among
// (its ring only with the words it circles), its gap following so that the room it keeps is
// kept, and carries it overleaf when it runs past the bottom margin, alone or with the
// content around it, where it goes on being typed and becomes one undo step of that page.
#include "NoteTestSupport.h"

#include <gtest/gtest.h>

using namespace nolby;
using namespace nolby::test;

namespace {

constexpr double kLine = 17 * 1.42;

// A block whose ink is primed from `top` to `bottom`, put on a page.
BlockItem put(NotebookModel& m, int page, double top, double bottom) {
    BlockItem b = paragraph(top);
    primeInk(m, b, top, bottom);
    m.mutate(page, false, [&](std::vector<PageItem>& items) { items.emplace_back(b); });
    return b;
}

// Opens a note at y on a page, as the sheet opens one.
void openAt(NotebookModel& m, int page, double y, std::optional<Rect> anchor = std::nullopt) {
    NotebookModel::Editing e;
    e.page = page;
    e.id = Uuid::random();
    e.x = 28, e.y = y, e.width = 344;
    e.anchor = anchor;
    if (anchor) e.about = "those";
    m.editing.set(e);
    m.openGap();
}

double topOf(NotebookModel& m, int page, const Uuid& id) {
    for (const PageItem& item : m.nb->pages.at(page).items)
        if (item.id() == id) return m.bounds(item).minY();
    return -1;
}

}  // namespace

TEST(OpenNoteFlow, APushMovesTheNoteWithWhatItStandsAmongAndItsGapKeepsItsRoom) {
    struct Case {
        const char* name;
        int page;     // the note's
        double from;  // the push's line
        std::optional<Rect> anchor;
        double y;                    // the note's y afterwards
        std::optional<double> ring;  // its ring's top afterwards
        double below;                // the top of what lies under it, once it has a second line
    };
    // The note is typed at 400 with content from 460 under it; the push moves by 50.
    const double under = 450 + 2 * kLine + 18;
    const Case cases[] = {
        {"pushed from above it", 0, 300, std::nullopt, 450, std::nullopt, under},
        {"pushed from its own top", 0, 400.5, std::nullopt, 450, std::nullopt, under},
        {"pushed from just under its top", 0, 401, std::nullopt, 400, std::nullopt, under},
        {"on another page", 1, 300, std::nullopt, 400, std::nullopt, 400 + 2 * kLine + 18},
        {"its ring on words above the line stays", 0, 300, Rect{100, 250, 60, 16}, 450, 250, under},
        {"its ring on words below the line goes along", 0, 300, Rect{100, 350, 60, 16}, 450, 400, under},
    };
    for (const Case& c : cases) {
        ModelRig rig;
        NotebookModel& m = rig.open(notebookOf({{}, {}}));
        put(m, 0, 200, 240);
        const BlockItem below = put(m, c.page, 460, 500);  // clear of the note's room: the gap leaves it
        openAt(m, c.page, 400, c.anchor);
        m.push(0, c.from, 50);
        const NotebookModel::Editing& e = *m.editing.get();
        EXPECT_EQ(e.y, c.y) << c.name;
        if (c.ring) {
            EXPECT_EQ(e.anchor->minY(), *c.ring) << c.name;
        }

        // A second line: what lies under the note is kept 18 under it, and no farther.
        type(m, "a\nb");
        EXPECT_NEAR(topOf(m, c.page, below.id), c.below, 1e-9) << c.name;
    }
}

TEST(OpenNoteFlow, ANotePastTheBottomMarginGoesOverleafAloneOrWithItsContent) {
    struct Case {
        const char* name;
        double noteY, contentTop;  // content from contentTop, 80 high
        double y;                  // the note's y on the carry page
        bool contentToo;
    };
    // The note is typed at 690 and pushed 60 from 500 on a page 869 tall: its foot passes the
    // overflow line (767), and it goes to the top margin (104) of a carry page.
    const Case cases[] = {
        {"alone, what stands above it stays", 690, 520, 104, false},
        {"with what stands under it", 690, 740, 104, true},
    };
    for (const Case& c : cases) {
        ModelRig rig;
        NotebookModel& m = rig.open(notebookOf({{}}));
        put(m, 0, 200, 240);
        const BlockItem content = put(m, 0, c.contentTop, c.contentTop + 80);
        openAt(m, 0, c.noteY);
        type(m, "halves");
        m.push(0, 500, 60);
        ASSERT_EQ(m.nb->pages.size(), 2u) << c.name;
        EXPECT_TRUE(m.nb->pages[1].carry.value_or(false));
        ASSERT_TRUE(m.editing.get()) << c.name;
        EXPECT_EQ(m.editing.get()->page, 1) << c.name;
        EXPECT_EQ(m.editing.get()->y, c.y) << c.name;
        EXPECT_EQ(topOf(m, 1, content.id) >= 0, c.contentToo) << c.name;

        // Typed on there and sent: stored on the carry page; undone, it goes and the carried
        // content stays where page flow put it.
        type(m, " and quarters");
        m.commitEditing();
        const std::vector<PageItem> carried = m.nb->pages[1].items;
        ASSERT_FALSE(carried.empty());
        ASSERT_TRUE(carried.back().text()) << c.name;
        EXPECT_EQ(carried.back().text()->text, "halves and quarters");
        EXPECT_EQ(carried.back().text()->y, c.y);
        ASSERT_TRUE(m.undo());
        std::vector<PageItem> without = carried;
        without.pop_back();
        ASSERT_EQ(m.nb->pages.size(), c.contentToo ? 2u : 1u) << c.name;
        if (c.contentToo) {
            EXPECT_EQ(m.nb->pages[1].items, without) << c.name;
        }
        EXPECT_EQ(m.nb->pages[0].items.size(), c.contentToo ? 1u : 2u) << c.name;
    }
}
