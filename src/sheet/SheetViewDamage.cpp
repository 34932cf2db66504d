// What changed on the sheet between two frames, and one frame drawn from it into a kept
// picture. Pages tell what their ink reveals; the caret, the prompt and the selection are
// compared by look and place; a scroll, a new size or layout moves everything.
#include "sheet/SheetView.h"

#include <cmath>

namespace nolby {

namespace {

// What changed between two frames of one slice whose page stayed in place: the bands it
// gained or lost at its top and bottom, where the page draws anything (elsewhere in them
// the paper shows, in the slice or out of it).
void bands(Damage& d, const Rect& before, const Rect& after, const Rect& drawn) {
    const double x = std::min(before.minX(), after.minX()), w = std::max(before.maxX(), after.maxX()) - x;
    if (before.minY() != after.minY())
        d.add(Rect{x, std::min(before.minY(), after.minY()), w, std::fabs(before.minY() - after.minY())}.intersected(drawn));
    if (before.maxY() != after.maxY())
        d.add(Rect{x, std::min(before.maxY(), after.maxY()), w, std::fabs(before.maxY() - after.maxY())}.intersected(drawn));
}

}  // namespace

Damage SheetView::damage(double now) {
    Damages d = damages(now);
    // What the picture kept under the pen's stroke holds changed where the part under did.
    under_.forget(d.under, env_.displayScale);
    d.under.add(d.over);
    return d.under;
}

SheetView::Damages SheetView::damages(double now) {
    const Rect v = visible();
    // Where the view lies down the sheet is not part of its whole look: a scroll moves what
    // draws anything over paper that stays put, and only that changes (below).
    WholeLook look{Rect{v.x, 0, v.w, v.h}, bool(layout_), 0, 0, 0, 0, env_.displayScale, headHeight_};
    if (layout_) {
        look.scale = layout_->scale;
        look.x = layout_->x;
        look.width = layout_->width;
        look.head = layout_->head;
    }
    bool all = !wholeLook_ || !(*wholeLook_ == look) || !(now >= damagedAt_);
    wholeLook_ = look;
    const double last = damagedAt_;  // what still changed after it has changed by now
    damagedAt_ = now;

    // Under: the paper, the head and each page's written ink; over: what is drawn on top of
    // them (the pages' strokes being drawn, notes, signs, the caret and prompt, the selection).
    Damages out;
    Damage& d = out.under;
    auto m = lockModel();
    const double top = drawnTop();
    // Slices that came, went, moved or grew (the layout changes as the ink grows): where
    // they were and are, or only the bands they gained or lost while their page stayed put.
    std::map<int, Shown> shown;
    for (const auto& [page, h] : hosts_)
        if (layout_) shown[page] = Shown{h.frame.offsetBy(0, -top), h.origin(layout_->scale)};
    for (const auto& [page, was] : shown_) {
        const auto is = shown.find(page);
        if (is == shown.end()) {
            d.add(was.frame);
        } else if (!(is->second.origin == was.origin)) {
            d.add(was.frame);
            d.add(is->second.frame);
        } else if (!(is->second.frame == was.frame)) {
            // What the page drew at the last frame and will draw now (it changes below).
            const PagePainter* p = painter(page);
            Rect drawn = p ? p->drawnArea() : Rect::null();
            drawn = drawn.isNull() ? drawn : drawn.offsetBy(was.origin.x, was.origin.y - top);
            bands(d, was.frame, is->second.frame, drawn);
        }
    }
    for (const auto& [page, is] : shown)
        if (!shown_.count(page)) d.add(is.frame);
    shown_ = std::move(shown);

    // Every painter takes its damage, in view or not, so that each knows what it last drew.
    for (auto& [page, h] : hosts_) {
        const PagePainter::Damages pd = h.painter->damages(now);
        if (!layout_ || !h.frame.intersects(v.offsetBy(0, top - v.minY()))) continue;
        const Point origin = h.origin(layout_->scale);
        const Rect clip = h.frame.offsetBy(0, -top);
        d.add(pd.under, origin.x, origin.y - top, clip);
        out.over.add(pd.over, origin.x, origin.y - top, clip);
    }
    const auto finished = [&] {
        if (all) out = {Damage::all(), Damage::all()};
        return out;
    };
    if (!m || !layout_) {
        inkShown_.clear();
        shownTop_ = top;
        return finished();
    }
    const SheetLayout& l = *layout_;

    // What draws anything but paper, in the view: each page's ink within its slice, and the
    // head. A scroll changes the view there, where it was and where it is now, and nowhere
    // else (the marks and the selection are compared by place below).
    std::vector<Rect> ink;
    for (const auto& [page, h] : hosts_) {
        const Rect frame = h.frame.offsetBy(0, -top);
        const Rect drawn = h.painter->drawnArea();
        if (drawn.isNull() || !frame.intersects(Rect{0, 0, v.w, v.h})) continue;
        const Point origin = h.origin(l.scale);
        const Rect r = drawn.offsetBy(origin.x, origin.y - top).intersected(frame);
        if (!r.isNull()) ink.push_back(r);
    }
    if (head_ && headHeight_ > 0 && top < headHeight_) ink.push_back(Rect{l.x, -top, l.columnWidth(), headHeight_});
    const bool scrolled = top != shownTop_;
    if (scrolled) {
        for (const Rect& r : inkShown_) d.add(r);
        for (const Rect& r : ink) d.add(r);
    }
    inkShown_ = std::move(ink);

    if (headChanged_ || (head_ && now > last && head_->animating(last))) d.add(Rect{l.x, -top, l.columnWidth(), headHeight_});
    headChanged_ = false;

    const bool active = host_ && host_->windowActive();
    marks_.sync(*m, now);
    const SheetMarks::Look marks = marks_.look(*m, active, now);
    Rect marksAt = Rect::null();
    for (const auto& [page, h] : hosts_) {
        const Rect r = SheetMarks::covered(marks, page, h.painter->view().geometry());
        if (r.isNull()) continue;
        const Point origin = h.origin(l.scale);
        marksAt = marksAt.united(r.offsetBy(origin.x, origin.y - top).intersected(h.frame.offsetBy(0, -top)));
    }
    if (!(marks == marksLook_) || !(marksAt == marksAt_)) {
        out.over.add(marksAt_);
        out.over.add(marksAt);
    }
    marksLook_ = marks;
    marksAt_ = marksAt;

    const Color color = host_ ? host_->selectionColor(active && firstResponder_) : Color{0.8, 0.8, 0.8, 1};
    if (scrolled || highlight_ != highlightShown_ || (!highlight_.empty() && !(color == highlightColor_))) {
        // The rounded lines are filled within their rectangles.
        for (const Rect& r : highlightShown_) out.over.add(r.offsetBy(0, -shownTop_));
        for (const Rect& r : highlight_) out.over.add(r.offsetBy(0, -top));
    }
    highlightShown_ = highlight_;
    highlightColor_ = color;
    shownTop_ = top;
    return finished();
}

std::vector<PixelBox> SheetView::drawFrame(cairo_surface_t* frame, double now, bool kept) {
    if (!frame || cairo_surface_status(frame) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(frame) != CAIRO_SURFACE_TYPE_IMAGE)
        return {};
    Damage d = damage(now);
    if (!kept) d = Damage::all();
    const double k = env_.displayScale;
    // The paper covers every pixel of the view: nothing need be cleared first.
    if (d.whole() || !keepsUnder()) {
        // Everything changed (a new size or scale): what was kept under goes stale, and is
        // drawn again tile by tile only when a frame needs a tile of it.
        return redraw(frame, k, d, [&](cairo_t* cr) { paintInside(cr, now); }, false);
    }
    // Each tile: the part under from the kept picture (drawn into it first when it changed),
    // the part over drawn on top, both on the tile's clip as a tile of a whole frame is.
    const std::vector<PixelBox> tiles =
        d.tiles(k, cairo_image_surface_get_width(frame), cairo_image_surface_get_height(frame));
    for (const PixelBox& b : tiles) {
        const bool copied = under_.copy(frame, b, k, [&](cairo_t* cr) { draw(cr, now, true, Part::under); });
        redraw(frame, k, std::vector<PixelBox>{b}, [&](cairo_t* cr) { draw(cr, now, true, copied ? Part::over : Part::all); },
               false);
    }
    return tiles;
}

bool SheetView::keepsUnder() const {
    // Slices meet on whole pixels only at a whole number of pixels a point; elsewhere a pixel
    // they share would take the part over one slice before the part under the next.
    const double k = env_.displayScale;
    return !FrameDrawing::asBefore && std::isfinite(k) && k >= 1 && k == std::round(k);
}

void SheetView::drawWhole(cairo_surface_t* frame, double now) {
    redraw(frame, env_.displayScale, Damage::all(), [&](cairo_t* cr) { paint(cr, now); });
}

}  // namespace nolby
