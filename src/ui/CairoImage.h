#pragma once
// Our painters draw with cairo; Qt shows QImages. A cairo ARGB32 surface and a QImage of
// Format_ARGB32_Premultiplied share one memory layout, so cairo draws straight into the
// image's pixels and nothing is copied.

#include "platform/Damage.h"

#include <cairo.h>

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <vector>

namespace nolby {

// Runs `paint` with a cairo context over the image's pixels, its units scaled by `ratio`
// (device pixels per point). Nothing for a null image or one of another format.
void paintWithCairo(QImage& image, double ratio, const std::function<void(cairo_t*)>& paint);

// A transparent image of `size` points at `ratio` device pixels per point (its device pixel
// ratio set), painted by `paint`. A null image when the size is empty or too large.
QImage cairoImage(QSizeF size, double ratio, const std::function<void(cairo_t*)>& paint);

// One frame of a widget drawn by our painters: `frame` (kept between frames, remade only
// when the widget's device-pixel size changes) cleared, painted by `paint` in points, and
// drawn onto `target`. Call from the widget's paintEvent. With a `dirty` rectangle (the
// paint event's, in the widget's coordinates) inside a frame that was kept, only the
// device pixels under it are cleared, painted (the context clipped to them) and shown; the
// rest of the frame stays as it was. False when there was nothing to paint (an empty
// widget, an image that could not be made).
bool paintFrame(QWidget& target, QImage& frame, const std::function<void(cairo_t*)>& paint, const QRect& dirty = {});

// A widget's picture kept from frame to frame in device pixels: drawn into only where it
// changed, copied to the screen by the widget's paint events.
class KeptFrame {
public:
    // Brings the picture to the widget's size and density (a new one keeps nothing) and has
    // `draw` bring it up to date: draw(surface, kept) draws into an ARGB32 surface over the
    // picture's pixels (all of it unless `kept`) and answers the tiles it drew. Answers them
    // in the widget's coordinates, every point their pixels touch.
    QRegion update(const QWidget& widget, const std::function<std::vector<PixelBox>(cairo_surface_t*, bool)>& draw);
    // Copies the picture onto `widget` inside `region`. Call from its paintEvent. A picture
    // that is `opaque` (every pixel of it) is copied as it is, not blended.
    void show(QWidget& widget, const QRegion& region, bool opaque = false) const;
    const QImage& image() const { return image_; }
    bool kept() const { return kept_; }

private:
    QImage image_;
    bool kept_ = false;
};

}  // namespace nolby
