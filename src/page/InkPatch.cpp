/*
 * Draws a set of ink ops as a patch placed on the page. box() is the ops' bounds with a margin,
 * frame() maps that box into view units through origin and scale, and draw() clips to the frame
 * and draws each op into it, timed by Perf under a label counting the ops.
 */
#include "page/InkPatch.h"

#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/Perf.h"

#include <cmath>
#include <string>

namespace nolby {

Rect InkPatch::box() const {
    const Rect u = InkOp::boundsOf(ops);
    if (u.isNull()) return u;
    // Six units of room on each side for what an op draws past its bounds: bounds {10, 10, 20, 5}
    // become {4, 4, 32, 17}.
    Rect grown = u.insetBy(-6, -6);
    if (!(grown.w > 0) || !(grown.h > 0)) return Rect::null();
    return grown;
}

Rect InkPatch::frame() const {
    const Rect b = box();
    if (b.isNull() || !std::isfinite(scale) || !(scale > 0)) return Rect::null();
    const Rect f{origin.x + scale * b.x, origin.y + scale * b.y, scale * b.w, scale * b.h};
    if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.w) || !std::isfinite(f.h)) return Rect::null();
    return f;
}

void InkPatch::draw(cairo_t* cr) const {
    const Rect f = frame();
    if (!cr || f.isNull()) return;
    const Rect b = box();
    auto clock = SteadyClock::shared();
    Perf::timed([&] { return clock->now(); }, [&] { return "patch " + std::to_string(ops.size()) + " ops"; },
                [&] {
                    draw::Saved saved(cr);
                    // The box corner lands on the frame corner, and the ops are drawn at scale 1
                    // in their own units, so only the transform carries the patch's scale.
                    draw::clipRect(cr, f);
                    if (!draw::translate(cr, f.x, f.y) || !draw::scale(cr, scale, scale) ||
                        !draw::translate(cr, -b.x, -b.y))
                        return;
                    for (const InkOpRef& op : ops)
                        if (op) op->draw(cr, 1);
                });
}

}  // namespace nolby
