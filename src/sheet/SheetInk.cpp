/*
 * Gathers on-screen rectangles from the head and from every drawing operation on pages whose
 * slices meet `visible`, mapping page bounds to sheet points through the layout, then shifting
 * each kept one so the visible part's corner is the origin.
 */
#include "sheet/SheetInk.h"

#include "model/NotebookModel.h"

namespace nolby::SheetInk {

std::vector<Rect> inView(NotebookModel& model, const SheetLayout& layout, const Rect& visible) {
    std::vector<Rect> out;
    // Shown rectangles only, moved so that the visible part starts at the origin.
    auto keep = [&](const Rect& sheet) {
        if (!sheet.intersected(visible).isEmpty()) out.push_back(sheet.offsetBy(-visible.minX(), -visible.minY()));
    };
    if (layout.head > 0) keep({layout.x, 0, layout.columnWidth(), layout.head});
    const auto& pages = model.nb->pages;
    for (const SheetLayout::Slice& s : layout.slices) {
        // Only a page's first slice counts, since view() maps through that one; page indexes
        // outside the notebook are skipped.
        if (s.page < 0 || s.page >= static_cast<int>(pages.size()) || layout.sliceOf(s.page) != &s) continue;
        if (Rect{layout.x, s.y, layout.columnWidth(), layout.bottom(s) - s.y}.intersected(visible).isEmpty()) continue;
        for (const PageItem& item : pages[s.page].items)
            for (const InkOpRef& op : model.entry(item).ops)
                if (const std::optional<Rect> r = layout.view(op->bounds(), s.page)) keep(*r);
    }
    return out;
}

}  // namespace nolby::SheetInk
