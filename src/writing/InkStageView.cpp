// The page stage: placing the page in the view, showing a page, and keeping one container
// per item in step with the page (drawn whole, taken up by the writer, slid when moved).
#include "writing/InkStageView.h"

#include "platform/layers/LayerRender.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace nolby {

namespace {

// The spring that moves a container when page flow moves its item.
constexpr double slideDamping = 26;
constexpr double slideStiffness = 260;
constexpr double slideMass = 1;

const PageItem* findItem(const Page& page, const Uuid& id) {
    for (const PageItem& item : page.items)
        if (item.id() == id) return &item;
    return nullptr;
}

bool writes(const Scribe& scribe, const Uuid& item) {
    const auto& jobs = scribe.jobs();
    return std::any_of(jobs.begin(), jobs.end(), [&](const Scribe::Job& j) { return j.item == item; });
}

}  // namespace

// ---- Making

std::shared_ptr<InkStageView> InkStageView::make(std::weak_ptr<StageModel> model, std::shared_ptr<Scheduler> scheduler) {
    return std::shared_ptr<InkStageView>(new InkStageView(std::move(model), std::move(scheduler)));
}

InkStageView::InkStageView(std::weak_ptr<StageModel> model, std::shared_ptr<Scheduler> scheduler)
    : model_(std::move(model)),
      scheduler_(std::move(scheduler)),
      root_(std::make_shared<Layer>()),
      ink_(std::make_shared<Layer>()) {
    root_->anchorPoint = {0, 0};
    ink_->anchorPoint = {0, 0};
    root_->addSublayer(ink_);
}

InkStageView::~InkStageView() { settleTimer_.cancel(); }

// ---- Keys

uint64_t InkStageView::contentHash(const PageItem& item) { return item.contentHash(); }

uint64_t InkStageView::shapeHash(const PageItem& item) { return item.shapeHash(); }

uint64_t InkStageView::contentKey(const PageItem& item, double pixels) { return contentKey(item.contentHash(), pixels); }

uint64_t InkStageView::contentKey(uint64_t contentHash, double pixels) {
    ContentHasher h(contentHash);
    // The raster scale moves in half pixels, so a thousandfold is a whole number.
    const double milli = pixels * 1000;
    h.combine(static_cast<int64_t>(std::isfinite(milli) ? std::llround(milli) : 0));
    return h.finalize();
}

double InkStageView::rasterScale(double scale, double displayScale) {
    return std::ceil(scale * displayScale * 2) / 2;
}

// ---- The host

void InkStageView::render(cairo_t* cr, double t) const { layers::render(cr, *root_, t); }

bool InkStageView::animating(double t) const {
    refreshEnds();
    return t < end_.shown;
}

Damage InkStageView::damage(double t) {
    refreshEnds();
    // Nothing changed, nothing animated since the last frame: the stage looks as it did.
    if (changes_ == changesTaken_ && !(end_.any >= taken_) && damage_.unchanged(*root_, t)) {
        taken_ = t;
        return {};
    }
    const LayerDamage::Still still = [this](const Layer& l) {
        if (!touched_.empty() && touched_.count(&l)) return false;
        if (const auto e = ends_.find(&l); e != ends_.end() && e->second.any >= taken_) return false;
        return containers_.count(&l) > 0;
    };
    Damage d = damage_.take(*root_, t, still);
    touched_.clear();
    changesTaken_ = changes_;
    taken_ = t;
    return d;
}

// ---- What changed

void InkStageView::touch(const Layer* container) {
    changed();
    if (!container) return;
    touched_.insert(container);
    stale_.insert(container);
    endKnown_ = false;
}

void InkStageView::touchHolder(const Layer& layer) {
    const Layer* at = &layer;
    for (LayerRef up = layer.superlayer(); up; at = up.get(), up = up->superlayer())
        if (up == ink_) return touch(at);
    changed();
}

void InkStageView::forget(const Layer* container) {
    changed();
    containers_.erase(container);
    touched_.erase(container);
    stale_.erase(container);
    ends_.erase(container);
    endKnown_ = false;
}

void InkStageView::endsOf(const Layer& layer, Ends& ends, bool deep) {
    for (const auto& k : layer.animations()) {
        const double end = k.animation->endTime();
        if (!std::isnan(end)) ends.shown = std::max(ends.shown, end);
        ends.any = std::isnan(end) ? std::numeric_limits<double>::infinity() : std::max(ends.any, end);
    }
    if (layer.mask) endsOf(*layer.mask, ends);
    if (deep)
        for (const LayerRef& s : layer.sublayers()) endsOf(*s, ends);
}

void InkStageView::refreshEnds() const {
    if (endKnown_) return;
    for (const Layer* c : stale_) {
        Ends e;
        endsOf(*c, e);
        if (e.any == -std::numeric_limits<double>::infinity()) ends_.erase(c);
        else ends_[c] = e;
    }
    stale_.clear();
    // The stage animates only what lies in its containers; the root and the ink layer's own
    // animations count too, should anything else give them some.
    Ends all;
    for (const Layer* l : {root_.get(), ink_.get()}) endsOf(*l, all, false);
    for (const auto& [c, e] : ends_) {
        all.shown = std::max(all.shown, e.shown);
        all.any = std::max(all.any, e.any);
    }
    end_ = all;
    endKnown_ = true;
}

FrameRateRange InkStageView::frameRate(double t) const { return layers::frameRate(*root_, t); }

void InkStageView::place(double scale, Point origin, double displayScale) {
    auto m = model_.lock();
    if (!m) return;
    const Notebook& nb = m->nb();
    changed();
    ink_->bounds = {0, 0, nb.pageW, nb.pageH};
    ink_->position = origin;
    ink_->transform = Affine::scaling(scale, scale);
    const double p = rasterScale(scale, displayScale);
    // Small zoom jitter must not change every key; a scale that is no size at all is ignored.
    if (std::isfinite(p) && p > 0 && std::fabs(p - pixels_) > 0.001) {
        pixels_ = p;
        m->scribe()->pixels = p;
    }
}

void InkStageView::show(std::optional<Uuid> newPage) {
    if (newPage == page_) return;
    auto m = model_.lock();
    if (page_ && m) m->scribe()->detach(*this);
    clear();
    page_ = newPage;
    sync();
    if (newPage && m) m->scribe()->attach(shared_from_this(), *newPage, order);
}

void InkStageView::clear() {
    changed();
    ink_->removeAllSublayers();
    containers_.clear();
    touched_.clear();
    stale_.clear();
    ends_.clear();
    endKnown_ = false;
    items_.clear();
    upcoming_.clear();
    revealing_.clear();
    waiting_.clear();
    settleTimer_.cancel();
}

uint64_t InkStageView::hashOf(const PageItem& item) const {
    auto m = model_.lock();
    return m ? m->contentHash(item) : item.contentHash();
}

std::optional<size_t> InkStageView::pageIndex(const StageModel& model) const {
    if (!page_) return std::nullopt;
    const auto& pages = model.nb().pages;
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].id == *page_) return i;
    return std::nullopt;
}

// ---- Sync

void InkStageView::sync() {
    auto m = model_.lock();
    if (!m) return;
    auto index = pageIndex(*m);
    if (!index) return;
    changed();
    // A copy: drawing an item asks the model for its ink, which must not pull the page away.
    const std::vector<PageItem> items = m->nb().pages[*index].items;
    const std::optional<Uuid> editing = m->editingId();
    std::vector<const PageItem*> visible;
    std::set<Uuid> ids;
    for (const PageItem& item : items) {
        if (item.text() && editing && item.id() == *editing) continue;  // the note being typed
        visible.push_back(&item);
        ids.insert(item.id());
    }
    for (auto it = items_.begin(); it != items_.end();) {
        if (ids.count(it->first)) {
            ++it;
            continue;
        }
        forget(it->second.layer.get());
        it->second.layer->removeFromSuperlayer();
        it = items_.erase(it);
    }
    auto scribe = m->scribe();
    // The bitmaps of the containers about to be made or drawn at a new scale, made together:
    // a page of thousands of strokes opens with the scheduler's helpers.
    std::vector<size_t> fresh;
    for (size_t i = 0; i < visible.size(); ++i) {
        const auto found = items_.find(visible[i]->id());
        if ((found == items_.end() || found->second.pixels != pixels_) && !writes(*scribe, visible[i]->id()))
            fresh.push_back(i);
    }
    // Each item's content hash and ink are asked of the model once a pass: every ask looks
    // the item up in the notebook's ink cache.
    std::vector<std::optional<uint64_t>> hashes(visible.size());
    std::vector<std::optional<std::vector<InkOpRef>>> inks(visible.size());
    const auto ask = [&](size_t i) {
        if (!hashes[i]) hashes[i] = hashOf(*visible[i]);
        if (!inks[i]) inks[i] = m->ops(*visible[i]);
    };
    // New items away from the part shown wait, and are drawn once it comes near them; an
    // item drawn before is drawn again at once (at a new scale it would show blurred).
    std::map<Uuid, Waiting> waiting;
    std::vector<bool> waits(visible.size(), false);
    if (shown_) {
        std::vector<size_t> near, unknown;
        for (size_t i : fresh) {
            const Uuid& id = visible[i]->id();
            if (items_.count(id)) {
                near.push_back(i);
                continue;
            }
            hashes[i] = hashOf(*visible[i]);
            // Where a waiting item's bitmap would lie is known while its content stays.
            if (auto w = waiting_.find(id); w != waiting_.end() && w->second.hash == *hashes[i]) {
                if (w->second.area.intersects(*shown_)) {
                    near.push_back(i);
                } else {
                    waiting[id] = w->second;
                    waits[i] = true;
                }
                continue;
            }
            unknown.push_back(i);
        }
        std::vector<const PageItem*> unknownItems;
        for (size_t i : unknown) unknownItems.push_back(visible[i]);
        if (!unknownItems.empty()) m->prepare(unknownItems);
        for (size_t i : unknown) {
            ask(i);
            Rect area = InkOp::boundsOf(*inks[i]);
            if (!area.isNull()) area = area.insetBy(-InkRaster::margin, -InkRaster::margin);
            if (!area.isNull() && !area.intersects(*shown_)) {
                waiting[visible[i]->id()] = Waiting{area, *hashes[i]};
                waits[i] = true;
                continue;
            }
            near.push_back(i);
        }
        fresh = std::move(near);
    }
    waiting_ = std::move(waiting);
    if (fresh.size() > 1) {
        std::vector<const PageItem*> freshItems;
        for (size_t i : fresh) freshItems.push_back(visible[i]);
        m->prepare(freshItems);
        std::vector<InkRaster::Ask> asks;
        for (size_t i : fresh) {
            ask(i);
            asks.push_back({visible[i]->id(), *hashes[i], *inks[i]});
        }
        std::vector<std::optional<InkRaster::Raster>> made = m->raster()->now(asks, pixels_);
        for (size_t i = 0; i < asks.size(); ++i) prepared_[asks[i].id] = std::move(made[i]);
    }
    for (size_t i = 0; i < visible.size(); ++i)
        if (!waits[i]) syncItem(*visible[i], hashes[i], *scribe);
    prepared_.clear();
}

void InkStageView::setShown(std::optional<Rect> area) {
    if (area == shown_) return;
    shown_ = area;
    const bool due = std::any_of(waiting_.begin(), waiting_.end(),
                                 [&](const auto& w) { return !area || w.second.area.intersects(*area); });
    if (due) sync();
}

void InkStageView::syncItem(const PageItem& item, std::optional<uint64_t> hash, const Scribe& scribe) {
    const Uuid& id = item.id();
    auto found = items_.find(id);
    // A container made for a stroke before its item reached the page learns the item's
    // shape and top the first time it is seen, so later moves slide it from there.
    auto adopt = [&](Entry& e) {
        if (e.shape == 0) e.shape = shapeHash(item);
        if (std::isnan(e.drawnTop)) e.drawnTop = item.top();
    };
    if (writes(scribe, id)) {
        if (found != items_.end() && found->second.live) {
            adopt(found->second);
            // Moved before the pen reached it, its writing moved with it: what the container
            // will hold is written where the item stands now.
            if (scribe.untouched(id)) found->second.drawnTop = item.top();
            return;
        }
        takeUp(item, std::nullopt);
        return;
    }
    if (!hash) hash = hashOf(item);
    const uint64_t key = contentKey(*hash, pixels_);
    if (found != items_.end() && found->second.key == key) return;
    const uint64_t shape = shapeHash(item);
    if (found != items_.end()) {
        Entry& e = found->second;
        adopt(e);
        // Only moved: slide it. A live container whose item changed shape since it was
        // written (an undo, say) falls through and is drawn anew, or it would keep old ink;
        // so does one drawn at another raster scale.
        if (e.shape == shape && e.pixels == pixels_) {
            const double top = item.top();
            if (!std::isnan(e.drawnTop) && std::isfinite(top)) slide(*e.layer, top - e.drawnTop);
            e.key = key;
            return;
        }
    }
    LayerRef layer = found != items_.end() ? found->second.layer : newContainer(id);
    touch(layer.get());
    layer->removeAllSublayers();
    layer->removeAnimation("slide");
    layer->transform = Affine::identity();
    // A highlighter's stroke darkens what lies under it, as a highlighter does, rather than
    // covering it with its colour.
    const StrokeItem* stroke = item.stroke();
    layer->compositingFilter = stroke && PenStroke(*stroke).marker() ? BlendMode::multiply : BlendMode::normal;
    if (LayerRef pic = picture(item, *hash, std::nullopt)) layer->addSublayer(pic);
    // Stored even without a picture: nothing is retried until the item or the scale changes.
    items_[id] = Entry{layer, key, false, 0, std::nullopt, shape, item.top(), pixels_};
}

LayerRef InkStageView::newContainer(const Uuid& id) {
    auto layer = std::make_shared<Layer>();
    containers_.insert(layer.get());
    touch(layer.get());
    auto m = model_.lock();
    auto index = m ? pageIndex(*m) : std::nullopt;
    if (!index) {
        ink_->addSublayer(layer);
        return layer;
    }
    // Containers keep the page order of their items, so later items draw above earlier ones:
    // a new one goes just above the container of the nearest item before it (at the bottom
    // when none has one). Made in page order, as a page's are, each goes on top.
    const auto& items = m->nb().pages[*index].items;
    const auto& layers = ink_->sublayers();
    size_t at = layers.size();
    for (size_t k = 0; k < items.size(); ++k) {
        if (items[k].id() != id) continue;
        at = 0;
        for (size_t j = k; j-- > 0 && at == 0;) {
            const auto below = items_.find(items[j].id());
            if (below == items_.end()) continue;
            for (size_t i = layers.size(); i-- > 0;)
                if (layers[i] == below->second.layer) {
                    at = i + 1;
                    break;
                }
        }
        break;
    }
    ink_->insertSublayer(layer, at);
    return layer;
}

LayerRef InkStageView::picture(const PageItem& item, uint64_t hash, std::optional<int> upTo) {
    auto m = model_.lock();
    if (!m) return nullptr;
    std::optional<InkRaster::Raster> bitmap;
    if (auto made = prepared_.find(item.id()); !upTo && made != prepared_.end()) {
        bitmap = std::move(made->second);
        prepared_.erase(made);
    } else if (!upTo) {
        bitmap = m->raster()->now(item.id(), hash, m->ops(item), pixels_);
    } else {
        std::vector<InkOpRef> ops = m->ops(item);
        ops.resize(std::min(ops.size(), size_t(std::max(*upTo, 0))));
        bitmap = InkRaster::render(ops, pixels_);
    }
    if (!bitmap || !bitmap->image) return nullptr;
    auto layer = std::make_shared<Layer>();
    layer->contents = bitmap->image;
    layer->setFrame(bitmap->frame);
    return layer;
}

// ---- The writer's items

LayerRef InkStageView::takeUp(const PageItem& item, std::optional<int> job) {
    const Uuid& id = item.id();
    auto found = items_.find(id);
    LayerRef c = found != items_.end() ? found->second.layer : newContainer(id);
    touch(c.get());
    // Everything goes but the placeholders of paintings still coming.
    std::vector<LayerRef> kept;
    for (const LayerRef& s : c->sublayers())
        if (s->name == "wet") kept.push_back(s);
    c->removeAllSublayers();
    for (const LayerRef& s : kept) c->addSublayer(s);
    // A slid container is set back in place; the placeholders move by the slide, so they stay
    // where they are seen, and the written part is drawn where the item is now.
    if (const double ty = c->transform.ty; ty != 0) {
        c->removeAnimation("slide");
        c->transform = Affine::identity();
        for (const LayerRef& s : kept) s->position.y += ty;
    }
    auto m = model_.lock();
    const uint64_t hash = hashOf(item);
    if (m)
        if (auto n = m->scribe()->drawn(id); n && *n >= 1)
            if (LayerRef pic = picture(item, hash, *n)) c->addSublayer(pic);
    items_[id] = Entry{c, contentKey(hash, pixels_), true, hash, job, shapeHash(item), item.top(), pixels_};
    return c;
}

LayerRef InkStageView::container(const Scribe::Stroke& stroke) {
    LayerRef c = holder(stroke);
    // Its caller builds into it.
    touch(c.get());
    return c;
}

LayerRef InkStageView::holder(const Scribe::Stroke& stroke) {
    auto m = model_.lock();
    auto index = m ? pageIndex(*m) : std::nullopt;
    auto found = items_.find(stroke.item);
    if (index)
        if (const PageItem* onPage = findItem(m->nb().pages[*index], stroke.item)) {
            const PageItem item = *onPage;
            if (found != items_.end() && found->second.live) {
                Entry& e = found->second;
                if (e.job == stroke.job) return e.layer;
                // Taken up for this very content: this job may have it.
                if (e.item == hashOf(item)) {
                    e.job = stroke.job;
                    return e.layer;
                }
            }
            return takeUp(item, stroke.job);
        }
    // The writer runs ahead of the page's contents.
    if (found != items_.end()) return found->second.layer;
    LayerRef c = newContainer(stroke.item);
    items_[stroke.item] = Entry{c, 0, true, 0, stroke.job, 0, std::numeric_limits<double>::quiet_NaN(), pixels_};
    return c;
}

void InkStageView::taken(const Uuid& id) {
    if (auto found = items_.find(id); found != items_.end() && found->second.live) return;
    auto m = model_.lock();
    auto index = m ? pageIndex(*m) : std::nullopt;
    if (!index) return;
    if (const PageItem* item = findItem(m->nb().pages[*index], id)) {
        const PageItem copy = *item;
        takeUp(copy, std::nullopt);
    }
}

void InkStageView::slide(Layer& layer, double dy) {
    const Affine target = Affine::translation(0, dy);
    if (layer.transform == target) return;
    touch(&layer);
    const double t = now();
    // From wherever it shows now, so a slide that interrupts another does not jump.
    SpringAnimation spring(KeyPath::transform, layer.presentedTransform(t), target);
    spring.damping = slideDamping;
    spring.stiffness = slideStiffness;
    spring.mass = slideMass;
    spring.duration = spring.settlingDuration();
    spring.preferredFrameRateRange = rate;
    layer.transform = target;
    layer.add(spring, "slide", t);
}

}  // namespace nolby
