#include "ui/sheet/PenCursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <functional>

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

}  // namespace

QCursor PenCursors::pen() {
    if (pen_) return *pen_;
    // A nib leaning right, its point on the hot spot; white round it to show on dark ink.
    pen_ = drawn(24, {2, 21}, [](QPainter& p) {
        QPainterPath nib;
        nib.moveTo(2, 22);
        nib.lineTo(5, 14);
        nib.lineTo(17, 2);
        nib.lineTo(22, 7);
        nib.lineTo(10, 19);
        nib.closeSubpath();
        p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(nib);
        p.setPen(QPen(QColor(30, 30, 30), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(250, 250, 250));
        p.drawPath(nib);
        p.setBrush(QColor(30, 30, 30));
        QPainterPath point;
        point.moveTo(2, 22);
        point.lineTo(4, 16);
        point.lineTo(8, 20);
        point.closeSubpath();
        p.drawPath(point);
    });
    return *pen_;
}

QCursor PenCursors::marker() {
    if (marker_) return *marker_;
    // The chisel tip of a highlighter over its hot spot, in its yellow.
    marker_ = drawn(24, {4, 20}, [](QPainter& p) {
        QPainterPath tip;
        tip.moveTo(2, 22);
        tip.lineTo(2, 17);
        tip.lineTo(15, 4);
        tip.lineTo(21, 10);
        tip.lineTo(8, 23);
        tip.closeSubpath();
        p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tip);
        p.setPen(QPen(QColor(30, 30, 30), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(255, 214, 64));
        p.drawPath(tip);
    });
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
