// What the learner's word actions put over a page stands clear of the tutor's ink: the
// selection bar over selected words, and the arrow of the mark a deep dive leaves at them.
// Both through the issue view, with real double clicks and a real click on the bar.
#include "app/IssueViewRig.h"
#include "support/Screenshots.h"
#include "support/WindowEvents.h"

#include "ink/J.h"
#include "ink/ops/PhraseOp.h"
#include "sheet/SheetView.h"

#include <gtest/gtest.h>

namespace nolby::test {
namespace {

// Four lines of the tutor's at the paragraph size on a 600-point page.
constexpr const char* kParagraph =
    "Entropy measures how spread out energy is. I cannot tell you more than that here, but the idea "
    "is that heat flows from warm things to cold things and never back by itself, so a cup of tea "
    "cools down while the room around it warms up a very little.";

// Whether two rectangles share more than an edge.
bool overlap(const Rect& a, const Rect& b) { return !a.intersected(b).isEmpty(); }

IssuePane& paneOf(IssueViewRig& rig) { return *static_cast<IssuePane*>(rig.view->pane(0)); }

// Selects a word of page 0 with a double click, at `ms` on the window's clock, and lets the
// selection bar come.
void doubleClick(IssueViewRig& rig, const std::string& word, int ms) {
    const std::optional<QPoint> at = rig.onWord(0, word);
    ASSERT_TRUE(at) << word;
    windowDoubleClick(rig.view->windowHandle(), *at, ms);
    ASSERT_TRUE(paneOf(rig).scroll()->sheet().pointer().selection()) << word;
    rig.scheduler->advance(1);
    rig.rest();
}

// The word's box on page 0 (the first written so).
Rect boxOf(NotebookModel& m, const std::string& word) {
    for (const NotebookModel::Word& w : m.words(0))
        if (w.text == word) return w.rect;
    ADD_FAILURE() << "no word " << word;
    return Rect::null();
}

// Goes deeper from a word of page 0, as the learner does (a double click, then the selection
// bar's Go Deeper): the bounds of the arrow of the mark the dive leaves, none when no dive
// opened.
std::optional<Rect> diveFrom(IssueViewRig& rig, const std::string& word) {
    doubleClick(rig, word, 3000000);
    IssuePane& pane = paneOf(rig);
    const Rect deeper = pane.deeperFrame();
    QTest::mouseClick(pane.selectionBar(), Qt::LeftButton, {},
                      QPoint(static_cast<int>(deeper.midX() + 6), static_cast<int>(deeper.midY() + 6)));
    rig.rest();
    if (rig.view->dives().size() != 1) return std::nullopt;
    NotebookModel& m = rig.model();
    for (const PageItem& item : m.nb->pages[0].items)
        if (const BlockItem* b = item.block(); b && J::parse(b->json)->str("t", "") == "hole") {
            const std::vector<InkOpRef>& ops = m.entry(item).ops;
            if (ops.size() == 2) return ops[1]->bounds();  // the dots, then the arrow
        }
    return std::nullopt;
}

// Where the sheet's viewport starts in the pane.
QPoint viewportIn(IssuePane& pane) { return pane.scroll()->viewport()->mapTo(&pane, QPoint(0, 0)); }

// Every drawing operation's bounds on page 0 that shows in the pane, in the pane's
// coordinates.
std::vector<Rect> inkInPane(IssueViewRig& rig) {
    IssuePane& pane = paneOf(rig);
    SheetScrollView& scroll = *pane.scroll();
    const SheetLayout* layout = scroll.sheet().layout();
    std::vector<Rect> out;
    if (!layout) return out;
    NotebookModel& m = rig.model();
    const QPoint origin = viewportIn(pane);
    for (const PageItem& item : m.nb->pages[0].items)
        for (const InkOpRef& op : m.entry(item).ops) {
            const Rect b = op->bounds();
            if (b.isEmpty()) continue;
            if (const std::optional<Rect> r = layout->view(b, 0))
                out.push_back(r->offsetBy(origin.x(), origin.y() - scroll.scrollPosition()));
        }
    return out;
}

// The selection bar's glass as it stands in the pane (its widget less the room for its shadow).
Rect barInPane(IssuePane& pane) {
    const QRect g = pane.selectionBar()->geometry();
    const Size s = {g.width() - 12.0, g.height() - 12.0};
    return {g.x() + 6.0, g.y() + 6.0, s.width, s.height};
}

TEST(InkClearance, TheSelectionBarCoversNoInk) {
    const struct {
        const char* word;
        double scrollTo;  // sheet y at the top of the view; the paragraph starts near 240
        bool above;       // the bar stands above the selected word
    } cases[] = {
        {"Entropy", 0, true},  // the first line: room above the paragraph
        {"idea", 0, true},     // the second line: over the first, once
        {"around", 0, false},  // the fourth line: nearer below the paragraph than above it
        {"idea", 150, false},  // near the top of the view: below, past the lines under it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " at " + std::to_string(c.scrollTo));
        IssueViewRig rig;
        rig.show();
        rig.writeParagraph(kParagraph);
        rig.writeParagraph("A second paragraph, out of view at first, gives the sheet room to scroll.", 700);
        rig.scheduler->advance(2);  // the sheet has glided to the end of the ink
        rig.rest();
        // Where the learner scrolled to; the sheet no longer follows the tutor's pen.
        paneOf(rig).state()->following.set(false);
        paneOf(rig).scroll()->sheet().scrollTo(c.scrollTo, false);
        rig.rest();
        ASSERT_EQ(paneOf(rig).scroll()->scrollPosition(), c.scrollTo);
        doubleClick(rig, c.word, 2000000);
        IssuePane& pane = paneOf(rig);
        ASSERT_TRUE(pane.selectionBar()->isVisible());
        const Rect bar = barInPane(pane);
        const std::vector<Rect> ink = inkInPane(rig);
        ASSERT_FALSE(ink.empty());
        for (const Rect& r : ink)
            EXPECT_FALSE(overlap(bar, r)) << "bar " << bar.x << "," << bar.y << " " << bar.w << "x" << bar.h
                                          << " over ink " << r.x << "," << r.y << " " << r.w << "x" << r.h;
        const QPoint origin = viewportIn(pane);
        const Rect word = pane.state()->selection.get()->rect.offsetBy(origin.x(), origin.y());
        EXPECT_EQ(bar.maxY() <= word.minY(), c.above);
        EXPECT_GE(bar.minY(), 0);
        EXPECT_LE(bar.maxY(), pane.height());
        if (std::string(c.word) == "idea" && c.scrollTo == 0) {
            EXPECT_TRUE(saveScreenshot(*rig.view, "issue-selection-bar-clear-of-ink"));
        }
    }
}

TEST(InkClearance, ADiveMarksArrowStandsAtTheWordsClearOfOtherLines) {
    // Words in the second, third and fourth lines, and two ending theirs.
    for (const char* chosen : {"idea", "cold", "around", "warm", "tea"}) {
        SCOPED_TRACE(chosen);
        IssueViewRig rig;
        rig.show();
        rig.writeParagraph(kParagraph);
        const std::optional<Rect> arrow = diveFrom(rig, chosen);
        NotebookModel& m = rig.model();
        ASSERT_TRUE(arrow);
        const Rect word = boxOf(m, chosen);
        // At the word: just past its end (the pen's width reaching back over it), within its
        // line.
        EXPECT_GE(arrow->minX(), word.maxX() - 2);
        EXPECT_LE(arrow->minX(), word.maxX() + 2);
        EXPECT_GE(arrow->minY(), word.minY());
        EXPECT_LE(arrow->maxY(), word.maxY());
        // Clear of every other word on the page, on its line and on the lines around it.
        for (const NotebookModel::Word& w : m.words(0))
            if (w.rect != word) {
                EXPECT_FALSE(overlap(*arrow, w.rect)) << "over " << w.text;
            }
        if (std::string(chosen) == "idea") {
            QTest::keyClick(rig.view->windowHandle(), Qt::Key_Escape);  // back to the notebook
            rig.scheduler->advance(1);
            rig.rest();
            EXPECT_TRUE(saveScreenshot(*rig.view, "issue-dive-mark"));
            const std::optional<QPoint> at = rig.onWord(0, chosen);
            ASSERT_TRUE(at);
            EXPECT_TRUE(saveCloseUp(*rig.view, QRect(at->x() - 150, at->y() - 45, 300, 90), 4, "issue-dive-mark-close"));
        }
    }
}

// The ink of every run written on page 0 (word, or punctuation written on its own), with its text.
std::vector<std::pair<std::string, Rect>> runInk(NotebookModel& m) {
    std::vector<std::pair<std::string, Rect>> out;
    for (const PageItem& item : m.nb->pages[0].items)
        for (const InkOpRef& op : m.entry(item).ops) {
            const InkOp::Placement place = op->placement();
            const auto* phrase = dynamic_cast<const PhraseOp*>(place.base.get());
            if (!phrase) continue;
            for (const PhraseOp::Run& run : phrase->runs) {
                const Rect ink = run.glyphs.path.boundingBox().offsetBy(run.x, run.y);
                out.emplace_back(run.glyphs.text, ink.offsetBy(place.transform.tx, place.transform.ty));
            }
        }
    return out;
}

TEST(InkClearance, ADiveMarksArrowKeepsClearOfPunctuationWrittenAgainstTheWord) {
    // Marked-up words are written as runs of their own, and the punctuation after them too,
    // with no space between: at such a word's end the arrow stood on the comma. It belongs to
    // the word, and keeps clear of the punctuation: over a comma, past a bracket.
    struct Case {
        const char* chosen;
        const char* punctuation;  // the run written against it
        double clear;             // the arrow stands at least this far from its ink
    };
    // Over the comma, well clear of it; past the bracket, which stands as tall as the word.
    for (const Case& c : {Case{"whole", ",", 3}, Case{"parts", ").", 0}}) {
        SCOPED_TRACE(c.chosen);
        IssueViewRig rig;
        rig.show();
        rig.writeParagraph("Think of a **whole**, cut into equal pieces (the **parts**).");
        const std::optional<Rect> arrow = diveFrom(rig, c.chosen);
        NotebookModel& m = rig.model();
        ASSERT_TRUE(arrow);
        const Rect word = boxOf(m, c.chosen), after = boxOf(m, c.punctuation);
        ASSERT_NEAR(after.minX(), word.maxX(), 1) << "written against the word";
        // At the word's end, no farther than the punctuation's, within the word's line.
        EXPECT_GE(arrow->minX(), word.maxX() - 2);
        EXPECT_LE(arrow->minX(), after.maxX() + 2);
        EXPECT_GE(arrow->minY(), word.minY() - 2);  // raised, but below the line above
        EXPECT_LE(arrow->maxY(), word.maxY());
        // Over no ink but its word's, and clear of the punctuation's: not standing on it.
        for (const auto& [text, ink] : runInk(m)) {
            if (text == c.chosen) continue;
            EXPECT_FALSE(overlap(*arrow, ink)) << "over " << text;
            if (text == c.punctuation) {
                EXPECT_FALSE(overlap(arrow->insetBy(-c.clear, -c.clear), ink)) << "on " << text;
            }
        }
        QTest::keyClick(rig.view->windowHandle(), Qt::Key_Escape);  // back to the notebook
        rig.scheduler->advance(1);
        rig.rest();
        const std::optional<QPoint> at = rig.onWord(0, c.chosen);
        ASSERT_TRUE(at);
        EXPECT_TRUE(saveCloseUp(*rig.view, QRect(at->x() - 100, at->y() - 30, 200, 60), 4,
                                QString("issue-dive-mark-") + c.chosen));
    }
}

}  // namespace
}  // namespace nolby::test
