#pragma once
// What changed in a layer tree from one frame to the next, and a way to draw it only where
// it changed.
//
// take() walks the tree and compares each layer with what it kept of it at the last call:
// the same layer object still there, the same look (Layer::look(): its own properties,
// its mask's), the same sublayers in the same order, and no animation of it or of its mask
// running in between. A layer that differs damages where it could draw before and where it
// can draw now; sublayers that came or went damage their own footprints. A layer that only
// stands there costs a comparison: its footprint is kept from the frame that last changed it.
//
// render() then draws the tree as layers::render() does, but passes over every sublayer
// whose footprint lies outside the context's clip: a frame that redraws a few small boxes
// of a page holding thousands of strokes draws the few strokes under them. Main thread only.
//
//   LayerDamage damage;
//   ... each frame at t:  Damage d = damage.take(*root, t);   // the superlayer's space
//                         for each box of d: clip to it, damage.render(cr, *root, t)

#include "platform/Damage.h"
#include "platform/layers/Layer.h"

#include <cairo.h>

#include <functional>
#include <memory>
#include <vector>

namespace nolby {

// Where one layer and everything under it may draw, in the space its tree is drawn in, with
// the same for each of its sublayers in order: what take() kept of the tree.
struct Footprint {
    const Layer* layer = nullptr;
    std::weak_ptr<const Layer> alive;  // tells a layer gone from a new one at the same address
    uint64_t look = 0;                 // its look and its mask's, when taken
    Affine toSuperlayer;               // its presented transform into its superlayer
    Rect local = Rect::null();         // where it may draw, in its own space
    Rect extent = Rect::null();        // the same in the tree's space
    std::vector<Footprint> sublayers;
};

class LayerDamage {
public:
    // Tells of a layer that the tree's owner knows to look now, with all under it, as it did
    // at the last take(), with no animation in it running since: it is not compared again.
    // The owner answers false for what it does not know.
    using Still = std::function<bool(const Layer&)>;

    // Where the tree at `t` may look different from the tree at the last take(), in the space
    // of the root's superlayer. The first take, and a take at an earlier time than the last,
    // damage all the root may draw. The tree at `t` becomes the last. Layers that `still`
    // vouches for (when given) keep what was kept of them, unless a layer above them changed.
    Damage take(const Layer& root, double t, const Still& still = {});
    // The tree's owner knows that nothing of it changed since the last take() and that no
    // animation in it ran since then: the tree at `t` becomes the last without a look at it.
    // False (and nothing done) when the last take was of another tree or at a later time.
    bool unchanged(const Layer& root, double t);
    // Draws the tree at `t` as layers::render() does, leaving out the sublayers that draw
    // nothing inside the context's clip. It trusts the footprints only right after take() of
    // this root at this t; otherwise it draws the whole tree.
    void render(cairo_t* cr, const Layer& root, double t) const;
    // Forgets the tree: the next take() damages all of it.
    void reset();

    // What was kept at the last take (for tests); none before the first.
    const Footprint* footprint() const { return taken_ ? &root_ : nullptr; }

private:
    // What was taken last is of this tree, still alive, and `t` is no earlier than it.
    bool current(const Layer& root, double t) const;
    // Both answer whether what was kept of the layer changed.
    bool compare(Footprint& kept, const Layer& layer, const Affine& toTree, double t, Damage& out);
    bool sublayers(Footprint& kept, const Layer& layer, const Affine& toTree, double t, Damage& out);
    void keep(Footprint& kept, const Layer& layer, const Affine& toTree, double t);

    Footprint root_;
    double time_ = 0;
    bool taken_ = false;
    const Still* still_ = nullptr;  // during a take
};

namespace layers {

// Draws the tree as render() does, passing over each sublayer whose kept footprint (the
// footprint's sublayer at the same index, when it is of the same layer) does not meet the
// clip. A group (a layer with a mask, opacity or filter) is drawn whole.
void renderInside(cairo_t* cr, const Layer& root, double t, const Footprint& footprint);

// How opaque a layer is drawn at `t`: none when hidden, else its opacity within 0...1.
double shownOpacity(const Layer& layer, double t);

// What a layer and its visible sublayers may cover in its own space, cut to its mask's: the
// area its group is made for.
Rect extent(const Layer& layer, double t);

}  // namespace layers

}  // namespace nolby
