#include "ui/sheet/PenCursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace nolby {

namespace {

// A cursor of `side` logical pixels drawn at twice the pixels, its hot spot at `hot`.
QCursor drawn(int side, QPoint hot, const std::function<void(QPainter&)>& draw) {
    QPixmap pm(2 * side, 2 * side);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return QCursor(pm, hot.x(), hot.y());
}

// A closed outline through the corners, in the order given.
QPainterPath outline(std::initializer_list<QPointF> corners) {
    QPainterPath p(*corners.begin());
    for (auto c = corners.begin() + 1; c != corners.end(); ++c) p.lineTo(*c);
    p.closeSubpath();
    return p;
}

}  // namespace

QPainterPath PenCursors::nib() { return outline({{1.5, 14.5}, {3.5, 9.5}, {11, 2}, {14, 5}, {6.5, 12.5}}); }

QPainterPath PenCursors::nibPoint() { return outline({{1.5, 14.5}, {2.8, 10.8}, {5.2, 13.2}}); }

QPainterPath PenCursors::chisel() { return outline({{1.5, 14.5}, {1.5, 11}, {10, 2.5}, {13.5, 6}, {5, 14.5}}); }

QPainterPath PenCursors::eraserBlock() {
    return outline({{2.5, 10.5}, {9, 4}, {13.5, 8.5}, {8.5, 13.5}, {5.5, 13.5}});
}

namespace {

// A tool's cursor: its outline half as large again, white round it to show on dark ink,
// filled, its point on the hot spot.
QCursor outlined(const QPainterPath& shape, QColor fill, const QPainterPath& point = {}) {
    const QTransform larger = QTransform::fromScale(1.5, 1.5);
    return drawn(24, {2, 21}, [&](QPainter& p) {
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

QCursor PenCursors::pen() {
    if (!pen_) pen_ = outlined(nib(), QColor(250, 250, 250), nibPoint());
    return *pen_;
}

QCursor PenCursors::marker() {
    if (!marker_) marker_ = outlined(chisel(), QColor(255, 214, 64));  // in the highlighter's yellow
    return *marker_;
}

QCursor PenCursors::eraser(double radius) {
    // Cursors of one ring are made once; the scale of a window changes seldom.
    const int r = std::clamp(int(std::lround(radius * 2)), 4, 120);  // in half pixels
    if (auto found = erasers_.find(r); found != erasers_.end()) return found->second;
    const double rr = r / 2.0;
    const int side = int(std::ceil(2 * rr)) + 4;
    const QPointF c(side / 2.0, side / 2.0);
    QCursor cursor = drawn(side, QPoint(side / 2, side / 2), [&](QPainter& p) {
        p.setBrush(QColor(255, 255, 255, 90));
        p.setPen(QPen(Qt::white, 2.2));
        p.drawEllipse(c, rr, rr);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.drawEllipse(c, rr, rr);
    });
    erasers_.emplace(r, cursor);
    return cursor;
}

}  // namespace nolby
