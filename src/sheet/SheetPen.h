#pragma once
// The learner's pen on the sheet: what a tablet's stylus always does and the mouse does with
// a tool in hand. A press of the pen or the highlighter on a page starts a stroke there;
// every sample the device gives goes into it in that page's points, wherever the pointer goes
// and however the sheet scrolls meanwhile; the release stores it. The eraser takes away the
// learner's strokes it passes over, from its press to its release one drag (one undo step).
// Draws nothing: the page shows the stroke in progress. Main thread only.

#include "model/NotebookModel.h"
#include "sheet/SheetLayout.h"
#include "sheet/SheetPointerHost.h"

#include <optional>
#include <vector>

namespace nolby {

class SheetPen {
public:
    using Tool = NotebookModel::Tool;

    // One sample of the device: a sheet point and the pressure, 0...1 (0.5 when the device
    // has none).
    struct Sample {
        Point at;
        double pressure = 0.5;
    };

    explicit SheetPen(SheetPointerHost& host) : host_(host) {}

    // A press with a tool at a sheet point: a stroke of the pen or the highlighter, or the
    // eraser's drag. False when no page lies under the point (nothing starts).
    bool down(const Sample& sample, Tool tool);
    // The device's next samples, in order.
    void moved(const std::vector<Sample>& samples);
    // The release: a stroke is stored, a drag of the eraser ends.
    void up();
    // Everything since the press is dropped (a stroke is not stored).
    void cancel();

    // A press is down.
    bool active() const { return stroking_ || erasing_; }
    bool erasing() const { return erasing_; }
    // How far the eraser reaches around the pointer, in sheet points at the current scale.
    double eraserRadius();
    // Whether a tool pressed at a sheet point would find a page there.
    bool onPage(Point at);

private:
    // The page under a sheet point, within the page column.
    std::optional<SheetLayout::PagePoint> pageAt(Point at);
    void eraseTo(Point at);

    SheetPointerHost& host_;
    bool stroking_ = false;
    bool erasing_ = false;
    int page_ = 0;        // the stroke's page
    Point last_;          // the eraser's last sheet point
};

}  // namespace nolby
