#include "model/InkCache.h"

#include "platform/SharedWork.h"

namespace nolby {

Rect InkCache::bounds(const PageItem& item, const std::vector<InkOpRef>& ops, const Geo& geo) {
    Rect all = InkOp::boundsOf(ops);
    // A block covers its whole text column for its stored height, even where its ink is
    // sparse, so that nothing is placed into the blank parts of a figure or a question.
    if (const BlockItem* b = item.block(); b && b->h && *b->h > 0) {
        Rect column{Blocks::kMargin, b->y, geo.pageW - 2 * Blocks::kMargin, *b->h};
        all = all.united(column);
    }
    return all;
}

namespace {

// Strokes outlined by each background job at least, and the most jobs: a stroke takes tens of
// microseconds.
constexpr size_t kStrokesPerJob = 32;
constexpr size_t kMostJobs = 3;

// A new entry of the item, whose keys and top are given.
InkCache::Entry made(const PageItem& item, uint64_t key, uint64_t shape, double top, const Geo& geo, Color accent,
                     const InkCache::SketchLoader& sketches) {
    InkCache::Entry e;
    e.key = key;
    e.shape = shape;
    e.top = top;
    e.ops = InkCache::build(item, geo, accent, sketches);
    e.bounds = InkCache::bounds(item, e.ops, geo);
    e.item = item;
    return e;
}

}  // namespace

void InkCache::prepare(const std::vector<const PageItem*>& items, const Geo& geo, Color accent, Scheduler& scheduler) {
    std::vector<const PageItem*> strokes;
    for (const PageItem* item : items)
        if (item && item->stroke() && !store_.count(item->id())) strokes.push_back(item);
    std::vector<Entry> entries(strokes.size());
    // A stroke's outline reads nothing but the stroke: any thread may make it.
    shareWork(strokes.size(), kStrokesPerJob, kMostJobs, scheduler, [&](size_t i) {
        const PageItem& item = *strokes[i];
        entries[i] = made(item, item.contentHash(), item.shapeHash(), item.top(), geo, accent, {});
    });
    for (size_t i = 0; i < strokes.size(); ++i) store_[strokes[i]->id()] = std::move(entries[i]);
    if (!strokes.empty()) ++generation_;
}

const InkCache::Entry& InkCache::entry(const PageItem& item, const Geo& geo, Color accent) {
    auto found = store_.find(item.id());
    // Equal items hash alike: comparing costs a fraction of hashing every sample again.
    if (found != store_.end() && found->second.item && *found->second.item == item) return found->second;
    const uint64_t key = item.contentHash();
    if (found != store_.end() && found->second.key == key) {
        found->second.item = item;
        return found->second;
    }

    const uint64_t shape = item.shapeHash();
    if (found != store_.end()) {
        Entry& e = found->second;
        if (const std::optional<double> delta = e.moveWith(item, key, shape)) {
            for (InkOpRef& op : e.ops) op = op->offset(0, *delta);
            e.item = item;
            ++generation_;
            return e;
        }
    }

    ++generation_;
    Entry& stored = store_[item.id()];
    stored = made(item, key, shape, item.top(), geo, accent, sketches_);
    return stored;
}

std::optional<double> InkCache::Bounds::moveWith(const PageItem& item, uint64_t key, uint64_t shape) {
    if (shape != this->shape) return std::nullopt;
    const double delta = item.top() - top;
    bounds = bounds.offsetBy(0, delta);
    this->key = key;
    top = item.top();
    return delta;
}

void InkCache::prime(const PageItem& item, std::vector<InkOpRef> ops, const Geo& geo) {
    Entry e;
    e.key = item.contentHash();
    e.shape = item.shapeHash();
    e.top = item.top();
    e.bounds = bounds(item, ops, geo);
    e.ops = std::move(ops);
    e.item = item;
    ++generation_;
    store_[item.id()] = std::move(e);
}

}  // namespace nolby
