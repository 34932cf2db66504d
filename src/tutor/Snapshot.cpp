/*
 * Renders notebook content headless into a cairo ARGB32 bitmap and encodes it as an RGB PNG held
 * in memory. render scales the context to points, fills the background and hands the context to a
 * callback, then passes the surface to encode, which feeds its rows to libpng and collects the
 * output in a byte vector. renderWithin repeats render at smaller scales until the PNG fits a byte
 * budget. page and newInk choose what to draw and a scale capped by maxSide, and both go through
 * renderWithin with maxBytes.
 */
#include "tutor/Snapshot.h"

#include "ink/Hand.h"
#include "ink/Ink.h"
#include "ink/ops/InkStrokeOp.h"
#include "platform/Canvas.h"
#include "platform/Image.h"
#include "platform/Pict.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>

namespace nolby {

std::optional<Snapshot::Png> Snapshot::render(Size size, double scale, Color background,
                                              const std::function<void(cairo_t*)>& draw) {
    // Pixel sides are points times scale, rounded: a 612 × 792 page at scale 2 gives 1224 × 1584
    // pixels.
    const double pw = std::round(size.width * scale), ph = std::round(size.height * scale);
    // The negated comparisons also reject NaN; a side under half a pixel rounds to 0 and gives
    // none.
    if (!std::isfinite(scale) || !(scale > 0) || !(pw >= 1) || !(ph >= 1)) return std::nullopt;
    // The area is checked in double, so the product of two large sides cannot overflow an int.
    if (pw > Pict::maxSide || ph > Pict::maxSide || pw * ph > static_cast<double>(Pict::maxPixels)) return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph));
    // A surface that failed to be made still has to be destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_t* cr = cairo_create(surface);
    // After scaling, everything is drawn in points, so the background rectangle covers exactly the
    // whole bitmap.
    draw::scale(cr, scale, scale);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    draw::setColor(cr, background);
    cairo_fill(cr);
    if (draw) draw(cr);
    cairo_destroy(cr);
    // Flushing finishes cairo's drawing before encode reads the pixel bytes directly.
    cairo_surface_flush(surface);
    std::optional<Png> png = encode(surface);
    cairo_surface_destroy(surface);
    return png;
}

namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
    // libpng calls this for each run of output bytes; the io pointer is the vector given to
    // png_set_write_fn.
    auto* out = static_cast<Snapshot::Png*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

}  // namespace

std::optional<Snapshot::Png> Snapshot::encode(cairo_surface_t* surface) {
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (!data || w <= 0 || h <= 0) return std::nullopt;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // info is made only when png was, so one null check covers both failures.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }
    Png out;
    // libpng jumps back here on any error while writing, and the partial output is dropped.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, append, flushNothing);
    // The pictures are opaque: RGB, compressed for speed (they are made while a turn starts).
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_write_info(png, info);
    // libpng takes the surface's rows as they lie: a cairo pixel is one native-endian word
    // 0xAARRGGBB, so in memory B G R A on a little-endian machine and A R G B on a big one;
    // the alpha byte is dropped as filler.
    if constexpr (std::endian::native == std::endian::little) {
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    // Rows are stepped by cairo's stride, which may be wider than four bytes times the width.
    for (int y = 0; y < h; ++y) png_write_row(png, data + size_t(y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::optional<Snapshot::Png> Snapshot::renderWithin(size_t most, Size size, double scale, Color background,
                                                    const std::function<void(cairo_t*)>& draw) {
    // At most eight attempts are made; a PNG still over the budget after the last gives none.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::optional<Png> png = render(size, scale, background, draw);
        // A failed render or a PNG within budget ends the loop. Example: a 15,000,000-byte PNG
        // against 3,750,000 gives 0.95 × √0.25 = 0.475, so each side shrinks to under half.
        if (!png || png->size() <= most) return png;
        // A PNG's bytes go roughly with its pixels: shrink both sides by the square root of
        // the excess, and a little more so the next try most likely fits.
        scale *= 0.95 * std::sqrt(static_cast<double>(most) / static_cast<double>(png->size()));
    }
    return std::nullopt;
}

double Snapshot::pictureHeight(NotebookModel& model, int page) {
    const double pageH = model.nb->pageH;
    // The negated comparison lets pages up to tallPage points high, and a NaN height, keep their
    // full height.
    if (!(pageH > tallPage)) return pageH;
    // Example: on a 3000-point page whose lowest ink is at 900, the picture is 1100 points tall.
    return std::min(model.lowestInk(page) + 200, pageH);
}

std::optional<Snapshot::Png> Snapshot::page(NotebookModel& model, int page, double scale) {
    const double w = model.nb->pageW, h = pictureHeight(model, page);
    // Example: a 612 × 792 page caps the scale at 1560 / 792 ≈ 1.97 pixels a point.
    const double s = std::min(maxSide / std::max(w, h), scale);
    const std::vector<InkOpRef> ops = model.settledOps(page);
    std::vector<InkOpRef> typed;
    // The note being typed is not settled ink, so it is laid out here with a fresh note hand and
    // drawn after the settled ops, on top of them.
    if (const auto& e = model.editing.get(); e && e->page == page) {
        Hand hand = NotebookModel::noteHand(1);
        typed = hand.write(e->text, e->x, e->y, e->width, NotebookModel::noteSize, Ink::learner, Faces::Face::hand,
                           std::nullopt, Hand::Align::left, true, std::nullopt, 0, 0, 0.5)
                    .ops;
    }
    return renderWithin(maxBytes, {w, h}, s, Ink::paper, [&](cairo_t* cr) {
        for (const InkOpRef& op : ops) op->draw(cr, 1);
        for (const InkOpRef& op : typed) op->draw(cr, 1);
    });
}

std::optional<Snapshot::Png> Snapshot::newInk(NotebookModel& model, const std::vector<Notebook::Unread>& items,
                                              double scale) {
    Rect r = Rect::null();
    for (const Notebook::Unread& u : items) {
        const Rect b = model.bounds(u.item);
        if (!b.isNull()) r = r.united(b);
    }
    // No item with bounds means there is nothing to draw.
    if (r.isNull()) return std::nullopt;
    // A negative inset grows the cut by 12 points on every side.
    r = r.insetBy(-12, -12);
    // Long strokes would make a huge picture at three times their size.
    const double s = std::min(maxSide / std::max(r.width(), r.height()), scale);
    return renderWithin(maxBytes, {r.width(), r.height()}, s, Color{1, 1, 1, 1}, [&](cairo_t* cr) {
        // Shifting by the cut's top-left corner puts the strokes at the bitmap's origin.
        draw::translate(cr, -r.minX(), -r.minY());
        for (const Notebook::Unread& u : items)
            if (const StrokeItem* stroke = u.item.stroke()) InkStrokeOp(*stroke, Ink::ink).draw(cr, 1);
    });
}

}  // namespace nolby
