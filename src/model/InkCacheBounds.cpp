// The bounds of items' ink without their operations: the sheet's bands of a whole notebook.
#include "model/InkCache.h"

#include "platform/SharedWork.h"

#include <map>
#include <optional>

namespace nolby {

namespace {

// Items laid out by each background job at least: below that a job costs more than it saves.
constexpr size_t kBoundsItemsPerJob = 16;
constexpr size_t kBoundsMostJobs = 7;

InkCache::Bounds keyed(const PageItem& item, Rect bounds) {
    return InkCache::Bounds{item.contentHash(), item.shapeHash(), item.top(), bounds};
}

// The bounds kept of an item laid out for them alone, moved with it when it only moved; none
// when none are kept or the item changed otherwise.
std::optional<Rect> keptBoundsOf(std::map<Uuid, InkCache::Bounds>& kept, const PageItem& item) {
    auto found = kept.find(item.id());
    if (found == kept.end()) return std::nullopt;
    InkCache::Bounds& b = found->second;
    const uint64_t key = item.contentHash();
    if (b.key == key) return b.bounds;
    // Only moved up or down: moved with it, as an entry is.
    if (b.moveWith(item, key, item.shapeHash())) return b.bounds;
    return std::nullopt;
}

}  // namespace

Rect InkCache::inkBounds(const PageItem& item, const Geo& geo, Color accent) {
    // Laid out already: its entry answers, moved or laid out again as the item changed.
    if (store_.count(item.id())) return entry(item, geo, accent).bounds;
    if (std::optional<Rect> kept = keptBoundsOf(bounds_, item)) return *kept;
    const Bounds made = keyed(item, bounds(item, build(item, geo, accent, sketches_), geo));
    bounds_[item.id()] = made;
    return made.bounds;
}

std::optional<Rect> InkCache::knownBounds(const PageItem& item, const Geo& geo, Color accent) {
    auto stored = store_.find(item.id());
    if (stored == store_.end()) return keptBoundsOf(bounds_, item);
    const Entry& e = stored->second;
    if (e.item && *e.item == item) return e.bounds;
    // entry() answers without a layout an item only moved up or down.
    if (item.contentHash() != e.key && item.shapeHash() != e.shape)
        return std::nullopt;
    return entry(item, geo, accent).bounds;
}

std::optional<InkCache::Bounds> InkCache::measure(const PageItem& item, const Geo& geo, Color accent) {
    const BlockItem* block = item.block();
    if (block && block->image) return std::nullopt;
    return keyed(item, bounds(item, build(item, geo, accent), geo));
}

void InkCache::keepBounds(const Uuid& id, const Bounds& bounds) {
    if (!store_.count(id)) bounds_[id] = bounds;
}

void InkCache::prepareBounds(const std::vector<const PageItem*>& items, const Geo& geo, Color accent,
                             Scheduler& scheduler) {
    std::vector<const PageItem*> todo;
    for (const PageItem* item : items) {
        if (store_.count(item->id()) || bounds_.count(item->id())) continue;
        todo.push_back(item);
    }
    // Each part touches only its own item and result; the ink's layout keeps no state of its
    // own between calls, so any thread may lay out any item.
    std::vector<std::optional<Bounds>> made(todo.size());
    shareWork(todo.size(), kBoundsItemsPerJob, kBoundsMostJobs, scheduler, [&](size_t i) {
        try {
            made[i] = measure(*todo[i], geo, accent);
        } catch (...) {
            // Out of memory: left to inkBounds(), on the main thread, as before.
        }
    });
    for (size_t i = 0; i < todo.size(); ++i)
        if (made[i]) bounds_.emplace(todo[i]->id(), *made[i]);
}

}  // namespace nolby
