/*
 * Wraps a cairo ARGB32 image surface and its context, scaled so that drawing happens in points,
 * and supplies helpers that keep cairo calls away from inputs that would put the context into an
 * error state: non-finite numbers, singular matrices and bad dash arrays. Canvas owns both the
 * surface and the context. The draw helpers take any context. Canvas::fill and fillPath wrap their
 * changes in Saved, so the caller's operator, source and fill rule come back unchanged. appendPath
 * is the route from a Path into cairo that fillPath uses.
 */
#include "platform/Canvas.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <algorithm>

namespace nolby {

// Each channel is clamped to 0–1 (non-finite becomes 0) and rounded to 0–255, so r = 0.5 gives
// lround(127.5) = 128, written "80". "#rrggbbaa" is 9 characters plus the terminator, which fits
// the 10-byte buffer.
std::string Color::hexString() const {
    auto byte = [](double v) {
        if (!std::isfinite(v)) v = 0;
        return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    char buf[10];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", byte(r), byte(g), byte(b), byte(a));
    return buf;
}

namespace {
// A partial pixel counts as a whole one: 100.2 points at scale 2 is 200.4, giving 201. A zero,
// negative or NaN size still yields a 1-pixel side, and the result is capped at 32767.
int pixels(double points, double scale) {
    double v = std::ceil(points * scale);
    if (!std::isfinite(v) || v < 1) return 1;
    return static_cast<int>(std::min(v, 32767.0));
}
}  // namespace

// scale_ falls back to 1 when it is non-positive or non-finite. The same value sizes the surface
// and scales the context, so callers draw in points.
Canvas::Canvas(double width, double height, double scale) : scale_(scale > 0 && std::isfinite(scale) ? scale : 1) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(width, scale_), pixels(height, scale_));
    cr_ = cairo_create(surface_);
    cairo_scale(cr_, scale_, scale_);
}

Canvas::~Canvas() {
    // The context is destroyed before the surface it targets.
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

int Canvas::pixelWidth() const { return cairo_image_surface_get_width(surface_); }
int Canvas::pixelHeight() const { return cairo_image_surface_get_height(surface_); }

void Canvas::fill(Color c) {
    draw::Saved saved(cr_);
    // SOURCE replaces pixels, alpha included, so a translucent colour sets every pixel exactly to
    // c instead of blending over what was there.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    draw::setColor(cr_, c);
    cairo_paint(cr_);
}

Color Canvas::pixel(int x, int y) const {
    // The flush makes drawing still pending in cairo reach the memory read below.
    cairo_surface_flush(surface_);
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return {0, 0, 0, 0};
    // Rows are stride bytes apart, which may be more than four times the width.
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    // An ARGB32 pixel is one native-endian 32-bit word: alpha in the top byte, then red, green and
    // blue.
    uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
    double a = ((v >> 24) & 0xFF) / 255.0;
    // A fully transparent pixel holds no recoverable colour.
    if (a == 0) return {0, 0, 0, 0};
    // Undoes premultiplication. At alpha 128 (about 0.502), a stored red of 64 gives 64/255/0.502
    // ≈ 0.5. The min keeps rounding from going past 1.
    auto un = [a](uint32_t c) { return std::min(1.0, (c & 0xFF) / 255.0 / a); };
    return {un(v >> 16), un(v >> 8), un(v), a};
}

bool Canvas::writePng(const std::string& file) const {
    cairo_surface_flush(surface_);
    // The PNG is written to "file.tmp" and then renamed, so `file` is either replaced whole or
    // left untouched. The temporary is removed on either failure.
    std::string tmp = file + ".tmp";
    if (cairo_surface_write_to_png(surface_, tmp.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::remove(tmp.c_str());
        return false;
    }
    std::error_code ec;
    // The error_code overload reports a failed rename instead of throwing.
    std::filesystem::rename(tmp, file, ec);
    if (ec) std::remove(tmp.c_str());
    return !ec;
}

namespace draw {

namespace {
bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
}  // namespace

void setColor(cairo_t* cr, Color c) {
    // Non-finite components become 0, and all components are clamped to 0–1.
    auto ok = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    cairo_set_source_rgba(cr, ok(c.r), ok(c.g), ok(c.b), ok(c.a));
}

void appendPath(cairo_t* cr, const Path& path) {
    using V = Path::Verb;
    bool open = false;  // whether a sub-path has a current point in cairo
    for (const auto& e : path.elements()) {
        bool good = true;
        // An element is skipped whole if any of its count() points is non-finite, and `open` is
        // left as it was.
        for (int i = 0; i < e.count(); ++i) good = good && finite(e.pts[i]);
        if (!good) continue;
        switch (e.verb) {
            case V::move:
                cairo_move_to(cr, e.pts[0].x, e.pts[0].y);
                open = true;
                break;
            case V::line:
                // Without this move, cairo would treat a line_to with no current point as a move.
                // The segment instead starts at the origin.
                if (!open) cairo_move_to(cr, 0, 0);
                cairo_line_to(cr, e.pts[0].x, e.pts[0].y);
                open = true;
                break;
            case V::quad: {
                double x0 = 0, y0 = 0;
                // The current point is the curve's start, needed to raise the quadratic. For
                // example, start (0,0), control (3,3) and end (6,0) become cubic controls (2,2)
                // and (4,2).
                if (open) cairo_get_current_point(cr, &x0, &y0);
                else cairo_move_to(cr, 0, 0);
                // Cairo has no quadratic segment: raise it to the equivalent cubic.
                Point c = e.pts[0], p = e.pts[1];
                cairo_curve_to(cr, x0 + 2.0 / 3 * (c.x - x0), y0 + 2.0 / 3 * (c.y - y0),
                               p.x + 2.0 / 3 * (c.x - p.x), p.y + 2.0 / 3 * (c.y - p.y), p.x, p.y);
                open = true;
                break;
            }
            case V::cubic:
                if (!open) cairo_move_to(cr, 0, 0);
                cairo_curve_to(cr, e.pts[0].x, e.pts[0].y, e.pts[1].x, e.pts[1].y, e.pts[2].x, e.pts[2].y);
                open = true;
                break;
            case V::close:
                // A close with no current point is dropped. After a close, cairo's current point
                // is the sub-path's start, so `open` stays true.
                if (open) cairo_close_path(cr);
                break;
        }
    }
}

bool transform(cairo_t* cr, const Affine& t) {
    // Transforms that Affine reports as singular are refused here.
    if (!t.isInvertible()) return false;
    cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_matrix_t cur;
    cairo_get_matrix(cr, &cur);
    cairo_matrix_t combined;
    // The combined matrix is what the context would keep, so it is tested for invertibility as
    // well. The context changes only when both tests pass.
    cairo_matrix_multiply(&combined, &m, &cur);
    if (cairo_matrix_invert(&combined) != CAIRO_STATUS_SUCCESS) return false;
    cairo_transform(cr, &m);
    return true;
}

// Each returns false and leaves the matrix unchanged when the result would be singular, as with
// scale(cr, 0, 1).
bool translate(cairo_t* cr, double dx, double dy) { return transform(cr, Affine::translation(dx, dy)); }
bool scale(cairo_t* cr, double sx, double sy) { return transform(cr, Affine::scaling(sx, sy)); }
bool rotate(cairo_t* cr, double radians) { return transform(cr, Affine::rotation(radians)); }

void setDash(cairo_t* cr, const std::vector<double>& dash, double phase) {
    // The line is solid for an empty pattern, a non-finite phase, any negative or non-finite
    // length, or all zeros. For example, {0, 0} is solid, while {0, 4} is still dashed.
    bool ok = !dash.empty() && std::isfinite(phase);
    bool anyPositive = false;
    for (double d : dash) {
        if (!std::isfinite(d) || d < 0) ok = false;
        if (d > 0) anyPositive = true;
    }
    if (ok && anyPositive) cairo_set_dash(cr, dash.data(), static_cast<int>(dash.size()), phase);
    else cairo_set_dash(cr, nullptr, 0, 0);
}

void setLineWidth(cairo_t* cr, double width) {
    // A non-finite or non-positive width becomes 0.
    cairo_set_line_width(cr, std::isfinite(width) && width > 0 ? width : 0);
}

double pixelScale(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The square root of the absolute determinant. Scale 2 with any rotation has determinant 4,
    // giving 2.
    return std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
}

void clipRect(cairo_t* cr, const Rect& r) {
    Rect s = r.standardized();
    // A null or non-finite rectangle clips to a zero-size one. Because clips intersect, nothing
    // draws until the state is restored.
    if (r.isNull() || !std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.w) || !std::isfinite(s.h)) {
        // Starting a new path keeps any earlier path out of the clip.
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, 0, 0);
        cairo_clip(cr);
        return;
    }
    cairo_new_path(cr);
    cairo_rectangle(cr, s.x, s.y, s.w, s.h);
    cairo_clip(cr);
}

void fillPath(cairo_t* cr, const Path& path, Color color, cairo_operator_t op, bool evenOdd) {
    // Saved restores the operator, source and fill rule when the function returns.
    Saved saved(cr);
    cairo_set_operator(cr, op);
    setColor(cr, color);
    // Any leftover path is cleared so that only `path` is filled.
    cairo_new_path(cr);
    appendPath(cr, path);
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
}

}  // namespace draw
}  // namespace nolby
