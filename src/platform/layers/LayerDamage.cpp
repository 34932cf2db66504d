#include "platform/layers/LayerDamage.h"

#include "platform/layers/LayerRender.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nolby {

namespace {

// The look of a mask and everything under it.
uint64_t maskLook(const Layer& mask) {
    LookMix m(mask.look());
    for (const auto& k : mask.animations()) m.add(static_cast<const void*>(k.animation.get()));
    m.add(static_cast<const void*>(mask.mask.get()));
    if (mask.mask) m.add(maskLook(*mask.mask));
    for (const auto& s : mask.sublayers()) m.add(static_cast<const void*>(s.get())).add(maskLook(*s));
    return m.value();
}

// A layer's own look with its animations (by identity) and its mask's look.
uint64_t lookOf(const Layer& l) {
    LookMix m(l.look());
    m.add(uint64_t(l.animations().size()));
    for (const auto& k : l.animations()) m.add(static_cast<const void*>(k.animation.get()));
    m.add(static_cast<const void*>(l.mask.get()));
    if (l.mask) m.add(maskLook(*l.mask));
    return m.value();
}

bool ownAnimationBetween(const Layer& l, double from, double to) {
    for (const auto& k : l.animations()) {
        const Animation& a = *k.animation;
        const double begin = a.beginTime.value_or(-std::numeric_limits<double>::infinity());
        if (!(begin > to) && !(a.endTime() < from)) return true;  // NaN counts as running
    }
    return false;
}

// Whether anything in a mask (its own animations, its mask's, its sublayers') runs then.
bool maskAnimatedBetween(const Layer& mask, double from, double to) {
    if (ownAnimationBetween(mask, from, to)) return true;
    if (mask.mask && maskAnimatedBetween(*mask.mask, from, to)) return true;
    for (const auto& s : mask.sublayers())
        if (maskAnimatedBetween(*s, from, to)) return true;
    return false;
}

// Whether an animation of the layer, or of anything in its mask, runs at some moment in
// [from, to]: only then can what it presents differ between the two.
bool animatedBetween(const Layer& l, double from, double to) {
    return ownAnimationBetween(l, from, to) || (l.mask && maskAnimatedBetween(*l.mask, from, to));
}

// A layer's own drawing and its sublayers' kept footprints, cut to its mask: what
// layers::extent() gives, from the kept parts.
Rect localOf(const Layer& l, const Footprint& kept, double t) {
    Rect e = l.drawnExtent(t);
    const auto& subs = l.sublayers();
    for (size_t i = 0; i < subs.size() && i < kept.sublayers.size(); ++i) {
        const Footprint& f = kept.sublayers[i];
        if (!(layers::shownOpacity(*subs[i], t) > 0) || !f.toSuperlayer.isInvertible()) continue;
        e = e.united(mappedBounds(f.toSuperlayer, f.local));
    }
    if (l.mask) {
        Rect shown = Rect::null();
        const Affine m = l.mask->toSuperlayer(t);
        if (layers::shownOpacity(*l.mask, t) > 0 && m.isInvertible()) shown = mappedBounds(m, layers::extent(*l.mask, t));
        e = e.intersected(shown);
    }
    return e;
}

}  // namespace

bool LayerDamage::current(const Layer& root, double t) const {
    return taken_ && root_.layer == &root && !root_.alive.expired() && t >= time_ && std::isfinite(t);
}

Damage LayerDamage::take(const Layer& root, double t, const Still& still) {
    Damage out;
    const bool fresh = !current(root, t);
    if (fresh) {
        if (taken_) out.add(root_.extent);
        keep(root_, root, Affine(), t);
        out.add(root_.extent);
    } else {
        still_ = still ? &still : nullptr;
        compare(root_, root, Affine(), t, out);
        still_ = nullptr;
    }
    time_ = t;
    taken_ = true;
    return out;
}

bool LayerDamage::unchanged(const Layer& root, double t) {
    if (!current(root, t)) return false;
    time_ = t;
    return true;
}

void LayerDamage::reset() {
    root_ = Footprint();
    taken_ = false;
    time_ = 0;
}

void LayerDamage::render(cairo_t* cr, const Layer& root, double t) const {
    if (taken_ && t == time_ && root_.layer == &root) layers::renderInside(cr, root, t, root_);
    else layers::render(cr, root, t);
}

// Makes `kept` describe the layer and everything under it as they are at t.
void LayerDamage::keep(Footprint& kept, const Layer& layer, const Affine& toTree, double t) {
    kept.layer = &layer;
    kept.alive = layer.weak_from_this();
    kept.look = lookOf(layer);
    kept.toSuperlayer = layer.toSuperlayer(t);
    const Affine toHere = kept.toSuperlayer.concat(toTree);
    const auto& subs = layer.sublayers();
    kept.sublayers.resize(subs.size());
    for (size_t i = 0; i < subs.size(); ++i) keep(kept.sublayers[i], *subs[i], toHere, t);
    kept.local = localOf(layer, kept, t);
    kept.extent = toHere.isInvertible() ? mappedBounds(toHere, kept.local) : Rect::null();
}

bool LayerDamage::compare(Footprint& kept, const Layer& layer, const Affine& toTree, double t, Damage& out) {
    const bool same = kept.layer == &layer && !kept.alive.expired();
    // Vouched for by the owner: as kept (the layers above it did not move, or it would be
    // kept anew with them).
    if (same && still_ && (*still_)(layer)) return false;
    if (!same || kept.look != lookOf(layer) || (t > time_ && animatedBetween(layer, time_, t))) {
        // Where it was, and where it is now.
        if (same) out.add(kept.extent);
        keep(kept, layer, toTree, t);
        out.add(kept.extent);
        return true;
    }
    return sublayers(kept, layer, toTree, t, out);
}

// The layer itself looks as it did: its sublayers are matched by identity (those before
// and after a changed run keep their places) and compared one by one.
bool LayerDamage::sublayers(Footprint& kept, const Layer& layer, const Affine& toTree, double t, Damage& out) {
    const Affine toHere = kept.toSuperlayer.concat(toTree);
    const auto& subs = layer.sublayers();
    std::vector<Footprint>& old = kept.sublayers;
    bool changed = false;
    size_t head = 0;
    while (head < subs.size() && head < old.size() && old[head].layer == subs[head].get()) ++head;
    size_t tail = 0;
    while (tail < subs.size() - head && tail < old.size() - head &&
           old[old.size() - 1 - tail].layer == subs[subs.size() - 1 - tail].get())
        ++tail;
    if (head + tail < subs.size() || head + tail < old.size()) {
        // The run between: gone ones damage where they were, new ones where they draw.
        std::vector<Footprint> now(subs.size());
        for (size_t i = 0; i < head; ++i) now[i] = std::move(old[i]);
        for (size_t i = 0; i < tail; ++i) now[subs.size() - 1 - i] = std::move(old[old.size() - 1 - i]);
        for (size_t i = head; i < old.size() - tail; ++i) out.add(old[i].extent);
        for (size_t i = head; i < subs.size() - tail; ++i) {
            keep(now[i], *subs[i], toHere, t);
            out.add(now[i].extent);
        }
        old = std::move(now);
        // The new ones are current; the others are compared below.
        for (size_t i = 0; i < head; ++i) compare(old[i], *subs[i], toHere, t, out);
        for (size_t i = subs.size() - tail; i < subs.size(); ++i) compare(old[i], *subs[i], toHere, t, out);
        changed = true;
    } else {
        // Sublayers that look as they did cover what they covered (nothing of them animates):
        // what the layer covers grows by what the others cover now. It may be more than the
        // layer draws, never less: what was kept as drawn is drawn again, or left out of a
        // clip, only where it might show.
        Rect grown = kept.local;
        for (size_t i = 0; i < subs.size(); ++i) {
            if (!compare(old[i], *subs[i], toHere, t, out)) continue;
            changed = true;
            const Footprint& f = old[i];
            if (layers::shownOpacity(*subs[i], t) > 0 && f.toSuperlayer.isInvertible())
                grown = grown.united(mappedBounds(f.toSuperlayer, f.local));
        }
        if (!changed) return false;
        if (!layer.mask) {
            kept.local = grown;
            kept.extent = toHere.isInvertible() ? mappedBounds(toHere, kept.local) : Rect::null();
            return true;
        }
    }
    kept.local = localOf(layer, kept, t);
    kept.extent = toHere.isInvertible() ? mappedBounds(toHere, kept.local) : Rect::null();
    return true;
}

}  // namespace nolby
