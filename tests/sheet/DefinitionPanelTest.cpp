// The definition panel's text for what a look-up found, where the panel goes on a screen,
// and how its long entries scroll.
#include "sheet/DefinitionPanel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nolby;
using LineKind = DefinitionLine::Kind;
using Finding = Dictionary::Found;

namespace {

Finding mice() {
    Finding f;
    f.kind = Finding::Kind::entries;
    f.phrase = "mice";
    f.entries = {{"mouse",
                  {{Dictionary::PartOfSpeech::noun,
                    {{"a small rodent", "\u201Ca mouse ran\u201D", {}}, {"a pointing device", "", {"computer mouse"}}}},
                   {Dictionary::PartOfSpeech::verb, {{"to hunt mice", "", {}}}}}},
                 {"mice", {{Dictionary::PartOfSpeech::noun, {{"an invented sense", "", {"a", "b"}}}}}}};
    return f;
}

// The contrast of a colour laid over an opaque background, by the usual measure for text on
// screens (relative luminance in sRGB, (lighter + 0.05) / (darker + 0.05)).
double contrast(Color fg, Color bg) {
    auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    auto luminance = [&](Color c) { return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b); };
    const Color over{fg.a * fg.r + (1 - fg.a) * bg.r, fg.a * fg.g + (1 - fg.a) * bg.g, fg.a * fg.b + (1 - fg.a) * bg.b, 1};
    const double a = luminance(over), b = luminance(bg);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool inside(const Rect& r, const Rect& within) {
    return r.minX() >= within.minX() && r.minY() >= within.minY() && r.maxX() <= within.maxX() && r.maxY() <= within.maxY();
}

// A panel whose entry has `senses` senses.
DefinitionPanel panelOf(int senses) {
    Finding f = mice();
    f.entries.resize(1);
    f.entries[0].meanings.resize(1);
    f.entries[0].meanings[0].senses.assign(size_t(senses), {"a sense of some length to be set in a line", "", {}});
    return DefinitionPanel(DefinitionText::of(f), 17);
}

}  // namespace

TEST(DefinitionText, LinesForEachFinding) {
    const DefinitionText found = DefinitionText::of(mice());
    EXPECT_FALSE(found.search);
    EXPECT_EQ(found.lines, (std::vector<DefinitionLine>{
                               {LineKind::phrase, "mice"},
                               {LineKind::headword, "mouse"},  // not the phrase: named
                               {LineKind::part, "noun"},
                               {LineKind::sense, "a small rodent", 1},
                               {LineKind::example, "\u201Ca mouse ran\u201D"},
                               {LineKind::sense, "a pointing device", 2},
                               {LineKind::synonyms, "Synonyms: computer mouse"},
                               {LineKind::part, "verb"},
                               {LineKind::sense, "to hunt mice", 1},  // numbered again in each part
                               {LineKind::part, "noun"},              // the phrase's own entry: no headword line
                               {LineKind::sense, "an invented sense", 1},
                               {LineKind::synonyms, "Synonyms: a, b"},
                           }));

    Finding none{Finding::Kind::noEntry, "xyzzy", {}};
    const DefinitionText missing = DefinitionText::of(none);
    EXPECT_TRUE(missing.search);
    EXPECT_EQ(missing.lines, (std::vector<DefinitionLine>{{LineKind::phrase, "xyzzy"}, {LineKind::message, DefinitionText::kNoEntry}}));
    none.kind = Finding::Kind::noDictionary;
    const DefinitionText uninstalled = DefinitionText::of(none);
    EXPECT_TRUE(uninstalled.search);
    EXPECT_EQ(uninstalled.lines, (std::vector<DefinitionLine>{{LineKind::phrase, "xyzzy"},
                                                              {LineKind::message, DefinitionText::kNoDictionary},
                                                              {LineKind::message, DefinitionText::kInstall}}));
    EXPECT_TRUE(DefinitionText::of(Finding{}).lines.empty());  // nothing to show at all
}

TEST(DefinitionText, AHeadwordDifferingOnlyInCaseIsNotNamedAgain) {
    Finding f{Finding::Kind::entries, "Shaded", {{"shaded", {{Dictionary::PartOfSpeech::adjective, {{"darkened", "", {}}}}}},
                                                 {"shade", {{Dictionary::PartOfSpeech::verb, {{"to darken", "", {}}}}}}}};
    EXPECT_EQ(DefinitionText::of(f).lines, (std::vector<DefinitionLine>{{LineKind::phrase, "Shaded"},
                                                                       {LineKind::part, "adjective"},
                                                                       {LineKind::sense, "darkened", 1},
                                                                       {LineKind::headword, "shade"},
                                                                       {LineKind::part, "verb"},
                                                                       {LineKind::sense, "to darken", 1}}));
    f.phrase = "O\u2019clock";
    f.entries[0].headword = "o'clock";
    EXPECT_EQ(DefinitionText::of(f).lines[1], (DefinitionLine{LineKind::part, "adjective"}));
}

// Small text needs 4.5:1 against its background: every line of the panel has it, light and
// dark, the numbers and the button's label too.
TEST(DefinitionPanel, EveryLineStandsOutFromThePaper) {
    for (bool dark : {false, true}) {
        const DefinitionPanel::Colors c = DefinitionPanel::Colors::of(dark);
        for (LineKind kind : {LineKind::phrase, LineKind::headword, LineKind::part, LineKind::sense, LineKind::example,
                              LineKind::synonyms, LineKind::message})
            EXPECT_GE(contrast(c.text(kind), c.paper), 4.5) << dark << " " << int(kind);
        EXPECT_GE(contrast(c.number, c.paper), 4.5) << dark;
    }
}

TEST(DefinitionPanel, PlacedWithItsPhraseOnTheWordsBaselineWithinTheScreen) {
    const DefinitionPanel small = panelOf(2), tall = panelOf(60);
    ASSERT_LT(small.contentHeight(), 200);
    ASSERT_GT(tall.contentHeight(), DefinitionPanel::kMostHeight);
    const Rect screen{0, 24, 1600, 876};  // a top bar takes 24
    const double w = small.width(), m = DefinitionPanel::kScreenMargin, gap = DefinitionPanel::kGap;
    struct Case {
        const DefinitionPanel* panel;
        Point baseline;
        Rect expected;  // NaN: the phrase sits on the baseline there
    };
    const double on = NAN;
    const Case cases[] = {
        // Room all round: the phrase covers the word on its baseline.
        {&small, {400, 300}, {on, on, w, small.contentHeight()}},
        {&tall, {400, 300}, {on, on, w, DefinitionPanel::kMostHeight}},
        // At the right and left edges: moved in, still on the baseline's height.
        {&small, {1590, 300}, {1600 - m - w, on, w, small.contentHeight()}},
        {&small, {2, 300}, {m, on, w, small.contentHeight()}},
        // Low on the screen: shortened to the room below while that is enough...
        {&tall, {400, 600}, {on, on, w, 900 - m - (600 - tall.baseline().y)}},
        // ...else flipped above the word, its foot just over the word's top (an em, 17
        // points, above the baseline), never over the word itself.
        {&tall, {400, 800}, {on, 800 - 17 - gap - DefinitionPanel::kMostHeight, w, DefinitionPanel::kMostHeight}},
        {&small, {400, 895}, {on, 895 - 17 - gap - small.contentHeight(), w, small.contentHeight()}},
        // Above the screen's top (a word under the top bar): brought down into it.
        {&small, {400, 10}, {on, 24 + m, w, small.contentHeight()}},
    };
    for (const Case& c : cases) {
        const Rect r = c.panel->placed(c.baseline, screen);
        const Point b = c.panel->baseline();
        SCOPED_TRACE(testing::Message() << c.baseline.x << "," << c.baseline.y);
        EXPECT_DOUBLE_EQ(r.x, std::isnan(c.expected.x) ? c.baseline.x - b.x : c.expected.x);
        EXPECT_DOUBLE_EQ(r.y, std::isnan(c.expected.y) ? c.baseline.y - b.y : c.expected.y);
        EXPECT_DOUBLE_EQ(r.w, c.expected.w);
        EXPECT_DOUBLE_EQ(r.h, c.expected.h);
        // Never over the word (from an em above its baseline to its descent), always on the screen.
        EXPECT_TRUE(r.maxY() <= c.baseline.y - 17 || r.y >= c.baseline.y - b.y);
        EXPECT_TRUE(inside(r, screen.insetBy(m, m)));
    }
    // On a screen too small for either side, the side with more room, the head at least shown.
    const Rect tiny{0, 0, 500, 120};
    for (double y : {30.0, 60.0, 100.0}) {
        const Rect r = tall.placed({100, y}, tiny);
        EXPECT_TRUE(inside(r, tiny.insetBy(m, m))) << y;
        EXPECT_GE(r.h, tall.headHeight()) << y;
    }
}

TEST(DefinitionPanel, ALongEntryScrollsUnderItsHead) {
    const DefinitionPanel small = panelOf(2), tall = panelOf(60);
    EXPECT_EQ(small.mostScroll(small.contentHeight()), 0);
    EXPECT_DOUBLE_EQ(tall.mostScroll(400), tall.contentHeight() - 400);
    // The head holds the phrase (set at the size it is given) and stays put.
    EXPECT_GT(tall.headHeight(), 17);
    EXPECT_LT(tall.headHeight(), 60);
    EXPECT_GT(DefinitionPanel(DefinitionText::of(mice()), 34).headHeight(), tall.headHeight() + 15);
    // Only a panel without an entry has the button, and it scrolls with the body.
    EXPECT_FALSE(tall.searchFrame(0));
    const DefinitionPanel none(DefinitionText::of(Finding{Finding::Kind::noEntry, "xyzzy", {}}), 17);
    ASSERT_TRUE(none.searchFrame(0));
    EXPECT_GT(none.searchFrame(0)->y, none.headHeight());
    EXPECT_DOUBLE_EQ(none.searchFrame(10)->y, none.searchFrame(0)->y - 10);
    EXPECT_LE(none.searchFrame(0)->maxY(), none.contentHeight());
    // A long phrase widens the panel, within bounds.
    EXPECT_EQ(small.width(), DefinitionPanel::kWidth);
    const DefinitionPanel wide(DefinitionText::of(Finding{Finding::Kind::noEntry, std::string(60, 'm'), {}}), 17);
    EXPECT_EQ(wide.width(), DefinitionPanel::kMostWidth);
}
