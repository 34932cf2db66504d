// The learner's pen, highlighter and eraser in the issue view: the toolbar's three tools and
// their keys act on the focused level and follow it, choosing the tool held puts it down, the
// pointer shows the tool over a page, the keyboard types into a note whatever the tool, and a
// deep dive's sheet takes strokes into the dive.
#include "app/IssueToolbar.h"
#include "app/IssueViewRig.h"
#include "app/NextStepButton.h"

#include "support/Screenshots.h"

#include <QAction>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace nolby::test {
namespace {

using Tool = NotebookModel::Tool;

size_t strokesIn(const NotebookModel& m) {
    size_t n = 0;
    for (const Page& p : m.nb->pages)
        for (const PageItem& item : p.items) n += item.stroke() != nullptr;
    return n;
}

TEST(PenTools, TheToolbarsToolsAndTheirKeysFollowTheFocusedLevel) {
    IssueViewRig rig;
    rig.writeParagraph("Ratios compare two amounts.");
    rig.stack({"ratio"});
    NotebookModel& dive = *rig.view->dives()[0];
    IssueToolbar& bar = *rig.view->toolbar();
    const std::vector<QAction*>& tools = bar.tools();
    ASSERT_EQ(tools.size(), 3u);
    EXPECT_EQ(tools[0]->text(), "Pen");
    EXPECT_EQ(tools[1]->text(), "Highlighter");
    EXPECT_EQ(tools[2]->text(), "Eraser");
    EXPECT_EQ(tools[0]->toolTip(), "Write and draw by hand — Ctrl+Shift+P");
    EXPECT_EQ(tools[1]->toolTip(), "Highlight — Ctrl+Shift+H");
    EXPECT_EQ(tools[2]->toolTip(), "Erase your strokes — Ctrl+Shift+E");

    // The keys on the focused dive: a tool taken up, another, the one held put down.
    ASSERT_EQ(rig.view->focus(), 1);
    QTest::keyClick(rig.sheet(1), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dive.tool.get(), Tool::pen);
    EXPECT_FALSE(rig.model().tool.get());
    EXPECT_TRUE(tools[0]->isChecked());
    QTest::keyClick(rig.sheet(1), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dive.tool.get(), Tool::marker);
    EXPECT_FALSE(tools[0]->isChecked());
    EXPECT_TRUE(tools[1]->isChecked());
    QTest::keyClick(rig.sheet(1), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(dive.tool.get());
    EXPECT_FALSE(tools[1]->isChecked());
    tools[2]->trigger();
    EXPECT_EQ(dive.tool.get(), Tool::eraser);
    tools[0]->trigger();
    EXPECT_EQ(dive.tool.get(), Tool::pen);

    // Focus on the notebook: its own tool (none) shows.
    QTest::mouseClick(rig.sheet(0), Qt::LeftButton, {}, QPoint(5, 300));
    rig.rest();
    ASSERT_EQ(rig.view->focus(), 0);
    for (QAction* t : tools) EXPECT_FALSE(t->isChecked());
    QTest::keyClick(rig.sheet(0), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rig.model().tool.get(), Tool::eraser);
    EXPECT_EQ(dive.tool.get(), Tool::pen);
}

TEST(PenTools, WithThePenInADiveTheMouseWritesThereThePointerShowsItAndKeysStillType) {
    IssueViewRig rig;
    rig.stack({"ratio"});
    NotebookModel& dive = *rig.view->dives()[0];
    SheetScrollView* sheet = rig.scroll(1);
    QWidget* port = rig.sheet(1);
    sheet->sheet().relayout();
    const SheetLayout* layout = sheet->sheet().layout();
    ASSERT_TRUE(layout && !layout->slices.empty());
    // Somewhere on the dive's first page, in view.
    const SheetLayout::Slice& slice = layout->slices.front();
    const double y = std::max(slice.y, sheet->scrollPosition()) + 40 - sheet->scrollPosition();
    const QPoint from(int(layout->x + 60), int(y)), to(int(layout->x + 200), int(y + 20));

    QTest::mouseMove(port, from);
    EXPECT_NE(port->cursor().shape(), Qt::BitmapCursor);
    QTest::keyClick(port, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::mouseMove(port, from + QPoint(1, 0));
    EXPECT_EQ(port->cursor().shape(), Qt::BitmapCursor);

    QTest::mousePress(port, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(port, from + (to - from) * i / 10);
    QTest::mouseRelease(port, Qt::LeftButton, {}, to);
    rig.rest();
    EXPECT_EQ(strokesIn(dive), 1u);
    EXPECT_EQ(strokesIn(rig.model()), 0u);

    // The keyboard types into a note whatever the tool.
    QTest::keyClicks(port, "why");
    ASSERT_TRUE(dive.editing.get());
    EXPECT_EQ(dive.editing.get()->text, "why");
    EXPECT_EQ(dive.tool.get(), Tool::pen);
}

// Strokes no turn has read are new writing: on an empty notebook the next-step button comes
// and asks; Return with no note open sends them, as the button does.
TEST(PenTools, StrokesAreNewWritingReturnOrTheButtonSendsThem) {
    IssueViewRig rig;
    rig.show();
    IssueToolbar& bar = *rig.view->toolbar();
    EXPECT_FALSE(bar.offersWay());
    QWidget* port = rig.sheet(0);
    SheetScrollView* sheet = rig.scroll(0);
    sheet->sheet().relayout();
    const SheetLayout* layout = sheet->sheet().layout();
    ASSERT_TRUE(layout && !layout->slices.empty());
    const QPoint from(int(layout->x + 80), int(layout->slices.front().y + 60 - sheet->scrollPosition()));
    auto scribble = [&] {
        QTest::mousePress(port, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 8; ++i) QTest::mouseMove(port, from + QPoint(12 * i, (i % 2) * 10));
        QTest::mouseRelease(port, Qt::LeftButton, {}, from + QPoint(96, 0));
        rig.rest();
    };
    QTest::keyClick(port, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    scribble();
    ASSERT_EQ(strokesIn(rig.model()), 1u);
    EXPECT_TRUE(bar.offersWay());
    EXPECT_EQ(bar.wayButton()->cue(), NotebookModel::Way::of(NotebookModel::Way::Kind::ask));
    ASSERT_FALSE(rig.model().editing.get());
    QTest::keyClick(port, Qt::Key_Return);
    EXPECT_EQ(IssueViewRig::tutor(rig.model()).asks, 1);
    EXPECT_FALSE(rig.model().editing.get());  // nothing typed was opened on the way

    QTest::mouseClick(bar.wayButton(), Qt::LeftButton);
    EXPECT_EQ(IssueViewRig::tutor(rig.model()).asks, 2);
}

// A page the learner has worked on by hand, for a person to look at: a sum worked in ink, a
// triangle sketched, a phrase of the tutor's highlighted, the pen in hand.
TEST(PenTools, ScreenshotOfHandwritingOnAPage) {
    IssueViewRig rig(600, 1600);
    rig.show(1100, 800);
    rig.writeParagraph("Work out **3 × 14** by hand, then sketch a right triangle.", 140);
    NotebookModel& m = rig.model();
    auto stroke = [&](std::vector<Point> pts, Tool tool = Tool::pen) {
        std::vector<NotebookModel::Live::Sample> s;
        for (size_t i = 0; i < pts.size(); ++i) s.push_back({pts[i], 0.45 + 0.2 * std::sin(double(i) * 0.4)});
        m.penDown(0, s.front(), tool);
        m.penMoved(std::vector<NotebookModel::Live::Sample>(s.begin() + 1, s.end()));
        m.penUp();
    };
    auto arc = [](Point c, double r, double from, double to, int n, double squash = 1) {
        std::vector<Point> out;
        for (int i = 0; i <= n; ++i) {
            const double a = from + (to - from) * i / n;
            out.push_back({c.x + r * std::cos(a), c.y + squash * r * std::sin(a)});
        }
        return out;
    };
    auto line = [](Point a, Point b, int n) {
        std::vector<Point> out;
        for (int i = 0; i <= n; ++i) out.push_back({a.x + (b.x - a.x) * i / n, a.y + (b.y - a.y) * i / n});
        return out;
    };
    // "3 × 14 = 42", loosely.
    std::vector<Point> three = arc({80, 257}, 5, -2.5, 1.57, 12);
    for (const Point& p : arc({80, 267}, 5, -1.57, 2.5, 12)) three.push_back(p);
    stroke(three);
    stroke(line({100, 252}, {114, 268}, 8));
    stroke(line({114, 252}, {100, 268}, 8));
    stroke(line({128, 252}, {128, 272}, 8));
    stroke({{140, 252}, {136, 263}, {146, 263}, {146, 252}, {146, 272}});
    stroke(line({160, 258}, {174, 258}, 6));
    stroke(line({160, 265}, {174, 265}, 6));
    stroke({{186, 252}, {182, 263}, {192, 263}, {192, 252}, {192, 272}});
    stroke(arc({204, 260}, 6, -2.6, 0.4, 12));
    stroke(line({210, 262}, {200, 272}, 6));
    stroke(line({200, 272}, {212, 272}, 6));
    // A right triangle with its right-angle mark.
    stroke(line({80, 330}, {80, 430}, 30));
    stroke(line({80, 430}, {230, 430}, 40));
    stroke(line({230, 430}, {80, 330}, 44));
    stroke({{80, 416}, {94, 416}, {94, 430}});
    // The tutor's phrase highlighted.
    stroke(line({70, 152}, {200, 153}, 40), Tool::marker);
    m.chooseTool(Tool::pen);
    rig.scheduler->advance(2);  // what came in has faded in
    rig.rest();
    EXPECT_TRUE(saveScreenshot(*rig.view, "app-handwriting"));
    IssueToolbar& bar = *rig.view->toolbar();
    const QRect tools = bar.widgetForAction(bar.tools().front())->geometry().united(bar.widgetForAction(bar.tools().back())->geometry());
    EXPECT_TRUE(saveCloseUp(*rig.view, tools.adjusted(-6, -4, 6, 4), 4, "app-handwriting-tools"));
}

}  // namespace
}  // namespace nolby::test
