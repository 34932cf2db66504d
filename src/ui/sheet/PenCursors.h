#pragma once
// The pointer over a page while a tool is in hand, drawn by us at twice the pixels: the pen a
// small nib of ink with its point at the hot spot, the highlighter the chisel tip of a
// marker, the eraser a ring as wide as what it takes away. Each is drawn once and kept by
// the widget that shows it.

#include <QCursor>
#include <QPainterPath>

#include <map>
#include <optional>

namespace nolby {

class PenCursors {
public:
    // The tools' outlines in a box of 16 × 16, the point at the bottom left: for the cursors
    // and the toolbar's icons alike. The nib's point is a shape of its own.
    static QPainterPath nib();
    static QPainterPath nibPoint();
    static QPainterPath chisel();
    static QPainterPath eraserBlock();

    QCursor pen();
    QCursor marker();
    // A ring of `radius` logical pixels round the hot spot at its centre.
    QCursor eraser(double radius);

private:
    std::optional<QCursor> pen_, marker_;
    std::map<int, QCursor> erasers_;  // by radius in half pixels
};

}  // namespace nolby
