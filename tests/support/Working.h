#pragma once
// A page of the learner's handwritten working: rows of small looped strokes with their
// pressure, as a hand writes digits and letters, every `markEvery`th one a stroke of the
// highlighter instead (none when 0). For the tests and benches of pages full of strokes.

#include "notebook/StrokeItem.h"

#include <cmath>
#include <vector>

namespace nolby::test {

struct Working {
    Point from{60, 380};      // the first stroke's corner, page points
    int perRow = 40;
    double across = 12, down = 18;  // from one stroke to the next, and one row to the next
    int samples = 60;
    int markEvery = 0;

    std::vector<StrokeItem> strokes(int count) const {
        std::vector<StrokeItem> out;
        out.reserve(size_t(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            const bool marker = markEvery > 0 && i % markEvery == markEvery / 2;
            StrokeItem s{{}, marker ? "yellow" : "learner", marker ? 11.0 : 2.5, marker ? "marker" : "pen"};
            const double x0 = from.x + across * (i % perRow), y0 = from.y + down * (i / perRow);
            const double size = std::min(across, down) / 4;
            for (int k = 0; k < samples; ++k) {
                const double t = k / double(std::max(samples - 1, 1)), a = 6.2 * t + 0.3 * i;
                s.pts.push_back(float(x0 + 1.2 * size * t + size * std::cos(a)));
                s.pts.push_back(float(y0 + 1.6 * size * std::sin(a) + 1.2 * size * t));
                s.pts.push_back(float(0.4 + 0.2 * std::sin(3 * t)));
            }
            out.push_back(std::move(s));
        }
        return out;
    }
};

}  // namespace nolby::test
