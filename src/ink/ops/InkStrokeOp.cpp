/*
 * Builds a pen stroke's filled outline once, at construction. Points and pressures are paired into
 * samples and outlined by Freehand, with options that depend on whether the stroke is a marker.
 * The path, colour, blend and bounds are kept for drawing. The static helpers the constructor uses
 * are public, so other code can outline a stroke the same way.
 */
#include "ink/ops/InkStrokeOp.h"

#include "ink/Freehand.h"
#include "ink/Ink.h"
#include "platform/Canvas.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace nolby {

bool InkStrokeOp::simulatesPressure(const std::vector<double>& pressures) {
    // Pressure is simulated only when no value counts as real pressure; an empty list has none, so
    // it simulates.
    return std::none_of(pressures.begin(), pressures.end(), isPressure);
}

Freehand::Options InkStrokeOp::outlineOptions(const PenStroke& stroke, bool simulatePressure) {
    Freehand::Options o;
    o.size = stroke.width;
    o.taperFloor = 0.25;
    // A marker gets no thinning and no taper, so it draws a band of even width; a pen stroke thins
    // with pressure and tapers at both ends.
    if (stroke.marker()) {
        o.thinning = 0;
        o.streamline = 0.55;
        o.taperStart = 0;
        o.taperEnd = 0;
    } else {
        o.thinning = 0.55;
        o.streamline = 0.42;
        o.taperStart = 6;
        o.taperEnd = 8;
    }
    o.simulatePressure = simulatePressure;
    return o;
}

Color InkStrokeOp::fillColor(const PenStroke& stroke, Color color) {
    return stroke.marker() ? Ink::marker(std::optional<std::string>(stroke.color)).withAlpha(0.9) : color;
}

BlendMode InkStrokeOp::blendOf(const PenStroke& stroke) {
    return stroke.marker() ? BlendMode::multiply : BlendMode::normal;
}

namespace {

Path outlineOf(const PenStroke& item) {
    std::vector<Point> points = item.points();
    std::vector<double> pressures = item.pressures();
    std::vector<Freehand::Sample> samples;
    // Points and pressures are paired up to the shorter list, and the longer list's extra entries
    // are dropped.
    size_t n = std::min(points.size(), pressures.size());
    samples.reserve(n);
    for (size_t i = 0; i < n; ++i) samples.push_back({points[i], pressures[i]});
    // Whether to simulate is decided from all the pressures, including any left unpaired.
    return Freehand::outline(samples, InkStrokeOp::outlineOptions(item, InkStrokeOp::simulatesPressure(pressures)));
}

}  // namespace

InkStrokeOp::InkStrokeOp(const PenStroke& item, Color c)
    : path(outlineOf(item)), color(fillColor(item, c)), blend(blendOf(item)), bounds_(path.boundingBox()) {}

void InkStrokeOp::draw(cairo_t* cr, double t) const {
    // Written as !(t > 0) so that a NaN t draws nothing.
    if (!(t > 0)) return;
    draw::fillPath(cr, path, color, cairoOperator(blend));
}

}  // namespace nolby
