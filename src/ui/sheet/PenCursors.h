#pragma once
// The pointer over a page while a tool is in hand, drawn by us at the screen's own pixels:
// the pen a small nib of ink, the highlighter the chisel tip of a marker, their points on
// the hot spot; the eraser a ring as wide as what it takes away, its centre on the hot spot.
// Each is drawn once for each density it is shown at and kept by the widget that shows it.
//
// Window systems take a cursor's pixels as they are: X11 puts every pixel of the image on
// the screen and reads the hot spot in those pixels; Wayland scales the image down by its
// buffer scale (the compositor's own scale of the output, never Qt's) and reads the hot
// spot in the surface's units. So the image is drawn at the widget's device pixels, tagged
// with the output's scale, its hot spot given in the output's units, and the point drawn at
// the centre of the hot spot's pixels, at every scale.

#include <QCursor>
#include <QPainterPath>

#include <map>
#include <tuple>

class QWidget;

namespace nolby {

class PenCursors {
public:
    // The tools' outlines in a box of 16 × 16, the point at the bottom left: for the cursors
    // and the toolbar's icons alike. The nib's point is a shape of its own.
    static QPainterPath nib();
    static QPainterPath nibPoint();
    static QPainterPath chisel();
    static QPainterPath eraserBlock();

    // How a widget's logical pixels come to the screen: `device` pixels each, of which the
    // window system's own scale of the output (1 on X11) is `output`.
    struct Density {
        double device = 1;
        double output = 1;
        bool operator<(const Density& o) const { return std::tie(device, output) < std::tie(o.device, o.output); }
    };
    static Density densityOf(const QWidget& widget);

    // Where the tools' points lie in their cursors, logical pixels from the image's corner.
    static QPointF penPoint();

    QCursor pen(Density d);
    QCursor marker(Density d);
    // A ring of `radius` logical pixels round the hot spot at its centre.
    QCursor eraser(double radius, Density d);

private:
    enum class Kind { pen, marker, eraser };
    // By kind, density and (the eraser's) radius in half pixels.
    std::map<std::tuple<Kind, Density, int>, QCursor> made_;
};

}  // namespace nolby
