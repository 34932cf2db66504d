/*
 * Fills a layer's bounds with a cairo linear or radial pattern built from its colours and two
 * points. It falls back to a flat fill with the last colour when there is one colour or no usable
 * extent. value() exposes the two points as keys, so drawContent() reads them through
 * presentedPoint() and animations move them. look() adds every gradient property to the base
 * layer's digest.
 */
#include "platform/layers/GradientLayer.h"

#include "platform/Canvas.h"

#include <algorithm>
#include <cmath>

namespace nolby {

namespace {
// Below this many points of extent a gradient counts as having none.
constexpr double tiny = 1e-9;

// Keeps stop positions and colour channels within 0...1 for cairo: unit(1.4) is 1, unit(-0.2) is
// 0, and NaN or an infinity becomes 0.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
}  // namespace

LayerValue GradientLayer::value(KeyPath key) const {
    if (key == KeyPath::startPoint) return startPoint;
    if (key == KeyPath::endPoint) return endPoint;
    return Layer::value(key);
}

void GradientLayer::drawContent(cairo_t* cr, double t) const {
    // The contents image is drawn first, so the gradient covers it.
    Layer::drawContent(cr, t);
    Rect b = bounds.standardized();
    if (colors.empty() || bounds.isEmpty() || !std::isfinite(b.w) || !std::isfinite(b.h)) return;
    Point s = presentedPoint(KeyPath::startPoint, t), e = presentedPoint(KeyPath::endPoint, t);
    // Unit points become points of the layer's space: with bounds (10, 20, 100, 50) and s = (0.5,
    // 0), `from` is (60, 20).
    Point from{b.x + s.x * b.w, b.y + s.y * b.h}, to{b.x + e.x * b.w, b.y + e.y * b.h};
    // Radii of the radial ellipse: s = (0.5, 0.5) and e = (1, 0.5) on a 100×50 box give rx = 50
    // and ry = 0, so no radial pattern is made and the fill is flat.
    const double rx = std::fabs(e.x - s.x) * b.w, ry = std::fabs(e.y - s.y) * b.h;

    cairo_pattern_t* p = nullptr;
    // With one colour, or with points that are not finite, `p` stays null and the flat fill below
    // is used.
    if (colors.size() > 1 && std::isfinite(from.x) && std::isfinite(from.y) && std::isfinite(to.x) && std::isfinite(to.y)) {
        if (type == Type::axial && distance(from, to) > tiny) {
            p = cairo_pattern_create_linear(from.x, from.y, to.x, to.y);
        } else if (type == Type::radial && rx > tiny && ry > tiny) {
            // A unit circle in pattern space, stretched into the ellipse.
            p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
            cairo_matrix_t m;
            // A user point is first moved by −from, then scaled by 1/rx and 1/ry, so from + (rx,
            // 0) lands on the unit circle's edge.
            cairo_matrix_init_scale(&m, 1 / rx, 1 / ry);
            cairo_matrix_translate(&m, -from.x, -from.y);
            cairo_pattern_set_matrix(p, &m);
        }
    }
    draw::Saved saved(cr);
    if (p) {
        // Locations count only when there is exactly one per colour; a list of any other length is
        // ignored.
        const bool spaced = locations.size() == colors.size();
        for (size_t i = 0; i < colors.size(); ++i) {
            // Even spacing puts three colours at 0, 0.5 and 1; `p` exists only with more than one
            // colour, so the divisor is never zero.
            double at = spaced ? unit(locations[i]) : double(i) / double(colors.size() - 1);
            const Color& c = colors[i];
            cairo_pattern_add_color_stop_rgba(p, at, unit(c.r), unit(c.g), unit(c.b), unit(c.a));
        }
        // PAD carries the first and last stop colours out past the ends of the gradient.
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        cairo_set_source(cr, p);
        // cairo_set_source keeps its own reference, so the pattern can be released here while the
        // context still paints with it.
        cairo_pattern_destroy(p);
    } else {
        // `colors` cannot be empty here, because the early return above covers that case.
        draw::setColor(cr, colors.back());
    }
    cairo_new_path(cr);
    // The fill covers the whole bounds, wherever the points lie.
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    cairo_fill(cr);
}

Rect GradientLayer::drawnExtent(double t) const {
    // Empty bounds draw nothing, even when a background or colours are set.
    if (bounds.isEmpty()) return Rect::null();
    // With colours the whole bounds are filled; without them only what the base layer draws
    // counts.
    if (!colors.empty()) return bounds.standardized();
    return Layer::drawnExtent(t);
}

uint64_t GradientLayer::look() const {
    LookMix m(Layer::look());
    // The counts go in before the elements, so moving a value from one list to the other changes
    // the digest.
    m.add(uint64_t(type)).add(startPoint).add(endPoint).add(uint64_t(colors.size())).add(uint64_t(locations.size()));
    for (const Color& c : colors) m.add(c);
    for (double l : locations) m.add(l);
    return m.value();
}

}  // namespace nolby
