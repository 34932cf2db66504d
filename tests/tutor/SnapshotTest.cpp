// The pictures of a request: the page as it looks, and the new pen strokes on white.
#include "TutorTestSupport.h"

#include "ink/Ink.h"
#include "ink/Rng.h"
#include "platform/Pict.h"
#include "tutor/Snapshot.h"

namespace nolby::test {
namespace {

// Records a test failure when there is no PNG, and hands back null so the caller can carry on
// instead of dereferencing an empty optional.
std::shared_ptr<const Image> decoded(const std::optional<Snapshot::Png>& png) {
    EXPECT_TRUE(png);
    return png ? Pict::image(*png) : nullptr;
}

// An absent or undecodable picture reads as 0 by 0, so an equality check on the size fails rather
// than crashes.
std::pair<int, int> sizeOf(const std::optional<Snapshot::Png>& png) {
    auto image = decoded(png);
    return image ? std::make_pair(image->width(), image->height()) : std::make_pair(0, 0);
}

// The straight colour of a pixel.
Color pixel(const Image& image, int x, int y) {
    // Drawing still pending on the surface must be flushed before its bytes are read straight from
    // memory.
    cairo_surface_flush(image.surface());
    const uint8_t* data = cairo_image_surface_get_data(image.surface());
    // Each pixel is one 32-bit word with alpha in the top byte; rows are `stride` bytes apart,
    // which may be more than four times the width.
    const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(image.surface()) + 4 * x);
    // The stored channels are premultiplied by alpha, so each is divided by it; a fully clear
    // pixel returns all zeros to avoid dividing by zero.
    const double a = (p >> 24) / 255.0;
    if (a == 0) return {0, 0, 0, 0};
    return {((p >> 16) & 255) / 255.0 / a, ((p >> 8) & 255) / 255.0 / a, (p & 255) / 255.0 / a, a};
}

// Whether any pixel of the picture is close to the colour.
bool shows(const Image& image, Color c) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Color p = pixel(image, x, y);
            // Each colour channel may differ by under 0.04; alpha is not compared.
            if (std::fabs(p.r - c.r) < 0.04 && std::fabs(p.g - c.g) < 0.04 && std::fabs(p.b - c.b) < 0.04) return true;
        }
    return false;
}

TEST(Snapshot, PagePicturesKeepTheirLongerSideWithinLimits) {
    struct Case {
        double pageW, pageH, lowest;
        std::pair<int, int> pixels;
    };
    // No ink, ink down to 500 on a tall page (cut 200 below it), and down to 1500.
    for (const Case& c : {Case{400, 869, 0, {640, 1390}}, Case{600, 1600, 500, {960, 1120}}, Case{600, 1600, 1500, {585, 1560}}}) {
        ModelRig rig;
        NotebookModel& m = rig.open(notebookOf({{}}, c.pageH, c.pageW));
        if (c.lowest > 0) {
            PageItem ink(paragraph(c.lowest - 100));
            primeInk(m, ink, c.lowest - 100, c.lowest);
            m.mutate(0, false, [&](std::vector<PageItem>& items) { items.push_back(ink); });
        }
        EXPECT_EQ(sizeOf(Snapshot::page(m, 0, 1.6)), c.pixels) << c.pageW << "x" << c.pageH << " " << c.lowest;
    }
}

// A busy picture (here noise, which compresses worst) is drawn smaller until its PNG fits
// the bytes a picture may take, and is not made smaller than it must.
TEST(Snapshot, ABusyPictureIsDrawnSmallerUntilItFitsItsBytes) {
    const auto noise = [](cairo_t* cr) {
        // A fixed seed draws the same noise on every call, so the full-size PNG and the shrunk
        // ones compare fairly.
        Rng rng(7);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                cairo_set_source_rgb(cr, rng.unit(), rng.unit(), rng.unit());
                cairo_rectangle(cr, x * 5, y * 5, 5, 5);
                cairo_fill(cr);
            }
    };
    const std::optional<Snapshot::Png> whole = Snapshot::render({1000, 1000}, 1, Color{1, 1, 1, 1}, noise);
    ASSERT_TRUE(whole);
    // One byte more than the full PNG needs no shrinking; a half and a tenth of it force smaller
    // drawings.
    for (const size_t most : {whole->size() + 1, whole->size() / 2, whole->size() / 10}) {
        const std::optional<Snapshot::Png> png = Snapshot::renderWithin(most, {1000, 1000}, 1, Color{1, 1, 1, 1}, noise);
        ASSERT_TRUE(png) << most;
        EXPECT_LE(png->size(), most);
        const auto [w, h] = sizeOf(png);
        EXPECT_EQ(w, h);
        if (most > whole->size()) EXPECT_EQ(w, 1000);
        else EXPECT_GT(png->size(), most / 2) << "shrunk by far more than it had to";
    }
}

TEST(Snapshot, TheNoteBeingTypedShowsOnItsOwnPageOnly) {
    ModelRig rig;
    NotebookModel& m = rig.open(notebookOf({{}, {}}));
    // A typed note on page 0 only; its text should be painted in the learner's colour.
    m.editing.set(NotebookModel::Editing{0, Uuid::random(), 28, 118, 344, "Why is the sky blue?"});
    auto typed = decoded(Snapshot::page(m, 0, 1));
    auto other = decoded(Snapshot::page(m, 1, 1));
    ASSERT_TRUE(typed && other);
    EXPECT_TRUE(shows(*typed, Ink::learner));
    EXPECT_FALSE(shows(*other, Ink::learner));
    EXPECT_TRUE(shows(*other, Ink::paper));
}

TEST(Snapshot, NewStrokesAreCutTightOnWhiteInInkOrTheirMarkerColour) {
    ModelRig rig;
    NotebookModel& m = rig.open(notebookOf({{}}));
    StrokeItem red = stroke(100, 200, 30, 0);
    red.color = "red";
    PageItem pen(red);
    // At scale 3 the 30-by-4 ink becomes 90 by 12 pixels; 162 by 84 leaves 36 pixels, 12 points,
    // of white on every side.
    primeInk(m, pen, 200, 204, 100, 30);  // ink bounds 30 by 4
    auto image = decoded(Snapshot::newInk(m, {{0, pen}}, 3));
    ASSERT_TRUE(image);
    EXPECT_EQ(std::make_pair(image->width(), image->height()), std::make_pair(162, 84));
    EXPECT_EQ(pixel(*image, 0, 0), (Color{1, 1, 1, 1}));
    EXPECT_TRUE(shows(*image, Ink::ink));
    // The red stroke is drawn in plain ink, not in its own colour.
    EXPECT_FALSE(shows(*image, Ink::color(std::string("red"), Ink::ink)));

    PageItem marker(stroke(60, 300, 120, 0, "marker"));
    auto marked = decoded(Snapshot::newInk(m, {{0, marker}}, 3));
    ASSERT_TRUE(marked);
    EXPECT_FALSE(shows(*marked, Ink::ink));

    // A stroke with no ink, or no strokes at all, gives no picture.
    EXPECT_FALSE(Snapshot::newInk(m, {{0, PageItem(StrokeItem{})}}, 3));  // a stroke without ink
    EXPECT_FALSE(Snapshot::newInk(m, {}, 3));
}

TEST(Snapshot, ALongStrokeMakesNoHugePicture) {
    ModelRig rig;
    NotebookModel& m = rig.open(notebookOf({{}}, 1600, 600));
    PageItem pen(stroke(30, 100, 0, 1400));
    auto image = decoded(Snapshot::newInk(m, {{0, pen}}, 3));
    ASSERT_TRUE(image);
    // A 1400-point stroke at 3 pixels a point would be over 4200 pixels tall; its longer side is
    // held to 1560.
    EXPECT_LE(std::max(image->width(), image->height()), 1560);
}

}  // namespace
}  // namespace nolby::test
