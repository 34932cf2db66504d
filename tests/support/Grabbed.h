#pragma once
// What a widget shows, in the premultiplied pixel format cairo draws in, to compare the two.

#include <QImage>
#include <QWidget>

#include <cstdint>

namespace nolby::test {

inline QImage grabbed(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// The number of pixels in which two pictures of 32 bits a pixel differ; -1 when their sizes do.
inline int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const uint32_t*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const uint32_t*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) n += ra[x] != rb[x];
    }
    return n;
}

}  // namespace nolby::test
