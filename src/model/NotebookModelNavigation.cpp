// Pages in view, the reading page, the next page, and moving to a page: a plain change while
// scrolling, a leaf flip between spreads, a page curl one page at a time. A flip or curl is an
// animated change the views play (`motion`); it lands through the scheduler. And the look of
// the live pen stroke.
#include "model/NotebookModel.h"

#include "ink/Ink.h"
#include "platform/Haptics.h"

#include <algorithm>
#include <cmath>

namespace nolby {

// Gives eased progress from 0 to 1. A zero, negative or NaN duration jumps straight to 1 once time
// reaches begin. Otherwise the raw fraction is clamped before the curve is applied: with begin 10,
// duration 0.5 and time 10.25, x is 0.5 and the result is curve(0.5).
double NotebookModel::Motion::fraction(double time) const {
    if (!(duration > 0)) return time >= begin ? 1 : 0;
    const double x = std::clamp((time - begin) / duration, 0.0, 1.0);
    return curve(x);
}

// Interpolates linearly from `from` to `to` by the eased fraction, so the point never passes
// either end.
Point NotebookModel::Motion::at(double time) const {
    const double u = fraction(time);
    return {from.x + (to.x - from.x) * u, from.y + (to.y - from.y) * u};
}

// Odd pages are the left of their spread and even pages pair with the page before: 1 and 2 give 1,
// while 0 gives -1, a left slot that inView drops.
int NotebookModel::spreadLeft(int page) { return page % 2 != 0 ? page : page - 1; }

// Scrolling shows every page and a spread shows up to two checked pages. A single page is pushed
// unchecked.
std::vector<int> NotebookModel::inView() const {
    const int count = static_cast<int>(nb->pages.size());
    std::vector<int> out;
    if (scroll.get()) {
        for (int i = 0; i < count; ++i) out.push_back(i);
    } else if (spread.get()) {
        const int left = spreadLeft(pageIndex.get());
        for (int i : {left, left + 1})
            if (i >= 0 && i < count) out.push_back(i);
    } else {
        out.push_back(pageIndex.get());
    }
    return out;
}

// Walks the view from its last page back and returns the first page found with an item of non-null
// bounds. With none, it returns pageIndex.
int NotebookModel::readingPage() {
    const std::vector<int> view = inView();
    const int count = static_cast<int>(nb->pages.size());
    for (auto i = view.rbegin(); i != view.rend(); ++i) {
        if (*i < 0 || *i >= count) continue;
        for (const PageItem& item : nb->pages[*i].items)
            if (!bounds(item).isNull()) return *i;
    }
    return pageIndex.get();
}

// The target follows the last page in view; in spread mode it is the next spread's left page. For
// view {3,4}, spreadLeft(4) is 3, so the target is 5. Past the end, pages are appended only when a
// page in view holds items.
std::optional<int> NotebookModel::nextPageIndex() {
    const std::vector<int> view = inView();
    const int last = view.empty() ? pageIndex.get() : view.back();
    const int target = spread.get() ? spreadLeft(last) + 2 : last + 1;
    const int count = static_cast<int>(nb->pages.size());
    if (target >= 0 && target < count) return target;
    const bool written = std::any_of(view.begin(), view.end(), [&](int i) {
        return i >= 0 && i < count && !nb->pages[i].items.empty();
    });
    if (!written || target < 0) return std::nullopt;
    // Fresh pages straight into the notebook: no undo step, no page version.
    nb.modify([&](Notebook& n) {
        while (static_cast<int>(n.pages.size()) <= target) n.pages.push_back(Page{});
    });
    save(false);
    return target;
}

bool NotebookModel::turning() const { return curl.get().has_value() || leaf.get().has_value(); }

void NotebookModel::go(int to, bool animated, bool slow, std::function<void()> then) {
    // A flip or curl still running lands on its own target first, so that its late
    // landing cannot take the notebook away from where this move goes.
    if (landing_) {
        // Copied because finishCurl and land reset landing_ through takeLanding. The earlier
        // move's completion runs here.
        const Landing running = *landing_;
        running.curl ? finishCurl(running.target) : land(running.target);
    }
    const auto valid = [&](int i) { return i >= 0 && i < static_cast<int>(nb->pages.size()); };
    // The completion still runs when no move is needed.
    if (!valid(to) || to == pageIndex.get()) {
        if (then) then();
        return;
    }
    // Committing may carry overflow onto a page inserted before the target.
    const Uuid target = nb->pages[to].id;
    commitEditing();
    // Found again by id; committing can shift indices.
    to = pageIndexOf(target);
    if (to < 0 || to == pageIndex.get()) {
        if (then) then();
        return;
    }
    const double now = services_.scheduler->now();

    // A flip happens only between different spreads with animation. Otherwise this falls through
    // to the plain change below.
    if (!scroll.get() && spread.get()) {
        const int from = spreadLeft(pageIndex.get()), toLeft = spreadLeft(to);
        if (from != toLeft && animated) {
            // Progress starts at 0 and is raised to 1 only after the motion is set.
            leaf.set(Leaf{from < toLeft, from, toLeft, 0});
            const Motion m{{0, 0}, {1, 0}, TimingFunction{0.3, 0.1, 0.2, 1.0}, now, slow ? slowFlipSeconds : flipSeconds};
            motion.set(m);
            leaf.modify([](std::optional<Leaf>& l) { l->progress = 1; });
            levelChange();
            startTurn(m, to, false, std::move(then));
            return;
        }
    } else if (!scroll.get() && animated && viewSize->width > 0) {
        const double w = viewSize->width, h = viewSize->height;
        const Point corner{w, h}, away{-1.35 * w, h - 0.04 * h};
        Motion m;
        // A forward curl drags from just inside the bottom-right corner to a point left of the
        // view. A backward curl brings page `to` back from there to the corner, with the lower
        // index first in both cases.
        if (pageIndex.get() < to) {
            curl.set(Curl{true, pageIndex.get(), to, corner, {w - 2, h - 2}});
            m = Motion{{w - 2, h - 2}, away, TimingFunction{0.4, 0.05, 0.25, 1.0}, now,
                       slow ? slowCurlSeconds : curlSeconds};
        } else {
            curl.set(Curl{false, to, pageIndex.get(), corner, away});
            m = Motion{away, corner, TimingFunction{0.3, 0.1, 0.25, 1.0}, now,
                       slow ? slowCurlBackSeconds : curlBackSeconds};
        }
        motion.set(m);
        curl.modify([&](std::optional<Curl>& c) { c->finger = m.to; });
        levelChange();
        startTurn(m, to, true, std::move(then));
        return;
    }
    // Scrolling or an unanimated move: a plain change.
    pageIndex.set(to);
    save(false);
    if (then) then();
}

// The completion lives in a shared slot. The timer lands only while this slot is still the current
// landing's. If takeLanding ran first, the slot is empty and runOnce does nothing. If the model is
// gone, the completion still runs once.
void NotebookModel::startTurn(Motion m, int target, bool isCurl, std::function<void()> then) {
    auto slot = std::make_shared<std::function<void()>>(std::move(then));
    std::weak_ptr<NotebookModel> weak = weak_from_this();
    Timer timer = services_.scheduler->after(m.duration, [weak, slot, target, isCurl] {
        auto self = weak.lock();
        if (self && self->landing_ && self->landing_->then == slot) {
            isCurl ? self->finishCurl(target) : self->land(target);
            return;
        }
        runOnce(slot);  // the model is gone: only the completion runs
    });
    landing_ = Landing{timer, target, isCurl, slot};
}

// Cancels the timer and empties the slot, so a late firing finds nothing to run.
std::function<void()> NotebookModel::takeLanding() {
    if (!landing_) return {};
    Landing l = std::move(*landing_);
    landing_.reset();
    l.timer.cancel();
    std::function<void()> then = std::move(*l.then);
    *l.then = nullptr;
    return then;
}

// Moves the function out and nulls the slot, so a second call does nothing.
void NotebookModel::runOnce(const std::shared_ptr<std::function<void()>>& slot) {
    std::function<void()> f = std::move(*slot);
    *slot = nullptr;
    if (f) f();
}

// Negative targets clamp to 0 and targets past the end keep the index. The save runs either way,
// and the completion runs after the leaf and motion are cleared.
void NotebookModel::land(int on) {
    std::function<void()> then = takeLanding();
    leaf.set(std::nullopt);
    motion.set(std::nullopt);
    on = std::max(on, 0);
    if (on < static_cast<int>(nb->pages.size()) && on != pageIndex.get()) pageIndex.set(on);
    save(false);
    if (then) then();
}

// Unlike land, an out-of-range target is ignored entirely.
void NotebookModel::finishCurl(int landOn) {
    std::function<void()> then = takeLanding();
    curl.set(std::nullopt);
    motion.set(std::nullopt);
    if (landOn >= 0 && landOn < static_cast<int>(nb->pages.size()) && landOn != pageIndex.get())
        pageIndex.set(landOn);
    save(false);
    if (then) then();
}

void NotebookModel::levelChange() {
    if (services_.haptics) services_.haptics->perform(Haptics::Pattern::levelChange);
}

// ---- The live pen ----

std::string NotebookModel::markerName() const {
    // "learner" and "ink" map to "yellow"; any other name passes through.
    const std::string& p = pen.get();
    return p == "learner" || p == "ink" ? "yellow" : p;
}

Color NotebookModel::penColor() const {
    const std::string& p = pen.get();
    // "learner" has its own colour; other names resolve through Ink::color with Ink::ink as the
    // fallback.
    return p == "learner" ? Ink::learner : Ink::color(std::optional<std::string>(p), Ink::ink);
}

}  // namespace nolby
