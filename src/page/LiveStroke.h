#pragma once
// The pen stroke being drawn, as a page shows it: the outline the model grows sample by
// sample (Freehand::Trail), filled as the stroke will be stored (the pen's colour, or the
// highlighter's marker colour multiplied onto the page).
//
// LiveStroke is the value the page reads from the model; LiveInk keeps the stroke drawn
// into a bitmap of its own at the page's raster scale, on the pixel grid of the bitmap the
// page stage keeps of each stored item. A new sample draws again only the part of that
// bitmap that it changed, so a sample costs the same at the end of a long stroke as at its
// start; and when the pen lifts, the bitmap becomes the stored stroke's (InkRaster::keep),
// so what shows does not change. Main thread only.

#include "ink/Freehand.h"
#include "platform/Blend.h"
#include "platform/Color.h"
#include "platform/Image.h"
#include "platform/Uuid.h"
#include "writing/InkRaster.h"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace nolby {

struct LiveStroke {
    std::shared_ptr<const Freehand::Trail> trail;  // page points
    uint64_t revision = 0;                         // the trail's when read
    Color color;
    BlendMode blend = BlendMode::normal;
    double scale = 1;
    double ox = 0;  // the page's left edge in the view

    // A stroke is the same stroke while its trail is the same object.
    bool operator==(const LiveStroke& o) const {
        return trail == o.trail && revision == o.revision && color == o.color && blend == o.blend && scale == o.scale &&
               ox == o.ox;
    }
};

class LiveInk {
public:
    LiveInk() = default;
    ~LiveInk();
    LiveInk(const LiveInk&) = delete;
    LiveInk& operator=(const LiveInk&) = delete;

    // Brings the bitmap up to the stroke (none: no stroke) at `pixels` raster pixels a page
    // point. Answers where the picture changed, in view points (null: nowhere).
    Rect update(const std::optional<LiveStroke>& stroke, double pixels);
    // Draws the stroke into a context whose units are view points, within its clip.
    void draw(cairo_t* cr) const;
    // Where it draws, in view points; null without a stroke.
    Rect area() const;
    // The stroke shown last; none without one.
    const std::optional<LiveStroke>& shown() const { return shown_; }
    // The raster scale it is drawn at.
    double pixels() const { return pixels_; }
    // The bitmap cut to the pixel box the raster cache gives the stored stroke's ink
    // (`bounds` in page points), brought up to the trail's last sample first; none when the
    // box does not lie within the bitmap.
    std::optional<InkRaster::Raster> cut(const Rect& bounds);

private:
    // Draws the pieces of the trail that meet `region` (page points) into the bitmap, the
    // pixels there cleared first.
    void redraw(const Rect& region);
    // Makes the bitmap cover `need` (page points), keeping what it holds.
    bool cover(const Rect& need);
    void drop();
    // A page rectangle in view points.
    Rect inView(const Rect& page) const;

    std::optional<LiveStroke> shown_;
    double pixels_ = 0;
    std::shared_ptr<const Image> image_;  // the bitmap: transparent where the stroke is not
    int x0_ = 0, y0_ = 0;                 // its corner, pixels from the page's origin
    Rect drawn_ = Rect::null();           // page points the stroke covered when last drawn
};

}  // namespace nolby
