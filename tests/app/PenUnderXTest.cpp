// The learner's pen in the real app on real window systems, driven through the X server's own
// input (XTest, by xdotool): the cursor each tool shows, read back from the window system,
// points where the ink goes at every scale, under X11 and under Wayland; the eraser at the
// end of a notebook takes only the stroke it passes over; strokes written while the tutor
// writes, the sheet following it, land where the pointer was.
#include "DisplayServers.h"
#include "NolbyProcess.h"

#include "support/Screenshots.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace nolby;
using namespace nolby::test;

namespace {

// ---- Driving the app

bool hasXdotool() { return !QStandardPaths::findExecutable("xdotool").isEmpty(); }

// A notebook of one page with a paragraph of the tutor's at its top, and blank paper below.
Notebook paragraphNotebook(const std::string& title, double pageW = 400, double pageH = 869) {
    Notebook n;
    n.title = title;
    n.issue = 1;
    n.pageW = pageW;
    n.pageH = pageH;
    BlockItem p;
    p.json = R"({"t":"p","text":"Write below."})";
    p.y = pageH < 700 ? 76 : 104;
    p.seed = 3;
    p.turn = 0;
    n.pages[0].items.push_back(PageItem(p));
    n.turns.push_back(Turn{});
    return n;
}

bool moveTo(const std::string& display, int x, int y) {
    return xdotool(display, {"mousemove", QString::number(x), QString::number(y)}).has_value();
}

// ---- Reading what the screen shows

struct Spot {
    double x = 0, y = 0;
};

double luma(uint32_t rgb) { return 0.3 * ((rgb >> 16) & 255) + 0.59 * ((rgb >> 8) & 255) + 0.11 * (rgb & 255); }

// Saves what the screen showed, `zoom` times enlarged, for a person to look at.
bool saveShot(const XShot& shot, const QString& name, int zoom = 1) {
    QImage image(shot.width, shot.height, QImage::Format_RGB32);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) image.setPixel(x, y, shot.rgb[size_t(y) * size_t(shot.width) + size_t(x)]);
    return saveScreenshot(image.scaled(image.size() * zoom), name);
}

// The learner's ink: the pen's blue, not the paper, the tutor's ink or a cursor.
bool learnerInk(uint32_t rgb) {
    const int r = (rgb >> 16) & 255, b = rgb & 255;
    return b > r + 50 && r < 150;
}

// The middle of the learner's ink within `reach` X pixels of a point; none when none is there.
std::optional<Spot> inkNear(const XShot& shot, Spot p, int reach) {
    double sx = 0, sy = 0, n = 0;
    for (int y = int(p.y) - reach; y <= int(p.y) + reach; ++y)
        for (int x = int(p.x) - reach; x <= int(p.x) + reach; ++x) {
            if (x < shot.x || y < shot.y || x >= shot.x + shot.width || y >= shot.y + shot.height) continue;
            if (!learnerInk(shot.at(x, y))) continue;
            // Pixels count by how much ink covers them, taken from how far they are from paper.
            const double w = std::max(0.0, 235 - luma(shot.at(x, y)));
            sx += w * (x + 0.5), sy += w * (y + 0.5), n += w;
        }
    if (!(n > 0)) return std::nullopt;
    return Spot{sx / n, sy / n};
}

// Where a pen's point is among dark pixels: the nib points down and to the left, so the
// pixel farthest that way. `dark` says which pixels are the nib's.
template <class Dark>
std::optional<Spot> nibPoint(int x0, int y0, int x1, int y1, Dark dark) {
    std::optional<Spot> tip;
    double best = -1e9;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (dark(x, y) && y - x > best) best = y - x, tip = Spot{x + 0.5, y + 0.5};
    return tip;
}

std::string spotText(std::optional<Spot> s) {
    if (!s) return "nowhere";
    std::ostringstream out;
    out << "(" << s->x << ", " << s->y << ")";
    return out.str();
}

bool darkPixel(uint32_t argb) { return (argb >> 24) > 160 && luma(argb) < 110; }

// How wide the dark drawing of a cursor is: a tool's, not the text cursor's bar.
int darkWidth(const XCursor& c) {
    int left = c.width, right = -1;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (darkPixel(c.at(x, y))) left = std::min(left, x), right = std::max(right, x);
    return right - left + 1;
}

// The eraser's ring in a cursor image: its centre and mean radius, in the image's pixels.
struct Ring {
    Spot centre;
    double radius = 0;
};
std::optional<Ring> ringOf(const XCursor& c) {
    std::vector<Spot> dark;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            if (darkPixel(c.at(x, y))) dark.push_back({x + 0.5, y + 0.5});
        }
    if (dark.size() < 8) return std::nullopt;
    Ring r;
    for (const Spot& s : dark) r.centre.x += s.x / double(dark.size()), r.centre.y += s.y / double(dark.size());
    for (const Spot& s : dark) r.radius += std::hypot(s.x - r.centre.x, s.y - r.centre.y) / double(dark.size());
    return r;
}

// How far the eraser reaches on a page 400 wide in a window wider than 604 logical pixels:
// 8 page points at the sheet's largest scale for such pages, 1.15.
constexpr double kEraserRing = 8 * 1.15;

struct Scale {
    const char* name;
    double qt;       // QT_SCALE_FACTOR
    int output = 1;  // the compositor's scale of its output
    double device() const { return qt * output; }
};

QString number(double v) { return QString::number(v, 'g', 4); }

}  // namespace

// ---- Under X11, with a window manager

namespace {

class PenUnderX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.running()) GTEST_SKIP() << "no X server to run on: " << x.why();
        if (!hasXdotool()) GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
        wm = std::make_unique<test::Openbox>(x.display());
        if (!wm->running()) GTEST_SKIP() << "no window manager: " << wm->why();
    }
    void onX(Nolby& nolby, double qtScale = 1) const {
        for (const auto& variable : x.variables()) nolby.variables.push_back(variable);
        nolby.variables.push_back({"QT_SCALE_FACTOR", number(qtScale)});
    }
    // Keys typed into the focused window, through the X server's input.
    bool key(const char* keys) const {
        return xdotool(x.display(), {"key", "--clearmodifiers", keys}).has_value();
    }

    test::XServer x{"1366x768x24"};
    std::unique_ptr<test::Openbox> wm;
};

}  // namespace

// The X server's own cursor image and hot spot, as the window system shows them: the pen's
// drawn point and the eraser's ring's centre lie on the hot spot, at their intended sizes, at
// every scale; and a tap of the pen puts its dot where the hot spot was.
TEST_F(PenUnderX, TheCursorPointsWhereTheInkGoesAtEveryScale) {
    for (const Scale scale : {Scale{"1x", 1}, Scale{"1.25x", 1.25}, Scale{"1.5x", 1.5}, Scale{"2x", 2}}) {
        SCOPED_TRACE(scale.name);
        const double f = scale.device();
        Nolby nolby;
        onX(nolby, scale.qt);
        const Notebook n = paragraphNotebook(std::string("Pen ") + scale.name);
        const std::filesystem::path file = nolby.store(n);
        nolby.start({"-open", QString::fromStdString(n.id.string())});
        const std::optional<XWindowShown> w = windowNamed(x.display(), n.title);
        ASSERT_TRUE(w);
        // The sheet at its end and at rest, so that blank paper below the paragraph lies under
        // the pointer at every scale (at 2x the head fills most of the window as it opens).
        ASSERT_TRUE(key("End"));
        std::optional<XShot> was;
        ASSERT_TRUE(eventually([&] {
            QTest::qWait(300);
            std::optional<XShot> now = xShot(x.display(), w->x, w->y, w->width, w->height);
            const bool still = now && was && now->rgb == was->rgb;
            was = std::move(now);
            return still;
        }, 15000));
        ASSERT_TRUE(key("ctrl+shift+p"));
        // Over blank paper, below the paragraph.
        const int px = w->x + w->width / 2, py = w->y + w->height * 3 / 4;
        ASSERT_TRUE(moveTo(x.display(), px + 3, py));
        ASSERT_TRUE(moveTo(x.display(), px, py));
        std::optional<XCursor> pen;
        // The pen's cursor once it shows: as large as its drawing at this scale, no larger.
        ASSERT_TRUE(eventually([&] {
            pen = xCursor(x.display());
            return pen && pen->x == px && pen->y == py && darkWidth(*pen) >= 12 * f;
        }, 10000)) << (pen ? pen->width : 0);
        EXPECT_LE(pen->width, 24 * f + 4);
        EXPECT_LE(pen->height, 24 * f + 4);
        const std::optional<Spot> point =
            nibPoint(0, 0, pen->width, pen->height, [&](int cx, int cy) { return darkPixel(pen->at(cx, cy)); });
        ASSERT_TRUE(point);
        EXPECT_NEAR(point->x, pen->hotX + 0.5, 2) << "the nib's point " << spotText(point) << ", hot spot " << pen->hotX << "," << pen->hotY;
        EXPECT_NEAR(point->y, pen->hotY + 0.5, 2) << "the nib's point " << spotText(point) << ", hot spot " << pen->hotX << "," << pen->hotY;

        // A tap: its dot lies where the pointer, and so the hot spot, was (the ink centred on
        // the pointer's position, the corner of the hot spot's pixel).
        ASSERT_TRUE(xdotool(x.display(), {"click", "1"}));
        const bool tapped = eventually([&] { return strokesIn(file).size() == 1; });
        if (const std::optional<XShot> all = xShot(x.display(), 0, 0, 1366, 768); !tapped && all)
            saveShot(*all, QString("pen-tap-unstored-") + scale.name);
        ASSERT_TRUE(tapped) << "no dot stored (the screen is saved as pen-tap-unstored)";
        ASSERT_TRUE(moveTo(x.display(), w->x + 10, w->y + w->height - 10));  // the cursor out of the way
        std::optional<Spot> dot;
        const bool seen = eventually([&] {
            if (const std::optional<XShot> shot = xShot(x.display(), px - 20, py - 20, 40, 40)) dot = inkNear(*shot, {px + 0.5, py + 0.5}, 12);
            return dot.has_value();
        }, 10000);
        if (const std::optional<XShot> all = xShot(x.display(), 0, 0, 1366, 768); !seen && all)
            saveShot(*all, QString("pen-tap-unseen-") + scale.name);
        ASSERT_TRUE(seen) << "no dot at the pointer (the screen is saved as pen-tap-unseen)";
        EXPECT_NEAR(dot->x, px, 1.5) << spotText(dot);
        EXPECT_NEAR(dot->y, py, 1.5) << spotText(dot);

        // The eraser: a ring round the hot spot, as wide as it reaches.
        ASSERT_TRUE(key("ctrl+shift+e"));
        ASSERT_TRUE(moveTo(x.display(), px + 61, py));
        ASSERT_TRUE(moveTo(x.display(), px + 60, py));
        std::optional<XCursor> eraser, before;
        std::optional<Ring> ring;
        // The eraser's cursor once it shows: as wide as a ring, not the pen's nor the arrow or
        // text cursor the window may show for a moment between them, and the same twice.
        ASSERT_TRUE(eventually([&] {
            before = eraser;
            QTest::qWait(100);
            eraser = xCursor(x.display());
            ring = eraser ? ringOf(*eraser) : std::nullopt;
            return eraser && ring && eraser->x == px + 60 && darkWidth(*eraser) >= 12 * f &&
                   !(eraser->width == pen->width && eraser->argb == pen->argb) && before &&
                   before->width == eraser->width && before->argb == eraser->argb;
        }, 10000));
        EXPECT_NEAR(ring->centre.x, eraser->hotX + 0.5, 1) << ring->centre.x;
        EXPECT_NEAR(ring->centre.y, eraser->hotY + 0.5, 1) << ring->centre.y;
        EXPECT_NEAR(ring->radius, kEraserRing * f, 1 + 0.1 * f) << "the ring's radius";
        nolby.process.terminate();
        ASSERT_TRUE(nolby.process.waitForFinished(20000));
    }
}

// At the end of a notebook, where a learner writes, the sheet scrolled to its end: an eraser
// dragged a few pixels along the lowest of five strokes 18 points apart takes that one only,
// though the page grows shorter as it goes; one undo brings it back.
TEST_F(PenUnderX, TheEraserAtTheEndOfANotebookTakesOnlyWhatItPassesOver) {
    Nolby nolby;
    onX(nolby);
    Notebook n = paragraphNotebook("Five strokes", 600, 1600);
    for (int k = 0; k < 5; ++k) {
        StrokeItem s{{}, "learner", 2.5, "pen"};
        for (int i = 0; i <= 40; ++i) s.pts.insert(s.pts.end(), {float(120 + 6 * i), float(1100 + 18 * k), 0.5f});
        n.pages[0].items.push_back(PageItem(s));
    }
    const std::filesystem::path file = nolby.store(n);
    nolby.start({"-open", QString::fromStdString(n.id.string())});
    const std::optional<XWindowShown> w = windowNamed(x.display(), n.title);
    ASSERT_TRUE(w);

    // The five strokes as the screen shows them once the sheet is at rest: rows of the
    // learner's ink down the middle.
    const int cx = w->x + w->width / 2;
    std::vector<int> rows, before;
    const auto still = [&] {
        before = rows;
        rows.clear();
        const std::optional<XShot> shot = xShot(x.display(), cx - 60, w->y, 120, w->height);
        if (!shot) return false;
        int run = -1;
        for (int y = shot->y; y < shot->y + shot->height; ++y) {
            int inked = 0;
            for (int xx = shot->x; xx < shot->x + shot->width; ++xx) inked += learnerInk(shot->at(xx, y));
            if (inked > 60 && run < 0) run = y;
            if (inked <= 60 && run >= 0) rows.push_back((run + y) / 2), run = -1;
        }
        QTest::qWait(300);
        return rows.size() == 5 && rows == before;
    };
    ASSERT_TRUE(eventually(still, 15000)) << rows.size() << " rows of ink";
    // At its end, below the ink the room the learner writes on next.
    const int opened = rows.back();
    ASSERT_TRUE(key("End"));
    ASSERT_TRUE(eventually([&] { return still() && rows.back() < opened - 10; }, 15000)) << rows.size() << " rows of ink";
    ASSERT_TRUE(key("ctrl+shift+e"));
    const int low = rows.back();
    ASSERT_GT(rows[4] - rows[3], 16);
    if (const std::optional<XShot> all = xShot(x.display(), w->x, w->y, w->width, w->height)) saveShot(*all, "pen-eraser-at-the-end");

    // Ten pixels along the lowest, carefully, a move at a time.
    ASSERT_TRUE(xdotool(x.display(), {"mousemove", QString::number(cx - 5), QString::number(low), "mousedown", "1"}));
    for (int i = 1; i <= 10; ++i) {
        QTest::qWait(100);
        ASSERT_TRUE(moveTo(x.display(), cx - 5 + i, low));
    }
    ASSERT_TRUE(xdotool(x.display(), {"mouseup", "1"}));
    ASSERT_TRUE(eventually([&] { return strokesIn(file).size() < 5; }));
    QTest::qWait(1500);  // anything else the drag took would be saved by now
    std::vector<StrokeItem> left = strokesIn(file);
    ASSERT_EQ(left.size(), 4u) << 5 - left.size() << " strokes went";
    for (const StrokeItem& s : left) EXPECT_LT(s.pts[1], 1100 + 18 * 4) << "the lowest went, only";

    ASSERT_TRUE(key("ctrl+z"));
    EXPECT_TRUE(eventually([&] { return strokesIn(file).size() == 5; }));
    nolby.process.terminate();
    ASSERT_TRUE(nolby.process.waitForFinished(20000));
}

// While the tutor writes a long reply and the sheet follows its pen, the learner writes a row
// of dashes at one height of the screen, a word's pauses between them: every dash is stored
// flat, and all at one height of the page, as the pointer was. The sheet did not move under
// the pen, nor between its strokes.
TEST_F(PenUnderX, StrokesWrittenWhileTheTutorWritesLandWhereThePointerWas) {
    Nolby nolby;
    onX(nolby);
    std::string reply;
    for (int i = 0; i < 24; ++i)
        reply += R"j({"t":"p","text":"Line )j" + std::to_string(i) +
                 R"j( of the answer, long enough to take the pen across the page and onto the next line of it."})j" + "\n";
    nolby.app.served.queue(reply);
    nolby.start({"-open", "new", "-speed", "6"});
    test::XWindows windows(x.display());
    std::optional<test::XWindows::Framed> framed;
    ASSERT_TRUE(eventually([&] { return (framed = windows.of(nolby.process.processId())).has_value(); }));
    XWindowShown w{QString::number(framed->window), framed->x, framed->y, framed->width, framed->height};
    ASSERT_TRUE(xdotool(x.display(), {"windowactivate", "--sync", w.id}));
    ASSERT_TRUE(xdotool(x.display(), {"type", "--window", w.id, "--delay", "20", "Tell me a long story"}));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(eventually([&] { return nolby.blocksOnDisk() > 10; }));  // placed, the writer at its start
    ASSERT_TRUE(key("ctrl+shift+p"));

    // Ten dashes along one row, low in the window where the sheet follows the writing.
    const int row = w.y + w.height * 4 / 5;
    QStringList dashes;
    for (int k = 0; k < 10; ++k) {
        const int x0 = w.x + w.width / 2 - 220 + 44 * k;
        dashes << "mousemove" << QString::number(x0) << QString::number(row) << "mousedown" << "1";
        for (int i = 1; i <= 6; ++i) dashes << "sleep" << "0.05" << "mousemove" << QString::number(x0 + 4 * i) << QString::number(row);
        dashes << "mouseup" << "1" << "sleep" << "0.25";
    }
    ASSERT_TRUE(xdotool(x.display(), dashes));
    std::vector<StrokeItem> strokes;
    const auto learner = [&] {
        strokes.clear();
        for (const Notebook& on : nolby.onDisk())
            for (const Page& p : on.pages)
                for (const PageItem& item : p.items)
                    if (const StrokeItem* s = item.stroke()) strokes.push_back(*s);
        return strokes.size() == 10;
    };
    ASSERT_TRUE(eventually(learner)) << strokes.size() << " strokes";
    const float height = strokes[0].pts[1];
    for (size_t k = 0; k < strokes.size(); ++k) {
        const StrokeItem& s = strokes[k];
        float low = s.pts[1], high = s.pts[1];
        for (size_t i = 1; i < s.pts.size(); i += 3) low = std::min(low, s.pts[i]), high = std::max(high, s.pts[i]);
        EXPECT_LT(high - low, 0.01) << "dash " << k << " is " << high - low << " tall";
        EXPECT_NEAR(s.pts[1], height, 0.01) << "dash " << k;
    }
    nolby.process.terminate();
    ASSERT_TRUE(nolby.process.waitForFinished(20000));
}

// ---- Under Wayland: weston shown in an X server's window, its pointer the X server's

namespace {

class PenUnderWayland : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.running()) GTEST_SKIP() << "no X server to run on: " << x.why();
        if (!hasXdotool()) GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    }
    test::XServer x{"2800x1800x24"};
};

}  // namespace

// Weston draws the app's cursor into its output: at every scale, Qt's own and the
// compositor's, the pen's drawn point lies on the pointer, and a tap's dot there too.
TEST_F(PenUnderWayland, TheCursorPointsWhereTheInkGoesAtEveryScale) {
    for (const Scale scale : {Scale{"1x", 1}, Scale{"1.5x", 1.5}, Scale{"2x", 2}, Scale{"2x output", 1, 2}}) {
        SCOPED_TRACE(scale.name);
        const double f = scale.device();
        // The window 1400 by 900 logical pixels at every scale.
        const int width = int(1400 * scale.qt), height = int(900 * scale.qt);
        test::Weston weston(test::Weston::OnX{x.display(), width, height, scale.output});
        if (!weston.running()) GTEST_SKIP() << "no Wayland compositor to run on: " << weston.why();
        Nolby nolby;
        for (const auto& variable : weston.variables()) nolby.variables.push_back(variable);
        nolby.variables.push_back({"QT_SCALE_FACTOR", number(scale.qt)});
        const Notebook n = paragraphNotebook(std::string("Pen ") + scale.name);
        const std::filesystem::path file = nolby.store(n);
        nolby.start({"-open", QString::fromStdString(n.id.string())});

        // The compositor's window takes the keys; its output fills the window.
        const std::optional<std::string> found = xdotool(x.display(), {"search", "--sync", "--class", "Weston"});
        ASSERT_TRUE(found && !found->empty());
        const QString output = QString::fromStdString(found->substr(0, found->find('\n')));
        const int W = width * scale.output, H = height * scale.output;
        const int px = W / 2, py = H * 3 / 4;
        // The notebook shown: paper under the point.
        ASSERT_TRUE(eventually([&] {
            const std::optional<XShot> shot = xShot(x.display(), px, py, 1, 1);
            return shot && luma(shot->at(px, py)) > 200;
        }, 20000));
        ASSERT_TRUE(xdotool(x.display(), {"windowfocus", "--sync", output}));
        // A click on the paper well below the ink gives the sheet the keys, and opens nothing.
        ASSERT_TRUE(moveTo(x.display(), px - 40, py - 40));
        ASSERT_TRUE(xdotool(x.display(), {"click", "1"}));
        QTest::qWait(300);

        // The cursor as the compositor shows it: the nib's point on the pointer.
        // Where the nib lies: up and to the right of its point.
        const int box = int(30 * f);
        std::optional<Spot> point, before;
        int drawnWidth = 0;
        const auto nibShown = [&] {
            before = point;
            point.reset();
            QTest::qWait(100);
            const std::optional<XShot> shot = xShot(x.display(), px - 8, py - box, box + 8, box + 8);
            if (!shot) return false;
            const auto dark = [&](int sx, int sy) { return luma(shot->at(sx, sy)) < 90; };
            // The nib's outline, as wide and as tall as its drawing (not the text cursor's bar),
            // the same in two frames.
            int left = px + box, right = px - box, top = py + box, bottom = py - box;
            for (int sy = shot->y; sy < shot->y + shot->height; ++sy)
                for (int sx = shot->x; sx < shot->x + shot->width; ++sx)
                    if (dark(sx, sy)) left = std::min(left, sx), right = std::max(right, sx), top = std::min(top, sy), bottom = std::max(bottom, sy);
            if (right - left < 12 * f || bottom - top < 12 * f) return false;
            drawnWidth = right - left + 1;
            point = nibPoint(shot->x, shot->y, shot->x + shot->width, shot->y + shot->height, dark);
            return point && before && point->x == before->x && point->y == before->y;
        };
        // The pen taken up on its key; a key the compositor hands over before the app's
        // window holds the keyboard is lost, and pressed again. The key toggles the pen, so a
        // key only slow to arrive (a loaded machine) is waited for long enough that a second
        // does not put the pen down again.
        bool shown = false;
        for (int tries = 0; tries < 3 && !shown; ++tries) {
            ASSERT_TRUE(xdotool(x.display(), {"key", "--clearmodifiers", "ctrl+shift+p"}));
            ASSERT_TRUE(moveTo(x.display(), px + 3, py));
            ASSERT_TRUE(moveTo(x.display(), px, py));
            shown = eventually(nibShown, 10000);
        }
        if (const std::optional<XShot> all = xShot(x.display(), 0, 0, W, H); !shown && all)
            saveShot(*all, QString("pen-wayland-unseen-") + QString(scale.name).replace(' ', '-'));
        ASSERT_TRUE(shown) << "no pen's cursor at the pointer (the screen is saved as pen-wayland-unseen)";
        if (const std::optional<XShot> seen = xShot(x.display(), px - box, py - box, 2 * box, 2 * box))
            saveShot(*seen, QString("pen-wayland-") + QString(scale.name).replace(' ', '-'), 8);
        EXPECT_NEAR(point->x, px + 0.5, 2) << spotText(point);
        EXPECT_NEAR(point->y, py + 0.5, 2) << spotText(point);
        // As large as its drawing at this scale: the nib's outline spans 20.5 logical pixels.
        EXPECT_NEAR(drawnWidth, 20.5 * f, 2) << "the nib's drawing";
        // The compositor hands the app the pointer up to a logical pixel from where it shows
        // it; the app draws where it is told.
        const double told = 1 + f;

        ASSERT_TRUE(xdotool(x.display(), {"click", "1"}));
        ASSERT_TRUE(eventually([&] { return strokesIn(file).size() == 1; }));
        ASSERT_TRUE(moveTo(x.display(), 10, H - 10));
        std::optional<Spot> dot;
        ASSERT_TRUE(eventually([&] {
            if (const std::optional<XShot> shot = xShot(x.display(), px - 20, py - 20, 40, 40)) dot = inkNear(*shot, {px + 0.5, py + 0.5}, 12);
            return dot.has_value();
        }, 10000));
        EXPECT_NEAR(dot->x, px, told) << spotText(dot);
        EXPECT_NEAR(dot->y, py, told) << spotText(dot);
        nolby.process.terminate();
        ASSERT_TRUE(nolby.process.waitForFinished(20000));
    }
}
