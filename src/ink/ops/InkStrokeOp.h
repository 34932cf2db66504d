#pragma once
// The learner's stored pen stroke, filled as a variable-width outline in the pen's colour;
// a highlighter stroke in its marker colour, translucent, multiplied onto the page.

#include "ink/Freehand.h"
#include "ink/PenStroke.h"
#include "ink/ops/InkOp.h"
#include "platform/Path.h"

#include <cmath>
#include <vector>

namespace nolby {

class InkStrokeOp : public InkOp {
public:
    // The outline of the stroke drawn in `color`; a "marker" stroke takes its own marker
    // colour. A notebook's StrokeItem converts to the PenStroke it reads.
    InkStrokeOp(const PenStroke& stroke, Color color);

    const Path path;  // the filled outline
    const Color color;
    const BlendMode blend;

    // How a stroke is outlined, coloured and blended, for whatever draws one (the pen's
    // stroke in progress is drawn exactly as it will be stored). A stroke whose pressures
    // are all missing, zero or the neutral 0.5 takes its pressure from its speed.
    static bool isPressure(double p) { return p > 0 && std::fabs(p - 0.5) > 0.001; }
    static bool simulatesPressure(const std::vector<double>& pressures);
    static Freehand::Options outlineOptions(const PenStroke& stroke, bool simulatePressure);
    static Color fillColor(const PenStroke& stroke, Color color);
    static BlendMode blendOf(const PenStroke& stroke);

    double cost() const override { return 20; }
    // An outline has no partial reveal: any t > 0 fills all of it.
    void draw(cairo_t* cr, double t) const override;
    Rect bounds() const override { return bounds_; }
    const char* className() const override { return "InkStrokeOp"; }

private:
    Rect bounds_;
};

}  // namespace nolby
