/*
 * Paints one notebook page into a cairo context: a background, then either the live ink stage or
 * the cached raster of stored ink with its patch bitmap, and above them the live stroke, a note,
 * the reading sweep and the thinking mark. Model observers only post a sync; sync() reads the page
 * view into the painter's state, and draw() paints from that state. pending_ is shared with the
 * posted tasks, and its painter pointer is cleared on destruction, so a sync still queued then
 * does nothing.
 */
#include "page/PagePainter.h"

#include "platform/Canvas.h"
#include "press/Press.h"

#include <cmath>

namespace nolby {

namespace {

// A patch bitmap larger than this is not kept: the patch is drawn as vectors each frame.
constexpr int kMaxPatchSide = 16384;
// The side limit alone would allow far more than this: 8000 × 4000 fits, while 8000 × 5000 is too
// many pixels.
constexpr double kMaxPatchPixels = 32e6;

}  // namespace

PagePainter::PagePainter(PageView view, Environment env) : view_(std::move(view)), env_(std::move(env)) {
    // Posted syncs reach the painter only through pending_, so it must be registered before any
    // watch can fire.
    pending_->painter = this;
    watch();
    if (env_.scheduler) sync(env_.scheduler->now());
}

PagePainter::~PagePainter() {
    // Cleared first, so a sync already posted finds no painter; patchBitmap_ is a raw cairo
    // surface the painter owns.
    pending_->painter = nullptr;
    watches_.clear();
    if (stage_) InkStage::dismantle(*stage_);
    if (patchBitmap_) cairo_surface_destroy(patchBitmap_);
}

void PagePainter::set(PageView view) {
    if (view == view_) return;
    // A new model resets all per-model state and watches again; a new page of the same model only
    // marks the painter unsynced.
    const bool newModel = view.model != view_.model;
    const bool newPage = newModel || view.index != view_.index;
    view_ = std::move(view);
    if (newModel) resetFor(view_);
    if (newPage) synced_ = false;  // the signs of another page show as they are
    if (env_.scheduler) sync(env_.scheduler->now());
}

void PagePainter::setDisplayScale(double displayScale) {
    if (!std::isfinite(displayScale) || !(displayScale > 0) || displayScale == env_.displayScale) return;
    env_.displayScale = displayScale;
    if (env_.scheduler) sync(env_.scheduler->now());
}

void PagePainter::setShown(std::optional<Rect> area) {
    if (area == env_.shown) return;
    env_.shown = area;
    // The stage takes the area in page points, not view points.
    if (stage_) stage_->setShown(shownOnPage());
}

// x loses the page's left edge, then each value is divided by the page scale: shown {110, 40, 200,
// 100} with ox 10 and s 2 gives {50, 20, 100, 50}. A null area, or a geometry that cannot be
// drawn, passes through unchanged.
std::optional<Rect> PagePainter::shownOnPage() const {
    if (!env_.shown || !view_.model) return std::nullopt;
    const PageGeometry g = view_.geometry();
    if (!g.drawable() || env_.shown->isNull()) return env_.shown;
    const Rect& r = *env_.shown;
    return Rect{(r.minX() - g.ox) / g.s, r.minY() / g.s, r.width() / g.s, r.height() / g.s};
}

void PagePainter::resetFor(const PageView&) {
    if (stage_) InkStage::dismantle(*stage_);
    stage_.reset();
    back_ = PageBack();
    band_ = CoverBand();
    rasterKey_.reset();
    raster_ = {};
    // Resetting the key, not the bitmap, makes the next drawPatch rebuild it.
    patchKey_.reset();
    note_.reset();
    noteOps_.clear();
    // An update with no stroke drops the live bitmap.
    liveInk_.update(std::nullopt, 0);
    strokeChanged_ = Rect::null();
    watch();
}

// ---- Watching

void PagePainter::onChange(std::function<void()> redraw) { redraw_ = std::move(redraw); }

void PagePainter::watch() {
    watches_.clear();
    if (!env_.scheduler) return;
    auto pending = pending_;
    std::shared_ptr<Scheduler> scheduler = env_.scheduler;
    // Observers only ask for a sync: the model may be midway through a change when it
    // tells, so the page is read on the next turn of the loop, once for all that changed.
    auto changed = [pending, scheduler] {
        // The queued flag folds many notifications into one posted task.
        if (pending->queued || !pending->painter) return;
        pending->queued = true;
        scheduler->post([pending] {
            // Cleared before the sync, so a change made while syncing posts again.
            pending->queued = false;
            PagePainter* p = pending->painter;
            if (!p) return;
            p->sync(p->env_.scheduler->now());
            if (p->redraw_) p->redraw_();
        });
    };
    NotebookModel* m = view_.model.get();
    if (!m) return;
    // Only this notebook's cover: the press working through other notebooks (failing them
    // one by one while offline) changes nothing a page shows.
    if (auto press = std::dynamic_pointer_cast<Press>(env_.press)) watches_.push_back(press->observe(m->nb->id, changed));
    watches_.push_back(m->nb.observe(changed));
    watches_.push_back(m->viewSize.observe(changed));
    watches_.push_back(m->editing.observe(changed));
    watches_.push_back(m->tutor.observe(changed));
    watches_.push_back(m->pageIndex.observe(changed));
    watches_.push_back(m->live.observe(changed));
    watches_.push_back(m->liveVersion.observe(changed));
    watches_.push_back(m->tool.observe(changed));
    watches_.push_back(m->pen.observe(changed));
    watches_.push_back(m->pageVersions.observe(changed));
    watches_.push_back(m->rasterVersion.observe(changed));
    watches_.push_back(m->scribe->version.observe(changed));
}

// ---- Syncing

void PagePainter::sync(double now) {
    const std::optional<LiveStroke> stroke = view_.liveStroke();
    // A stroke lifted: what it drew becomes the stored stroke's bitmap before the stage
    // shows that stroke, so the page looks as it did.
    if (liveInk_.shown() && (!stroke || stroke->trail != liveInk_.shown()->trail)) keepLifted();
    // The stage is synced before the live ink, because rasterPixels() takes its scale from the
    // stage when it has one.
    syncStage();
    syncRaster();
    // Changed areas accumulate across syncs in strokeChanged_.
    strokeChanged_ = strokeChanged_.united(liveInk_.update(stroke, rasterPixels()));
    std::optional<NoteCanvas> note = view_.note();
    // The note's ops are rebuilt only when the note itself differs.
    if (note != note_) {
        noteOps_ = note ? note->ops() : std::vector<InkOpRef>{};
        note_ = std::move(note);
    }

    std::optional<ReadingSweep> sweep = view_.sweep();
    std::optional<PageView::Thinking> thinking = view_.thinking();
    if (!synced_) {
        // What a page already shows when it appears is there at once; only later changes
        // enter and leave.
        sweepShown_ = Presence(ReadingSweep::kFade, Presence::kEaseInOut, bool(sweep));
        thinkingShown_ = Presence(ThinkingMark::kEntrance, Presence::kEaseInOut, bool(thinking));
        synced_ = true;
    } else {
        sweepShown_.set(bool(sweep), now);
        thinkingShown_.set(bool(thinking), now);
    }
    // A sign that goes keeps its last look while it leaves.
    if (sweep) sweep_ = std::move(sweep);
    if (thinking) thinking_ = std::move(thinking);
}

// The stage's own scale when it has one; otherwise the scale computed from page scale and display
// scale, so the live bitmap and the stored stroke's raster share one pixel grid.
double PagePainter::rasterPixels() const {
    if (stage_ && stage_->pixels() > 0) return stage_->pixels();
    return InkStageView::rasterScale(view_.geometry().s, env_.displayScale);
}

void PagePainter::keepLifted() {
    NotebookModel* m = view_.model.get();
    if (!m) return;
    const auto& lifted = m->lifted();
    // Only when the stroke the model has just lifted is the trail this painter shows.
    if (!lifted || lifted->trail != liveInk_.shown()->trail) return;
    const std::optional<Uuid> page = view_.pageId();
    if (!page) return;
    for (const Page& p : m->nb->pages) {
        if (p.id != *page) continue;
        for (const PageItem& item : p.items) {
            if (item.id() != lifted->item) continue;
            // The live bitmap is cut to the item's bounds and kept under its id, content hash and
            // raster scale; when the cut fails nothing is kept. The search ends at the first item
            // with that id.
            if (std::optional<InkRaster::Raster> raster = liveInk_.cut(m->bounds(item)))
                m->raster->keep(item.id(), InkStageView::contentHash(item), liveInk_.pixels(), std::move(*raster));
            return;
        }
    }
}

void PagePainter::syncStage() {
    // A stage exists only for a live page with a model and a scheduler; otherwise it is
    // dismantled.
    if (!view_.live || !view_.model || !env_.scheduler) {
        if (stage_) InkStage::dismantle(*stage_);
        stage_.reset();
        return;
    }
    const InkStage value = view_.stage();
    const InkStage::Environment env{env_.displayScale, env_.scheduler, shownOnPage()};
    if (!stage_) {
        stage_ = value.make(env);
    } else if (!(value == stageValue_) || stageDisplay_ != env_.displayScale) {
        value.update(*stage_, env);
    }
    stageValue_ = value;
    stageDisplay_ = env_.displayScale;
}

void PagePainter::syncRaster() {
    // The stored-ink raster is used only for a page that is not live.
    if (view_.live || !view_.model) {
        rasterKey_.reset();
        raster_ = {};
        return;
    }
    NotebookModel& m = *view_.model;
    const PageGeometry g = view_.geometry();
    RasterKey key{view_.pageId(),  m.version(view_.index), m.rasterVersion.get(), m.scribe->version.get(),
                  m.editingId(),   g.s * env_.displayScale, g};
    // Any change in page, page version, raster version, scribe version, editing item, device scale
    // or geometry reads the layers again; layerReads_ counts those reads.
    if (rasterKey_ == key) return;
    rasterKey_ = key;
    raster_ = view_.rasterInk(env_.displayScale);
    ++layerReads_;
}

// ---- Drawing

void PagePainter::paint(cairo_t* cr, double now) { draw(cr, now, false, Part::all); }

void PagePainter::paintInside(cairo_t* cr, double now) { draw(cr, now, true, Part::all); }

void PagePainter::paintUnder(cairo_t* cr, double now) { draw(cr, now, true, Part::under); }

void PagePainter::paintOver(cairo_t* cr, double now) { draw(cr, now, true, Part::over); }

void PagePainter::draw(cairo_t* cr, double now, bool inside, Part part) {
    if (!inside) sync(now);  // damage() has synced it for a paint inside
    if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS || !view_.drawable()) return;
    const Size size = view_.viewSize();
    const PageGeometry g = view_.geometry();
    draw::Saved saved(cr);

    // Part::under paints the background and the stage or raster, Part::over paints the live stroke
    // and the signs above them, and Part::all paints both.
    if (part != Part::over) {
        const std::optional<PaperView> paper = view_.paperView();
        if (view_.ground || paper) {
            CoverBand::Look look;
            // The cover band's look is asked for only when the paper has an opener and a press
            // exists.
            if (paper && paper->opener() && env_.press) look = band_.look(*env_.press, paper->notebook.id, now);
            back_.draw(cr, size, view_.ground, paper, look);
        }

        if (view_.live) {
            if (stage_ && inside) stage_->renderInside(cr, now);
            else if (stage_) stage_->render(cr, now);
        } else {
            drawRaster(cr);
        }
    }
    if (part == Part::under) return;

    liveInk_.draw(cr);
    if (note_) NoteCanvas::draw(cr, noteOps_, g.ox, g.s);
    if (sweep_ && sweepShown_.visible(now)) sweep_->draw(cr, now, sweepShown_.amount(now));
    if (thinking_ && thinkingShown_.visible(now))
        thinking_->mark.draw(cr, thinking_->frame, now, thinkingShown_.amount(now));
}

void PagePainter::drawRaster(cairo_t* cr) {
    for (const PageLayer& layer : raster_.layers) {
        const auto& image = layer.raster.image;
        const Rect f = view_.layerFrame(layer);
        if (!image || image->width() < 1 || image->height() < 1 || !(f.w > 0) || !(f.h > 0)) continue;
        draw::Saved saved(cr);
        // The bitmap stretched to its frame.
        if (!draw::translate(cr, f.x, f.y) || !draw::scale(cr, f.w / image->width(), f.h / image->height())) continue;
        cairo_set_source_surface(cr, image->surface(), 0, 0);
        cairo_paint(cr);
    }
    // The patch goes over the layers.
    drawPatch(cr);
}

void PagePainter::drawPatch(cairo_t* cr) {
    const InkPatch& patch = raster_.patch;
    const Rect f = patch.frame();
    const double k = draw::pixelScale(cr);
    if (f.isNull() || !std::isfinite(k) || !(k > 0)) return;

    // The bitmap is kept while the patch, the page version and the context's pixel scale stay the
    // same.
    const PatchKey key{patch, view_.model ? view_.model->version(view_.index) : 0, k};
    if (patchKey_ != key) {
        if (patchBitmap_) cairo_surface_destroy(patchBitmap_);
        patchBitmap_ = nullptr;
        patchKey_ = key;
        // The frame snapped outward to whole pixels: f.x 10.3, f.w 5 and k 2 give x0 = floor(20.6)
        // = 20 and a right edge of ceil(30.6) = 31, so w is 11.
        const double x0 = std::floor(f.x * k), y0 = std::floor(f.y * k);
        const double w = std::ceil((f.x + f.w) * k) - x0, h = std::ceil((f.y + f.h) * k) - y0;
        if (w >= 1 && h >= 1 && w <= kMaxPatchSide && h <= kMaxPatchSide && w * h <= kMaxPatchPixels) {
            patchBitmap_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
            if (cairo_surface_status(patchBitmap_) == CAIRO_STATUS_SUCCESS) {
                cairo_t* pcr = cairo_create(patchBitmap_);
                // Device pixel (x0, y0) of the view is the bitmap's corner.
                cairo_translate(pcr, -x0, -y0);
                cairo_scale(pcr, k, k);
                patch.draw(pcr);
                cairo_destroy(pcr);
                cairo_surface_flush(patchBitmap_);
                patchX_ = int(x0);
                patchY_ = int(y0);
                ++patchRenders_;
            } else {
                cairo_surface_destroy(patchBitmap_);
                patchBitmap_ = nullptr;
            }
        }
    }
    // The key is set even when no bitmap could be made, so the same patch is not tried again and
    // is drawn as vectors on each frame.
    if (!patchBitmap_) {
        patch.draw(cr);  // too large to keep: drawn as vectors
        return;
    }
    draw::Saved saved(cr);
    // Units divided by k put the bitmap back on the pixel grid it was drawn at, with its corner at
    // (patchX_, patchY_).
    if (!draw::scale(cr, 1 / k, 1 / k)) return;
    cairo_set_source_surface(cr, patchBitmap_, patchX_, patchY_);
    cairo_paint(cr);
}

bool PagePainter::animating(double now) const {
    // True while the stage animates, while the cover band animates, while the sweep fades or
    // animates as it shows, and while the thinking mark shows or is still leaving.
    if (view_.live && stage_ && stage_->animating(now)) return true;
    if (band_.animating(now)) return true;
    if (sweepShown_.animating(now) || (sweep_ && sweepShown_.shown() && sweep_->animating(now))) return true;
    // The thinking mark turns for as long as it shows.
    return thinking_ && (thinkingShown_.shown() || thinkingShown_.visible(now));
}

}  // namespace nolby
