// The pointer over a page with a tool in hand: each tool's cursor is drawn at the screen's
// own pixels, its point (the pen's and the highlighter's tip, the eraser's centre) on the
// hot spot, at its intended size, whatever the scale, as the window system reads a cursor:
// the pixels as they are, tagged with the output's own scale, the hot spot in its units.
#include "../../model/ModelTestSupport.h"

#include "ui/sheet/PenCursors.h"
#include "ui/sheet/SheetScrollView.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace nolby;
using namespace nolby::test;

namespace {

bool dark(const QImage& im, int x, int y) {
    const QRgb p = im.pixel(x, y);
    return qAlpha(p) > 160 && qGray(p) < 110;
}

// The drawn tip of a tool pointing down and to the left: the dark pixel farthest that way,
// its centre, in the image's pixels.
QPointF tipOf(const QImage& im) {
    QPointF tip(-1, -1);
    int best = -1 << 30;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            if (dark(im, x, y) && y - x > best) best = y - x, tip = QPointF(x + 0.5, y + 0.5);
    return tip;
}

// Where the hot spot lies in the image's pixels.
QPointF hotOf(const QCursor& c) { return QPointF(c.hotSpot()) * c.pixmap().devicePixelRatio(); }

}  // namespace

// The cursor as a widget shows it, on the pen's key, over the page.
TEST(PenCursors, TheWidgetShowsThePenWithItsPointOnTheHotSpot) {
    ModelRig rig;
    const BlockItem p = paragraph(100);
    NotebookModel& m = rig.open(notebookOf({{p}}));
    primeInk(m, p, 100, 200);
    SheetScrollView view(rig.model, std::make_shared<SheetState>(), rig.store.scheduler);
    view.resize(900, 600);
    view.show();
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        rig.scheduler().runPosted();
    }
    m.chooseTool(NotebookModel::Tool::pen);
    const Rect over = *view.sheet().layout()->view({200, 400, 0, 0}, 0);
    QTest::mouseMove(view.viewport(), QPoint(int(over.x), int(over.y - view.scrollPosition())));
    const QCursor c = view.viewport()->cursor();
    ASSERT_EQ(c.shape(), Qt::BitmapCursor);
    const double device = view.viewport()->devicePixelRatioF();
    const QImage im = c.pixmap().toImage();
    EXPECT_LE(im.width(), 24 * device + 4) << "drawn at the screen's pixels, not twice them";
    const QPointF tip = tipOf(im), hot = hotOf(c);
    EXPECT_LE(std::fabs(tip.x() - hot.x()), 1.5) << tip.x() << " against " << hot.x();
    EXPECT_LE(std::fabs(tip.y() - hot.y()), 1.5) << tip.y() << " against " << hot.y();
}

TEST(PenCursors, EveryToolPointsFromItsHotSpotAtEveryScale) {
    struct Case {
        const char* name;
        PenCursors::Density d;
    };
    const Case cases[] = {
        {"1x", {1, 1}},   {"1.25x", {1.25, 1}}, {"1.5x", {1.5, 1}},
        {"2x", {2, 1}},   {"2x by the output", {2, 2}}, {"3x, the output's 2", {3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PenCursors cursors;
        for (const QCursor& tool : {cursors.pen(c.d), cursors.marker(c.d)}) {
            const QImage im = tool.pixmap().toImage();
            EXPECT_EQ(tool.pixmap().devicePixelRatio(), c.d.output);
            EXPECT_LE(im.width(), 24 * c.d.device + 2 + 2 * c.d.output);
            EXPECT_GE(im.width(), 24 * c.d.device);
            const QPointF tip = tipOf(im), hot = hotOf(tool);
            EXPECT_LE(std::fabs(tip.x() - hot.x()), 1.5) << tip.x() << " against " << hot.x();
            EXPECT_LE(std::fabs(tip.y() - hot.y()), 1.5) << tip.y() << " against " << hot.y();
        }
        // The eraser's ring: centred on the hot spot, its radius the reach given.
        const double radius = 9.2;
        const QCursor eraser = cursors.eraser(radius, c.d);
        const QImage im = eraser.pixmap().toImage();
        QPointF centre;
        int n = 0;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x)
                if (dark(im, x, y)) centre += QPointF(x + 0.5, y + 0.5), ++n;
        ASSERT_GT(n, 8);
        centre /= n;
        double mean = 0;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x)
                if (dark(im, x, y)) mean += std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) / n;
        const QPointF hot = hotOf(eraser);
        EXPECT_LE(std::fabs(centre.x() - hot.x()), 1) << centre.x() << " against " << hot.x();
        EXPECT_LE(std::fabs(centre.y() - hot.y()), 1) << centre.y() << " against " << hot.y();
        EXPECT_NEAR(mean, radius * c.d.device, 1);
    }
}
