/*
 * Tracks what changed as a list of point rectangles or a whole-picture flag, and maps it onto a
 * fixed grid of kTile-pixel tiles. Damage::add normalizes its input: null and empty rectangles add
 * nothing, non-finite ones switch to whole, and once whole, further rectangles are dropped.
 * tiles() marks each grid cell that a rectangle touches, widened by a pixel on every side, and
 * lists marked cells row by row. redraw() paints each tile in its own clipped and scaled context,
 * so a pixel gets the same clip whether the frame is drawn in part or whole.
 */
#include "platform/Damage.h"

#include <algorithm>
#include <cmath>

namespace nolby {

// The default keeps each picture and redraws only what changed.
bool FrameDrawing::asBefore = false;

namespace {

bool finite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

// The pixels a rectangle of points touches at `scale`, one more all round, cut to w × h.
PixelBox touched(const Rect& r, double scale, int w, int h) {
    const Rect s = r.standardized();
    const double lim = 1e9;
    // Widens by a pixel each way. x = 10.3 and w = 5 points at scale 2 give lo = floor(20.6) − 1 =
    // 19 and hi = ceil(30.6) + 1 = 32.
    auto lo = [&](double v, int most) { return int(std::clamp(std::floor(v * scale) - 1, 0.0, double(most))); };
    auto hi = [&](double v, int most) { return int(std::clamp(std::ceil(v * scale) + 1, 0.0, double(most))); };
    // Coordinates of 1e9 or more, or NaN (all comparisons fail), give the whole picture, which
    // keeps the int conversions in range.
    if (!(std::fabs(s.x) < lim && std::fabs(s.y) < lim && s.w < lim && s.h < lim)) return {0, 0, w, h};
    return {lo(s.x, w), lo(s.y, h), hi(s.x + s.w, w), hi(s.y + s.h, h)};
}

}  // namespace

PixelBox PixelBox::united(const PixelBox& o) const {
    // An empty box is left out of a union, whatever its coordinates.
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

PixelBox PixelBox::intersected(const PixelBox& o) const {
    PixelBox b{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    // Disjoint boxes give the all-zero empty box.
    return b.empty() ? PixelBox{} : b;
}

void Damage::add(const Rect& r) {
    // Once the whole picture has changed, no rectangle adds anything.
    if (whole_ || r.isNull()) return;
    if (!finite(r)) {
        whole_ = true;
        rects_.clear();
        return;
    }
    if (r.isEmpty()) return;
    rects_.push_back(r.standardized());
}

void Damage::add(const Damage& other) {
    if (other.whole_) {
        whole_ = true;
        rects_.clear();
        return;
    }
    for (const Rect& r : other.rects_) add(r);
}

void Damage::add(const Damage& other, double dx, double dy, const Rect& clip) {
    if (other.whole_) {
        add(clip);
        return;
    }
    // Each rectangle is moved and then cut to `clip`. One that falls wholly outside comes back
    // empty and add() drops it.
    for (const Rect& r : other.rects_) add(r.offsetBy(dx, dy).intersected(clip));
}

std::vector<PixelBox> Damage::allTiles(int w, int h) {
    std::vector<PixelBox> tiles;
    // Edge tiles are cut short: w = 300 gives columns 0–128, 128–256 and 256–300.
    for (int y = 0; y < h; y += kTile)
        for (int x = 0; x < w; x += kTile) tiles.push_back({x, y, std::min(x + kTile, w), std::min(y + kTile, h)});
    return tiles;
}

std::vector<PixelBox> Damage::tiles(double scale, int w, int h) const {
    if (w < 1 || h < 1 || empty()) return {};
    // A non-positive or non-finite scale cannot place rectangles, so every tile is redrawn.
    if (whole_ || !(scale > 0) || !std::isfinite(scale)) return allTiles(w, h);
    const int columns = (w + kTile - 1) / kTile, rows = (h + kTile - 1) / kTile;
    std::vector<char> marked(size_t(columns) * size_t(rows), 0);
    for (const Rect& r : rects_) {
        const PixelBox b = touched(r, scale, w, h);
        if (b.empty()) continue;
        // x1 is exclusive, so (x1 − 1)/kTile is the last column. The box 19–32 from above marks
        // tile 0 only.
        for (int ty = b.y0 / kTile; ty <= (b.y1 - 1) / kTile; ++ty)
            for (int tx = b.x0 / kTile; tx <= (b.x1 - 1) / kTile; ++tx) marked[size_t(ty) * size_t(columns) + size_t(tx)] = 1;
    }
    std::vector<PixelBox> tiles;
    for (int ty = 0; ty < rows; ++ty)
        for (int tx = 0; tx < columns; ++tx)
            if (marked[size_t(ty) * size_t(columns) + size_t(tx)])
                tiles.push_back({tx * kTile, ty * kTile, std::min((tx + 1) * kTile, w), std::min((ty + 1) * kTile, h)});
    return tiles;
}

void redraw(cairo_surface_t* surface, double scale, const std::vector<PixelBox>& boxes,
            const std::function<void(cairo_t*)>& paint, bool clear) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || !paint) return;
    if (!(scale > 0) || !std::isfinite(scale)) return;
    for (const PixelBox& b : boxes) {
        if (b.empty()) continue;
        // A fresh context for each tile starts with the identity matrix and default state, so no
        // clip or transform carries over from the previous tile.
        cairo_t* cr = cairo_create(surface);
        // Clipped on whole device pixels, so no edge pixel is half cleared and half kept.
        cairo_rectangle(cr, b.x0, b.y0, b.width(), b.height());
        cairo_clip(cr);
        if (clear) {
            // CLEAR makes the box transparent before painting.
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        }
        cairo_scale(cr, scale, scale);
        paint(cr);
        cairo_destroy(cr);
    }
    // The flush makes the painted pixels visible to anyone reading the image data.
    cairo_surface_flush(surface);
}

std::vector<PixelBox> redraw(cairo_surface_t* surface, double scale, const Damage& damage,
                             const std::function<void(cairo_t*)>& paint, bool clear) {
    // Tiles need the image's pixel dimensions, which only image surfaces give.
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return {};
    std::vector<PixelBox> tiles =
        damage.tiles(scale, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    redraw(surface, scale, tiles, paint, clear);
    return tiles;
}

}  // namespace nolby
