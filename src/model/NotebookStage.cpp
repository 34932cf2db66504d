/*
 * Answers each stage read by forwarding to the notebook model it was built on, whose ink cache
 * entries supply both an item's operations and its content hash.
 */
#include "model/NotebookStage.h"

#include "model/NotebookModel.h"

namespace nolby {

// The aliasing constructor points at `stage` but shares the model's count, so the weak handle
// expires with the model; a null model gives an empty handle.
std::weak_ptr<StageModel> NotebookStage::handle(const std::shared_ptr<NotebookModel>& model, NotebookStage& stage) {
    if (!model) return {};
    return std::shared_ptr<StageModel>(model, &stage);
}

const Notebook& NotebookStage::nb() const { return model_.nb.get(); }
std::optional<Uuid> NotebookStage::editingId() const { return model_.editingId(); }
std::shared_ptr<Scribe> NotebookStage::scribe() const { return model_.scribe; }
std::shared_ptr<InkRaster> NotebookStage::raster() const { return model_.raster; }
std::vector<InkOpRef> NotebookStage::ops(const PageItem& item) { return model_.entry(item).ops; }
void NotebookStage::prepare(const std::vector<const PageItem*>& items) { model_.prepareInk(items); }
uint64_t NotebookStage::contentHash(const PageItem& item) { return model_.entry(item).key; }

}  // namespace nolby
