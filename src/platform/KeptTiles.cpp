/*
 * Keeps a private ARGB image the size of the target, in a grid of Damage::kTile tiles, with one
 * flag per tile saying its pixels are current. copy() draws a box there only when needed, then
 * paints it onto the target. forget() clears damaged tiles' flags, and a new size drops the image
 * and every flag.
 */
#include "platform/KeptTiles.h"

#include <algorithm>

namespace nolby {

KeptTiles::~KeptTiles() { release(); }

void KeptTiles::release() {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = nullptr;
    w_ = h_ = columns_ = rows_ = 0;
    current_.clear();
}

// A same-size call keeps the image and its flags. Any other size starts from scratch, and a failed
// surface leaves none, so copy() returns false.
bool KeptTiles::fit(int w, int h) {
    if (surface_ && w == w_ && h == h_) return true;
    release();
    if (w < 1 || h < 1) return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    surface_ = s;
    w_ = w;
    h_ = h;
    // Rounded up so a partial edge tile counts: a width one pixel over a tile makes two columns.
    columns_ = (w + Damage::kTile - 1) / Damage::kTile;
    rows_ = (h + Damage::kTile - 1) / Damage::kTile;
    current_.assign(size_t(columns_) * size_t(rows_), 0);
    return true;
}

// Only a corner on the grid maps to a tile; any other gives -1, so such a box is never marked
// current.
long KeptTiles::index(int x, int y) const {
    if (x < 0 || y < 0 || x % Damage::kTile || y % Damage::kTile) return -1;
    const int column = x / Damage::kTile, row = y / Damage::kTile;
    if (column >= columns_ || row >= rows_) return -1;
    return long(row) * columns_ + column;
}

void KeptTiles::forget(const Damage& damage, double scale) {
    if (!surface_) return;
    for (const PixelBox& b : damage.tiles(scale, w_, h_))
        if (const long i = index(b.x0, b.y0); i >= 0) current_[size_t(i)] = 0;
}

bool KeptTiles::copy(cairo_surface_t* target, const PixelBox& box, double scale,
                     const std::function<void(cairo_t*)>& draw) {
    if (!target || cairo_surface_status(target) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE || box.empty())
        return false;
    if (!fit(cairo_image_surface_get_width(target), cairo_image_surface_get_height(target))) return false;
    // Only a whole tile of the grid is kept as current; any other box is drawn each time.
    const long i = index(box.x0, box.y0);
    const bool tile = i >= 0 && box.x1 == std::min(box.x0 + Damage::kTile, w_) &&
                      box.y1 == std::min(box.y0 + Damage::kTile, h_);
    if (!tile || !current_[size_t(i)]) {
        redraw(surface_, scale, std::vector<PixelBox>{box}, draw, false);
        ++drawn_;
        if (tile) current_[size_t(i)] = 1;
    }
    cairo_t* cr = cairo_create(target);
    cairo_rectangle(cr, box.x0, box.y0, box.width(), box.height());
    cairo_clip(cr);
    cairo_set_source_surface(cr, surface_, 0, 0);
    // SOURCE replaces the target's pixels with the kept ones, alpha included, instead of blending
    // over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return true;
}

}  // namespace nolby
