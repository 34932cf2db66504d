#pragma once
// Page items to ink. Laying an item out (handwriting, maths, figures) is costly, so each open
// notebook keeps one cache: an entry per item id holding the item's operations and their
// bounds, returned as is while the item is unchanged, and shifted instead of laid out again
// when the item has only moved up or down the page (page flow moves items often).
//
// Entries are replaced, never removed: entries of deleted items stay until the cache goes.
// Main thread only; the operations it hands out are immutable and may be drawn anywhere.
//
// A lookup is asked for every item of a page many times a frame (the page's lowest ink, the
// typing spot, the outline ...): an entry keeps the item it was last asked for, and an item
// equal to it is answered without hashing its content (a page of two thousand pen strokes
// holds over a megabyte of samples).
//
// The sheet crops every page to the band of its ink, so it needs the bounds of every item of
// a notebook, most of them on pages far from view. Their ink need not be kept for that: a
// notebook's ink takes many times the size of its file (a 60 MB notebook of typed notes laid
// out whole took almost 3 GB). Bounds asked for alone are kept alone (inkBounds()), and the
// items no one has asked about yet are laid out for them on the background and the main
// thread together (prepareBounds()); an item's operations are laid out when they are asked for.

#include "ink/blocks/Blocks.h"
#include "ink/ops/InkOp.h"
#include "notebook/PageItem.h"
#include "platform/Color.h"
#include "platform/Image.h"
#include "platform/Scheduler.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nolby {

class InkCache {
public:
    // What inkBounds() keeps of an item laid out for its bounds alone.
    struct Bounds {
        uint64_t key = 0;    // PageItem::contentHash() of the item the ink was made for
        uint64_t shape = 0;  // PageItem::shapeHash(): equal shapes differ by a vertical move only
        double top = 0;      // PageItem::top() of that item
        Rect bounds = Rect::null();
        // When the item (of content `key`, shape `shape`) differs from the one these were made
        // for by a vertical move only (page flow moves items often): moved with it, and the
        // distance given; nothing when its shape changed.
        std::optional<double> moveWith(const PageItem& item, uint64_t key, uint64_t shape);
    };

    struct Entry : Bounds {
        std::vector<InkOpRef> ops;  // in writing order, page coordinates
        // The item as last looked up: an equal item has the same content key.
        std::optional<PageItem> item;
    };

    // The ink image of a painting named by a sketch block's "image"; null when there is none.
    using SketchLoader = std::function<std::shared_ptr<const Image>(const std::string& name)>;

    explicit InkCache(SketchLoader sketches = {}) : sketches_(std::move(sketches)) {}

    // The item's entry: the stored one when the item is unchanged, the stored one shifted
    // when the item has only moved vertically, else a new layout. Stores what it returns.
    const Entry& entry(const PageItem& item, const Geo& geo, Color accent);
    // Makes at once, on the scheduler's background and this thread together (shareWork), the
    // entries entry() would make of the pen strokes among `items` that have none yet: their
    // outlines are the bulk of a page of handwritten working as it is first drawn.
    void prepare(const std::vector<const PageItem*>& items, const Geo& geo, Color accent, Scheduler& scheduler);
    // Raised whenever an entry is made, moved or primed: what was read of the cache before
    // may differ now.
    uint64_t generation() const { return generation_; }
    // Stores operations laid out elsewhere (the tutor lays reply blocks out in the
    // background) as the item's entry, replacing any.
    void prime(const PageItem& item, std::vector<InkOpRef> ops, const Geo& geo);

    // The bounds of the item's ink, always those of entry(): from its entry when it has one,
    // else laid out for them alone (kept, and moved with the item like an entry) without
    // keeping its operations.
    Rect inkBounds(const PageItem& item, const Geo& geo, Color accent);
    // Lays out, for their bounds alone, the items that have neither an entry nor bounds yet,
    // on the scheduler's background and this thread together (see shareWork), so that the
    // inkBounds() that follow find them. A sketch with a painting is left to inkBounds(): its
    // painting is loaded on the main thread.
    void prepareBounds(const std::vector<const PageItem*>& items, const Geo& geo, Color accent, Scheduler& scheduler);
    // What inkBounds() answers when it can answer without laying the item out; none when it
    // would have to.
    std::optional<Rect> knownBounds(const PageItem& item, const Geo& geo, Color accent);
    // An item's bounds as inkBounds() lays them out, on any thread; none for a sketch with a
    // painting (its painting is loaded on the main thread).
    static std::optional<Bounds> measure(const PageItem& item, const Geo& geo, Color accent);
    // Keeps bounds measured elsewhere as inkBounds() keeps its own, unless the item has an
    // entry (which answers for it).
    void keepBounds(const Uuid& id, const Bounds& bounds);

    // The item's operations: a note's ring and handwriting, a stroke's outline, a block's
    // layout moved into place (marks and dive holes by their box).
    static std::vector<InkOpRef> build(const PageItem& item, const Geo& geo, Color accent,
                                       const SketchLoader& sketches = {});

    // The union of the operations' bounds, and for a block with a height above 0 its text
    // column (x 24 to pageW − 24) from its y for that height; null when nothing has bounds.
    static Rect bounds(const PageItem& item, const std::vector<InkOpRef>& ops, const Geo& geo);

    // The hand-drawn ring around the words a margin note is about, and the figures behind it.
    struct Ring {
        int steps = 0;  // points around the ellipse
        double rx = 0, ry = 0, overlap = 0;
        InkOpRef op;  // null when the anchor is not finite
    };
    // `seed` is the note's own seed; the ring draws from seed + 9.
    static Ring ring(const Rect& anchor, uint64_t seed, Color color);

    // The colour of a learner note or stroke: the learner's ink for "learner" and for any
    // name the colour table does not know.
    static Color learnerColor(const std::string& name);

    const std::map<Uuid, Entry>& store() const { return store_; }
    const std::map<Uuid, Bounds>& boundsStore() const { return bounds_; }

private:
    // Items laid out for their bounds alone (an item with an entry answers from its entry).
    std::map<Uuid, Bounds> bounds_;
    std::map<Uuid, Entry> store_;
    uint64_t generation_ = 0;
    SketchLoader sketches_;
};

}  // namespace nolby
