// The learner's pen, highlighter and eraser in the issue view: the toolbar's three tools and
// their keys act on the focused level and follow it, choosing the tool held puts it down, the
// pointer shows the tool over a page, the keyboard types into a note whatever the tool, and a
// deep dive's sheet takes strokes into the dive.
#include "app/IssueToolbar.h"
#include "app/IssueViewRig.h"

#include <QAction>
#include <QTest>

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

}  // namespace
}  // namespace nolby::test
