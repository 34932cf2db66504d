#include "page/LiveStroke.h"

#include "platform/Canvas.h"
#include "platform/layers/Layer.h"

#include <algorithm>
#include <cmath>

namespace nolby {

namespace {

// Room the bitmap keeps around the stroke, page points: it grows in steps, not every sample.
constexpr double kSlack = 96;
// The largest bitmap kept; a stroke beyond it is drawn as vectors.
constexpr double kMaxBitmapSide = 8192;
constexpr double kMaxBitmapPixels = 48e6;

// A bitmap of w × h pixels holding `from` (when given) with its corner at (dx, dy), the rest
// transparent; null when cairo cannot make one.
cairo_surface_t* bitmapHolding(int w, int h, const Image* from, double dx, double dy) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    if (from) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_surface(cr, from->surface(), dx, dy);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    return surface;
}

}  // namespace

LiveInk::~LiveInk() = default;

void LiveInk::drop() {
    shown_.reset();
    image_.reset();
    drawn_ = Rect::null();
}

Rect LiveInk::inView(const Rect& r) const {
    if (r.isNull() || !shown_) return Rect::null();
    const Rect s = r.standardized();
    // Antialiasing and the bitmap's resampling reach a little past the outline.
    return Rect{shown_->ox + shown_->scale * s.x, shown_->scale * s.y, shown_->scale * s.w, shown_->scale * s.h}.insetBy(-2, -2);
}

Rect LiveInk::area() const { return inView(drawn_); }

Rect LiveInk::update(const std::optional<LiveStroke>& stroke, double pixels) {
    const Rect before = area();
    if (!stroke || !stroke->trail || stroke->trail->empty() || !std::isfinite(pixels) || !(pixels > 0)) {
        drop();
        return before;
    }
    const bool same = shown_ && shown_->trail == stroke->trail && pixels == pixels_ && shown_->color == stroke->color &&
                      shown_->blend == stroke->blend;
    const bool moved = shown_ && (shown_->scale != stroke->scale || shown_->ox != stroke->ox);
    const Rect bounds = stroke->trail->bounds();
    if (!same) {
        image_.reset();
        pixels_ = pixels;
        shown_ = stroke;
        if (cover(bounds)) redraw(bounds);
        drawn_ = bounds;
        return before.united(area());
    }
    const Rect changed = stroke->trail->changedSince(shown_->revision);
    shown_ = stroke;
    if (!changed.isNull()) {
        if (cover(bounds)) redraw(changed);
        drawn_ = bounds;
    }
    return moved ? before.united(area()) : inView(changed);
}

bool LiveInk::cover(const Rect& need) {
    if (need.isNull()) return bool(image_);
    // Points around the outline that antialiasing may touch, as the raster cache keeps them.
    const Rect n = need.insetBy(-InkRaster::margin, -InkRaster::margin);
    const double nx0 = std::floor(n.minX() * pixels_), ny0 = std::floor(n.minY() * pixels_);
    const double nx1 = std::ceil(n.maxX() * pixels_), ny1 = std::ceil(n.maxY() * pixels_);
    if (image_ && nx0 >= x0_ && ny0 >= y0_ && nx1 <= x0_ + image_->width() && ny1 <= y0_ + image_->height()) return true;
    // A bigger bitmap, with room around the stroke, holding what the old one held.
    const double slack = std::ceil(kSlack * pixels_);
    double x0 = nx0 - slack, y0 = ny0 - slack, x1 = nx1 + slack, y1 = ny1 + slack;
    if (image_) {
        x0 = std::min(x0, double(x0_));
        y0 = std::min(y0, double(y0_));
        x1 = std::max(x1, double(x0_ + image_->width()));
        y1 = std::max(y1, double(y0_ + image_->height()));
    }
    const double w = x1 - x0, h = y1 - y0;
    if (!(w >= 1 && h >= 1 && w <= kMaxBitmapSide && h <= kMaxBitmapSide && w * h <= kMaxBitmapPixels) || std::fabs(x0) > 1e9 ||
        std::fabs(y0) > 1e9) {
        image_.reset();  // too large to keep: drawn as vectors
        return false;
    }
    cairo_surface_t* surface = bitmapHolding(int(w), int(h), image_.get(), x0_ - x0, y0_ - y0);
    if (!surface) {
        image_.reset();
        return false;
    }
    image_ = Image::adopt(surface);
    x0_ = int(x0);
    y0_ = int(y0);
    return bool(image_);
}

void LiveInk::redraw(const Rect& region) {
    if (!image_ || !shown_ || region.isNull()) return;
    cairo_surface_t* surface = image_->surface();
    // The pixels the region touches, and one more around for antialiasing.
    const int w = image_->width(), h = image_->height();
    const int bx0 = std::clamp(int(std::floor(region.minX() * pixels_)) - 1 - x0_, 0, w);
    const int by0 = std::clamp(int(std::floor(region.minY() * pixels_)) - 1 - y0_, 0, h);
    const int bx1 = std::clamp(int(std::ceil(region.maxX() * pixels_)) + 1 - x0_, 0, w);
    const int by1 = std::clamp(int(std::ceil(region.maxY() * pixels_)) + 1 - y0_, 0, h);
    if (bx1 <= bx0 || by1 <= by0) return;
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, bx0, by0, bx1 - bx0, by1 - by0);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    // Page points as the raster cache draws them: the bitmap's corner at its pixel.
    cairo_translate(cr, -x0_, -y0_);
    cairo_scale(cr, pixels_, pixels_);
    // Every piece that may reach into the pixels drawn.
    const double hair = 0.5 / pixels_;
    const Rect box{(x0_ + bx0) / pixels_ - hair, (y0_ + by0) / pixels_ - hair, (bx1 - bx0) / pixels_ + 2 * hair,
                   (by1 - by0) / pixels_ + 2 * hair};
    Path pieces;
    shown_->trail->pieces(box, pieces);
    draw::fillPath(cr, pieces, shown_->color, cairoOperator(shown_->blend));
    cairo_destroy(cr);
    cairo_surface_flush(surface);
}

void LiveInk::draw(cairo_t* cr) const {
    if (!cr || !shown_) return;
    draw::Saved saved(cr);
    if (!draw::translate(cr, shown_->ox, 0) || !draw::scale(cr, shown_->scale, shown_->scale)) return;
    const cairo_operator_t op = cairoOperator(shown_->blend);
    if (image_) {
        const Rect frame{x0_ / pixels_, y0_ / pixels_, image_->width() / pixels_, image_->height() / pixels_};
        draw::stretchedImage(cr, *image_, frame, 1, op);
        return;
    }
    // No bitmap: the pieces within the clip, as vectors.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    Path pieces;
    shown_->trail->pieces({x1, y1, x2 - x1, y2 - y1}, pieces);
    draw::fillPath(cr, pieces, shown_->color, op);
}

std::optional<InkRaster::Raster> LiveInk::cut(const Rect& bounds) {
    if (!shown_ || !image_) return std::nullopt;
    // The samples that came after the last frame.
    LiveStroke last = *shown_;
    last.revision = last.trail->revision();
    update(last, pixels_);
    if (!image_) return std::nullopt;
    const std::optional<InkRaster::PixelBox> box = InkRaster::pixelBox(bounds, pixels_);
    if (!box || box->x0 < x0_ || box->y0 < y0_ || box->x0 + box->width > x0_ + image_->width() ||
        box->y0 + box->height > y0_ + image_->height())
        return std::nullopt;
    cairo_surface_t* surface = bitmapHolding(box->width, box->height, image_.get(), x0_ - box->x0, y0_ - box->y0);
    if (!surface) return std::nullopt;
    std::shared_ptr<const Image> image = Image::adopt(surface);
    if (!image) return std::nullopt;
    return InkRaster::Raster{std::move(image),
                             {box->x0 / pixels_, box->y0 / pixels_, box->width / pixels_, box->height / pixels_}};
}

}  // namespace nolby
