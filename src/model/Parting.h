#pragma once
// Two sides' writing that would print over each other on one page, moved apart as the page's
// flow moves content when something is put in the middle of a page: of two boxes that meet,
// the one higher on the page stays, and the other goes under it together with everything
// that stands at or below its top. At one height (sameHeight) the second side's goes under. Plain
// geometry over ink boxes; the model applies the steps to its pages (another program's
// writing merged in beside the learner's) and to the pages it keeps for the learner when
// both changed the same thing.

#include "platform/Geometry.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace nolby {

struct Parting {
    // Tops this close stand at one height: the ink of a line starts a little higher or lower
    // by its letters, and a note being typed counts from its line rather than its ink.
    static constexpr double sameHeight = 6;

    enum class Side { neither, first, second };
    struct Box {
        Rect ink;
        double top = 0;      // where the page's flow counts it from
        double follows = 0;  // where what goes under it may start
        Side side = Side::neither;  // boxes of neither side never part, but move with the flow
    };
    // One move: every box but `stays` whose top is at or below from − 0.5 goes down by `by`.
    struct Step {
        size_t stays = 0;
        double from = 0, by = 0;
        bool moves(const std::vector<Box>& boxes, size_t i) const {
            return i != stays && boxes[i].top >= from - 0.5;
        }
    };
    // The highest place where a first side's box meets a second side's, parted; none when
    // no two meet.
    static std::optional<Step> next(const std::vector<Box>& boxes);
    // Steps until no two boxes meet (at most `rounds`), applied to the boxes as they go; each
    // step is handed to `apply` for what the boxes stand for.
    template <class Apply>
    static void all(std::vector<Box>& boxes, Apply&& apply, int rounds = 64) {
        for (int round = 0; round < rounds; ++round) {
            const std::optional<Step> step = next(boxes);
            if (!step) return;
            for (size_t i = 0; i < boxes.size(); ++i)
                if (step->moves(boxes, i)) {
                    boxes[i].ink = boxes[i].ink.offsetBy(0, step->by);
                    boxes[i].top += step->by;
                    boxes[i].follows += step->by;
                }
            apply(*step);
        }
    }
};

}  // namespace nolby
