#pragma once
// Where a window opens and how small it may get, on the screens connected now. One rule for
// the desk and the issue windows: a window is never larger than the screen it opens on (a
// 1366 × 768 laptop, 1600 × 900 at 1.25, 1080p at 2× are all smaller than our default
// sizes), and a place remembered from an earlier run is kept only while a screen still
// holds it. Rectangles are in Qt's logical pixels, screens given by their available
// geometry (without panels and docks). A window's place is its frame's top-left corner (title
// bar included, where moving a window puts it) and the size of what it shows: its frame, as
// the window manager or the window's own decorations draw it, lies around that size, and the
// whole frame must fit the screen. No widgets here: the windows apply what this decides.

#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolby::WindowPlace {

// The room a window's place has on a screen's `available` area when its frame has `margins`:
// the area less the frame's width and height, at its top-left corner. Every rule below takes
// this room for a screen, and the whole frame then fits the screen.
QRect room(const QRect& available, const QMargins& margins);

// The frame's margins as the settings keep them, "left top right bottom", and back: none
// unless four whole numbers from 0 to 512.
std::string marginsText(const QMargins& margins);
std::optional<QMargins> parseMargins(std::string_view text);

// The smallest a window may get on a screen: `least`, each side cut to the screen's.
QSize minimumOn(QSize least, const QRect& available);

// A window opening without a remembered place: `preferred`, each side cut to the screen's,
// centred on it.
QRect fresh(QSize preferred, const QRect& available);

// `frame` moved as little as it takes (and cut where it is larger) to lie within `available`.
QRect within(const QRect& frame, const QRect& available);

// A frame remembered from an earlier run, on the screens connected now: kept as it was when
// one of them holds it whole; else brought into the screen that shows the most of it, or,
// when none shows any of it (a screen unplugged since), into `fallback`. Never smaller than
// `least` where the screen has room for that.
QRect restored(const QRect& frame, const std::vector<QRect>& screens, const QRect& fallback, QSize least);

// The frame as the settings keep it, "x y width height" in whole logical pixels.
std::string text(const QRect& frame);
// Back from that text: none unless it is four whole numbers (none beyond a million or so)
// with a width and height above 0.
std::optional<QRect> parse(std::string_view text);

}  // namespace nolby::WindowPlace
