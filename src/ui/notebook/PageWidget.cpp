/*
 * Ties a PagePainter to a PageSurface. The painter's change callback asks for a new frame, and the
 * surface's paint and damage hooks go to the painter after setting its display scale.
 */
#include "ui/notebook/PageWidget.h"

namespace nolby {

PageWidget::PageWidget(PageView view, std::shared_ptr<Scheduler> scheduler, std::shared_ptr<PressSource> press,
                       QWidget* parent)
    : PageSurface(scheduler ? scheduler->clock() : nullptr, parent),
      painter_(std::move(view), PagePainter::Environment{devicePixelRatioF(), scheduler, std::move(press)}) {
    painter_.onChange([this] { changed(); });
}

void PageWidget::setView(PageView view) {
    painter_.set(std::move(view));
    changed();
}

void PageWidget::paintSurface(cairo_t* cr, Size, double now) {
    // The screen's pixel density is known for certain only when painting.
    painter_.setDisplayScale(devicePixelRatioF());
    painter_.paint(cr, now);
}

Damage PageWidget::damage(double now) {
    // The scale is set before damage, so the damage is worked out at the density the paint that
    // follows uses.
    painter_.setDisplayScale(devicePixelRatioF());
    return painter_.damage(now);
}

}  // namespace nolby
