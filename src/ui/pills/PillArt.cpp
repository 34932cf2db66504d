/*
 * Measures the two pills and draws them with cairo. Each make() lays its pieces left to right on
 * one row, centring each vertically with rowItem, and records their rectangles and the capsule's
 * total size. The matching draw() paints the glass capsule first and then each piece at its
 * recorded rectangle, fading a held button. Because the widgets hit-test the same rectangles,
 * drawing and clicking always agree. Placement::place stacks the finished sizes from the bottom of
 * an area upwards.
 */
#include "ui/pills/PillArt.h"

#include "ink/Mag.h"
#include "ink/mag/Symbols.h"
#include "platform/Blur.h"
#include "platform/Canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nolby::pills {

namespace {

// League Spartan stands in for the rounded system face: its medium and semibold cuts are
// families of their own, so fontconfig finds them by name.
constexpr const char* kRegular = "League Spartan";

constexpr Color kText = Color::hex(0x1d1d1f);
constexpr Color kAccent = Color::hex(0x0a6cdf);
constexpr Color kSecondary = Color::hex(0x6e6e73);
constexpr Color kWarning = Color::hex(0xff9500);

// Returns a size-to-font maker for chrome::block; it captures the pointer, not the characters, so
// the name must outlive it, as the string literal kRegular does.
chrome::FontAt family(const char* name) {
    return [name](double size) { return Mag::systemFont(name, size); };
}

// Lays text out as a single line in the named face, no wider than maxWidth; the buttons pass
// infinity so they keep their full width.
chrome::Block oneLine(std::string_view text, const char* name, double size, double maxWidth) {
    return chrome::single(text, *Mag::systemFont(name, size), 0, maxWidth);
}

// A rectangle of a given size centred vertically on a row.
Rect rowItem(double x, double rowTop, double rowHeight, double w, double h) {
    // Example: rowTop 10, rowHeight 20 and h 14 give y = 10 + 3 = 13.
    return {x, rowTop + (rowHeight - h) / 2, w, h};
}

void capsulePath(cairo_t* cr, const Rect& r) {
    // Half the shorter side makes each end a half circle: a 100×30 rectangle gives radius 15, with
    // arc centres at (85, 15) and (15, 15); cairo_arc's joining line forms the bottom edge and
    // cairo_close_path the top one.
    const double radius = std::min(r.w, r.h) / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.x + r.w - radius, r.y + radius, radius, -std::numbers::pi / 2, std::numbers::pi / 2);
    cairo_arc(cr, r.x + radius, r.y + radius, radius, std::numbers::pi / 2, 3 * std::numbers::pi / 2);
    cairo_close_path(cr);
}

// The drawn stand-in for the platform's glass: a soft shadow, a milky translucent body that
// lets the page show through, a brighter top edge and a faint outline.
void glass(cairo_t* cr, Size size) {
    // The negated tests also reject NaN sizes, not only zero or negative ones.
    if (!(size.width > 0) || !(size.height > 0)) return;
    const Rect r{0, 0, size.width, size.height};
    // The shadow's box is 2 points larger on each side, but its shape is the capsule itself,
    // filled by the callback.
    drawShadow(cr, {-2, -2, size.width + 4, size.height + 4}, Color::hex(0x000000, 0.16), 7, 0, 3,
               [&](cairo_t* c) {
                   capsulePath(c, r);
                   cairo_fill(c);
               });
    // Restores the cairo state at the end of the scope, so this source and line width do not carry
    // over into the text drawn next.
    draw::Saved saved(cr);
    capsulePath(cr, r);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, 0, 0, size.height);
    cairo_pattern_add_color_stop_rgba(body, 0, 1, 1, 1, 0.86);
    cairo_pattern_add_color_stop_rgba(body, 1, 0.97, 0.97, 0.98, 0.78);
    cairo_set_source(cr, body);
    // Keeps the path for the outline stroke that follows; the pattern can be destroyed once set,
    // because cairo keeps its own reference.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    draw::setColor(cr, Color::hex(0x000000, 0.10));
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
    // A 1-point rim reaches 0.5 either side of this path, so it covers 0.25 to 1.25 points in from
    // the edge, just inside the half-point outline.
    const Rect inner{0.75, 0.75, size.width - 1.5, size.height - 1.5};
    capsulePath(cr, inner);
    cairo_pattern_t* rim = cairo_pattern_create_linear(0, 0, 0, size.height);
    cairo_pattern_add_color_stop_rgba(rim, 0, 1, 1, 1, 0.95);
    // The rim is brightest at the top, faintest halfway down and partly bright again at the
    // bottom.
    cairo_pattern_add_color_stop_rgba(rim, 0.5, 1, 1, 1, 0.15);
    cairo_pattern_add_color_stop_rgba(rim, 1, 1, 1, 1, 0.45);
    cairo_set_source(cr, rim);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_pattern_destroy(rim);
}

// A filled warning triangle with rounded corners and a white exclamation mark.
void warning(cairo_t* cr, const Rect& r) {
    draw::Saved saved(cr);
    // Filling and then stroking the same path with round joins 2×inset wide rounds the corners,
    // while the stroke's outer edge comes back out to r's bounds.
    const double inset = 1.2;
    cairo_new_path(cr);
    cairo_move_to(cr, r.x + r.w / 2, r.y + inset);
    cairo_line_to(cr, r.x + r.w - inset, r.y + r.h - inset);
    cairo_line_to(cr, r.x + inset, r.y + r.h - inset);
    cairo_close_path(cr);
    draw::setColor(cr, kWarning);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, inset * 2);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
    // The bar's width is 13% of the icon's width; the bar runs from 36% to 62% of the height with
    // round caps, and the dot sits at 79%.
    const double cx = r.x + r.w / 2, stroke = r.w * 0.13;
    draw::setColor(cr, Color::hex(0xffffff));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, stroke);
    cairo_move_to(cr, cx, r.y + r.h * 0.36);
    cairo_line_to(cr, cx, r.y + r.h * 0.62);
    cairo_stroke(cr);
    cairo_arc(cr, cx, r.y + r.h * 0.79, stroke * 0.62, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
}

// A held button keeps 45% of its alpha: an opaque colour drops to 0.45.
Color pressedIf(Color c, bool pressed) { return pressed ? c.withAlpha(c.a * 0.45) : c; }

}  // namespace

NoticeArt NoticeArt::make(std::string_view text, std::string_view action, double maxWidth, bool closes) {
    NoticeArt a;
    a.closes = closes;
    // The button is laid out first and never limited, so its width is known before the message's
    // room is worked out.
    a.action = oneLine(action, Mag::kFuturaBoldStandIn, textSize, std::numeric_limits<double>::infinity());
    const double closeW = closes ? spacing + closeSize : 0;
    // Example: maxWidth 640 with a 40-point button and a close button (closeW 14 + 12 = 26) leaves
    // 640 − 32 − 14 − 40 − 26 = 528; the value is never negative.
    const double room = std::max(0.0, maxWidth - 2 * padX - spacing - a.action.width() - closeW);
    a.text = oneLine(text, Mag::kFuturaMediumStandIn, textSize, room);
    const double rowH = std::max({a.text.height(), a.action.height(), closes ? closeSize : 0.0});
    const double textW = a.text.width(), actionW = a.action.width();
    // The measured text width is used, so a short message gives a capsule narrower than maxWidth.
    a.size = {2 * padX + textW + spacing + actionW + closeW, rowH + 2 * padY};
    a.textRect = rowItem(padX, padY, rowH, textW, a.text.height());
    a.actionRect = rowItem(padX + textW + spacing, padY, rowH, actionW, a.action.height());
    // Without a close button, closeRect keeps its default, empty value.
    if (closes) a.closeRect = rowItem(a.actionRect.x + actionW + spacing, padY, rowH, closeSize, closeSize);
    return a;
}

void NoticeArt::draw(cairo_t* cr, Press pressed) const {
    if (!cr) return;
    glass(cr, size);
    chrome::fill(cr, text, textRect.x, textRect.y, kText);
    // Press::first fades the button and Press::second fades the close mark.
    chrome::fill(cr, action, actionRect.x, actionRect.y, pressedIf(kAccent, pressed == Press::first));
    if (closes)
        symbols::draw(cr, symbols::Symbol::xmark, {closeRect.x + closeRect.w / 2, closeRect.y + closeRect.h / 2},
                      closeSize, 0.75, pressedIf(kSecondary, pressed == Press::second));
}

ErrorArt ErrorArt::make(std::string_view text, bool whole, bool retry) {
    ErrorArt a;
    // At text size 13 the icon is 15.6 points wide and 13.65 tall.
    const double iconW = textSize * 1.2, iconH = textSize * 1.05;
    const double closeW = closeSize;
    a.retries = retry;
    // Without retry this is the layout of an empty string, and its height still takes part in
    // rowH.
    a.retry = oneLine(retry ? "Retry" : "", Mag::kFuturaBoldStandIn, retrySize, std::numeric_limits<double>::infinity());
    // The text takes what is left of the widest pill once the icon and both buttons have
    // their room, so "Retry" and the close button always stay visible.
    const double width = whole ? wholeWidth : maxWidth;
    const double retryW = retry ? a.retry.width() + spacing : 0;
    // Example, not whole: 270 − 28 − 15.6 − (35 + 8) − 12 − 16 = 155.4 for a 35-point "Retry"; the
    // room is never below 1.
    const double room = std::max(1.0, width - 2 * padX - iconW - retryW - closeW - 2 * spacing);
    a.text = chrome::block(text, family(kRegular), textSize, 0, room, whole ? wholeLines : maxLines, 1);
    // Capped at the room in case the block measures wider than it was allowed.
    const double textW = std::min(a.text.width(), room);
    const double rowH = std::max({iconH, a.text.height(), a.retry.height(), closeW});
    double x = padX;
    a.iconRect = rowItem(x, padY, rowH, iconW, iconH);
    x += iconW + spacing;
    a.textRect = rowItem(x, padY, rowH, textW, a.text.height());
    x += textW + spacing;
    // Without retry this rectangle has zero width and x does not advance, so the close button
    // follows the text's trailing spacing directly.
    a.retryRect = rowItem(x, padY, rowH, retry ? a.retry.width() : 0, a.retry.height());
    x += retryW;
    a.closeRect = rowItem(x, padY, rowH, closeW, closeW);
    // The width is the running x plus the close button and the right padding, so it is the sum of
    // every piece and gap in the row.
    a.size = {x + closeW + padX, rowH + 2 * padY};
    return a;
}

void ErrorArt::draw(cairo_t* cr, Press pressed) const {
    if (!cr) return;
    glass(cr, size);
    warning(cr, iconRect);
    chrome::fill(cr, text, textRect.x, textRect.y, kText);
    // "Retry" is drawn only when offered; the close mark is always drawn.
    if (retries) chrome::fill(cr, retry, retryRect.x, retryRect.y, pressedIf(kAccent, pressed == Press::first));
    symbols::draw(cr, symbols::Symbol::xmark, {closeRect.x + closeRect.w / 2, closeRect.y + closeRect.h / 2},
                  closeSize, 0.75, pressedIf(kSecondary, pressed == Press::second));
}

Placement Placement::place(Size area, std::optional<Size> error, std::optional<Size> notice) {
    Placement p;
    // Each stack call puts a pill's bottom at bottomEdge, centred across the area, then lifts
    // bottomEdge by its height plus gap. Example: area 800×600 with a 300×40 notice puts the
    // notice at (250, 542), and a 56-tall error then goes at y = 532 − 56 = 476; a lone error
    // takes the lowest place.
    double bottomEdge = area.height - bottom;
    auto stack = [&](const Size& s) {
        const Rect r{(area.width - s.width) / 2, bottomEdge - s.height, s.width, s.height};
        bottomEdge = r.y - gap;
        return r;
    };
    // The column is laid from the bottom up: the notice lowest, the error above it.
    if (notice) p.notice = stack(*notice);
    if (error) p.error = stack(*error);
    return p;
}

}  // namespace nolby::pills
