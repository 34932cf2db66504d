/*
 * Runs a cairo-drawn widget's frames in one of two modes. With FrameDrawing::asBefore,
 * paintEvent() draws the whole frame into image_, and a fixed timer asks for repaints while
 * animating() holds. Otherwise FrameClock beat_ calls tick() at the screen's refresh; it draws the
 * damaged tiles into kept_, gathers their regions in pending_ and asks Qt to repaint them.
 * paintEvent() then shows kept_ over the exposed region. work_ adds up the drawing time until it
 * is logged with the frame shown.
 */
#include "ui/notebook/PageSurface.h"

#include <QElapsedTimer>
#include <QPaintEvent>

#include <cmath>

namespace nolby {

PageSurface::PageSurface(std::shared_ptr<const Clock> clock, QWidget* parent)
    : QWidget(parent), clock_(clock ? std::move(clock) : SteadyClock::shared()), beat_(this, [this] { tick(); }) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    frames_.setTimerType(Qt::PreciseTimer);
    frames_.setInterval(kFrameMs);
    connect(&frames_, &QTimer::timeout, this, [this] { update(); });
}

void PageSurface::changed() {
    if (FrameDrawing::asBefore) update();
    else beat_.next();
}

void PageSurface::tick() {
    // A hidden surface draws nothing and asks for no next beat.
    if (!isVisible()) return;
    QElapsedTimer spent;
    spent.start();
    const double now = clock_->now();
    drawFrame(now);
    if (!pending_.isEmpty()) {
        update(pending_);
        pending_ = QRegion();
    }
    // Beats go on only while something animates.
    ticking_ = animating(now);
    if (ticking_) beat_.next();
    work_ += double(spent.nsecsElapsed()) / 1e6;
}

void PageSurface::drawFrame(double now) {
    const Size view{double(width()), double(height())};
    pending_ += kept_.update(*this, [&](cairo_surface_t* surface, bool kept) {
        const double ratio = devicePixelRatioF();
        Damage d = damage(now);
        // damage() is still called so that `now` becomes the subclass's last frame. When the
        // earlier picture was not kept, the whole view is drawn anyway.
        if (!kept) d = Damage::all();
        return redraw(surface, ratio, d, [&](cairo_t* cr) { paintInside(cr, view, now); });
    });
    frameTime_ = now;
}

void PageSurface::paintEvent(QPaintEvent* event) {
    const double now = clock_->now();
    if (FrameDrawing::asBefore) {
        if (!paintFrame(*this, image_, [&](cairo_t* cr) { paintSurface(cr, {double(width()), double(height())}, now); }))
            return;
        if (animating(now)) {
            if (!frames_.isActive()) frames_.start();
        } else {
            frames_.stop();
        }
        if (FrameClock::frameLog) FrameClock::frameLog(0);  // all of it drawn in the paint
        return;
    }
    // A paint between two frames shows the last frame's moment with what changed since;
    // after a rest, the present.
    const double t = kept_.kept() && now >= frameTime_ && now - frameTime_ < beat_.period() ? frameTime_ : now;
    drawFrame(t);
    kept_.show(*this, event->region());
    // What the paint did not cover stays pending, and the beat goes on until a later paint shows
    // it.
    pending_ -= event->region();
    ticking_ = animating(t);
    if (ticking_ || !pending_.isEmpty()) beat_.next();
    // The frame is shown: what was drawn for it at the tick goes with it.
    if (FrameClock::frameLog) FrameClock::frameLog(work_);
    work_ = 0;
}

void PageSurface::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Both the timer and the beat stop, so a hidden surface spends no frames.
    frames_.stop();
    beat_.stop();
}

}  // namespace nolby
