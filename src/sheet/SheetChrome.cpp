#include "sheet/SheetChrome.h"

#include "ink/Ink.h"
#include "platform/Canvas.h"

#include <algorithm>
#include <cmath>

namespace nolby::SheetChrome {

bool outlineShown(bool allowed, const std::optional<SheetLayout>& layout, size_t entries) {
    return allowed && layout && layout->x > kOutlineRoom && entries >= 2;
}

double outlineWidth(double x) { return std::min(x - 76, kOutlineMaxWidth); }

namespace {

// From a bar top `y`, the nearest top up (or down) at which a bar at x of size `bar` keeps
// kBarInkClear from every rectangle of ink: each step moves it just past all the ink it
// meets, so a rectangle once passed is never met again. None once beyond `limit`.
std::optional<double> clearOfInk(double y, bool up, double limit, double x, Size bar, const std::vector<Rect>& ink) {
    for (size_t step = 0; step <= ink.size(); ++step) {
        if (up ? y < limit : y > limit) return std::nullopt;
        const Rect reach = Rect{x, y, bar.width, bar.height}.insetBy(-kBarInkClear, -kBarInkClear);
        std::optional<double> past;
        for (const Rect& r : ink) {
            if (reach.intersected(r).isEmpty()) continue;
            const double next = up ? r.minY() - kBarInkClear - bar.height : r.maxY() + kBarInkClear;
            past = !past ? next : up ? std::min(*past, next) : std::max(*past, next);
        }
        if (!past) return y;
        y = *past;
    }
    return std::nullopt;
}

}  // namespace

Point barOrigin(const Rect& r, double W, double H, Size bar, const std::vector<Rect>& ink) {
    const double x = std::min(std::max(r.minX() - 6, 12.0), W - kBarRoom);
    const bool roomAbove = r.minY() > kBarAboveFrom;
    const double above = r.minY() - kBarAbove, below = r.maxY() + kBarBelow;
    const double first = roomAbove ? above : below;
    // The highest the bar stands over words is where the first place above them can be.
    const double highest = kBarAboveFrom - kBarAbove, lowest = H - kBarFoot - bar.height;
    const std::optional<double> up = roomAbove ? clearOfInk(above, true, highest, x, bar, ink) : std::nullopt;
    const std::optional<double> down = clearOfInk(below, false, lowest, x, bar, ink);
    if ((roomAbove ? up : down) == first) return {x, first};
    if (up && down) {
        // The nearer of the two to the line; an even choice keeps the side it came from.
        const double gapUp = r.minY() - (*up + bar.height), gapDown = *down - r.maxY();
        return {x, gapUp < gapDown || (gapUp == gapDown && roomAbove) ? *up : *down};
    }
    if (up) return {x, *up};
    if (down) return {x, *down};
    return {x, first};
}

Point writingBelowCentre(double W, double H) { return {W / 2, H - 36}; }

void drawFade(cairo_t* cr, double W) {
    if (!(W > 0) || !std::isfinite(W)) return;
    draw::Saved saved(cr);
    const Color p = Ink::paper;
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, kFadeHeight);
    cairo_pattern_add_color_stop_rgba(g, 0, p.r, p.g, p.b, 1);
    cairo_pattern_add_color_stop_rgba(g, 0.5, p.r, p.g, p.b, 0.92);
    cairo_pattern_add_color_stop_rgba(g, 1, p.r, p.g, p.b, 0);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, W, kFadeHeight);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

}  // namespace nolby::SheetChrome
