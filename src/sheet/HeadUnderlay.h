#pragma once
// The head's underlay (an issue's cover painting: a large picture resampled, under grain) as
// drawn on the pixels of the head's bitmap, kept so that a head whose words change or which
// grows copies it rather than drawing it again.
//
// A picture not drawn before (the cover arriving as a lesson opens) is drawn in the background,
// and the head is shown without it until it comes: resampling a 1600-pixel cover takes longer
// than a frame has. The same picture in another place (a resized window) is drawn at once.
//
// The bitmap and the underlay are drawn on the same grid (the same transform, clip and origin)
// so that the head drawn over the kept underlay has the pixels of the head drawn whole.

#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/Scheduler.h"
#include "sheet/SheetHost.h"

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>

namespace nolby {

class HeadUnderlay {
public:
    // How the head's bitmap is drawn: its size in pixels, the transform from sheet points to
    // them and the head's area in sheet points (its clip; the head's origin at its top-left).
    struct Grid {
        int width = 0, height = 0;
        cairo_matrix_t at{1, 0, 0, 1, 0, 0};
        Rect area;
    };
    // Sets a context on the grid up to draw the head in its own coordinates; false when the
    // area cannot be drawn in.
    static bool setUp(cairo_t* cr, const Grid& grid);

    // The underlay drawn on the grid, the grid's rows from the top as far down as it reaches:
    // kept, or drawn now. Else `later` while it is drawn in the background, after which
    // `ready` runs on the main thread (and meanwhile, as `image`, the picture it follows when
    // that lay in the same place); or neither when it cannot be kept (the grid's area ends
    // within it), to be drawn with the rest.
    struct Got {
        std::shared_ptr<const Image> image;
        bool later = false;
    };
    Got get(const SheetHeadSource::Underlay& underlay, const Grid& grid, const std::shared_ptr<Scheduler>& scheduler,
            std::function<void()> ready);

private:
    // Where an underlay is drawn on the grid. The grid's area counts only down to the
    // underlay's foot: the clip's foot lies below the bitmap drawn.
    struct Place {
        Rect bounds;
        int width = 0, height = 0;
        double xx = 0, yy = 0, x0 = 0, y0 = 0;
        double left = 0, top = 0, right = 0;
        bool operator==(const Place&) const = default;
    };
    // What a drawn underlay depends on: its picture and its place.
    struct Key {
        std::shared_ptr<const void> picture;
        Place place;
        bool operator==(const Key&) const = default;
    };
    static std::shared_ptr<const Image> draw(const SheetHeadSource::Underlay& underlay, const Grid& grid);

    struct Kept {
        std::optional<Key> key;
        std::shared_ptr<const Image> image;
        std::optional<Key> asked;  // being drawn in the background
    };
    std::shared_ptr<Kept> kept_ = std::make_shared<Kept>();
};

}  // namespace nolby
