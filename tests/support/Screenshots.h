#pragma once
// Pictures for a person to look at, written to screenshots/ in the build tree.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace nolby::test {

// Saves a picture as screenshots/<name>.png; false when it could not be written.
inline bool saveScreenshot(const QImage& image, const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + "/../screenshots";
    QDir().mkpath(dir);
    return image.save(dir + "/" + name + ".png");
}

// Saves what `widget` shows as screenshots/<name>.png.
inline bool saveScreenshot(QWidget& widget, const QString& name) { return saveScreenshot(widget.grab().toImage(), name); }

// Saves a part of what `widget` shows, `zoom` times enlarged, for small ink to be seen.
inline bool saveCloseUp(QWidget& widget, const QRect& part, int zoom, const QString& name) {
    return saveScreenshot(widget.grab(part).toImage().scaled(part.size() * zoom), name);
}

}  // namespace nolby::test
