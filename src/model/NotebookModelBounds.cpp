// The ink bounds of items on pages that may never be drawn: a notebook's every band.
#include "model/NotebookModel.h"

#include <algorithm>

namespace nolby {

Rect NotebookModel::inkBounds(const PageItem& item) { return cache->inkBounds(item, geo(), accent()); }

std::optional<Rect> NotebookModel::knownInkBounds(const PageItem& item) {
    return cache->knownBounds(item, geo(), accent());
}

void NotebookModel::prepareInkBounds(const std::vector<int>& pages) {
    if (!services_.scheduler) return;
    const Notebook& n = nb.get();
    std::vector<const PageItem*> items;
    for (int p : pages)
        if (p >= 0 && p < static_cast<int>(n.pages.size()))
            for (const PageItem& item : n.pages[size_t(p)].items) items.push_back(&item);
    cache->prepareBounds(items, geo(), accent(), *services_.scheduler);
}

}  // namespace nolby
