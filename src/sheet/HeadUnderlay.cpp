#include "sheet/HeadUnderlay.h"

#include "platform/Canvas.h"

#include <cmath>

namespace nolby {

bool HeadUnderlay::setUp(cairo_t* cr, const Grid& grid) {
    cairo_set_matrix(cr, &grid.at);
    draw::clipRect(cr, grid.area);
    return draw::translate(cr, grid.area.x, grid.area.y);
}

std::shared_ptr<const Image> HeadUnderlay::draw(const SheetHeadSource::Underlay& underlay, const Grid& grid) {
    Canvas canvas(grid.width, grid.height);
    if (!setUp(canvas.cr(), grid)) return nullptr;
    underlay.draw(canvas.cr());
    cairo_surface_flush(canvas.surface());
    return Image::adopt(cairo_surface_reference(canvas.surface()));
}

HeadUnderlay::Got HeadUnderlay::get(const SheetHeadSource::Underlay& underlay, const Grid& grid,
                                    const std::shared_ptr<Scheduler>& scheduler, std::function<void()> ready) {
    // The rows down to the underlay's foot; the clip's foot must lie below them, or the
    // underlay drawn alone would not be cut as it is in the head.
    const cairo_matrix_t& m = grid.at;
    const double foot = m.yy * (grid.area.y + underlay.bounds.maxY()) + m.y0;
    const double clipFoot = m.yy * grid.area.maxY() + m.y0;
    if (!underlay.picture || !underlay.draw || !std::isfinite(foot) || foot <= 0 || clipFoot < std::ceil(foot))
        return {};
    Grid rows = grid;
    rows.height = std::min(grid.height, static_cast<int>(std::ceil(foot)));
    const Key key{underlay.picture, {underlay.bounds, rows.width, rows.height, m.xx, m.yy, m.x0, m.y0,
                                     grid.area.minX(), grid.area.minY(), grid.area.maxX()}};

    Kept& kept = *kept_;
    if (kept.key && *kept.key == key && kept.image) return {kept.image};
    if (!scheduler || (kept.key && kept.key->picture == underlay.picture)) {
        // A picture drawn before, in another place: drawn now, as it always was.
        kept.key = key;
        kept.image = draw(underlay, rows);
        kept.asked.reset();
        return {kept.image};
    }
    // Until the new picture comes, the one it follows stays where it was (a cover painted
    // again shows no gap).
    std::shared_ptr<const Image> meanwhile = kept.key && kept.key->place == key.place ? kept.image : nullptr;
    if (kept.asked && *kept.asked == key) return {meanwhile, true};
    kept.asked = key;
    std::weak_ptr<Kept> weak = kept_;
    std::weak_ptr<Scheduler> weakScheduler = scheduler;
    scheduler->background([weak, weakScheduler, key, underlay, rows, ready = std::move(ready)]() mutable {
        if (weak.expired()) return;  // the view is gone
        std::shared_ptr<const Image> image = draw(underlay, rows);
        auto s = weakScheduler.lock();
        if (!s) return;
        s->post([weak, key, image = std::move(image), ready = std::move(ready)] {
            auto self = weak.lock();
            // Asked for again elsewhere since: this one is not wanted.
            if (!self || !self->asked || !(*self->asked == key)) return;
            self->asked.reset();
            self->key = key;
            self->image = image;
            if (ready) ready();
        });
    });
    return {meanwhile, true};
}

}  // namespace nolby
