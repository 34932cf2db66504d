/*
 * Keeps a bitmap of each item's ink, stored by item id under a key made from the caller's content
 * key and the scale rounded to a thousandth. A lookup that finds a matching key is a hit. raster()
 * renders misses in the background and hands results back through a posted main-thread call to
 * arrived(). now() renders misses at once, and the batched now() spreads them over scheduler jobs.
 * Every result goes through put(), including "nothing to draw", which keeps bytes_ as the sum of
 * stored bitmap sizes, keeps order_ oldest-stored first, and evicts.
 */
#include "writing/InkRaster.h"

#include "notebook/ContentHasher.h"
#include "platform/SharedWork.h"

#include <algorithm>
#include <cmath>

namespace nolby {

namespace {

constexpr double maxSide = 4000;  // points; larger content is not rasterised at all
// Bitmaps made by each background job at least when many are made at once, and the most jobs.
constexpr size_t kBitmapsPerJob = 16;
constexpr size_t kMostJobs = 3;

// Stride times height is the surface's byte size. An empty result costs nothing against the
// budget.
size_t byteSize(const std::optional<InkRaster::Raster>& r) {
    if (!r || !r->image) return 0;
    cairo_surface_t* s = r->image->surface();
    return size_t(cairo_image_surface_get_stride(s)) * size_t(cairo_image_surface_get_height(s));
}

}  // namespace

InkRaster::InkRaster(std::shared_ptr<Scheduler> scheduler, size_t byteBudget)
    : scheduler_(std::move(scheduler)), byteBudget_(byteBudget) {}

// For example, scales 2.0 and 2.0002 both give 2000 thousandths and so share an entry. NaN,
// infinities and values beyond what int64 holds all combine as 0.
uint64_t InkRaster::combinedKey(uint64_t key, double scale) {
    ContentHasher h;
    h.combine(key);
    // lround rounds halves away from zero; a scale that is not finite has no thousandths.
    double thousandths = scale * 1000;
    h.combine(static_cast<int64_t>(std::isfinite(thousandths) && std::fabs(thousandths) < 9e18
                                       ? std::lround(thousandths)
                                       : 0));
    return h.finalize();
}

// The ops are drawn with the pixel box's corner at the origin. The frame is the box divided by the
// scale: bounds x 10 to 20 at scale 2 give a box x0 12, width 36, and a frame x 6, width 18.
std::optional<InkRaster::Raster> InkRaster::render(const std::vector<InkOpRef>& ops, double scale) {
    if (!(std::isfinite(scale) && scale > 0)) return std::nullopt;
    const std::optional<PixelBox> box = pixelBox(InkOp::boundsOf(ops), scale);
    if (!box) return std::nullopt;
    const double x0 = box->x0, y0 = box->y0, pw = box->width, ph = box->height;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box->width, box->height);
    // A surface in an error state must still be destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_t* cr = cairo_create(surface);
    // Page points, y down, the pixel box's corner at the origin. Both steps are finite and
    // invertible here, so the context cannot fall into an error state through them.
    cairo_translate(cr, -x0, -y0);
    cairo_scale(cr, scale, scale);
    for (const auto& op : ops) op->draw(cr, 1);
    // The status is checked once after every op is drawn, so an error from any op discards the
    // whole bitmap.
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!ok) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    auto image = Image::adopt(surface);
    if (!image) return std::nullopt;
    return Raster{std::move(image), {x0 / scale, y0 / scale, pw / scale, ph / scale}};
}

// Worked example: minX 10 - 4 = 6 gives x0 = floor(12) = 12, and maxX 20 + 4 = 24 gives ceil(48) -
// 12 = 36 pixels.
std::optional<InkRaster::PixelBox> InkRaster::pixelBox(const Rect& area, double scale) {
    if (area.isNull() || !(std::isfinite(scale) && scale > 0)) return std::nullopt;
    // The size test is made before the margin is added, and refuses NaN as well.
    if (!(area.width() > 0 && area.width() < maxSide && area.height() > 0 && area.height() < maxSide))
        return std::nullopt;
    const double minX = area.minX() - margin, minY = area.minY() - margin;
    const double maxX = area.maxX() + margin, maxY = area.maxY() + margin;
    const double x0 = std::floor(scale * minX), y0 = std::floor(scale * minY);
    const double pw = std::ceil(scale * maxX) - x0, ph = std::ceil(scale * maxY) - y0;
    if (!(std::isfinite(x0) && std::isfinite(y0) && pw >= 1 && ph >= 1)) return std::nullopt;
    if (pw > 32767 || ph > 32767) return std::nullopt;  // more than a cairo image holds
    // This keeps the corner within what the int conversion below holds.
    if (std::fabs(x0) > 1e9 || std::fabs(y0) > 1e9) return std::nullopt;
    return PixelBox{int(x0), int(y0), int(pw), int(ph)};
}

void InkRaster::keep(const Uuid& id, uint64_t key, double scale, Raster raster) {
    const uint64_t k = combinedKey(key, scale);
    // With the pending key cleared, a later miss starts a new render instead of waiting on one
    // started earlier.
    pending_.erase(id);
    put(id, k, std::move(raster));
}

std::optional<InkRaster::Raster> InkRaster::raster(const Uuid& id, uint64_t key, const std::vector<InkOpRef>& ops,
                                                   double scale) {
    uint64_t k = combinedKey(key, scale);
    // A hit may hold an empty optional (a stored "nothing to draw"), which is returned as none.
    if (auto it = store_.find(id); it != store_.end() && it->second.key == k) return it->second.raster;
    // A render for the same key is already running, so no second one starts.
    if (auto it = pending_.find(id); it != pending_.end() && it->second == k) return std::nullopt;
    // A new key replaces the old pending one, so the older render's arrival no longer clears it.
    pending_[id] = k;
    std::weak_ptr<InkRaster> weak = weak_from_this();
    std::weak_ptr<Scheduler> sched = scheduler_;
    // The task copies the ops and holds the cache and scheduler weakly. Its result is posted to
    // the main thread and dropped if either is gone.
    scheduler_->background([weak, sched, id, k, ops, scale] {
        auto result = render(ops, scale);
        if (auto s = sched.lock())
            s->post([weak, id, k, result = std::move(result)]() mutable {
                if (auto self = weak.lock()) self->arrived(id, k, std::move(result));
            });
    });
    return std::nullopt;
}

std::optional<InkRaster::Raster> InkRaster::now(const Uuid& id, uint64_t key, const std::vector<InkOpRef>& ops,
                                                double scale) {
    uint64_t k = combinedKey(key, scale);
    if (auto it = store_.find(id); it != store_.end() && it->second.key == k) return it->second.raster;
    auto result = render(ops, scale);
    // A failed render is stored too, so it is not retried until the key or scale changes.
    put(id, k, result);
    return result;
}

std::vector<std::optional<InkRaster::Raster>> InkRaster::now(const std::vector<Ask>& asks, double scale) {
    std::vector<std::optional<Raster>> out(asks.size());
    std::vector<size_t> missed;
    for (size_t i = 0; i < asks.size(); ++i) {
        const uint64_t k = combinedKey(asks[i].key, scale);
        if (auto it = store_.find(asks[i].id); it != store_.end() && it->second.key == k) out[i] = it->second.raster;
        else missed.push_back(i);
    }
    // Each job writes its own slot of out, so jobs never touch the same element.
    const auto one = [&](size_t j) { out[missed[j]] = render(asks[missed[j]].ops, scale); };
    if (scheduler_) shareWork(missed.size(), kBitmapsPerJob, kMostJobs, *scheduler_, one);
    else
        for (size_t j = 0; j < missed.size(); ++j) one(j);
    // Results are stored on the calling thread in ask order, so with a repeated id the later ask
    // wins.
    for (size_t i : missed) put(asks[i].id, combinedKey(asks[i].key, scale), out[i]);
    return out;
}

void InkRaster::arrived(const Uuid& id, uint64_t key, std::optional<Raster> raster) {
    // A newer request for changed content keeps its place in `pending`.
    if (auto it = pending_.find(id); it != pending_.end() && it->second == key) pending_.erase(it);
    put(id, key, std::move(raster));
    if (ready) ready();
}

void InkRaster::put(const Uuid& id, uint64_t key, std::optional<Raster> raster) {
    // The old bitmap's bytes are taken off before replacing it, so bytes_ stays the sum of the
    // stored sizes.
    if (auto it = store_.find(id); it != store_.end()) bytes_ -= byteSize(it->second.raster);
    bytes_ += byteSize(raster);
    store_[id] = Entry{key, std::move(raster)};
    // Moving the id to the back makes each put at most one id longer than before, so one eviction
    // brings the count back to the limit.
    std::erase(order_, id);
    order_.push_back(id);
    // Age counts from the last store, not the last use. The entry just stored always stays.
    if (order_.size() > limit) evict(order_.front());
    while (bytes_ > byteBudget_ && order_.size() > 1) evict(order_.front());
}

void InkRaster::evict(const Uuid& id) {
    // evict() also removes the id from order_ when it has no stored entry.
    if (auto it = store_.find(id); it != store_.end()) {
        bytes_ -= byteSize(it->second.raster);
        store_.erase(it);
    }
    std::erase(order_, id);
}

}  // namespace nolby
