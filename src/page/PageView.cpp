/*
 * Reads each layer of one page from the model as it stands at the call: where the page sits, the
 * stage's value, the raster layers with a patch for what has no bitmap, the pen stroke, the note,
 * the sweep and the thinking mark. Every accessor gives an empty or absent value when there is no
 * model, so a model-less view draws nothing. Each placement comes from geometry(): points scaled
 * by s, shifted right by ox, with the page's top at the view's top (y origin 0).
 */
#include "page/PageView.h"

#include "model/NotebookStage.h"
#include "platform/Clock.h"
#include "platform/Perf.h"

#include <cmath>
#include <string>

namespace nolby {

Size PageView::viewSize() const { return model ? model->viewSize.get() : Size{}; }

PageGeometry PageView::geometry() const {
    if (!model) return {};
    return PageGeometry::of(viewSize().width, model->nb->pageW, model->scale());
}

bool PageView::drawable() const {
    if (!model) return false;
    const Size v = viewSize();
    const Notebook& nb = model->nb.get();
    // Non-finite sizes (NaN or infinity) fail here as well as zero or negative ones, so a notebook
    // whose page size is not yet known is never drawn.
    const bool page = std::isfinite(nb.pageW) && std::isfinite(nb.pageH) && nb.pageW > 0 && nb.pageH > 0;
    return page && std::isfinite(v.width) && std::isfinite(v.height) && v.width >= 1 && v.height >= 1 &&
           geometry().drawable();
}

std::optional<Uuid> PageView::pageId() const {
    if (!model) return std::nullopt;
    const auto& pages = model->nb->pages;
    // An index before the first page or past the last gives none, so stage() then names no page.
    if (index < 0 || index >= static_cast<int>(pages.size())) return std::nullopt;
    return pages[static_cast<size_t>(index)].id;
}

std::optional<PaperView> PageView::paperView() const {
    if (!model || !paper) return std::nullopt;
    return PaperView::forPage(model->nb.get(), index, geometry().s, side, ground);
}

InkStage PageView::stage() const {
    InkStage s;
    if (!model) return s;
    const PageGeometry g = geometry();
    s.model = NotebookStage::handle(model, model->stage);
    s.page = pageId();
    s.scale = g.s;
    s.origin = {g.ox, 0};
    s.version = model->version(index);
    s.rasters = model->rasterVersion.get();
    s.editing = model->editingId();
    s.order = index;
    return s;
}

PageView::RasterInk PageView::rasterInk(double displayScale) const {
    RasterInk out;
    if (!model) return out;
    const PageGeometry g = geometry();
    std::vector<InkOpRef> leftovers;
    auto clock = SteadyClock::shared();
    // The layers are asked for at device pixels per page point (s × displayScale); the ops they
    // give back without a cached bitmap are the leftovers, drawn whole on the patch.
    Perf::timed([&] { return clock->now(); }, [&] { return "layers p" + std::to_string(index); },
                [&] { std::tie(out.layers, leftovers) = model->layers(index, g.s * displayScale); });
    if (!leftovers.empty()) {
        // Either the writer's version or the raster version changing changes the patch's version;
        // for example writer 5 and raster 2 give 5 + 31·2 = 67.
        const int64_t version = int64_t(model->scribe->version.get()) + 31 * int64_t(model->rasterVersion.get());
        out.patch = InkPatch{std::move(leftovers), version, g.s, {g.ox, 0}};
    }
    return out;
}

Rect PageView::layerFrame(const PageLayer& layer) const {
    const PageGeometry g = geometry();
    const Rect& f = layer.raster.frame;
    // With s = 2 and ox = 100, a frame at (10, 20) sized 30 × 40 shows at (120, 40) sized 60 × 80.
    return {g.ox + g.s * f.minX(), g.s * f.minY(), g.s * f.width(), g.s * f.height()};
}

std::optional<LiveStroke> PageView::liveStroke() const {
    if (!model || model->livePage() != index) return std::nullopt;
    std::shared_ptr<const Freehand::Trail> trail = model->liveTrail();
    if (!trail) return std::nullopt;
    const PageGeometry g = geometry();
    // The revision is read before the trail is moved into the result, while the pointer still
    // holds it.
    const uint64_t revision = trail->revision();
    return LiveStroke{std::move(trail), revision, model->liveColor(), model->liveBlend(), g.s, g.ox};
}

std::optional<NoteCanvas> PageView::note() const {
    if (!model) return std::nullopt;
    const auto& e = model->editing.get();
    if (!e || e->page != index) return std::nullopt;
    return NoteCanvas{*e};
}

std::optional<ReadingSweep> PageView::sweep() const {
    if (!model) return std::nullopt;
    const auto& reading = model->tutor->reading;
    if (!reading || reading->page != index) return std::nullopt;
    const PageGeometry g = geometry();
    return ReadingSweep{reading->lines, reading->start, g.s, {g.ox, 0}};
}

std::optional<PageView::Thinking> PageView::thinking() const {
    if (!model) return std::nullopt;
    const auto& t = model->tutor.get();
    // The mark needs the thinking flag and a place on this page; either one missing gives none.
    if (!t.thinking || !t.thinkingAt || t.thinkingAt->page != index) return std::nullopt;
    const PageGeometry g = geometry();
    return Thinking{ThinkingMark{model->accent()}, ThinkingMark::frame(g.ox, g.s, t.thinkingAt->point)};
}

}  // namespace nolby
