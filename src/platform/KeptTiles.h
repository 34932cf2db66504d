#pragma once
// A picture kept tile by tile, on the grid of Damage::tiles(), beside a frame drawn on the
// same grid: each tile holds what it was last drawn with for as long as nothing said it
// changed, and is copied out instead of being drawn again.
//
// A view keeps in it the part of its frame that seldom changes (the paper and the written
// ink, under the stroke the pen is drawing) and draws on top of the copy what changes often:
// a pixel then comes out as in a frame drawn whole, as long as the tiles are drawn with the
// same clip and transform as the frame's and what is drawn over them does not reach under
// what the picture holds. Main thread only.
//
//   KeptTiles under;
//   ... each frame:  under.forget(underDamage, scale);   // what changed in the picture
//                    for each tile of the frame:
//                        under.copy(frame, tile, scale, drawUnder);  // drawn first if stale
//                        ... draw the rest over it, clipped to the tile

#include "platform/Damage.h"

#include <cairo.h>

#include <functional>
#include <vector>

namespace nolby {

class KeptTiles {
public:
    KeptTiles() = default;
    ~KeptTiles();
    KeptTiles(const KeptTiles&) = delete;
    KeptTiles& operator=(const KeptTiles&) = delete;

    // The tiles that `damage` touches at `scale` pixels a point no longer hold what is
    // current (all of them for the whole picture).
    void forget(const Damage& damage, double scale);
    // Lets the pixels go.
    void release();

    // Copies tile `box` of the picture into `target` (an ARGB32 image surface on the same
    // grid), drawing it first when it is not current or the picture is not of the target's
    // size (a new picture holds nothing): `draw` paints in points, as redraw() has it paint
    // a tile, the context clipped to the tile and scaled to `scale` pixels a point, nothing
    // cleared first. False, nothing copied, when the picture cannot be made.
    bool copy(cairo_surface_t* target, const PixelBox& box, double scale, const std::function<void(cairo_t*)>& draw);

    // Tiles drawn into the picture so far, and whether it holds pixels (for tests).
    int drawn() const { return drawn_; }
    bool held() const { return surface_ != nullptr; }

private:
    bool fit(int w, int h);
    // The index of the tile whose top-left pixel is (x, y); -1 off the grid.
    long index(int x, int y) const;

    cairo_surface_t* surface_ = nullptr;
    int w_ = 0, h_ = 0, columns_ = 0, rows_ = 0;
    std::vector<char> current_;  // per tile, in rows from the top
    int drawn_ = 0;
};

}  // namespace nolby
