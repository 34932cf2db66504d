// The sheet view: making it and its registries, the host and focus, the coalesced relayout,
// the page painters near the view and the outline. Scrolling and the pen are in
// SheetViewScroll.cpp, drawing in SheetViewPaint.cpp, words and the selection in
// SheetViewWords.cpp.
#include "sheet/SheetView.h"

#include "ink/J.h"
#include "platform/Haptics.h"
#include "platform/Unicode.h"
#include "sheet/SheetBands.h"
#include "sheet/SheetInk.h"

#include <algorithm>
#include <cmath>

namespace nolby {

namespace {

std::vector<SheetView::Weak>& registry() {
    static std::vector<SheetView::Weak> views;
    return views;
}

std::weak_ptr<SheetView>& currentView() {
    static std::weak_ptr<SheetView> view;
    return view;
}

const std::vector<Rect> kNoLines;

// The most characters an outline row keeps of a note's text: a row shows two lines of it at
// most, and a notebook of thousands of long notes would otherwise copy all their text at every
// layout.
constexpr size_t kOutlineRowCharacters = 160;

// The note's text as its outline row shows it: trimmed, its first characters only.
std::string outlineRowText(std::string_view text) {
    size_t b = 0;
    while (b < text.size() && (text[b] == ' ' || text[b] == '\n' || text[b] == '\t' || text[b] == '\r')) ++b;
    const std::string_view rest = text.substr(b);
    // Four bytes a character at most: the part looked at holds every character kept.
    size_t cut = std::min(rest.size(), 4 * kOutlineRowCharacters);
    while (cut > 0 && cut < rest.size() && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;
    if (cut == rest.size()) return NotebookModel::trimmed(rest);
    const std::string head = NotebookModel::trimmed(rest.substr(0, cut));
    if (head.empty()) return NotebookModel::trimmed(rest);
    return NotebookModel::trimmed(unicode::prefix(head, kOutlineRowCharacters));
}

// Only a heading or a deep-dive mark is a row of the outline, and a block can be one only if
// its JSON holds that kind's name. The outline is rebuilt at every relayout (one comes with
// each keystroke), so the test spares parsing every other block each time.
bool mayBeOutlined(const BlockItem& block) {
    return block.json.find("\"h\"") != std::string::npos || block.json.find("\"hole\"") != std::string::npos;
}

}  // namespace

// ---- A host without a window

void HeadlessSheetHost::setScrollPosition(double y) {
    y = std::clamp(std::isfinite(y) ? y : 0.0, 0.0, std::max(document_ - size.height, 0.0));
    if (y == y_) return;
    y_ = y;
    if (auto s = sheet.lock()) s->scrolled();
}

void HeadlessSheetHost::setDocumentHeight(double height) {
    document_ = height;
    setScrollPosition(y_);  // a shorter document pulls the view up
}

// ---- Making and registries

SheetView::SheetView(const std::shared_ptr<NotebookModel>& model, std::shared_ptr<SheetState> state, Environment env)
    : model_(model), state_(state ? std::move(state) : std::make_shared<SheetState>()), env_(std::move(env)) {
    if (!env_.scheduler) env_.scheduler = std::make_shared<ManualScheduler>();
    selection_ = {[this] { return pointer_.selectedLines(); }, [this] { return pointer_.phrase(); },
                  [this] { return pointer_.dragging(); }};
    if (!(env_.displayScale > 0) || !std::isfinite(env_.displayScale)) env_.displayScale = 1;
}

std::shared_ptr<SheetView> SheetView::make(const std::shared_ptr<NotebookModel>& model,
                                           std::shared_ptr<SheetState> state, Environment env) {
    std::shared_ptr<SheetView> view(new SheetView(model, std::move(state), std::move(env)));
    view->state_->sheet = view;
    std::vector<Weak>& views = registry();
    std::erase_if(views, [](const Weak& w) { return w.v.expired(); });
    views.push_back({view});
    return view;
}

SheetView::~SheetView() {
    penWatch_.clear();
    pen_.cancel();
    penRest_.cancel();
    glide_.cancel();
    quiet_.cancel();
    watching_.clear();
    hosts_.clear();
}

const std::vector<SheetView::Weak>& SheetView::made() { return registry(); }

std::vector<std::shared_ptr<SheetView>> SheetView::all() {
    std::vector<std::shared_ptr<SheetView>> live;
    for (const Weak& w : registry())
        if (auto v = w.v.lock()) live.push_back(std::move(v));
    return live;
}

std::shared_ptr<SheetView> SheetView::current() { return currentView().lock(); }

// ---- Hosting

void SheetView::setHost(SheetHost* host) {
    host_ = host;
    if (host_) setNeedsRelayout();
}

void SheetView::attach(bool inWindow) {
    pen_.cancel();
    penWatch_.clear();
    inWindow_ = inWindow && host_;
    if (!inWindow_) {
        under_.release();  // a view out of a window draws no frames
        return;
    }
    auto m = model();
    if (m && m->focused.get()) host_->focus();
    if (m) {
        // The pen is followed while the tutor thinks or writes: a sheet at rest wakes nothing.
        std::weak_ptr<SheetView> weak = weak_from_this();
        const auto again = [weak] {
            if (auto self = weak.lock()) self->watchPen();
        };
        penWatch_.push_back(m->scribe->busy.observe(again));
        penWatch_.push_back(m->tutor.observe(again));
    }
    watchPen();
    setNeedsRelayout();
}

void SheetView::watchPen() {
    auto m = model();
    const bool moving = inWindow_ && m && (m->scribe->busy.get() || m->tutor->thinking);
    if (moving == pen_.active()) return;
    if (!moving) {
        pen_.cancel();
        followPen();  // "Writing below" goes with the writing
        return;
    }
    std::weak_ptr<SheetView> weak = weak_from_this();
    pen_ = env_.scheduler->every(0.2, [weak] {
        if (auto self = weak.lock()) self->followPen();
    });
}

void SheetView::setHead(std::shared_ptr<SheetHeadSource> head) {
    head_ = std::move(head);
    headChanged_ = true;
    ++headVersion_;
    headMeasured_ = false;
    if (head_) {
        std::weak_ptr<SheetView> weak = weak_from_this();
        head_->onChange([weak] {
            if (auto self = weak.lock()) {
                self->headChanged_ = true;
                ++self->headVersion_;
                self->setNeedsRelayout();
                self->repaint();
            }
        });
    }
    setNeedsRelayout();
}

void SheetView::setActions(SheetActions actions) {
    actions_ = std::move(actions);
    setNeedsRelayout();
}

void SheetView::setDisplayScale(double displayScale) {
    if (!std::isfinite(displayScale) || !(displayScale > 0) || displayScale == env_.displayScale) return;
    env_.displayScale = displayScale;
    for (auto& [page, h] : hosts_) h.painter->setDisplayScale(displayScale);
}

Rect SheetView::visible() const {
    if (!host_) return {};
    const Size size = host_->viewportSize();
    return {0, host_->scrollPosition(), size.width, size.height};
}

void SheetView::repaint() {
    if (host_) host_->repaint();
}

// ---- Focus

bool SheetView::becomeFirstResponder() {
    currentView() = weak_from_this();
    firstResponder_ = true;
    if (auto m = model(); m && !m->focused.get()) m->focused.set(true);
    if (actions_ && actions_->focused) actions_->focused();
    marks_.wake(env_.scheduler->now());
    drawSelection();
    repaint();
    return true;
}

bool SheetView::resignFirstResponder() {
    firstResponder_ = false;
    if (auto m = model(); m && m->focused.get()) m->focused.set(false);
    drawSelection();
    repaint();
    return true;
}

void SheetView::windowKeyChanged() {
    marks_.wake(env_.scheduler->now());
    drawSelection();
    repaint();
}

// ---- Relayout

void SheetView::setNeedsRelayout() {
    if (relayoutPending_) return;
    relayoutPending_ = true;
    std::weak_ptr<SheetView> weak = weak_from_this();
    env_.scheduler->post([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->relayoutPending_ = false;
        self->relayout();
    });
}

void SheetView::watchModel(int generation) {
    watching_.clear();
    auto m = model();
    if (!m) return;
    std::weak_ptr<SheetView> weak = weak_from_this();
    auto fired = std::make_shared<bool>(false);
    std::shared_ptr<Scheduler> scheduler = env_.scheduler;
    // Only the first change counts, and only if no later relayout has watched since: the
    // model may be midway through a change when it tells, so the relayout waits for the
    // next turn of the loop.
    auto changed = [weak, fired, scheduler, generation] {
        if (*fired) return;
        *fired = true;
        scheduler->post([weak, generation] {
            auto self = weak.lock();
            if (self && self->tracking_ == generation) self->setNeedsRelayout();
        });
    };
    // What the layout reads: the notebook and its pages' content, the note being typed, the
    // tutor's thinking mark, and what the typing spot depends on.
    watching_.push_back(m->nb.observe(changed));
    watching_.push_back(m->pageVersions.observe(changed));
    watching_.push_back(m->editing.observe(changed));
    watching_.push_back(m->tutor.observe(changed));
    watching_.push_back(m->pageIndex.observe(changed));
    watching_.push_back(m->scroll.observe(changed));
    watching_.push_back(m->spread.observe(changed));
    // The stroke being drawn: only when it reaches below the room its page's band has.
    std::weak_ptr<NotebookModel> model = m;
    watching_.push_back(m->live.observe([weak, model, changed] {
        auto self = weak.lock();
        auto m = model.lock();
        if (self && m && self->layout_ && m->drawing() && m->liveBounds().maxY() > self->layout_->penRoom) changed();
    }));
}

void SheetView::measureHead(double width) {
    auto m = model();
    if (!m) return;
    if (!head_) {
        headHeight_ = 0;
        headMeasured_ = true;
        return;
    }
    const double pageW = m->nb->pageW;
    const double scale = SheetLayout::scaleFor(width, pageW);
    const double h = head_->layout(std::round(scale * pageW), scale);
    if (std::round(scale * pageW) != headWidth_ || scale != headScale_) ++headVersion_;
    headWidth_ = std::round(scale * pageW);
    headScale_ = scale;
    if (std::isfinite(h) && std::fabs(std::ceil(h) - headHeight_) > 0.5) headHeight_ = std::max(std::ceil(h), 0.0);
    headMeasured_ = headHeight_ > 0;
}

void SheetView::relayout() {
    auto m = model();
    if (!m || !host_) return;
    // The eraser works on the sheet as it lay at its press: its release lays it out again.
    if (learnerPen_.erasing()) return;
    const Size view = host_->viewportSize();
    if (!(view.width > 0)) return;
    const double width = view.width, viewport = view.height;

    // The page the learner's pen works on stays where it lies in the view.
    std::optional<int> held;
    double heldAt = 0;
    if (layout_ && penHolds())
        if (const std::optional<int> page = learnerPen_.workPage())
            if (const SheetLayout::Slice* s = layout_->sliceOf(*page)) {
                held = page;
                heldAt = layout_->sheetY(*s, 0);
            }

    // While bands are guessed, making them exact must not move what the view shows: the page
    // point at the view's top stays there, and so does the place a glide's moves began from
    // (its landing is measured from there).
    std::optional<Anchor> anchor, glideAnchor;
    const double top = host_->scrollPosition();
    if (!held && placed_ && layout_ && !layout_->guessed.empty()) {
        anchor = anchorAt(*layout_, top);
        if (gliding()) glideAnchor = anchorAt(*layout_, glideBase_);
    }

    measureHead(width);
    const int generation = ++tracking_;
    // Only the bands of the pages near where the view will be need be exact: the view opens
    // at the end, or stays where it lies. Pages the guesses put near it are made exact until
    // none near it is guessed.
    std::set<int> exact;
    SheetLayout layout;
    for (;;) {
        layout = SheetLayout(*m, width, viewport, headHeight_, &exact);
        double at = top;
        if (anchor)
            if (const std::optional<double> y = anchored(layout, *anchor)) at = *y;
        if (!placed_ && (!head_ || headMeasured_) && !layout.slices.empty() && !m->isEmptyNotebook())
            at = openingTop(*m, layout, viewport);
        std::vector<int> near = guessedNear(layout, at);
        // And the pages a glide's moves span, from where they began to where they land: so
        // that the keys' steps are measured on those pages as they are, and quick keys land
        // where the same keys pressed slowly would.
        if (glideAnchor)
            if (const std::optional<double> base = anchored(layout, *glideAnchor))
                for (int p : guessedNear(layout, *base, *base + glideSteps_)) near.push_back(p);
        if (near.empty()) break;
        // Their neighbours too: a guess too short may hide a page that comes near once exact.
        for (int p : near)
            for (int q = p - 2; q <= p + 2; ++q) exact.insert(q);
    }
    watchModel(generation);
    ++relayouts_;
    // Nor does the sheet grow shorter under it, which would pull the view up at its end.
    if (layout_ && penHolds()) layout.height = std::max(layout.height, layout_->height);

    const Size viewSize{std::round(layout.scale * m->nb->pageW), std::round(layout.scale * m->nb->pageH)};
    if (!(m->viewSize.get() == viewSize)) m->viewSize.set(viewSize);

    const bool changed = !(layout_ && *layout_ == layout);
    layout_ = layout;
    state_->layout.set(layout);
    state_->viewport.set(viewport);
    host_->setDocumentHeight(layout.height);
    // The scrolls below lay nothing out again; the painters go where the view ends up.
    relaying_ = true;
    if (held)
        if (const SheetLayout::Slice* s = layout.sliceOf(*held); s && std::fabs(layout.sheetY(*s, 0) - heldAt) > 0.01)
            scrollTo(host_->scrollPosition() + layout.sheetY(*s, 0) - heldAt, false);
    if (anchor)
        if (const std::optional<double> y = anchored(layout, *anchor); y && std::fabs(*y - top) > 0.01) {
            // Not scrollTo(): that would end a glide under way, which lands where it meant to.
            glideRun_.from += *y - top;
            host_->setScrollPosition(std::clamp(*y, 0.0, maxScroll()));
        }
    if (glideAnchor)
        if (const std::optional<double> base = anchored(layout, *glideAnchor)) {
            glideBase_ = *base;
            glideRun_.to = std::clamp(glideBase_ + glideSteps_, 0.0, maxScroll());
        }
    // Before the painters are placed: those of where the view was are not wanted.
    placeInitially();
    relaying_ = false;

    if (changed) place();
    outline();
    drawSelection();
    if (typing_.revealCaret) {
        typing_.revealCaret = false;
        showCaret();
    }
    // Bands still guessed behind the first frame (a fill that waited for this layout, or
    // items changed while one ran) are laid out in the background.
    if (framed_) fillBands();
    repaint();
}

// ---- Page painters near the view

void SheetView::place() {
    auto m = model();
    if (!m || !layout_) return;
    const SheetLayout& l = *layout_;
    const Rect band = nearBand(visible().minY());
    const int lastPage = l.slices.empty() ? -1 : l.slices.back().page;

    std::map<int, PageHost> kept;
    for (const SheetLayout::Slice& s : l.slices) {
        const Rect frame{l.x, s.y, l.columnWidth(), std::round(l.scale * s.height)};
        // The page being written on is always live, wherever the view is.
        if (!frame.intersects(band) && s.page != lastPage) continue;
        auto found = hosts_.find(s.page);
        PageHost h;
        if (found != hosts_.end()) {
            h = std::move(found->second);
            hosts_.erase(found);
        }
        // The rows of the page near the view, in the painter's own points, across the whole
        // width: only their ink is drawn before it shows.
        const double originY = frame.y - s.top * l.scale;
        const std::optional<Rect> shown = Rect{-1e7, band.minY() - originY, 2e7, band.height()};
        if (h.painter) {
            h.painter->setShown(shown);
        } else {
            h.painter = std::make_unique<PagePainter>(
                PageView{m, s.page, true, PaperView::PageSide::single, false, false},
                PagePainter::Environment{env_.displayScale, env_.scheduler, env_.press, shown});
            std::weak_ptr<SheetView> weak = weak_from_this();
            h.painter->onChange([weak] {
                if (auto self = weak.lock()) self->repaint();
            });
        }
        h.frame = frame;
        h.top = s.top;
        h.height = s.height;
        kept.emplace(s.page, std::move(h));
    }
    hosts_ = std::move(kept);  // painters of pages no longer near go with the old map
}

std::vector<int> SheetView::hostedPages() const {
    std::vector<int> pages;
    for (const auto& [page, h] : hosts_) pages.push_back(page);
    return pages;
}

// ---- What pointer and keyboard input ask of the view

std::optional<std::string> SheetView::clipboardText() {
    if (!host_) return std::nullopt;
    std::string text = host_->clipboard();
    if (text.empty()) return std::nullopt;
    return text;
}

void SheetView::setClipboardText(const std::string& text) {
    if (host_) host_->setClipboard(text);
}

void SheetView::haptic() {
    if (!host_) return;
    if (std::shared_ptr<Haptics> h = host_->haptics()) h->perform(Haptics::Pattern::generic);
}

void SheetView::lookUp(const std::string& phrase, Point at, double size) {
    if (host_) host_->lookUp(phrase, {at.x, at.y - visible().minY()}, size);
}

void SheetView::dive(const std::string& words, const std::string& passage, int page, const std::vector<Rect>& rects) {
    if (actions_ && actions_->dive) actions_->dive(words, passage, page, rects);
}

void SheetView::open(const Uuid& dive) {
    if (actions_ && actions_->open) actions_->open(dive);
}

bool SheetView::close() {
    if (!actions_ || !actions_->close) return false;
    actions_->close();
    return true;
}

// ---- The selection

void SheetView::setSelectionSource(SelectionSource source) {
    selection_ = std::move(source);
    drawSelection();
}

void SheetView::drawSelection() {
    if (!layout_) return;
    highlight_ = selection_.lines ? selection_.lines() : std::vector<Rect>{};
    repaint();
    // The lines just drawn are the ones to publish: no need to work them out again.
    publish(dragging() ? kNoLines : highlight_);
}

void SheetView::publishSelection() {
    std::vector<Rect> lines;
    if (layout_ && !dragging() && selection_.lines) lines = selection_.lines();
    publish(lines);
}

void SheetView::publish(const std::vector<Rect>& lines) {
    if (lines.empty()) {
        state_->selection.set(std::nullopt);
        return;
    }
    const Rect first = lines.front().offsetBy(0, -visible().minY());
    std::vector<Rect> ink;
    if (auto m = model(); m && layout_) ink = SheetInk::inView(*m, *layout_, visible());
    state_->selection.set(
        SheetState::Selection{first, selection_.phrase ? selection_.phrase() : std::string(), std::move(ink)});
}

PagePainter* SheetView::painter(int page) const {
    auto found = hosts_.find(page);
    return found == hosts_.end() ? nullptr : found->second.painter.get();
}

// ---- Outline

void SheetView::outline() {
    auto m = model();
    if (!m || !layout_) return;
    const SheetLayout& l = *layout_;
    const std::optional<Uuid> typing = m->editingId();
    std::vector<SheetState::Entry> entries;
    for (const SheetLayout::Slice& s : l.slices) {
        if (l.sliceOf(s.page) != &s) continue;
        for (const PageItem& item : m->nb->pages[s.page].items) {
            if (item.stroke()) continue;
            // Nothing is laid out for the outline: pages far from view may still be guessed.
            bool guessed = false;
            const Rect bounds = SheetBands::of(*m, item, false, guessed);
            if (bounds.isNull()) continue;
            SheetState::Entry entry;
            entry.id = item.id();
            entry.y = l.sheetY(s, bounds.minY());
            if (const BlockItem* block = item.block()) {
                if (!mayBeOutlined(*block)) continue;
                const J json = J::parse(block->json).value_or(J());
                const std::string kind = json.str("t", "");
                if (kind == "h") entry.kind = SheetState::Entry::Kind::heading;
                else if (kind == "hole") entry.kind = SheetState::Entry::Kind::dive;
                else continue;
                entry.text = json.str("text", "");
            } else if (const TextItem* note = item.text()) {
                if (typing && *typing == item.id()) continue;
                entry.kind = SheetState::Entry::Kind::question;
                entry.text = outlineRowText(note->about && !note->about->empty() ? *note->about : note->text);
                if (entry.text.empty()) continue;
            }
            entries.push_back(std::move(entry));
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
    state_->outline.set(std::move(entries));
}

bool SheetView::pressHead(Point at) {
    if (!head_ || !layout_ || !(headHeight_ > 0) || at.y >= headHeight_) return false;
    return head_->press(Point{at.x - layout_->x, at.y});
}

}  // namespace nolby
