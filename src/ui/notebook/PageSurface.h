#pragma once
// The base of every widget that shows what our own painters draw (pages, covers, chrome).
// It keeps its picture between frames in a QImage (ARGB32 premultiplied, which cairo draws
// into directly) and hands it to Qt. Frames follow the screen (FrameClock): while the
// picture animates, one a refresh of the screen; when it is still, none until the content
// changes. A frame redraws only the tiles that changed, when the subclass can tell which
// (damage()); a paint event copies the kept picture. With FrameDrawing::asBefore it
// repaints whole on a fixed timer of 120 frames a second while animating, as it once did.
// The surface takes no pointer events: clicks go to whatever lies beneath it.

#include "platform/Clock.h"
#include "platform/Damage.h"
#include "platform/Geometry.h"
#include "ui/CairoImage.h"
#include "ui/FrameClock.h"

#include <cairo.h>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace nolby {

class PageSurface : public QWidget {
public:
    static constexpr int kFrameMs = 8;  // whole frames: 1 / 120 s in whole milliseconds, rounded down

    explicit PageSurface(std::shared_ptr<const Clock> clock, QWidget* parent = nullptr);

    // The content changed: a new frame at the screen's next refresh.
    void changed();
    // Whether frames follow one another (something is animating).
    bool ticking() const { return FrameDrawing::asBefore ? frames_.isActive() : ticking_ && beat_.pending(); }
    // The last frame painted, in device pixels.
    const QImage& lastFrame() const { return FrameDrawing::asBefore ? image_ : kept_.image(); }
    const std::shared_ptr<const Clock>& clock() const { return clock_; }

protected:
    // Draws the view at `now` into `cr`, whose units are view points (logical pixels) with
    // the origin at the top left, over a transparent image of the widget's size.
    virtual void paintSurface(cairo_t* cr, Size view, double now) = 0;
    // Whether the picture will still change after `now`.
    virtual bool animating(double now) const { return false; }
    // What may look different at `now` from the last frame (view points); all of it unless
    // the subclass can tell. The picture at `now` becomes the last.
    virtual Damage damage(double now) { return Damage::all(); }
    // Draws as paintSurface() does, only what meets the context's clip; right after
    // damage(now).
    virtual void paintInside(cairo_t* cr, Size view, double now) { paintSurface(cr, view, now); }

    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Brings the kept picture up to `now`: the changed tiles drawn and added to `pending_`.
    void drawFrame(double now);
    void tick();

    std::shared_ptr<const Clock> clock_;
    QImage image_;   // whole frames
    QTimer frames_;  // whole frames
    FrameClock beat_;
    bool ticking_ = false;
    KeptFrame kept_;
    double frameTime_ = 0;
    QRegion pending_;
    double work_ = 0;  // milliseconds spent drawing since the last frame shown
};

}  // namespace nolby
