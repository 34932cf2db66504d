#pragma once
// The learner's pen on the sheet: what a tablet's stylus always does and the mouse does with
// a tool in hand. A press of the pen or the highlighter on a page starts a stroke there;
// every sample the device gives goes into it in that page's points, wherever the pointer goes
// and however the sheet scrolls meanwhile; the release stores it. The eraser takes away the
// learner's strokes it passes over, from its press to its release one drag (one undo step),
// on the sheet as it lay at the press: the view lays the sheet out again only at the release.
// Every press, sample, release and hover tells the view that the pen is at work. Draws
// nothing: the page shows the stroke in progress. Main thread only.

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
    // The pointer moves over the sheet with a tool in hand, nothing pressed.
    void hover(Point at);

    // A press is down.
    bool active() const { return stroking_ || erasing_; }
    bool erasing() const { return erasing_; }
    // How far the eraser reaches around the pointer, in sheet points at the current scale.
    double eraserRadius();
    // Whether a tool pressed at a sheet point would find a page there.
    bool onPage(Point at);
    // The page the pen works on: the stroke's while one is drawn, else the page under the
    // pointer as last seen; none before the pen was used.
    std::optional<int> workPage();

private:
    // The page under a sheet point, within the page column.
    std::optional<SheetLayout::PagePoint> pageAt(Point at);
    void eraseTo(Point at);
    // The pen was used at a sheet point; `pressed`: it was pressed there.
    void atWork(Point at, bool pressed = false);
    // The release (`keep`: the stroke is stored) or the cancel.
    void end(bool keep);

    SheetPointerHost& host_;
    bool stroking_ = false;
    bool erasing_ = false;
    int page_ = 0;        // the stroke's page
    Point last_;          // the eraser's last sheet point
    std::optional<Point> seen_;  // where the pen was last used, sheet points
};

}  // namespace nolby
