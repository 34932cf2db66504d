#pragma once
// What changed in a picture since it was last drawn: rectangles in its own units (points),
// or the whole of it. A view that keeps its last frame redraws only these parts, and the
// window system is told only of them.
//
// Painters collect it part by part (a stroke being revealed, the caret's bar, a mark that
// turns); a host turns it into the tiles of its kept frame that it touches and redraws each
// tile on its own (redraw()). A whole frame is drawn tile by tile on the same grid: a pixel
// is then always drawn with the same clip, and so comes out the same in a frame drawn in
// part as in one drawn whole. (Pixman resamples images and gradients span by span, and
// where a span starts changes the last bit of some pixels: the same pixel drawn under two
// different clips may differ.)

#include "platform/Geometry.h"

#include <cairo.h>

#include <functional>
#include <vector>

namespace nolby {

// How views draw their frames. By default a view keeps its picture and draws again only
// what changed, with what is settled (written ink, paper, a sheet's head) kept as pictures on
// the pixel grid and the scroll taken to whole pixels. `asBefore` (the launch argument
// "-whole-frames", to compare the two in one program) draws as views did before: every frame
// whole, on a fixed timer of 120 a second while anything animates, nothing kept from one
// frame to the next. Set once at start-up.
struct FrameDrawing {
    static bool asBefore;
};

// A box of whole device pixels: x0 ≤ x < x1, y0 ≤ y < y1.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    long long area() const { return empty() ? 0 : (long long)width() * height(); }
    PixelBox united(const PixelBox& o) const;
    PixelBox intersected(const PixelBox& o) const;
    bool operator==(const PixelBox&) const = default;
};

class Damage {
public:
    // Nothing changed.
    Damage() = default;
    static Damage all() {
        Damage d;
        d.whole_ = true;
        return d;
    }

    // A changed part; a null or empty rectangle adds nothing, one that is not finite makes
    // the whole picture changed (its place cannot be told).
    void add(const Rect& r);
    void add(const Damage& other);
    // `other` moved by (dx, dy) and cut to `clip` (whole: all of `clip`).
    void add(const Damage& other, double dx, double dy, const Rect& clip);

    bool whole() const { return whole_; }
    bool empty() const { return !whole_ && rects_.empty(); }
    const std::vector<Rect>& rects() const { return rects_; }

    // The tiles to redraw in a picture of w × h pixels at `scale` pixels a point: those that
    // hold a pixel a rectangle touches or one next to it (antialiasing reaches a pixel past
    // the geometry), each cut to the picture, in rows from the top.
    std::vector<PixelBox> tiles(double scale, int w, int h) const;

    // The side of a tile in device pixels: small enough that a stroke being revealed redraws
    // little more than itself, large enough that a whole frame is a few hundred tiles.
    static constexpr int kTile = 128;
    // Every tile of a w × h picture.
    static std::vector<PixelBox> allTiles(int w, int h);

private:
    bool whole_ = false;
    std::vector<Rect> rects_;
};

// Redraws `boxes` (tiles) of an ARGB32 image surface, one at a time: cleared to transparent
// (unless `paint` covers every pixel itself), then painted by `paint` with the context
// clipped to the box and scaled to `scale` pixels a point.
void redraw(cairo_surface_t* surface, double scale, const std::vector<PixelBox>& boxes,
            const std::function<void(cairo_t*)>& paint, bool clear = true);
// Redraws, as above, the tiles of an ARGB32 image surface that `damage` touches at `scale`
// pixels a point (Damage::tiles()); answers them (none for a surface that is not an image).
std::vector<PixelBox> redraw(cairo_surface_t* surface, double scale, const Damage& damage,
                             const std::function<void(cairo_t*)>& paint, bool clear = true);

}  // namespace nolby
