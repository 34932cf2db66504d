#include "ui/sheet/PenCursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformwindow.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace nolby {

namespace {

// A closed outline through the corners, in the order given.
QPainterPath outline(std::initializer_list<QPointF> corners) {
    QPainterPath p(*corners.begin());
    for (auto c = corners.begin() + 1; c != corners.end(); ++c) p.lineTo(*c);
    p.closeSubpath();
    return p;
}

// A cursor `side` logical pixels square whose point lies at `point` (logical pixels), drawn
// by `draw` in logical pixels at the density's device pixels. The hot spot is the device
// pixel nearest the point, on the output's grid; the picture is moved by the fraction of a
// pixel between them, so that the point is drawn exactly where the pointer is.
QCursor drawn(double side, QPointF point, PenCursors::Density d, const std::function<void(QPainter&)>& draw) {
    const double n = std::max(1.0, std::round(d.output));
    const double device = std::max(d.device, n);
    const QPointF at = point * device;
    const QPoint hot(int(std::lround(at.x() / n)), int(std::lround(at.y() / n)));
    const int pixels = int(n * std::ceil((std::ceil(side * device) + 2) / n));
    QPixmap pm(pixels, pixels);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(QPointF(hot) * n - at);
    p.scale(device, device);
    draw(p);
    p.end();
    pm.setDevicePixelRatio(n);
    return QCursor(pm, hot.x(), hot.y());
}

constexpr double kToolSide = 24;  // the pen's and the highlighter's cursor, logical pixels
constexpr double kLarger = 1.5;   // the tools' 16-pixel outlines, half as large again

}  // namespace

QPainterPath PenCursors::nib() { return outline({{1.5, 14.5}, {3.5, 9.5}, {11, 2}, {14, 5}, {6.5, 12.5}}); }

QPainterPath PenCursors::nibPoint() { return outline({{1.5, 14.5}, {2.8, 10.8}, {5.2, 13.2}}); }

QPainterPath PenCursors::chisel() { return outline({{1.5, 14.5}, {1.5, 11}, {10, 2.5}, {13.5, 6}, {5, 14.5}}); }

QPainterPath PenCursors::eraserBlock() {
    return outline({{2.5, 10.5}, {9, 4}, {13.5, 8.5}, {8.5, 13.5}, {5.5, 13.5}});
}

QPointF PenCursors::penPoint() { return QPointF(1.5, 14.5) * kLarger; }

PenCursors::Density PenCursors::densityOf(const QWidget& widget) {
    Density d;
    d.device = widget.devicePixelRatioF();
    const QWidget* top = widget.window();
    if (const QWindow* w = top ? top->windowHandle() : nullptr; w && w->handle()) d.output = w->handle()->devicePixelRatio();
    if (!(d.device > 0) || !std::isfinite(d.device)) d.device = 1;
    if (!(d.output > 0) || !std::isfinite(d.output)) d.output = 1;
    return d;
}

namespace {

// A tool's cursor: its outline half as large again, white round it to show on dark ink,
// filled, its point on the hot spot.
QCursor outlined(const QPainterPath& shape, QColor fill, PenCursors::Density d, const QPainterPath& point = {}) {
    const QTransform larger = QTransform::fromScale(kLarger, kLarger);
    return drawn(kToolSide, PenCursors::penPoint(), d, [&](QPainter& p) {
        p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(larger.map(shape));
        p.setPen(QPen(QColor(30, 30, 30), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(fill);
        p.drawPath(larger.map(shape));
        p.setBrush(QColor(30, 30, 30));
        if (!point.isEmpty()) p.drawPath(larger.map(point));
    });
}

}  // namespace

QCursor PenCursors::pen(Density d) {
    auto [at, made] = made_.try_emplace({Kind::pen, d, 0});
    if (made) at->second = outlined(nib(), QColor(250, 250, 250), d, nibPoint());
    return at->second;
}

QCursor PenCursors::marker(Density d) {
    auto [at, made] = made_.try_emplace({Kind::marker, d, 0});
    if (made) at->second = outlined(chisel(), QColor(255, 214, 64), d);  // in the highlighter's yellow
    return at->second;
}

QCursor PenCursors::eraser(double radius, Density d) {
    // Cursors of one ring are made once; the scale of a window changes seldom.
    const int r = std::clamp(int(std::lround(radius * 2)), 4, 120);  // in half pixels
    auto [at, made] = made_.try_emplace({Kind::eraser, d, r});
    if (!made) return at->second;
    const double rr = r / 2.0;
    const double side = std::ceil(2 * rr) + 4;
    const QPointF c(side / 2, side / 2);
    at->second = drawn(side, c, d, [&](QPainter& p) {
        p.setBrush(QColor(255, 255, 255, 90));
        p.setPen(QPen(Qt::white, 2.2));
        p.drawEllipse(c, rr, rr);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.drawEllipse(c, rr, rr);
    });
    return at->second;
}

}  // namespace nolby
