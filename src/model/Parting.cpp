#include "model/Parting.h"

#include <cmath>

namespace nolby {

namespace {

// Ink that overlaps, not ink that only touches.
bool meet(const Rect& a, const Rect& b) {
    const Rect both = a.intersected(b);
    return !both.isNull() && both.w > 0 && both.h > 0;
}

}  // namespace

std::optional<Parting::Step> Parting::next(const std::vector<Box>& boxes) {
    std::optional<Step> best;
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].side != Side::first) continue;
        for (size_t j = 0; j < boxes.size(); ++j) {
            if (boxes[j].side != Side::second || !meet(boxes[i].ink, boxes[j].ink)) continue;
            // The second side's goes under, unless the first side's starts lower down.
            const bool secondGoes = boxes[j].top >= boxes[i].top - sameHeight;
            const size_t upper = secondGoes ? i : j, lower = secondGoes ? j : i;
            const double from = boxes[lower].top, by = boxes[upper].follows - from;
            if (!(by > 0) || !std::isfinite(by)) continue;
            if (!best || from < best->from) best = Step{upper, from, by};
        }
    }
    return best;
}

}  // namespace nolby
