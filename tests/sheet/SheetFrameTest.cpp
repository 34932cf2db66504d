// A sheet kept frame to frame and redrawn only where it changed shows what a whole repaint
// shows, pixel for pixel: under the issue's masthead and cover, while the tutor writes a lesson (text, code, a figure, maths, a
// sketch whose painting blooms in), thinks and reads, while the learner selects words and
// types, while the sheet follows the pen, is scrolled, resized, moved to a screen of
// another density, and while a new page is begun. At 1 and 2 pixels a point. A still view
// redraws little, and a moving one only where ink was or is.
#include "SheetTestSupport.h"
#include "page/PageTestSupport.h"
#include "support/Working.h"

#include "ink/Faces.h"
#include "ink/Mag.h"
#include "platform/Canvas.h"
#include "sheet/SheetHead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace nolby::test {
namespace {

constexpr double kFrame = 1.0 / 60;

// A painting: a wash with a dark disc, as a painter sends them.
void savePainting(const std::filesystem::path& file) {
    Canvas c(352, 162);
    c.fill(Color{0.85, 0.75, 0.55, 1});
    cairo_arc(c.cr(), 176, 81, 60, 0, 6.3);
    cairo_set_source_rgb(c.cr(), 0.3, 0.2, 0.5);
    cairo_fill(c.cr());
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(c.writePng(file.string()));
}

struct Lesson {
    ModelRig rig;
    RecordingHost host;
    std::shared_ptr<testing::FakePress> press = std::make_shared<testing::FakePress>();
    std::shared_ptr<SheetView> sheet;
    double scale;
    cairo_surface_t* frame = nullptr;  // the kept picture of the view
    double y = 150;                    // where the next block goes on the page being written
    int page = 0;
    uint64_t seed = 40;

    // Frames compared with a whole repaint, frames redrawn in part, and the share of the view
    // the frames of a still view redrew.
    int compared = 0, partial = 0;
    double stillShare = 0;  // summed over the frames of a still view
    int still = 0;
    double scrolledShare = 0;  // the same over the frames of a view that moved
    int scrolled = 0;
    std::string firstMismatch;

    explicit Lesson(double displayScale) : scale(displayScale) {
        Faces::registerFrom();
        Mag::registerFrom();
        host.size = {900, 640};
        Notebook n = notebookOf({{note(110, "how do fractions work?")}});
        n.title = "Fractions";
        rig.open(n);
        sheet = SheetView::make(rig.model, std::make_shared<SheetState>(), {rig.store.scheduler, nullptr, scale});
        host.sheet = sheet;
        sheet->setHost(&host);
        press->covers[n.id] = testing::solidImage(320, 200, Color{0.2, 0.5, 0.8, 1});
        sheet->setHead(std::make_shared<SheetHead>(rig.model, 0, 1, nullptr, nullptr, SheetHead::Sources{press, nullptr}));
        sheet->attach(true);  // following the pen
        sheet->becomeFirstResponder();
        settle();
        remake();
    }
    ~Lesson() {
        if (frame) cairo_surface_destroy(frame);
    }

    NotebookModel& m() { return *rig.model; }
    ManualScheduler& scheduler() { return rig.scheduler(); }
    double now() { return scheduler().now(); }
    void settle() {
        scheduler().drain();
        scheduler().runPosted();
    }

    // A new picture for a new size or density: drawn whole at the next frame.
    void remake() {
        if (frame) cairo_surface_destroy(frame);
        frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(host.size.width * scale)),
                                           int(std::ceil(host.size.height * scale)));
        kept = false;
    }
    bool kept = false;

    // The block under the last one on the page being written, handed to the writer.
    Uuid write(const std::string& json) {
        BlockItem b;
        b.json = json;
        b.y = y;
        b.seed = ++seed;
        m().mutate(page, false, [&](std::vector<PageItem>& items) { items.push_back(b); });
        const InkCache::Entry& e = m().entry(PageItem(b));
        if (!e.bounds.isNull()) y = e.bounds.maxY() + 16;
        m().scribe->enqueue(m().nb->pages[size_t(page)].id, b.id, e.ops, 0, false);
        m().scribe->pump();
        return b.id;
    }

    // The sketch's painting arrives and is written in beside the writing.
    void paint(const Uuid& id, const std::string& name) {
        savePainting(rig.store.data.path / "Sketches" / name);
        std::optional<BlockItem> painted;
        m().mutate(page, false, [&](std::vector<PageItem>& items) {
            for (PageItem& item : items)
                if (item.id() == id && item.block()) {
                    BlockItem b = *item.block();
                    b.image = name;
                    item = PageItem(b);
                    painted = b;
                }
        });
        ASSERT_TRUE(painted);
        const std::vector<InkOpRef> ops = m().entry(PageItem(*painted)).ops;
        m().scribe->enqueue(m().nb->pages[size_t(page)].id, id, ops, std::max(int(ops.size()) - 1, 0), true);
        m().scribe->pump();
    }

    // One frame a screen's refresh on: the kept picture redrawn where it changed, and every
    // `every`th frame the picture compared with a whole repaint at the same moment.
    void frames(double seconds, int every = 6) {
        const int n = int(std::lround(seconds / kFrame));
        for (int i = 0; i < n; ++i) {
            scheduler().drain();
            scheduler().advance(kFrame);
            scheduler().runPosted();
            draw(i % every == 0 || i == n - 1);
        }
    }

    void draw(bool compare) {
        const int w = cairo_image_surface_get_width(frame), h = cairo_image_surface_get_height(frame);
        const double scroll = host.y();
        const std::vector<PixelBox> boxes = sheet->drawFrame(frame, now(), kept);
        long long area = 0;
        for (const PixelBox& b : boxes) area += b.area();
        if (kept && area < (long long)w * h) ++partial;
        if (kept && scroll == lastScroll_) {
            stillShare += double(area) / (double(w) * h);
            ++still;
        }
        if (kept && scroll != lastScroll_ && lastScroll_ >= 0) {
            scrolledShare += double(area) / (double(w) * h);
            ++scrolled;
        }
        lastScroll_ = scroll;
        kept = true;
        if (compare) check();
    }

    void check() {
        ++compared;
        Canvas whole(host.size.width, host.size.height, scale);
        sheet->drawWhole(whole.surface(), now());
        cairo_surface_flush(frame);
        const int w = cairo_image_surface_get_width(frame), h = cairo_image_surface_get_height(frame);
        ASSERT_EQ(whole.pixelWidth(), w);
        ASSERT_EQ(whole.pixelHeight(), h);
        const int sa = cairo_image_surface_get_stride(frame), sb = cairo_image_surface_get_stride(whole.surface());
        const unsigned char* a = cairo_image_surface_get_data(frame);
        const unsigned char* b = cairo_image_surface_get_data(whole.surface());
        int differ = 0, fx = -1, fy = -1;
        for (int row = 0; row < h; ++row) {
            const auto* ra = reinterpret_cast<const uint32_t*>(a + row * sa);
            const auto* rb = reinterpret_cast<const uint32_t*>(b + row * sb);
            if (std::memcmp(ra, rb, size_t(w) * 4) == 0) continue;
            for (int x = 0; x < w; ++x)
                if (ra[x] != rb[x] && differ++ == 0) fx = x, fy = row;
        }
        if (differ && firstMismatch.empty())
            firstMismatch = std::to_string(differ) + " pixels differ at " + std::to_string(now()) + " s, first at (" +
                            std::to_string(fx) + ", " + std::to_string(fy) + ")";
        EXPECT_EQ(differ, 0) << "at " << now() << " s, first at (" << fx << ", " << fy << ")";
    }

    double lastScroll_ = -1;
};

const char* const kBlocks[] = {
    R"({"t":"h","text":"Parts of a whole"})",
    R"({"t":"p","text":"A fraction names equal parts of one whole: the bottom number counts the parts, the top one how many we take."})",
    R"({"t":"code","lang":"py","text":"half = 1 / 2\nquarter = half * half"})",
    R"({"t":"fig","h":36,"items":[{"k":"pie","parts":[1,1,1,1],"fill":[0]}],"caption":"One part of four"})",
    R"({"t":"math","tex":"\\frac{1}{2} \\times \\frac{1}{2} = \\frac{1}{4}"})",
};

class SheetFrames : public ::testing::TestWithParam<double> {};

TEST_P(SheetFrames, AFrameDrawnWhereItChangedEqualsAWholeRepaint) {
    Lesson l(GetParam());
    l.frames(0.2, 1);

    // The tutor thinks, then reads the learner's question.
    NotebookModel::TutorStatus thinking;
    thinking.thinking = true;
    thinking.thinkingAt = NotebookModel::TutorStatus::Mark{0, {300, 118}};
    l.m().tutor.set(thinking);
    l.frames(0.5, 2);
    NotebookModel::TutorStatus reading;
    reading.reading = NotebookModel::TutorStatus::Reading{0, {{28, 110, 200, 20}}, l.now()};
    l.m().tutor.set(reading);
    l.frames(0.8, 2);
    l.m().tutor.set(NotebookModel::TutorStatus{});

    // The reply is written, block after block; a sketch waits for its painting under wet paint.
    l.m().scribe->composing(true);
    for (const char* block : kBlocks) l.write(block);
    const Uuid sketch = l.write(R"({"t":"sketch","h":40,"caption":"a pizza cut in four","prompt":"a pizza"})");
    l.write(R"({"t":"p","text":"So the more parts the whole is cut into, the smaller each part becomes."})");
    l.m().scribe->composing(false);
    l.frames(3);
    l.paint(sketch, "pizza.png");
    l.frames(3);

    // The learner scrolls up and back while the writing goes on; a word selection is shown.
    l.host.setScrollPosition(l.host.y() - 120);
    l.frames(0.5, 2);
    l.sheet->setSelectionSource({[] { return std::vector<Rect>{{300, 200, 120, 22}}; }, [] { return "parts"; },
                                 [] { return false; }});
    l.frames(0.3, 2);
    l.sheet->setSelectionSource({[] { return std::vector<Rect>{}; }, [] { return ""; }, [] { return false; }});
    l.host.setScrollPosition(l.host.y() + 300);
    l.frames(2);

    // The window is made narrower and taller, then moved to a screen of another density.
    l.host.size = {760, 700};
    l.sheet->setNeedsRelayout();
    l.settle();
    l.remake();
    l.frames(2);
    l.scale = l.scale == 1 ? 2 : 1;
    l.sheet->setDisplayScale(l.scale);
    l.remake();
    l.frames(1.5);

    // A new page is begun and written on while the last strokes settle above.
    l.m().nb.modify([](Notebook& n) { n.pages.push_back(Page{}); });
    l.page = 1;
    l.y = 120;
    l.settle();
    l.write(R"({"t":"p","text":"On the next page: adding fractions with equal bottoms."})");
    l.frames(6);

    EXPECT_EQ(l.firstMismatch, "");
    EXPECT_GT(l.compared, 150);
    // Most frames redrew only part of the view, and a still view never more than a quarter.
    EXPECT_GT(l.partial, 600);
    EXPECT_LT(l.stillShare / l.still, 0.25);
    // The paper stays put as the sheet moves over it: a frame of a view that moved redrew the
    // ink where it was and where it is, not the whole view.
    ASSERT_GT(l.scrolled, 40);
    EXPECT_LT(l.scrolledShare / l.scrolled, 0.6);
}

// A stroke of the pen across the working, `count` frames of two samples each from `from`.
void stroke(Lesson& l, Point from, int count, NotebookModel::Tool tool = NotebookModel::Tool::pen) {
    l.m().penDown(0, {from, 0.5}, tool);
    for (int i = 1; i <= count; ++i) {
        std::vector<NotebookModel::Live::Sample> two;
        for (int k = 0; k < 2; ++k) {
            const double t = (2 * i + k) * 0.2;
            two.push_back({{from.x + 4 * t, from.y + 6 * std::sin(t)}, 0.45 + 0.1 * std::sin(t)});
        }
        l.m().penMoved(two);
        l.frames(kFrame, 1);
    }
}

TEST_P(SheetFrames, AStrokeOverAFullPageIsDrawnOverTheKeptPage) {
    Lesson l(GetParam());
    const Working working{{34, 150}, 38, 9, 16, 24, 7};
    l.m().mutate(0, false, [&](std::vector<PageItem>& items) {
        for (StrokeItem& s : working.strokes(400)) items.emplace_back(std::move(s));
    });
    l.settle();
    const SheetLayout* layout = l.sheet->layout();
    ASSERT_TRUE(layout && layout->sliceOf(0));
    l.host.setScrollPosition(layout->sheetY(*layout->sliceOf(0), 120));
    l.frames(0.3, 1);

    // Each sample redraws its tiles over what the page held, as a whole repaint draws them;
    // the page under them is drawn once a tile, not once a frame.
    const int before = l.sheet->underTiles().drawn();
    stroke(l, {60, 205}, 40);
    if (l.scale == std::round(l.scale)) {
        EXPECT_LT(l.sheet->underTiles().drawn() - before, 16);
    }
    l.m().penUp();
    l.frames(0.3, 1);

    // The stroke erased, given back and taken again.
    l.m().startErasing();
    for (double x = 60; x < 110; x += 4) l.m().erase(0, {x, 205}, {x + 4, 207});
    l.m().stopErasing();
    l.frames(0.3, 1);
    ASSERT_TRUE(l.m().undo());
    l.frames(0.3, 1);
    ASSERT_TRUE(l.m().redo());
    l.frames(0.3, 1);

    // A highlighter's stroke after a scroll, and one after a move to a screen of another density.
    l.host.setScrollPosition(l.host.y() + 37);
    l.frames(0.2, 1);
    stroke(l, {40, 240}, 20, NotebookModel::Tool::marker);
    l.m().penUp();
    l.frames(0.2, 1);
    // At a density that is not a whole number slices may share a row of pixels: there the
    // frames are drawn whole, tile by tile.
    for (const double density : {l.scale == 1 ? 2.0 : 1.0, 1.5}) {
        l.scale = density;
        l.sheet->setDisplayScale(l.scale);
        l.remake();
        l.frames(0.2, 1);
        stroke(l, {80, 260}, 20);
        l.m().penUp();
    }

    // A stroke while the tutor writes below the working.
    l.y = 360;
    l.write(R"({"t":"p","text":"Good: now shade three of the four parts and write the fraction."})");
    l.frames(0.5, 1);
    stroke(l, {70, 300}, 60);
    l.m().penUp();
    l.frames(1, 2);

    EXPECT_EQ(l.firstMismatch, "");
    EXPECT_GT(l.compared, 200);
}

INSTANTIATE_TEST_SUITE_P(AtOneAndTwoPixelsAPoint, SheetFrames, ::testing::Values(1.0, 2.0));

}  // namespace
}  // namespace nolby::test
