// A large notebook's sheet opens with its far pages' bands guessed: the pages near the view are
// exact, the rest are laid out behind the first frame, and the view holds still meanwhile; a
// scroll or a jump onto a far page finds it exact before it is drawn.
#include "SheetTestSupport.h"
#include "platform/Unicode.h"
#include "sheet/SheetBands.h"

#include <gtest/gtest.h>

#include <cairo.h>

using namespace nolby;
using namespace nolby::test;

namespace {

// Forty pages of handwriting: a long note, a short one and a pen stroke each, the last page
// the one the notebook was left on.
Notebook bandsNotebook() {
    std::vector<std::vector<PageItem>> pages;
    for (int p = 0; p < 40; ++p) {
        std::string text;
        for (int k = 0; k <= p % 5; ++k) text += "the tide comes in twice a day, pulled by the moon; ";
        StrokeItem stroke{{40, 420, 0.5, 90, float(440 + p), 0.6, 160, 430, 0.4}, "blue", 2.4, "pen"};
        pages.push_back({note(110 + 3 * p, text), note(330, "page " + std::to_string(p)), stroke});
    }
    Notebook n = notebookOf(pages);
    n.lastPage = 39;
    return n;
}

// The page point at the view's top.
SheetLayout::PagePoint bandsViewTop(SheetRig& r) {
    const SheetLayout* l = r.sheet->layout();
    return *l->page({l->x, r.host.y()});
}

void paintBandsOnce(SheetRig& r) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1000, 800);
    cairo_t* cr = cairo_create(surface);
    r.sheet->paint(cr, r.scheduler().now());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// The layout of the same notebook made exact throughout, in a model of its own.
SheetLayout exactBandsLayout(const Notebook& n, double head) {
    ModelRig rig;
    NotebookModel& m = rig.open(n);
    return SheetLayout(m, 1000, 800, head);
}

// The view painted at the scheduler's time, as bytes.
std::vector<unsigned char> bandsViewPixels(SheetRig& r) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1000, 800);
    cairo_t* cr = cairo_create(surface);
    r.sheet->paint(cr, r.scheduler().now());
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<unsigned char> bytes(data, data + size_t(cairo_image_surface_get_stride(surface)) * 800);
    cairo_surface_destroy(surface);
    return bytes;
}

}  // namespace

// One tall page of three notes far apart, opened at its last: only the note near the view is
// rasterised for the first frame; the others are drawn as a scroll comes near them, before
// they show, and the view then looks as it does where every note was drawn at once.
TEST(SheetBands, APageDrawsOnlyTheItemsNearTheViewUntilAScrollComesNearTheRest) {
    const std::string text = "the tide comes in twice a day, pulled by the moon; ";
    const Notebook n = notebookOf({{note(40, text), note(1500, text), note(2900, text)}}, 3000);
    SheetRig r, whole;
    r.open(n);
    whole.open(n);
    r.show();
    whole.show();
    const std::vector<PageItem>& items = r.model().nb->pages[0].items;
    const auto drawn = [&] {
        std::vector<bool> has;
        const InkStageView& stage = *r.sheet->painter(0)->stage();
        for (const PageItem& item : items) has.push_back(stage.items().count(item.id()) > 0);
        return has;
    };
    ASSERT_TRUE(r.sheet->painter(0) && r.sheet->painter(0)->stage());
    EXPECT_EQ(drawn(), (std::vector<bool>{false, false, true}));
    // The sheet to compare with draws every note at once.
    whole.sheet->painter(0)->setShown(std::nullopt);
    EXPECT_EQ(whole.sheet->painter(0)->stage()->items().size(), 3u);

    // A frame drawn, its margin placed: the other notes lie farther away still.
    bandsViewPixels(r);
    r.scheduler().runPosted();
    EXPECT_EQ(drawn(), (std::vector<bool>{false, false, true}));

    // Scrolled to the middle note and to the top: each is drawn before the frame that shows it.
    const SheetLayout& l = *r.sheet->layout();
    const double middle = l.sheetY(*l.sliceOf(0), 1500) - 300;
    for (double to : {middle, 0.0}) {
        r.host.setScrollPosition(to);
        whole.host.setScrollPosition(to);
        EXPECT_EQ(bandsViewPixels(r), bandsViewPixels(whole)) << to;
    }
    EXPECT_EQ(drawn(), (std::vector<bool>{true, true, true}));
}

// The sheet opens where an exact one opens, with only the pages near the view laid out; once the
// far pages' bounds come in, its layout is the exact one, and through every step the view shows
// the same page point at its top.
TEST(SheetBands, FarBandsAreGuessedThenFilledInWithTheViewStill) {
    const Notebook n = bandsNotebook();
    SheetRig r;
    r.open(n);
    r.show(std::make_shared<FixedHead>(120));
    ASSERT_TRUE(r.sheet->placed());
    const SheetLayout first = *r.sheet->layout();
    ASSERT_FALSE(first.guessed.empty());
    EXPECT_TRUE(first.isGuessed(0));
    EXPECT_FALSE(first.isGuessed(39));
    // Nothing of the first page was laid out, not even for its bounds.
    for (const PageItem& item : r.model().nb->pages[0].items) {
        EXPECT_FALSE(r.model().cache->boundsStore().count(item.id()));
        EXPECT_FALSE(r.model().cache->store().count(item.id()));
    }
    // Every page drawn is exact.
    for (int page : r.sheet->hostedPages()) EXPECT_FALSE(first.isGuessed(page)) << page;

    // Where an exact sheet opens: the same page point at the view's top.
    SheetRig whole;
    whole.open(n);
    std::vector<int> all;
    for (int p = 0; p < 40; ++p) all.push_back(p);
    whole.model().prepareInkBounds(all);
    whole.show(std::make_shared<FixedHead>(120));
    ASSERT_TRUE(whole.sheet->layout()->guessed.empty());
    const SheetLayout::PagePoint opened = bandsViewTop(r);
    EXPECT_EQ(opened.index, bandsViewTop(whole).index);
    EXPECT_NEAR(opened.pt.y, bandsViewTop(whole).pt.y, 1e-9);

    // A frame starts the fill; each job's bounds come back on their own, and the view stays.
    paintBandsOnce(r);
    r.scheduler().runPosted();
    ASSERT_GT(r.scheduler().backgroundCount(), 0u);
    int jobs = 0;
    while (r.scheduler().backgroundCount() > 0) {
        r.scheduler().runBackground(0);
        r.scheduler().runPosted();
        ++jobs;
        const SheetLayout::PagePoint now = bandsViewTop(r);
        EXPECT_EQ(now.index, opened.index) << "after job " << jobs;
        EXPECT_NEAR(now.pt.y, opened.pt.y, 1e-9) << "after job " << jobs;
    }
    EXPECT_GT(jobs, 1);
    const SheetLayout& filled = *r.sheet->layout();
    EXPECT_TRUE(filled.guessed.empty());
    EXPECT_EQ(filled, exactBandsLayout(n, 120));
    EXPECT_EQ(filled, *whole.sheet->layout());
    EXPECT_EQ(r.host.y(), whole.host.y());
    EXPECT_EQ(r.state->outline.get(), whole.state->outline.get());
}

// A fill that had to wait for a relayout on its way (a change landing with the first frame)
// starts once that relayout has laid the sheet out, with no further frame: the fill never
// waits on painting, and the sheet ends exact.
TEST(SheetBands, AFillWaitingForARelayoutStartsWhenThatRelayoutLands) {
    const Notebook n = bandsNotebook();
    SheetRig r;
    r.open(n);
    r.show();
    ASSERT_FALSE(r.sheet->layout()->guessed.empty());
    paintBandsOnce(r);
    r.sheet->setNeedsRelayout();
    r.scheduler().drain();  // background jobs and posted work, and no frame
    EXPECT_TRUE(r.sheet->layout()->guessed.empty());
    EXPECT_EQ(*r.sheet->layout(), exactBandsLayout(n, 0));
}

// A scroll to the top and a jump from the outline onto a far page find those pages exact before
// they are drawn: a press there lands on the page and point the exact sheet maps it to.
TEST(SheetBands, ScrollsAndJumpsOntoFarPagesLandExact) {
    const Notebook n = bandsNotebook();
    const SheetLayout exact = exactBandsLayout(n, 0);
    SheetRig r;
    r.open(n);
    r.show();
    ASSERT_TRUE(r.sheet->layout()->isGuessed(0));

    r.host.setScrollPosition(0);
    const SheetLayout& top = *r.sheet->layout();
    EXPECT_FALSE(top.isGuessed(0));
    for (int page : r.sheet->hostedPages()) EXPECT_FALSE(top.isGuessed(page)) << page;
    ASSERT_TRUE(top.sliceOf(0));
    EXPECT_EQ(*top.sliceOf(0), *exact.sliceOf(0));
    const auto hit = r.sheet->layout()->pageInside({top.x + 50, 30});
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, *exact.pageInside({exact.x + 50, 30}));

    // The outline's row of page 20's short note, followed as its button does: the glide lands
    // with that note's ink 96 points down the view, as on the exact sheet.
    const Uuid wanted = n.pages[20].items[1].id();
    const std::vector<SheetState::Entry> rows = r.state->outline.get();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const SheetState::Entry& e) { return e.id == wanted; });
    ASSERT_NE(row, rows.end());
    ASSERT_TRUE(r.sheet->layout()->isGuessed(20));
    r.sheet->scrollTo(row->y - 96, true);
    r.scheduler().advance(0.6);
    const SheetLayout& there = *r.sheet->layout();
    ASSERT_FALSE(there.isGuessed(20));
    const SheetLayout::Slice* slice = there.sliceOf(20);
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->top, exact.sliceOf(20)->top);
    EXPECT_EQ(slice->height, exact.sliceOf(20)->height);
    const Rect ink = r.model().inkBounds(n.pages[20].items[1]);
    // The guess put the note's top where the note stands; its ink begins within a few points.
    EXPECT_NEAR(there.sheetY(*slice, ink.minY()) - r.host.y(), 96, 8);
    // A press on the note's first line lands on page 20, at the point the exact sheet gives.
    const Point press{there.x + there.scale * (ink.minX() + 5), there.sheetY(*slice, ink.minY() + 8)};
    const auto pressed = there.pageInside(press);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed->index, 20);
    const Point sameOnExact{press.x, exact.sheetY(*exact.sliceOf(20), ink.minY() + 8)};
    EXPECT_EQ(pressed->pt.x, exact.pageInside(sameOnExact)->pt.x);
    EXPECT_NEAR(pressed->pt.y, exact.pageInside(sameOnExact)->pt.y, 1e-9);
}

// The guesses: a note by its place, width and length; a stroke by its points; a block by its
// stored place and height.
TEST(SheetBands, GuessesFromWhatItemsStore) {
    TextItem shortNote = note(200, "a few words");
    EXPECT_EQ(SheetBands::guess(shortNote, 400), (Rect{28, 200, 300, 1.42 * 17}));
    std::string text(1200, 'x');
    const Rect tall = SheetBands::guess(note(100, text), 400);
    EXPECT_EQ(tall.minY(), 100);
    EXPECT_EQ(tall.height(), 34 * 1.42 * 17);  // 1200 × 8.5 / 300 wraps to 34 lines
    StrokeItem stroke{{40, 300, 0.5, 90, 330, 0.6}, "blue", 2, "pen"};
    EXPECT_EQ(SheetBands::guess(stroke, 400), (Rect{38, 298, 54, 34}));
    BlockItem block = paragraph(150);
    block.h = 40;
    EXPECT_EQ(SheetBands::guess(block, 400), (Rect{24, 150, 352, 40}));
    EXPECT_TRUE(SheetBands::guess(StrokeItem{}, 400).isNull());
}

// An outline row shows two lines at most: of a long note it keeps the first characters, trimmed,
// and a short note's whole text.
TEST(SheetBands, OutlineRowsKeepALongNotesFirstCharacters) {
    std::string text = "  ";
    while (text.size() < 3000) text += "é tide ";
    SheetRig r;
    r.open(notebookOf({{note(100, text), note(300, "  why is that?\n")}}));
    r.show();
    const std::vector<SheetState::Entry> rows = r.state->outline.get();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, unicode::prefix(text.substr(2), 160));
    EXPECT_EQ(unicode::graphemeCount(rows[0].text), 160u);
    EXPECT_EQ(rows[1].text, "why is that?");
}
