/*
 * Keeps one process-wide cache of paper bitmaps keyed by quantised size. image() looks in a
 * most-recent-first list; on a miss, every thread asking for that size shares one MadeOnce
 * drawing, made outside the lock, and whichever comes back first moves it to the front of the list
 * and trims the list to kKept. prepare() warms the cache on the scheduler's background and posts
 * `ready` back. Drawing is repeatable: a fixed seed gives the same speckles for a size each time,
 * at 2 pixels per point.
 */
#include "page/PaperTexture.h"

#include "ink/Ink.h"
#include "ink/Rng.h"
#include "platform/Canvas.h"

#include <algorithm>
#include <cmath>

namespace nolby {

PaperTexture& PaperTexture::shared() {
    static PaperTexture* texture = new PaperTexture();  // lives for the whole process
    return *texture;
}

std::optional<std::pair<int, int>> PaperTexture::quantised(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return std::nullopt;
    // Rounds up to a multiple of 64: 1 → 64, 600 → 640, 640 → 640.
    auto up = [](int v) { return (v + 63) / 64 * 64; };
    return std::make_pair(up(width), up(height));
}

std::string PaperTexture::key(int W, int H) { return std::to_string(W) + "x" + std::to_string(H); }

std::vector<std::string> PaperTexture::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& entry : cache_) out.push_back(entry.first);
    return out;
}

namespace {

// The next speckle of a W × H texture: x, y, alpha and diameter, drawn in that order.
PaperTexture::Speckle nextSpeckle(Rng& rng, int W, int H) {
    PaperTexture::Speckle s{};
    s.x = rng.unit() * W;
    s.y = rng.unit() * H;
    s.alpha = 0.025 + 0.035 * rng.unit();
    s.d = 0.3 + 0.5 * rng.unit();
    return s;
}

// 640 × 896 gives 573440 / 18 = 31857 speckles (integer division).
long long speckleCount(int W, int H) { return W < 1 || H < 1 ? 0 : static_cast<long long>(W) * H / 18; }

}  // namespace

std::vector<PaperTexture::Speckle> PaperTexture::speckles(int W, int H) {
    std::vector<Speckle> out;
    // The same seed and the same nextSpeckle calls as paint(), so this lists exactly the speckles
    // paint() draws.
    Rng rng(7);
    for (long long i = 0, n = speckleCount(W, H); i < n; ++i) out.push_back(nextSpeckle(rng, W, H));
    return out;
}

void PaperTexture::paint(cairo_t* cr, int W, int H) {
    if (W < 1 || H < 1) return;
    draw::Saved saved(cr);
    cairo_rectangle(cr, 0, 0, W, H);
    draw::setColor(cr, Ink::paper);
    cairo_fill(cr);

    const Color fleck = Color::rgba8(138, 127, 106);
    Rng rng(7);
    for (long long i = 0, n = speckleCount(W, H); i < n; ++i) {
        const Speckle s = nextSpeckle(rng, W, H);
        cairo_new_path(cr);
        // The speckle's corner is its top-left, so the circle is centred half a diameter in from
        // it.
        cairo_arc(cr, s.x + s.d / 2, s.y + s.d / 2, s.d / 2, 0, 2 * M_PI);
        draw::setColor(cr, fleck.withAlpha(s.alpha));
        cairo_fill(cr);
    }

    // Clear from the centre out to 60 % of the radius, then darkening to the edge; the
    // corners beyond the radius keep the edge's colour.
    const double cx = W / 2.0, cy = H / 2.0, r = std::max(W, H) * 0.72;
    cairo_pattern_t* vignette = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(vignette, 0.6, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(vignette, 1.0, 90 / 255.0, 74 / 255.0, 48 / 255.0, 0.06);
    cairo_pattern_set_extend(vignette, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, vignette);
    cairo_rectangle(cr, 0, 0, W, H);
    cairo_fill(cr);
    cairo_pattern_destroy(vignette);
}

std::shared_ptr<const Image> PaperTexture::draw(int W, int H) {
    // A surface that cannot be made (too large, out of memory) gives null, which image() returns
    // without keeping.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * W, 2 * H);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    paint(cr, W, H);
    cairo_destroy(cr);
    return Image::adopt(surface);
}

std::shared_ptr<const Image> PaperTexture::image(int width, int height) {
    auto size = quantised(width, height);
    if (!size) return nullptr;
    const auto [W, H] = *size;
    const std::string k = key(W, H);
    std::unique_lock lock(mutex_);
    // A hit is moved to the front by splice, relinking the node without copying the image.
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->first != k) continue;
        cache_.splice(cache_.begin(), cache_, it);
        return cache_.front().second;
    }
    // Another thread drawing this very size draws the same picture: it is waited for.
    std::shared_ptr<Drawing>& entry = drawing_[k];
    // operator[] inserts an empty entry on a miss; the first thread to get here makes the drawing,
    // later ones share it.
    if (!entry) entry = std::make_shared<Drawing>([W = W, H = H] { return draw(W, H); });
    const std::shared_ptr<Drawing> drawing = entry;
    // The lock is dropped while drawing so other sizes and cache hits proceed; get() blocks the
    // waiters until the first drawer finishes.
    lock.unlock();
    std::shared_ptr<const Image> made = drawing->get();
    lock.lock();
    // Listed until it is kept: a thread asking meanwhile finds it drawn, never draws it again.
    if (auto found = drawing_.find(k); found != drawing_.end() && found->second == drawing) {
        drawing_.erase(found);
        if (made) {
            cache_.emplace_front(k, made);
            while (cache_.size() > kKept) cache_.pop_back();
        }
    }
    return made;
}

std::shared_ptr<const Image> PaperTexture::kept(int width, int height) const {
    auto size = quantised(width, height);
    if (!size) return nullptr;
    const std::string k = key(size->first, size->second);
    std::lock_guard lock(mutex_);
    // Looking here does not reorder the list, so kept() does not count as a use.
    for (const auto& entry : cache_)
        if (entry.first == k) return entry.second;
    return nullptr;
}

void PaperTexture::prepare(const std::shared_ptr<Scheduler>& scheduler, int width, int height,
                           std::function<void()> ready) {
    // Without a scheduler or with an unusable size, `ready` never runs.
    if (!scheduler || !quantised(width, height)) return;
    if (shared().kept(width, height)) {
        // Already kept: `ready` runs at once on the calling thread.
        if (ready) ready();
        return;
    }
    // Held weakly so a queued task does not keep the scheduler alive; once it is gone, `ready` is
    // dropped rather than posted.
    std::weak_ptr<Scheduler> weak = scheduler;
    scheduler->background([weak, width, height, ready = std::move(ready)]() mutable {
        // A size another thread draws already is waited for here, off the main thread.
        (void)shared().image(width, height);
        if (!ready) return;
        if (auto s = weak.lock()) s->post(std::move(ready));
    });
}

}  // namespace nolby
