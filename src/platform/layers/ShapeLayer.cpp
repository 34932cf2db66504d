/*
 * Draws a shape layer's path on top of the base layer's content: filled, then stroked with the
 * layer's line settings. When strokeEnd is below 1, only the leading fraction of the path by arc
 * length is stroked, found on cairo's flattened copy of it. drawnExtent widens the path's control
 * box by how far the stroke can reach past it, and look mixes every drawing property, including
 * strokeEnd, into the base look.
 */
#include "platform/layers/ShapeLayer.h"

#include "platform/Canvas.h"

#include <algorithm>
#include <cmath>

namespace nolby {

namespace {

// Replaces the context's path by the first `fraction` of `path` by arc length, as line
// segments of cairo's flattening (so curves are measured at the drawing resolution).
void appendPrefix(cairo_t* cr, const Path& path, double fraction) {
    // The path is put in the context only to flatten it; clearing afterwards means a flattening
    // failure leaves an empty path, so the stroke draws nothing.
    cairo_new_path(cr);
    draw::appendPath(cr, path);
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    cairo_new_path(cr);
    if (flat->status != CAIRO_STATUS_SUCCESS) {
        cairo_path_destroy(flat);
        return;
    }
    // Walks the flattened path, calling segment(from, to) for every straight piece, with
    // moves and closes as they come.
    auto walk = [flat](auto&& move, auto&& segment, auto&& close) {
        Point current{}, start{};
        // Each element's points follow its header, so stepping by header.length lands on the next
        // header.
        for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
            const cairo_path_data_t* d = &flat->data[i];
            switch (d->header.type) {
                case CAIRO_PATH_MOVE_TO:
                    current = start = {d[1].point.x, d[1].point.y};
                    if (!move(current)) return;
                    break;
                case CAIRO_PATH_LINE_TO: {
                    Point p{d[1].point.x, d[1].point.y};
                    if (!segment(current, p)) return;
                    current = p;
                    break;
                }
                case CAIRO_PATH_CLOSE_PATH:
                    if (!close(current, start)) return;
                    current = start;
                    break;
                case CAIRO_PATH_CURVE_TO: break;  // a flat path has none
            }
        }
    };
    // First pass: the whole length, with closing segments counted like lines.
    double total = 0;
    walk([](Point) { return true; },
         [&](Point a, Point b) { total += distance(a, b); return true; },
         [&](Point a, Point b) { total += distance(a, b); return true; });
    // Example: segments of 30 then 10, fraction 0.25: total 40 and left 10, so the first segment
    // ends a third of the way along and the walk stops there.
    double left = fraction * total;
    if (total > 0 && left > 0) {
        // Appends the part of a -> b that the remaining length covers; false once it is spent.
        auto along = [&](Point a, Point b) {
            double len = distance(a, b);
            if (len <= left) {
                cairo_line_to(cr, b.x, b.y);
                left -= len;
                return true;
            }
            double u = left / len;
            cairo_line_to(cr, a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u);
            left = 0;
            return false;
        };
        walk([&](Point p) {
                 cairo_move_to(cr, p.x, p.y);
                 return true;
             },
             along,
             [&](Point a, Point b) {
                 // A close that fits in the remaining length is kept as a real close, so the
                 // stroke joins at the start. Otherwise only the part back toward the start is
                 // drawn, left open.
                 if (distance(a, b) <= left) {
                     left -= distance(a, b);
                     cairo_close_path(cr);
                     return true;
                 }
                 return along(a, b);
             });
    }
    cairo_path_destroy(flat);
}

}  // namespace

LayerValue ShapeLayer::value(KeyPath key) const {
    if (key == KeyPath::strokeEnd) return strokeEnd;
    return Layer::value(key);
}

void ShapeLayer::drawContent(cairo_t* cr, double t) const {
    Layer::drawContent(cr, t);
    if (path.isEmpty()) return;
    if (fillColor && fillColor->a > 0) draw::fillPath(cr, path, *fillColor, CAIRO_OPERATOR_OVER, evenOdd);
    double end = presentedNumber(KeyPath::strokeEnd, t);
    // Written as !(x > 0) so that NaN also draws no stroke.
    if (!strokeColor || !(strokeColor->a > 0) || !(lineWidth > 0) || !(end > 0)) return;
    draw::Saved saved(cr);
    // A full stroke skips the flattening and keeps curves as curves.
    if (end >= 1) {
        cairo_new_path(cr);
        draw::appendPath(cr, path);
    } else {
        appendPrefix(cr, path, end);
    }
    draw::setColor(cr, *strokeColor);
    draw::setLineWidth(cr, lineWidth);
    draw::setCap(cr, lineCap);
    draw::setJoin(cr, lineJoin);
    // A miter limit that is not finite or is below 1 falls back to 10.
    cairo_set_miter_limit(cr, std::isfinite(miterLimit) && miterLimit >= 1 ? miterLimit : 10);
    draw::setDash(cr, lineDashPattern);
    cairo_stroke(cr);
}

Rect ShapeLayer::drawnExtent(double t) const {
    Rect e = Layer::drawnExtent(t);
    if (path.isEmpty()) return e;
    Rect box = path.controlBox();
    if (box.isNull()) return e;
    double reach = 0;
    if (strokeColor && lineWidth > 0 && std::isfinite(lineWidth)) {
        // Example: lineWidth 4 with a miter join and limit 10 reaches 20 past the box; a square
        // cap alone reaches 2 × √2 ≈ 2.83.
        double factor = lineCap == LineCap::square ? std::sqrt(2.0) : 1;
        if (lineJoin == LineJoin::miter) factor = std::max(factor, std::isfinite(miterLimit) ? miterLimit : 10);
        reach = lineWidth / 2 * factor;
    }
    return e.united(box.insetBy(-reach, -reach));
}

// Any drawn property that changes gives a different value here, which is what damage tracking and
// kept pictures compare.
uint64_t ShapeLayer::look() const {
    LookMix m(Layer::look());
    m.add(fillColor.has_value()).add(fillColor.value_or(Color{})).add(strokeColor.has_value());
    m.add(strokeColor.value_or(Color{})).add(lineWidth).add(uint64_t(lineCap)).add(uint64_t(lineJoin));
    m.add(miterLimit).add(uint64_t(lineDashPattern.size())).add(evenOdd).add(strokeEnd);
    for (double d : lineDashPattern) m.add(d);
    // The path by its storage and its ends: a path is set whole, never edited in place.
    const auto& e = path.elements();
    m.add(uint64_t(e.size())).add(static_cast<const void*>(e.data()));
    if (!e.empty()) m.add(e.front().pts[0]).add(e.back().pts[0]);
    return m.value();
}

}  // namespace nolby
