/*
 * Turns an InkStage value into calls on its view: order, placement, shown area and then page are
 * set in that order, and update() syncs afterwards. Equality compares the weak model by owner.
 */
#include "writing/InkStage.h"

namespace nolby {

std::shared_ptr<InkStageView> InkStage::make(const Environment& env) const {
    auto view = InkStageView::make(model, env.scheduler);
    view->order = order;
    view->place(scale, origin, env.displayScale);
    view->setShown(env.shown);
    view->show(page);
    return view;
}

void InkStage::update(InkStageView& view, const Environment& env) const {
    view.order = order;
    view.place(scale, origin, env.displayScale);
    view.setShown(env.shown);
    view.show(page);
    view.sync();
}

void InkStage::dismantle(InkStageView& view) { view.show(std::nullopt); }

bool InkStage::operator==(const InkStage& o) const {
    // Neither pointer being owner_before the other means both share one owner. This holds even
    // after it expires, when lock() would give null for both.
    const bool sameModel = !model.owner_before(o.model) && !o.model.owner_before(model);
    return sameModel && page == o.page && scale == o.scale && origin == o.origin && version == o.version &&
           rasters == o.rasters && editing == o.editing && order == o.order;
}

}  // namespace nolby
