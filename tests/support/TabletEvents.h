#pragma once
// A graphics tablet's stylus (its point and its eraser end) handed to Qt through the
// window-system interface, as a platform plugin hands such events over: Qt's own tablet path
// then delivers them to the widget under them, with their pressure and sub-pixel positions.

#include <QCoreApplication>
#include <QPointingDevice>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace nolby::test {

struct Tablet {
    // The stylus's two ends, registered with Qt once for the process.
    static const QPointingDevice* pen() { return device(QPointingDevice::PointerType::Pen, 0x51); }
    static const QPointingDevice* eraser() { return device(QPointingDevice::PointerType::Eraser, 0x52); }

    QWindow* window;
    ulong ms = 1000;  // each event 5 ms after the one before: a stylus sampling at 200 Hz

    // One event of `end` at a point of the window (logical pixels, fractions kept): pressed
    // down with the button, hovering without. Queued, as the window system queues them.
    void at(QPointF p, double pressure, Qt::MouseButtons buttons = Qt::LeftButton, const QPointingDevice* end = pen()) {
        ms += 5;
        QWindowSystemInterface::handleTabletEvent(window, ms, end, p, window->mapToGlobal(p), buttons, pressure, 0, 0, 0,
                                                  0, 0);
    }
    // Hands every queued event to the widgets.
    static void deliver() {
        QWindowSystemInterface::flushWindowSystemEvents();
        QCoreApplication::processEvents();
    }

private:
    static const QPointingDevice* device(QPointingDevice::PointerType type, qint64 id) {
        static QPointingDevice* made[2] = {nullptr, nullptr};
        QPointingDevice*& d = made[type == QPointingDevice::PointerType::Eraser ? 1 : 0];
        if (!d) {
            d = new QPointingDevice(QStringLiteral("test stylus"), id, QInputDevice::DeviceType::Stylus, type,
                                    QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
                                        QInputDevice::Capability::Hover,
                                    1, 2, QString(), QPointingDeviceUniqueId::fromNumericId(0x5100));
            QWindowSystemInterface::registerInputDevice(d);
        }
        return d;
    }
};

}  // namespace nolby::test
