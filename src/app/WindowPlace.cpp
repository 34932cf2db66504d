#include "app/WindowPlace.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace nolby::WindowPlace {

namespace {

// Four whole numbers parted by single spaces, and nothing else.
bool fourNumbers(std::string_view text, int (&v)[4]) {
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            if (at == end || *at != ' ') return false;
            ++at;
        }
        const auto [next, error] = std::from_chars(at, end, v[k]);
        if (error != std::errc()) return false;
        at = next;
    }
    return at == end;
}

}  // namespace

QRect room(const QRect& available, const QMargins& margins) {
    const int w = std::max(available.width() - margins.left() - margins.right(), 1);
    const int h = std::max(available.height() - margins.top() - margins.bottom(), 1);
    return QRect(available.topLeft(), QSize(w, h));
}

std::string marginsText(const QMargins& m) {
    return std::to_string(m.left()) + " " + std::to_string(m.top()) + " " + std::to_string(m.right()) + " " +
           std::to_string(m.bottom());
}

std::optional<QMargins> parseMargins(std::string_view text) {
    int v[4];
    if (!fourNumbers(text, v)) return std::nullopt;
    for (int n : v)
        if (n < 0 || n > 512) return std::nullopt;
    return QMargins(v[0], v[1], v[2], v[3]);
}

QSize minimumOn(QSize least, const QRect& available) { return least.boundedTo(available.size()); }

QRect fresh(QSize preferred, const QRect& available) {
    const QSize size = preferred.boundedTo(available.size());
    return QRect(available.topLeft() + QPoint((available.width() - size.width()) / 2,
                                              (available.height() - size.height()) / 2),
                 size);
}

QRect within(const QRect& frame, const QRect& available) {
    const QSize size = frame.size().boundedTo(available.size());
    const int x = std::clamp(frame.x(), available.x(), available.x() + available.width() - size.width());
    const int y = std::clamp(frame.y(), available.y(), available.y() + available.height() - size.height());
    return QRect(QPoint(x, y), size);
}

QRect restored(const QRect& frame, const std::vector<QRect>& screens, const QRect& fallback, QSize least) {
    // A screen that holds the frame whole shows all of it, so it is the one chosen, and
    // within() leaves the frame where it was.
    const QRect* into = &fallback;
    int64_t shown = 0;
    for (const QRect& screen : screens) {
        const QRect common = screen.intersected(frame);
        const int64_t area = int64_t(common.width()) * common.height();
        if (area > shown) {
            shown = area;
            into = &screen;
        }
    }
    return within(QRect(frame.topLeft(), frame.size().expandedTo(minimumOn(least, *into))), *into);
}

std::string text(const QRect& frame) {
    // std::to_string of an int is the same in every locale: no grouping, no other digits.
    return std::to_string(frame.x()) + " " + std::to_string(frame.y()) + " " + std::to_string(frame.width()) + " " +
           std::to_string(frame.height());
}

std::optional<QRect> parse(std::string_view text) {
    int v[4];
    if (!fourNumbers(text, v) || v[2] <= 0 || v[3] <= 0) return std::nullopt;
    // Far beyond any desktop a number is damage, and QRect's edges would overflow.
    constexpr int far = 1 << 20;
    for (int n : v)
        if (n < -far || n > far) return std::nullopt;
    return QRect(v[0], v[1], v[2], v[3]);
}

}  // namespace nolby::WindowPlace
