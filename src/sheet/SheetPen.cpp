#include "sheet/SheetPen.h"

#include "sheet/SheetLayout.h"

namespace nolby {

std::optional<SheetLayout::PagePoint> SheetPen::pageAt(Point at) {
    const SheetLayout* layout = host_.layout();
    if (!layout || !(at.x >= layout->x && at.x <= layout->x + layout->columnWidth())) return std::nullopt;
    return layout->pageInside(at);
}

bool SheetPen::onPage(Point at) { return pageAt(at).has_value(); }

double SheetPen::eraserRadius() {
    const SheetLayout* layout = host_.layout();
    return NotebookModel::eraserReach * (layout ? layout->scale : 1);
}

void SheetPen::atWork(Point at, bool pressed) {
    seen_ = at;
    host_.penAtWork(pressed);
}

std::optional<int> SheetPen::workPage() {
    std::shared_ptr<NotebookModel> model = host_.model();
    if (model && stroking_)
        if (const std::optional<int> page = model->livePage()) return page;
    const SheetLayout* layout = host_.layout();
    if (!layout || !seen_) return std::nullopt;
    const std::optional<SheetLayout::PagePoint> hit = layout->page(*seen_);
    return hit ? std::optional<int>(hit->index) : std::nullopt;
}

void SheetPen::hover(Point at) { atWork(at); }

bool SheetPen::down(const Sample& sample, Tool tool) {
    up();  // a press whose release never came ends here
    std::shared_ptr<NotebookModel> model = host_.model();
    const std::optional<SheetLayout::PagePoint> hit = pageAt(sample.at);
    if (!model || !hit) return false;
    // Told before anything starts: a glide of the sheet stops here, not under the stroke.
    atWork(sample.at, true);
    if (tool == Tool::eraser) {
        erasing_ = true;
        last_ = sample.at;
        model->startErasing();
        model->erase(hit->index, hit->pt, hit->pt);
        return true;
    }
    model->penDown(hit->index, {hit->pt, sample.pressure}, tool);
    if (!model->drawing()) return false;
    stroking_ = true;
    page_ = *model->livePage();
    return true;
}

void SheetPen::moved(const std::vector<Sample>& samples) {
    std::shared_ptr<NotebookModel> model = host_.model();
    const SheetLayout* layout = host_.layout();
    if (!model || !layout || samples.empty()) return;
    if (active()) atWork(samples.back().at);
    if (erasing_) {
        for (const Sample& s : samples) eraseTo(s.at);
        return;
    }
    if (!stroking_ || !model->drawing()) return;
    // Through the stroke's own page, wherever the pointer is now: the page may have moved on
    // the sheet (a scroll, the column growing) since the last sample.
    if (const std::optional<int> page = model->livePage()) page_ = *page;
    std::vector<NotebookModel::Live::Sample> onPage;
    onPage.reserve(samples.size());
    for (const Sample& s : samples)
        if (const std::optional<Point> q = layout->onPage(s.at, page_)) onPage.push_back({*q, s.pressure});
    model->penMoved(onPage);
}

void SheetPen::eraseTo(Point at) {
    std::shared_ptr<NotebookModel> model = host_.model();
    const SheetLayout* layout = host_.layout();
    // On the page under the pointer now, the way from the last point included.
    const std::optional<SheetLayout::PagePoint> hit = layout ? layout->page(at) : std::nullopt;
    if (model && hit)
        if (const std::optional<Point> from = layout->onPage(last_, hit->index)) model->erase(hit->index, *from, hit->pt);
    last_ = at;
}

void SheetPen::up() { end(true); }

void SheetPen::cancel() { end(false); }

void SheetPen::end(bool keep) {
    std::shared_ptr<NotebookModel> model = host_.model();
    const bool wasActive = active(), wasErasing = erasing_;
    if (erasing_ && model) model->stopErasing();
    if (stroking_ && model) keep ? (void)model->penUp() : model->penCancel();
    erasing_ = stroking_ = false;
    if (!wasActive) return;
    host_.penAtWork(false);
    // The sheet held still under the eraser: now it catches up with what went.
    if (wasErasing) host_.setNeedsRelayout();
}

}  // namespace nolby
