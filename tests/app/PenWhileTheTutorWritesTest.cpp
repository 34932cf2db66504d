// The learner writes by hand while the tutor is still writing its reply, which is placed on
// the page well ahead of the tutor's pen: where the tutor has not written yet is blank paper
// to the learner, and the tutor never writes over what the learner wrote there; and the sheet,
// following the tutor's pen, waits while the learner's pen is at work. Through the issue view
// with real mouse events, on the manual clock.
#include "app/IssueViewRig.h"
#include "support/InkOverlaps.h"

#include <gtest/gtest.h>

namespace nolby::test {
namespace {

const std::vector<std::string> kReply = {
    R"j({"t":"p","text":"A fraction names equal parts of one whole: the bottom number counts the parts the whole is cut into, and the top one how many of those parts we take."})j",
    R"j({"t":"p","text":"Two quarters make a half, and four quarters make the whole cake again."})j",
    R"j({"t":"p","text":"Halves, thirds and quarters are all fractions of the same cake, cut differently."})j",
};

struct Writing {
    IssueViewRig rig;
    std::vector<Uuid> reply;

    // A reply being written, its first paragraph under the tutor's pen; the pen in hand.
    explicit Writing(const std::vector<std::string>& blocks = kReply, int height = 700, double top = 160) {
        rig.show(1000, height);
        reply = rig.placeReply(blocks, top);
        rig.scheduler->drain();  // the writer's pictures of the reply, made ahead
        rig.scheduler->advance(1);
        rig.rest();
        QTest::keyClick(port(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    }
    NotebookModel& model() { return rig.model(); }
    SheetScrollView& scroll() { return *rig.scroll(0); }
    QWidget* port() { return rig.sheet(0); }
    // The viewport point over a point of the first page.
    QPoint at(Point page) {
        scroll().sheet().relayout();
        const Rect r = *scroll().sheet().layout()->view({page.x, page.y, 0, 0}, 0);
        return QPoint(int(std::lround(r.x)), int(std::lround(r.y - scroll().scrollPosition())));
    }
    Rect ink(size_t block) {
        for (const PageItem& item : model().nb->pages[0].items)
            if (item.id() == reply.at(block)) return model().bounds(item);
        return Rect::null();
    }
    // A stroke of the mouse through viewport points, a sample each `step` seconds.
    void draw(const std::vector<QPoint>& pts, double step = 0.02) {
        QTest::mousePress(port(), Qt::LeftButton, {}, pts.front());
        for (size_t i = 1; i < pts.size(); ++i) {
            rig.scheduler->advance(step);
            QTest::mouseMove(port(), pts[i]);
        }
        QTest::mouseRelease(port(), Qt::LeftButton, {}, pts.back());
        rig.rest();
    }
    std::vector<StrokeItem> strokes() {
        std::vector<StrokeItem> out;
        for (const Page& p : model().nb->pages)
            for (const PageItem& item : p.items)
                if (const StrokeItem* s = item.stroke()) out.push_back(*s);
        return out;
    }
    void writeAll() {
        for (int i = 0; i < 200 && !model().scribe->jobs().empty(); ++i) {
            rig.scheduler->drain();
            rig.scheduler->advance(0.5);
        }
        rig.rest();
    }
};

}  // namespace

// Strokes written over the paper where paragraphs of the reply are still to be written: those
// paragraphs, and what follows them, are written below the strokes; the strokes stay where
// they were written, and nothing of the tutor's is written over them.
TEST(PenWhileTheTutorWrites, TheTutorWritesClearOfStrokesWhereItHadNotWrittenYet) {
    Writing w;
    NotebookModel& m = w.model();
    ASSERT_TRUE(m.scribe->untouched(w.reply[1]));
    const Rect second = w.ink(1);
    // A word's worth of strokes across the middle of the second paragraph.
    for (int k = 0; k < 3; ++k) {
        const double x = second.minX() + 30 + 50 * k, y = second.midY();
        w.draw({w.at({x, y}), w.at({x + 12, y - 8}), w.at({x + 24, y}), w.at({x + 36, y + 6})});
    }
    const std::vector<StrokeItem> drawn = w.strokes();
    ASSERT_EQ(drawn.size(), 3u);
    w.writeAll();
    ASSERT_FALSE(m.scribe->busy.get());
    EXPECT_EQ(w.strokes(), drawn) << "the strokes stay where they were written";
    EXPECT_EQ(rectOverlaps(m), std::vector<std::string>{});
    EXPECT_EQ(writtenElsewhere(m), std::vector<std::string>{});
    EXPECT_GT(w.ink(1).minY(), second.midY() + 6) << "written below the strokes";
    EXPECT_LE(std::fabs(w.ink(0).minY() - 160), 30) << "what was being written stays";
}

// Following the tutor's pen, the sheet would glide once the pen passes 72 % of the view: it
// waits while the learner's pen is at work (pressed, moved, hovered between strokes), and
// follows once the pointer has rested.
TEST(PenWhileTheTutorWrites, TheSheetFollowsTheTutorOnlyOnceThePenHasRested) {
    std::vector<std::string> longReply;
    for (int i = 0; i < 12; ++i) longReply.push_back(kReply[size_t(i % 3)]);
    Writing w(longReply, 500, 480);
    SheetView& sheet = w.scroll().sheet();
    sheet.state().following.set(true);
    // The tutor's pen low in the view: the sheet is due to move.
    const std::optional<double> pen = sheet.penY();
    ASSERT_TRUE(pen);
    sheet.scrollTo(*pen - 0.85 * sheet.visibleRect().height(), false);
    w.rig.rest();
    const double still = w.scroll().scrollPosition();
    ASSERT_GT(still, 0);

    // Strokes and the hand moving between them, for three seconds: the sheet stays.
    const QPoint from = w.at({80, 440});
    for (int k = 0; k < 6; ++k) {
        const QPoint a = from + QPoint(40 * k, 0);
        w.draw({a, a + QPoint(8, 0), a + QPoint(16, 0)});
        w.rig.scheduler->advance(0.25);
        QTest::mouseMove(w.port(), a + QPoint(30, 4));
        w.rig.scheduler->advance(0.2);
        w.rig.rest();
        EXPECT_EQ(w.scroll().scrollPosition(), still) << "after stroke " << k;
    }
    const std::vector<StrokeItem> strokes = w.strokes();
    ASSERT_EQ(strokes.size(), 6u);
    for (const StrokeItem& s : strokes) EXPECT_EQ(s.pts[1], strokes[0].pts[1]) << "one row of the page, as drawn";

    // The pointer rests: the sheet follows.
    w.rig.scheduler->advance(2.5);
    w.rig.rest();
    EXPECT_GT(w.scroll().scrollPosition(), still + 20);
}

}  // namespace nolby::test
