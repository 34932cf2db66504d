#pragma once
// How many samples the notebook's one stroke holds: 0 when it holds none or several (a stroke
// cut in two by an arrival shows as two).

#include "notebook/Notebook.h"

#include <cstddef>

namespace nolby::test {

inline size_t strokeSamples(const Notebook& n) {
    size_t samples = 0, strokes = 0;
    for (const Page& p : n.pages)
        for (const PageItem& item : p.items)
            if (const StrokeItem* s = item.stroke()) {
                samples += s->pts.size() / 3;
                ++strokes;
            }
    return strokes == 1 ? samples : 0;
}

}  // namespace nolby::test
