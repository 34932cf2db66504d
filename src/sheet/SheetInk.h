#pragma once
// What the sheet has drawn in its visible part, as rectangles: the chrome that floats over
// the sheet (the selection bar) finds a place clear of them.

#include "platform/Geometry.h"
#include "sheet/SheetLayout.h"

#include <vector>

namespace nolby {

class NotebookModel;

namespace SheetInk {

// The bounds of every drawing operation on the pages in view, and the head when it shows, in
// the visible part's coordinates (its top-left corner at 0, 0). `visible` is in sheet points.
std::vector<Rect> inView(NotebookModel& model, const SheetLayout& layout, const Rect& visible);

}  // namespace SheetInk
}  // namespace nolby
