// The sheet moving: the scroll notification, glides on the media clock, the opening
// position, the caret kept in view, following the tutor's pen, and wheel and swipe gestures.
#include "sheet/SheetView.h"

#include <algorithm>
#include <cmath>

namespace nolby {

namespace {

constexpr double kGlideTick = 1.0 / 120;
// A wheel that reports no gesture phases: this much quiet ends its gesture.
constexpr double kWheelQuiet = 0.12;

}  // namespace

void SheetView::scrolled() {
    // Scrolled near pages whose bands are guessed: they are made exact before anything of
    // them is drawn, the view held where it is.
    if (!relaying_ && layout_ && !layout_->guessed.empty() && !guessedNear(*layout_, visible().minY()).empty())
        relayout();
    place();
    const Rect v = visible();
    state_->scrollY.set(v.minY());
    // Scrolling to the end resumes following. A glide is judged by where it lands: the first
    // steps of one that leaves the end (the start of the sheet, a page up) do not resume it.
    if (layout_ && layout_->height - (heading() + v.height()) < 60 && !state_->following.get())
        state_->following.set(true);
    publishSelection();
    repaint();
}

double SheetView::maxScroll() const {
    if (!host_) return 0;
    const double height = layout_ ? layout_->height : 0;
    return std::max(height - host_->viewportSize().height, 0.0);
}

double SheetView::heading() const {
    if (gliding()) return glideRun_.to;
    return host_ ? host_->scrollPosition() : 0;
}

void SheetView::scrollTo(double y, bool animated) {
    if (!host_) return;
    glideTo(std::clamp(std::isfinite(y) ? y : 0.0, 0.0, maxScroll()), 0, animated);
}

void SheetView::scrollBy(double dy) {
    if (!host_ || !std::isfinite(dy)) return;
    // A move that comes while a glide is under way goes on from where that glide lands.
    if (gliding()) glideTo(glideBase_, glideRun_.to - glideBase_ + dy, true);
    else glideTo(host_->scrollPosition(), dy, true);
}

void SheetView::glideTo(double base, double steps, bool animated) {
    const double target = std::clamp(base + steps, 0.0, maxScroll());
    const double now = env_.scheduler->now();
    const double from = host_->scrollPosition();
    const bool under = gliding();
    glide_.cancel();
    if (!animated || !(std::fabs(target - from) > 1)) {
        host_->setScrollPosition(target);
        return;
    }
    // Kept in the view, not the timer: a relayout that holds the view still moves them too.
    glideRun_ = under ? glideRun_.takenOver(now, from, target) : SheetGlide{from, target, now};
    glideBase_ = base;
    glideSteps_ = steps;
    // Pages it spans still guessed: they are laid out before it lands, and it lands as they are.
    if (!relaying_ && layout_ && !guessedNear(*layout_, base, target).empty()) setNeedsRelayout();
    std::weak_ptr<SheetView> weak = weak_from_this();
    auto timer = std::make_shared<Timer>();
    *timer = env_.scheduler->every(kGlideTick, [weak, timer] {
        auto self = weak.lock();
        if (!self || !self->host_) {
            timer->cancel();
            return;
        }
        const double now = self->env_.scheduler->now();
        if (self->glideRun_.landed(now)) {
            // Cancelled before landing, so the notification sees no glide running.
            timer->cancel();
            self->host_->setScrollPosition(self->glideRun_.to);
            return;
        }
        self->host_->setScrollPosition(self->glideRun_.at(now));
    });
    glide_ = *timer;
}

void SheetView::placeInitially() {
    auto m = model();
    if (placed_ || !m || !layout_) return;
    // A head lays out before the opening position can be known; without one there is
    // nothing to wait for.
    if (head_ && !headMeasured_) return;
    placed_ = true;
    const SheetLayout& l = *layout_;
    if (m->isEmptyNotebook() || l.slices.empty()) return;
    scrollTo(openingTop(*m, l, host_->viewportSize().height), false);
}

double SheetView::openingTop(NotebookModel& m, const SheetLayout& l, double viewport) {
    if (l.slices.empty()) return 0;
    const SheetLayout::Slice& last = l.slices.back();
    // The last written line shows 62 % down the view.
    const double top = l.sheetY(last, m.lowestInk(last.page)) - 0.62 * viewport;
    return std::clamp(std::isfinite(top) ? top : 0.0, 0.0, std::max(l.height - viewport, 0.0));
}

void SheetView::showCaret() {
    auto m = model();
    if (!m || !layout_ || !host_) return;
    const std::optional<NotebookModel::Editing>& e = m->editing.get();
    if (!e) return;
    const std::optional<Rect> caret = layout_->view(NotebookModel::caret(*e), e->page);
    if (!caret) return;
    const Rect v = visible();
    if (v.maxY() < caret->maxY() + 80) scrollTo(caret->maxY() + 80 - v.height(), true);
    else if (v.minY() > caret->minY() - 60) scrollTo(caret->minY() - 60, true);
}

// ---- The pen

std::optional<double> SheetView::penY() {
    auto m = model();
    if (!m || !layout_ || layout_->slices.empty()) return std::nullopt;
    const SheetLayout& l = *layout_;
    for (const SheetLayout::Slice& s : l.slices) {
        for (const PageItem& item : m->nb->pages[s.page].items) {
            const std::optional<int> drawn = m->scribe->drawn(item.id());
            if (!drawn) continue;
            const InkCache::Entry& entry = m->entry(item);
            if (*drawn < 0 || *drawn >= static_cast<int>(entry.ops.size())) continue;
            const InkOpRef& op = entry.ops[*drawn];
            const Rect b = op ? op->bounds() : Rect::null();
            if (b.isNull()) continue;
            return l.sheetY(s, b.maxY());
        }
    }
    return std::nullopt;
}

void SheetView::followPen() {
    auto m = model();
    if (!m || !inWindow_ || !host_) return;
    const Rect v = visible();
    std::optional<double> pen;
    if (m->scribe->busy.get()) {
        pen = penY();
    } else if (m->tutor->thinking && m->tutor->thinkingAt && layout_) {
        const NotebookModel::TutorStatus::Mark& at = *m->tutor->thinkingAt;
        if (const SheetLayout::Slice* s = layout_->sliceOf(at.page))
            pen = layout_->sheetY(*s, at.point.y) + 30;
    }
    const bool below = pen && v.maxY() - 20 < *pen;
    state_->writingBelow.set(below && !state_->following.get());
    if (state_->following.get() && pen && !dragging() && !gliding() && !penHolds() &&
        *pen > v.minY() + 0.72 * v.height())
        scrollTo(*pen - 0.4 * v.height(), true);
}

// ---- The learner's pen

bool SheetView::penHolds() const {
    return learnerPen_.active() || (penAt_ >= 0 && env_.scheduler->now() - penAt_ < kPenRest);
}

void SheetView::penAtWork(bool pressed) {
    penAt_ = env_.scheduler->now();
    if (pressed) glide_.cancel();
    // One timer however many samples come: it looks again when the rest it waited for
    // was broken meanwhile.
    if (!penRest_.active()) awaitRest(kPenRest);
}

void SheetView::awaitRest(double seconds) {
    std::weak_ptr<SheetView> weak = weak_from_this();
    penRest_ = env_.scheduler->after(seconds, [weak] {
        auto self = weak.lock();
        if (!self) return;
        const double left = self->penAt_ + kPenRest - self->env_.scheduler->now();
        if (self->learnerPen_.active() || left > 0) {
            self->awaitRest(self->learnerPen_.active() ? kPenRest : left);
            return;
        }
        // Rested: the sheet may follow again, and grow shorter if it should.
        self->setNeedsRelayout();
    });
}

void SheetView::catchUp() {
    state_->following.set(true);
    const double h = visible().height();
    if (const std::optional<double> pen = penY()) scrollTo(*pen - 0.4 * h, true);
    else scrollTo(layout_ ? layout_->height : 0, true);
}

// ---- Wheel and swipe

bool SheetView::wheel(const Wheel& e) {
    const double now = env_.scheduler->now();
    Wheel::Phase phase = e.phase;
    if (phase == Wheel::Phase::none) {
        // Without phases, a pause of 120 ms separates one gesture from the next; the end
        // of the gesture is judged when the quiet is over.
        if (lastWheel_ < 0 || now - lastWheel_ >= kWheelQuiet) phase = Wheel::Phase::began;
        lastWheel_ = now;
        quiet_.cancel();
        std::weak_ptr<SheetView> weak = weak_from_this();
        quiet_ = env_.scheduler->after(kWheelQuiet, [weak] {
            if (auto self = weak.lock()) self->swipeEnded();
        });
    }
    if (phase == Wheel::Phase::began) swipe_ = {};
    if (phase != Wheel::Phase::momentum) {
        // The fingers' own travel, whichever way the content follows them.
        const double s = e.inverted ? 1 : -1;
        swipe_.width += e.dx * s;
        swipe_.height += e.dy * s;
    }
    if (e.phase == Wheel::Phase::ended && swipeEnded()) return true;
    if (e.dy > 0.5 && state_->following.get()) state_->following.set(false);
    glide_.cancel();
    return false;
}

bool SheetView::swipeEnded() {
    lastWheel_ = -1;
    // A rightward swipe, mostly horizontal, closes a deep dive.
    if (!actions_ || !actions_->close || !(swipe_.width > 110) || !(swipe_.width > 2 * std::fabs(swipe_.height)))
        return false;
    swipe_ = {};
    actions_->close();
    return true;
}

}  // namespace nolby
