/*
 * Implements the layer tree: maps between a layer's space and its superlayer's through the anchor,
 * transform and position, owns sublayers through shared pointers with weak back-links, and keeps
 * keyed animations. presented() folds those animations over a property's model value at a media
 * time, each in the order added and each seeing what the previous one left. drawContent() paints
 * the presented contents, an image or a cross-fade of two. LookMix turns properties into the
 * digest behind look().
 */
#include "platform/layers/Layer.h"

#include "platform/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace nolby {

// All four corners are mapped because a rotation or shear can move any of them to an extreme: a
// quarter turn of a 10×5 rectangle gives a box 5 wide and 10 high.
Rect mappedBounds(const Affine& m, const Rect& r) {
    if (r.isNull()) return r;
    Rect s = r.standardized();
    Point c[4] = {m.apply({s.x, s.y}), m.apply({s.x + s.w, s.y}), m.apply({s.x, s.y + s.h}),
                  m.apply({s.x + s.w, s.y + s.h})};
    double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const Point& p : c) {
        x0 = std::fmin(x0, p.x), x1 = std::fmax(x1, p.x);
        y0 = std::fmin(y0, p.y), y1 = std::fmax(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

Point anchorIn(const Layer& l) {
    Rect b = l.bounds.standardized();
    // With bounds (0, 0, 100, 50) and the default anchor (0.5, 0.5) this is (50, 25).
    return {b.x + l.anchorPoint.x * b.w, b.y + l.anchorPoint.y * b.h};
}

}  // namespace

// ---- geometry

Affine Layer::toSuperlayer(double t) const {
    Point a = anchorIn(*this);
    // With an identity transform, bounds (0, 0, 100, 50), a centred anchor and position (200,
    // 100), the bounds' top-left corner maps to (150, 75).
    return Affine::translation(-a.x, -a.y).concat(presentedTransform(t)).concat(Affine::translation(position.x, position.y));
}

Rect Layer::frame() const {
    Point a = anchorIn(*this);
    // Uses the model transform, not the presented one, so running animations do not change the
    // frame.
    Affine m = Affine::translation(-a.x, -a.y).concat(transform).concat(Affine::translation(position.x, position.y));
    return mappedBounds(m, bounds);
}

void Layer::setFrame(const Rect& frame) {
    Rect f = frame.standardized();
    if (frame.isNull()) return;
    // A frame (10, 20, 100, 50) with a centred anchor gives a 100×50 size and position (60, 45); a
    // null frame returned above leaves the layer unchanged.
    bounds = {bounds.x, bounds.y, f.w, f.h};
    position = {f.x + anchorPoint.x * f.w, f.y + anchorPoint.y * f.h};
}

// ---- the tree

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) { insertSublayer(layer, sublayers_.size()); }

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, size_t index) {
    if (!layer || layer.get() == this) return;
    std::shared_ptr<Layer> keep = layer;  // removing it from its old place may drop the last reference
    keep->removeFromSuperlayer();
    // The index is clamped after the removal: if the layer was already a sublayer here, the list
    // has just become shorter.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    // The back-link is weak, so a sublayer does not keep its superlayer alive; it is empty when
    // this layer is not owned by a shared_ptr.
    keep->superlayer_ = weak_from_this();
}

void Layer::removeFromSuperlayer() {
    auto parent = superlayer_.lock();
    // The link is cleared even when the superlayer is already gone.
    superlayer_.reset();
    if (!parent) return;
    auto& list = parent->sublayers_;
    // Matching is by pointer identity, and every entry holding this layer is erased.
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; }), list.end());
}

void Layer::removeAllSublayers() {
    // Back-links are cleared first, so sublayers still held elsewhere report no superlayer.
    for (auto& l : sublayers_) l->superlayer_.reset();
    sublayers_.clear();
}

// ---- animations

void Layer::add(const Animation& animation, const std::string& key, double now) {
    // The layer stores its own clone, so later changes to the caller's animation do not reach it.
    std::shared_ptr<Animation> copy = animation.clone();
    // The begin time is fixed when the animation is added, not when it is first drawn.
    if (!copy->beginTime) copy->beginTime = now;
    // A replaced key is removed and appended again, so it moves to the end of the order and
    // applies last.
    removeAnimation(key);
    animations_.push_back({key, std::move(copy)});
}

std::shared_ptr<const Animation> Layer::animation(std::string_view key) const {
    // Keys are unique because add() removes a key before appending it, so the first match is the
    // only one.
    for (const auto& k : animations_)
        if (k.key == key) return k.animation;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& k : animations_) keys.push_back(k.key);
    return keys;
}

void Layer::removeAnimation(std::string_view key) {
    std::erase_if(animations_, [&](const Keyed& k) { return k.key == key; });
}

void Layer::removeAllAnimations() { animations_.clear(); }

size_t Layer::pruneAnimations(double t) {
    // Only animations marked removedOnCompletion whose end time is at or before t are dropped; the
    // others stay and keep applying.
    return std::erase_if(animations_, [t](const Keyed& k) {
        return k.animation->removedOnCompletion && t >= k.animation->endTime();
    });
}

// ---- values

LayerValue Layer::value(KeyPath key) const {
    // Keys the base layer does not hold return their defaults here; subclasses override them.
    switch (key) {
        case KeyPath::opacity: return opacity;
        case KeyPath::strokeEnd: return 1.0;
        case KeyPath::startPoint: return Point{0.5, 0};
        case KeyPath::endPoint: return Point{0.5, 1};
        case KeyPath::transform: return transform;
        case KeyPath::transformScale: return 1.0;
        case KeyPath::contents: return contents;
    }
    // Reached only for a key value outside the listed enumerators.
    return 1.0;
}

LayerValue Layer::presented(KeyPath key, double t) const {
    // The transform goes through presentedTransform() so that a transform.scale animation is
    // folded in.
    if (key == KeyPath::transform) return presentedTransform(t);
    LayerValue v = value(key);
    // Each animation receives the value as the previous ones left it, so the order matters.
    for (const auto& k : animations_) k.animation->apply(key, t, v);
    return v;
}

double Layer::presentedNumber(KeyPath key, double t) const {
    LayerValue v = presented(key, t);
    // A presented value of another type reads as 0 here, and as the origin in presentedPoint().
    if (auto* d = std::get_if<double>(&v)) return *d;
    return 0;
}

Point Layer::presentedPoint(KeyPath key, double t) const {
    LayerValue v = presented(key, t);
    if (auto* p = std::get_if<Point>(&v)) return *p;
    return {};
}

Affine Layer::presentedTransform(double t) const {
    // transform and transform.scale are presented in one pass over the animations, each in its own
    // value.
    LayerValue v = transform;
    LayerValue s = 1.0;
    for (const auto& k : animations_) {
        k.animation->apply(KeyPath::transform, t, v);
        k.animation->apply(KeyPath::transformScale, t, s);
    }
    Affine m = std::get<Affine>(v);
    double scale = std::get<double>(s);
    // The scale applies before the transform: a scale of 2 with a translation of (10, 0) sends p
    // to 2p + (10, 0), so the translation is not doubled.
    if (scale != 1) m = Affine::scaling(scale, scale).concat(m);
    return m;
}

// ---- drawing

namespace draw {

void stretchedImage(cairo_t* cr, const Image& image, const Rect& rect, double alpha, cairo_operator_t op) {
    Rect r = rect.standardized();
    // Empty or non-finite rectangles draw nothing.
    if (rect.isEmpty() || !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h))
        return;
    // Written as !(alpha > 0), so zero, negative and NaN alphas all draw nothing.
    if (!(alpha > 0)) return;
    cairo_pattern_t* p = cairo_pattern_create_for_surface(image.surface());
    // Pattern space is the image's pixels: user → pixel.
    cairo_matrix_t m;
    // Together with the translation below, this sends a user point to (p − origin) × pixels per
    // unit: a 200-pixel-wide image over a 100-wide rectangle reads pixel 2x.
    cairo_matrix_init_scale(&m, image.width() / r.w, image.height() / r.h);
    cairo_matrix_translate(&m, -r.x, -r.y);
    cairo_pattern_set_matrix(p, &m);
    cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    Saved saved(cr);
    cairo_set_operator(cr, op);
    cairo_set_source(cr, p);
    cairo_new_path(cr);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    // cairo_fill takes no alpha, so partial alpha clips to the rectangle and paints with alpha
    // instead.
    if (alpha >= 1) {
        cairo_fill(cr);
    } else {
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    // The source set above holds its own reference to the pattern.
    cairo_pattern_destroy(p);
}

}  // namespace draw

namespace {

// Two images of one size mixed pixel by pixel (premultiplied, so the mix of two coverage
// masks is the coverage in between); null when they differ in size.
ImageRef mixed(const Image& a, const Image& b, double mix) {
    // Null here sends drawCrossFade() to its group-based path.
    if (a.width() != b.width() || a.height() != b.height()) return nullptr;
    auto rgb = [](const Image& i) {
        cairo_format_t f = cairo_image_surface_get_format(i.surface());
        return f == CAIRO_FORMAT_ARGB32 || f == CAIRO_FORMAT_RGB24;
    };
    // Only ARGB32 and RGB24 surfaces are read as 32-bit pixels.
    if (!rgb(a) || !rgb(b)) return nullptr;
    const int w = a.width(), h = a.height();
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    // Flushing first makes pending drawing reach the raw data read below.
    cairo_surface_flush(a.surface());
    cairo_surface_flush(b.surface());
    // The mix becomes a weight from 0 to 255: a mix of 0.5 gives lround(127.5) = 128.
    const uint32_t m = static_cast<uint32_t>(std::lround(std::clamp(mix, 0.0, 1.0) * 255));
    const int sa = cairo_image_surface_get_stride(a.surface()), sb = cairo_image_surface_get_stride(b.surface());
    const int so = cairo_image_surface_get_stride(out);
    const bool hasAlphaA = cairo_image_surface_get_format(a.surface()) == CAIRO_FORMAT_ARGB32;
    const bool hasAlphaB = cairo_image_surface_get_format(b.surface()) == CAIRO_FORMAT_ARGB32;
    const unsigned char* pa = cairo_image_surface_get_data(a.surface());
    const unsigned char* pb = cairo_image_surface_get_data(b.surface());
    unsigned char* po = cairo_image_surface_get_data(out);
    for (int y = 0; y < h; ++y) {
        const uint32_t* ra = reinterpret_cast<const uint32_t*>(pa + y * sa);
        const uint32_t* rb = reinterpret_cast<const uint32_t*>(pb + y * sb);
        uint32_t* ro = reinterpret_cast<uint32_t*>(po + y * so);
        for (int x = 0; x < w; ++x) {
            // An RGB24 image is opaque whatever its top byte holds.
            uint32_t u = hasAlphaA ? ra[x] : (ra[x] | 0xFF000000u);
            uint32_t v = hasAlphaB ? rb[x] : (rb[x] | 0xFF000000u);
            uint32_t r = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Each byte is mixed with rounding: bytes 0 and 255 at m = 128 give (0·127 +
                // 255·128 + 127) / 255 = 128.
                uint32_t c = (((u >> shift) & 0xFF) * (255 - m) + ((v >> shift) & 0xFF) * m + 127) / 255;
                r |= c << shift;
            }
            ro[x] = r;
        }
    }
    // Tells cairo that the pixels were written directly.
    cairo_surface_mark_dirty(out);
    return Image::adopt(out);
}

void drawCrossFade(cairo_t* cr, const CrossFade& f, const Rect& bounds) {
    // With both images present, they are mixed into one image of the same size and drawn at full
    // alpha.
    if (f.from && f.to) {
        if (ImageRef m = mixed(*f.from, *f.to, f.mix)) {
            draw::stretchedImage(cr, *m, bounds);
            return;
        }
        // Sizes differ: add the two weighted images in a group, then show the sum.
        cairo_push_group(cr);
        // ADD sums the two weighted images inside the group; the sum is then composited once with
        // the default operator.
        draw::stretchedImage(cr, *f.from, bounds, 1 - f.mix, CAIRO_OPERATOR_ADD);
        draw::stretchedImage(cr, *f.to, bounds, f.mix, CAIRO_OPERATOR_ADD);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        return;
    }
    // With only one image present, it shows at its own weight: a lone `to` at mix 0.3 shows at
    // 30%.
    if (f.from) draw::stretchedImage(cr, *f.from, bounds, 1 - f.mix);
    if (f.to) draw::stretchedImage(cr, *f.to, bounds, f.mix);
}

}  // namespace

void Layer::drawContent(cairo_t* cr, double t) const {
    // Contents are read through presented(), so an animation can replace the image with a
    // CrossFade; a null image draws nothing.
    LayerValue c = presented(KeyPath::contents, t);
    if (auto* image = std::get_if<ImageRef>(&c)) {
        if (*image) draw::stretchedImage(cr, **image, bounds);
    } else if (auto* fade = std::get_if<CrossFade>(&c)) {
        drawCrossFade(cr, *fade, bounds);
    }
}

uint64_t Layer::look() const {
    LookMix m;
    // Only the layer's own properties go in; contents count by pointer, not pixels.
    m.add(bounds).add(position).add(anchorPoint).add(transform).add(opacity).add(hidden);
    m.add(contents.get()).add(backgroundColor).add(cornerRadius).add(static_cast<uint64_t>(compositingFilter));
    return m.value();
}

LookMix& LookMix::add(uint64_t v) {
    // SplitMix64's finaliser over the running digest and the value.
    uint64_t z = h_ ^ (v + 0x9E3779B97F4A7C15ull + (h_ << 6) + (h_ >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    h_ = z ^ (z >> 31);
    return *this;
}

LookMix& LookMix::add(double v) {
    // -0 == 0 is true, so this stores +0 and both zeros give equal bits; NaN is left as it is.
    if (v == 0) v = 0;  // -0 draws as 0
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return add(bits);
}

LookMix& LookMix::add(const Rect& r) {
    // A null rectangle adds a single marker instead of its fields.
    if (r.isNull()) return add(uint64_t(1));
    return add(r.x).add(r.y).add(r.w).add(r.h);
}

Rect Layer::drawnExtent(double t) const {
    if (bounds.isEmpty()) return Rect::null();
    // A contents animation counts even when contents is null, because it can present an image.
    bool contentsShown = contents != nullptr;
    for (const auto& k : animations_) contentsShown = contentsShown || k.animation->animates(KeyPath::contents);
    // Otherwise the base layer draws nothing; subclasses add their own extent.
    if (backgroundColor.a > 0 || contentsShown) return bounds.standardized();
    return Rect::null();
}

}  // namespace nolby
