// Guessed bands made exact: where the view is held while they change, which pages must be
// exact before they are drawn, and the background fill of the rest after the first frame.
#include "sheet/SheetView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>

namespace nolby {

namespace {

// Items laid out by one job of the fill, and the jobs out at once: the fill must not crowd
// out the background work the pages in view are waiting for.
constexpr size_t kFillItemsPerJob = 64;
constexpr int kFillJobs = 2;

}  // namespace

struct SheetView::BandFill {
    struct Spot {
        int page = 0;
        size_t index = 0;
    };
    std::deque<Spot> todo;  // the items still to lay out, the pages nearest the view first
    int out = 0;            // jobs handed out and not yet back
};

std::optional<SheetView::Anchor> SheetView::anchorAt(const SheetLayout& l, double y) {
    const std::optional<SheetLayout::PagePoint> at = l.page({l.x, y});
    if (!at) return std::nullopt;
    return Anchor{at->index, at->pt.y};
}

std::optional<double> SheetView::anchored(const SheetLayout& l, const Anchor& a) {
    const SheetLayout::Slice* s = l.sliceOf(a.page);
    if (!s) return std::nullopt;
    return l.sheetY(*s, a.pageY);
}

Rect SheetView::nearBand(double top) const {
    if (!host_) return {};
    const Size size = host_->viewportSize();
    const double grow = framed_ ? std::max(size.height, 500.0) : 0;
    return {0, top - grow, size.width, size.height + 2 * grow};
}

std::vector<int> SheetView::guessedNear(const SheetLayout& l, double top, std::optional<double> to) const {
    std::vector<int> near;
    if (l.guessed.empty() || !host_) return near;
    const double most = std::max(l.height - host_->viewportSize().height, 0.0);
    const auto clamped = [most](double y) { return std::clamp(std::isfinite(y) ? y : 0.0, 0.0, most); };
    const Rect band = nearBand(clamped(top)).united(nearBand(clamped(to.value_or(top))));
    for (const SheetLayout::Slice& s : l.slices) {
        if (!l.isGuessed(s.page)) continue;
        if (Rect{l.x, s.y, l.columnWidth(), std::round(l.scale * s.height)}.intersects(band)) near.push_back(s.page);
    }
    return near;
}

void SheetView::framed() {
    if (!layout_) return;
    if (!guessedNear(*layout_, visible().minY()).empty()) relayout();
    else place();
    fillBands();
}

void SheetView::fillBands() {
    auto m = model();
    // A relayout on its way may find every band exact already.
    if (fill_ || relayoutPending_ || !m || !layout_ || layout_->guessed.empty()) return;
    // Nearest the view first: those are the ones a scroll reaches soonest.
    std::vector<int> pages = layout_->guessed;
    const std::optional<Anchor> seen = anchorAt(*layout_, visible().minY());
    const int from = seen ? seen->page : 0;
    std::stable_sort(pages.begin(), pages.end(), [from](int a, int b) { return std::abs(a - from) < std::abs(b - from); });
    auto fill = std::make_shared<BandFill>();
    const Notebook& nb = m->nb.get();
    for (int p : pages) {
        if (p < 0 || p >= static_cast<int>(nb.pages.size())) continue;
        for (size_t i = 0; i < nb.pages[size_t(p)].items.size(); ++i) fill->todo.push_back({p, i});
    }
    fill_ = std::move(fill);
    fillMore();
}

void SheetView::fillMore() {
    auto m = model();
    if (!fill_ || !m) {
        fill_.reset();
        return;
    }
    const std::shared_ptr<BandFill> fill = fill_;
    while (fill->out < kFillJobs && !fill->todo.empty()) {
        // Copies: the notebook may change while the job runs. What a job lays out is kept under
        // the item's content, so bounds of an item changed since are never taken for it.
        std::vector<PageItem> items;
        const Notebook& nb = m->nb.get();
        while (items.size() < kFillItemsPerJob && !fill->todo.empty()) {
            const BandFill::Spot at = fill->todo.front();
            fill->todo.pop_front();
            if (at.page >= static_cast<int>(nb.pages.size()) || at.index >= nb.pages[size_t(at.page)].items.size())
                continue;
            const PageItem& item = nb.pages[size_t(at.page)].items[at.index];
            if (m->knownInkBounds(item)) continue;
            items.push_back(item);
        }
        if (items.empty()) continue;
        ++fill->out;
        std::weak_ptr<SheetView> weak = weak_from_this();
        std::shared_ptr<Scheduler> scheduler = env_.scheduler;
        const Geo geo = m->geo();
        const Color accent = m->accent();
        env_.scheduler->background([weak, scheduler, fill, geo, accent, items = std::move(items)]() mutable {
            std::vector<std::optional<InkCache::Bounds>> made(items.size());
            for (size_t i = 0; i < items.size(); ++i) {
                try {
                    made[i] = InkCache::measure(items[i], geo, accent);
                } catch (...) {
                    // Out of memory: laid out on the main thread as it comes back.
                }
            }
            scheduler->post([weak, fill, items = std::move(items), made = std::move(made)] {
                auto self = weak.lock();
                if (!self || self->fill_ != fill) return;  // gone, or a newer fill runs
                --fill->out;
                if (auto m = self->model()) {
                    for (size_t i = 0; i < items.size(); ++i) {
                        // A painting is loaded on the main thread: such a sketch is laid out here.
                        if (made[i]) m->cache->keepBounds(items[i].id(), *made[i]);
                        else m->inkBounds(items[i]);
                    }
                }
                self->fillMore();  // ends the fill once nothing is left or out
            });
        });
    }
    if (fill->out == 0 && fill->todo.empty()) {
        fill_.reset();
        setNeedsRelayout();
    }
}

}  // namespace nolby
