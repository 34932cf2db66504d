/*
 * Tests for the sheet's chrome. They cover when the outline beside the column is shown and how
 * wide it is, and where the selection bar stands against the selected words, the pane's edges and
 * the ink in view. They also check which outline row is current, how rows are built and drawn for
 * each entry kind, how the selection bar answers hover and clicks, and how the bar and the
 * writing-below button animate. Placement rules are checked by calling static functions with
 * hand-made rects, while Outline and SelectionBar are built, drawn into a Canvas and kept as PNGs.
 * The fixture registers fonts before each test so text is set with them.
 */
#include "page/PageTestSupport.h"
#include "sheet/SheetChromeShots.h"

#include "ink/Ink.h"
#include "platform/Canvas.h"
#include "platform/layers/LayerRender.h"
#include "sheet/SheetChrome.h"
#include "sheet/SheetChromeBar.h"
#include "sheet/SheetChromeMotion.h"
#include "sheet/SheetChromeOutline.h"

#include <gtest/gtest.h>


using namespace nolby;
using namespace nolby::testing;

namespace {

using Entry = SheetState::Entry;
using Kind = SheetState::Entry::Kind;

// Each entry gets a fresh random id, so two entries with the same text and y still differ.
Entry entry(Kind kind, std::string text, double y) { return Entry{Uuid::random(), kind, std::move(text), y}; }

// Headings at the given sheet ys, for cases where only an entry's y matters.
std::vector<Entry> entriesAt(std::initializer_list<double> ys) {
    std::vector<Entry> out;
    for (double y : ys) out.push_back(entry(Kind::heading, "Heading", y));
    return out;
}

// Fonts are registered in SetUp so every test in this fixture measures and draws text with them.
class Chrome : public ::testing::Test {
protected:
    void SetUp() override { registerFonts(); }
};

// A default layout with only its column's left edge set, which is all the outline cases vary.
SheetLayout columnAt(double x) {
    SheetLayout l;
    l.x = x;
    return l;
}

// A selection bar of about its real size.
constexpr Size kBar{330, 34};

}  // namespace

// The column must start past 230 and there must be at least two entries. The width pins agree with
// x − 76 (231 gives 155, 316 gives 240), and at 600 the width stays at 240.
TEST_F(Chrome, TheOutlineNeedsRoomTwoEntriesAndLeave) {
    const struct {
        bool allowed;
        std::optional<double> x;
        size_t entries;
        bool shown;
    } cases[] = {
        {true, 231, 2, true},  {true, 230, 2, false}, {true, 231, 1, false},
        {false, 400, 9, false}, {true, std::nullopt, 9, false}, {true, 500, 50, true},
    };
    // Without an x the layout stays empty, so outlineShown sees no layout at all.
    for (const auto& c : cases) {
        std::optional<SheetLayout> layout;
        if (c.x) layout = columnAt(*c.x);
        EXPECT_EQ(SheetChrome::outlineShown(c.allowed, layout, c.entries), c.shown) << c.x.value_or(-1);
    }
    EXPECT_EQ(SheetChrome::outlineWidth(231), 155);
    EXPECT_EQ(SheetChrome::outlineWidth(316), 240);
    EXPECT_EQ(SheetChrome::outlineWidth(600), 240);
}

// In every case x is r.x − 6 (100 gives 94), held between 12 and W − 380. With W 300 the upper
// bound is −80 and wins over 12. Above is r.y − 44 (300 gives 256), allowed for r.y 121 (77) but
// not for 120, which goes below to maxY + 8 (140 + 8 = 148).
TEST_F(Chrome, TheBarStandsAboveLowWordsAndBelowHighOnes) {
    const struct {
        Rect r;
        double W;
        Point at;
    } cases[] = {
        {{100, 121, 80, 20}, 1000, {94, 77}},    // room above: 44 above the line
        {{100, 120, 80, 20}, 1000, {94, 148}},   // minY 120: 8 below it
        {{2, 300, 80, 20}, 1000, {12, 256}},     // never left of 12
        {{900, 300, 80, 20}, 1000, {620, 256}},  // never right of W − 380
        {{100, 300, 80, 20}, 300, {-80, 256}},   // narrower than 392: W − 380 wins
    };
    // The pane is 700 high and the ink list is empty here. writingBelowCentre(800, 600) pins the
    // button at half the width and 36 above the foot.
    for (const auto& c : cases) EXPECT_EQ(SheetChrome::barOrigin(c.r, c.W, 700, kBar, {}), c.at) << c.r.y << " " << c.W;
    EXPECT_EQ(SheetChrome::writingBelowCentre(800, 600), (Point{400, 564}));
}

// A line at y 300 to 320 with ink around it, in a pane 1000 × 700: the bar (330 × 34, at x
// 94) first tries 256 above and 328 below, then moves past the ink it would come within 4 of.
TEST_F(Chrome, TheBarStandsClearOfTheInkInView) {
    // Ink ending at y 252 leaves a 4-point gap above the bar's 256, so it stays put. Ink ending at
    // 252.5 leaves 3.5, which is too close.
    const Rect line{100, 300, 80, 20};
    const struct {
        const char* what;
        Rect r;
        std::vector<Rect> ink;
        double y;
    } cases[] = {
        {"no ink", line, {}, 256},
        {"ink 4 above the bar's place", line, {{90, 200, 500, 52}}, 256},
        {"ink 3.5 above it: the bar goes up past it, but below is nearer", line, {{90, 200, 500, 52.5}}, 328},
        {"ink the bar does not reach across", line, {{430, 262, 400, 30}}, 256},
        {"the line above: below the words", line, {{90, 262, 500, 30}}, 328},
        {"two lines above and two below: past them, below is nearer (58 to 68)",
         line, {{90, 236, 500, 30}, {90, 262, 500, 30}, {90, 318, 500, 30}, {90, 344, 500, 30}}, 378},
        {"two lines above and three below: past them, above is nearer (68 to 84)",
         line, {{90, 236, 500, 30}, {90, 262, 500, 30}, {90, 318, 500, 30}, {90, 344, 500, 30}, {90, 370, 500, 30}}, 198},
        {"three lines below: above, past the line over the words",
         line, {{90, 262, 500, 30}, {90, 318, 500, 30}, {90, 344, 500, 30}, {90, 370, 500, 30}}, 224},
        {"ink everywhere: where it was first", line, {{0, 0, 1000, 700}}, 256},
        {"near the top, below the words and past the ink there", {100, 100, 80, 20}, {{90, 124, 500, 30}}, 158},
        {"above would be too high: below", {100, 130, 80, 20}, {{90, 100, 500, 30}}, 158},
        {"below would pass the foot: above", {100, 640, 80, 20}, {{90, 604, 500, 30}}, 566},
    };
    // Every case keeps x at 94; only the bar's y changes with the ink.
    for (const auto& c : cases) EXPECT_EQ(SheetChrome::barOrigin(c.r, 1000, 700, kBar, c.ink), (Point{94, c.y})) << c.what;
}

// With viewport 800, every case fits a line at scrollY + 280. At scroll 300 the line is 580, past
// 400 but short of 900, so row 0 is current. With no entries, or none reached, there is no current
// row.
TEST_F(Chrome, TheCurrentRowIsTheLastEntryPastAThirdOfTheView) {
    const struct {
        std::vector<Entry> entries;
        double scrollY, viewport;
        std::optional<size_t> current;
    } cases[] = {
        {entriesAt({100, 300, 500}), 0, 800, 0},            // the line is at 280
        {entriesAt({100, 280, 500}), 0, 800, 1},            // at the line counts
        {entriesAt({400, 900}), 0, 800, std::nullopt},      // before scrolling: none yet
        {entriesAt({400, 900}), 300, 800, 0},
        {entriesAt({400, 900}), 700, 800, 1},
        {{}, 0, 800, std::nullopt},
    };
    // The scroll is printed so a failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(Outline::current(c.entries, c.scrollY, c.viewport), c.current) << c.scrollY;
}

// Fifty headings 100 apart, of which only the first forty become rows.
TEST_F(Chrome, AnOutlineListsTheFirstFortyEntries) {
    std::vector<Entry> fifty;
    for (int i = 0; i < 50; ++i) fifty.push_back(entry(Kind::heading, "Row " + std::to_string(i), 100.0 * i));
    const Outline o(fifty, Mag::red, 200, 0, 800);
    ASSERT_EQ(o.rows().size(), 40u);  // 40 of 50
    EXPECT_EQ(o.rows().back().text.lines[0].run.text, "Row 39");
    EXPECT_EQ(o.heading().lines[0].run.text, "IN THIS ISSUE");
    // Rows stand 9 apart under the heading and its 3 below.
    EXPECT_NEAR(o.rows()[0].frame.y, o.heading().height() + 3 + 9, 1e-9);
    // Consecutive rows are separated by exactly 9 below the previous row's foot.
    EXPECT_NEAR(o.rows()[1].frame.y, o.rows()[0].frame.maxY() + 9, 1e-9);
    // A point 4.5 below row 2 lies midway in the 9 gap and so hits no row.
    EXPECT_EQ(o.rowAt({5, o.rows()[2].frame.midY()}), 2u);
    EXPECT_EQ(o.rowAt({5, o.rows()[2].frame.maxY() + 4.5}), std::nullopt);
}

// The accent comes from the red ink's hex, so the dive row's colour can be compared with it.
TEST_F(Chrome, OutlineRowsByKind) {
    const Color accent = Color::hex(Mag::inks("red").a);
    const std::vector<Entry> entries = {entry(Kind::heading, "Why entropy grows", 0),
                                        entry(Kind::question, "what is a microstate", 200),
                                        entry(Kind::dive, "heat death", 900)};
    // Entries at 0, 200 and 900 against a line at 280: the question at 200 is the last one
    // reached.
    const Outline o(entries, accent, 220, 0, 800);  // the line at 280: the question is current
    ASSERT_EQ(o.rows().size(), 3u);
    // std::tie binds references, so these names refer to the outline's rows without copying them.
    const auto& [heading, question, dive] = std::tie(o.rows()[0], o.rows()[1], o.rows()[2]);
    EXPECT_EQ(heading.color, Mag::black.withAlpha(0.6));
    EXPECT_EQ(heading.textAt.x, 0);
    EXPECT_TRUE(question.current);
    EXPECT_EQ(question.color, Ink::learner.withAlpha(0.95));
    EXPECT_EQ(question.textAt.x, 10);
    // rfind at position 0 tests a prefix: a question's text begins with an opening quotation mark.
    EXPECT_EQ(question.text.lines[0].run.text.rfind("\u201Cwhat", 0), 0u);
    EXPECT_EQ(dive.color, accent.withAlpha(0.75));
    ASSERT_TRUE(dive.icon);
    EXPECT_GT(dive.textAt.x, 6);
    EXPECT_FALSE(heading.icon);
    // At most two lines, cut short.
    const Outline longRow({entry(Kind::heading, std::string(40, 'w') + " " + std::string(40, 'w') + " more words here", 0),
                           entry(Kind::heading, "x", 10)},
                          accent, 120, 0, 800);
    EXPECT_LE(longRow.rows()[0].text.lines.size(), 2u);

    // The third argument is 2, and the pixel reads below double the point coordinates accordingly.
    Canvas c(240, o.height() + 4, 2);
    c.fill(Ink::paper);
    o.draw(c.cr());
    keepPng(c, "sheet-outline.png");
}

TEST_F(Chrome, TheSelectionBarRunsItsActionsAndTracksHover) {
    int explained = 0, deeper = 0;
    SelectionBar bar([&] { ++explained; }, [&] { ++deeper; });
    const Size s = bar.size();
    EXPECT_LT(s.width, 380);  // it fits the room the pane keeps for it
    EXPECT_NEAR(bar.explainFrame().x, 3, 1e-9);
    EXPECT_NEAR(bar.dividerFrame().h, 16, 1e-9);
    EXPECT_NEAR(bar.deeperFrame().x, bar.dividerFrame().maxX() + 2, 1e-9);
    EXPECT_NEAR(bar.hintFrame().maxX() + 3, s.width, 1e-9);

    const Point onExplain{bar.explainFrame().midX(), bar.explainFrame().midY()};
    const Point onDeeper{bar.deeperFrame().midX(), bar.deeperFrame().midY()};
    // hover returns true only when the hovered state changes. The repeated hover returns false,
    // and nullopt clears the hover.
    EXPECT_TRUE(bar.hover(onExplain));
    EXPECT_TRUE(bar.explainButton().over);
    EXPECT_FALSE(bar.hover(onExplain));
    EXPECT_TRUE(bar.hover(std::nullopt));
    EXPECT_FALSE(bar.explainButton().over);
    EXPECT_EQ(bar.help(onDeeper), SelectionBar::kDeeperHelp);
    EXPECT_EQ(bar.help(onExplain), "The tutor explains these words, right here");

    // A click on either button runs its callback once and returns true; a click on the hint does
    // neither.
    EXPECT_TRUE(bar.click(onExplain));
    EXPECT_TRUE(bar.click(onDeeper));
    EXPECT_FALSE(bar.click({bar.hintFrame().midX(), bar.hintFrame().midY()}));
    EXPECT_EQ(explained, 1);
    EXPECT_EQ(deeper, 1);

    bar.hover(onDeeper);
    const WritingBelowButton writing;
    const Rect w = writing.frameAround({200, 80});
    EXPECT_NEAR(w.midX(), 200, 1e-9);
    EXPECT_NEAR(w.midY(), 80, 1e-9);
    Canvas c(420, 120, 2);
    c.fill(Ink::paper);
    {
        draw::Saved saved(c.cr());
        draw::translate(c.cr(), 20, 10);
        bar.draw(c.cr());
    }
    writing.draw(c.cr(), w);
    keepPng(c, "sheet-selection-bar.png");
    // The glass is lighter than the paper; the label's ink is dark.
    const Color glass = c.pixel(2 * 23, 2 * (10 + static_cast<int>(s.height) / 2));
    EXPECT_GT(glass.r + glass.g + glass.b, Ink::paper.r + Ink::paper.g + Ink::paper.b - 0.01);
}

// Shown at time 10, opacity rises from 0 to reach 1 by 10.16, and scale starts at 0.96 and reaches
// 1 by 10.2. Hidden at 11, opacity falls to 0 by 11.16, and the layer counts as invisible by 11.2.
TEST_F(Chrome, TheBarGrowsAndFadesInOverASixthOfASecond) {
    DrawnLayer layer;
    layer.opacity = 0;
    ChromeMotion::bar(layer, true, 10);
    EXPECT_NEAR(layer.presentedNumber(KeyPath::opacity, 10), 0, 1e-9);
    EXPECT_NEAR(layer.presentedNumber(KeyPath::transformScale, 10), 0.96, 1e-9);
    EXPECT_GT(layer.presentedNumber(KeyPath::opacity, 10.08), 0.5);  // ease-out: more than half at half time
    EXPECT_NEAR(layer.presentedNumber(KeyPath::opacity, 10.16), 1, 1e-9);
    EXPECT_NEAR(layer.presentedNumber(KeyPath::transformScale, 10.2), 1, 1e-9);
    EXPECT_TRUE(ChromeMotion::visible(layer, 10));

    ChromeMotion::bar(layer, false, 11);
    EXPECT_NEAR(layer.presentedNumber(KeyPath::opacity, 11), 1, 1e-9);
    EXPECT_NEAR(layer.presentedNumber(KeyPath::opacity, 11.16), 0, 1e-9);
    EXPECT_FALSE(ChromeMotion::visible(layer, 11.2));
}

// The settle time is taken from the opacity spring from 0 to 1. The offset starts at 60, is within
// 0.15 of 0 at that time, exactly 0 just after, and is no longer animating. Hiding runs the same
// time back to 60.
TEST_F(Chrome, WritingBelowSpringsInFromTheBottomEdge) {
    DrawnLayer layer;
    layer.opacity = 0;
    ChromeMotion::writingBelow(layer, true, 60, 5);
    EXPECT_NEAR(layer.presentedTransform(5).ty, 60, 1e-9);
    const double settled = ChromeMotion::spring(KeyPath::opacity, 0.0, 1.0).duration;
    EXPECT_LT(settled, 1.5);
    EXPECT_NEAR(layer.presentedTransform(5 + settled).ty, 0, 0.15);  // within the envelope's 0.1 %
    EXPECT_EQ(layer.presentedTransform(5 + settled + 0.01).ty, 0);
    EXPECT_LT(layer.presentedTransform(5.2).ty, 20);
    EXPECT_FALSE(layers::animating(layer, 5 + settled + 0.01));

    ChromeMotion::writingBelow(layer, false, 60, 20);
    EXPECT_NEAR(layer.presentedTransform(20 + settled).ty, 60, 0.15);
    EXPECT_FALSE(ChromeMotion::visible(layer, 20 + settled + 0.01));
}
