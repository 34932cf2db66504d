// What changed on a page between two frames: the stage tells for its ink; the parts drawn
// over the ink are compared by value and place; anything that moves the whole picture (the
// view, its size, scale, paper) changes all of it.
#include "page/PagePainter.h"

#include <cmath>

namespace nolby {

namespace {

// A rectangle of page points where a page placed by `g` shows it, grown by `pad` view points.
Rect inView(const Rect& r, const PageGeometry& g, double pad) {
    if (r.isNull()) return r;
    const Rect s = r.standardized();
    return Rect{g.ox + g.s * s.x, g.s * s.y, g.s * s.w, g.s * s.h}.insetBy(-pad, -pad);
}

}  // namespace

PagePainter::Parts PagePainter::partsAt(double now) const {
    Parts p;
    const PageGeometry g = view_.geometry();
    p.stroke = liveInk_.area();
    if (note_) {
        const Rect ink = InkOp::boundsOf(noteOps_);
        // Round caps and antialiasing reach a little past an operation's bounds.
        p.note = inView(ink.insetBy(-2, -2), g, 2);
    }
    if (sweep_ && sweepShown_.visible(now)) {
        // Each underline runs from 2 points before the line to 2 after it, 3.5 to 5.1 points
        // below it, 1.6 points thick.
        Rect lines = Rect::null();
        for (const Rect& l : sweep_->lines) {
            const Rect s = l.standardized();
            lines = lines.united({s.x - 4, s.y + s.h, s.w + 8, 8});
        }
        if (!lines.isNull())
            p.sweep = Rect{sweep_->origin.x + sweep_->scale * lines.x, sweep_->origin.y + sweep_->scale * lines.y,
                           sweep_->scale * lines.w, sweep_->scale * lines.h}
                          .insetBy(-2, -2);
    }
    // The mark keeps inside its frame (scaled down about its centre while it enters), its
    // strokes 2 points wide.
    if (thinking_ && thinkingShown_.visible(now)) p.thinking = thinking_->frame.insetBy(-3, -3);
    return p;
}

Damage PagePainter::damage(double now) {
    Damages d = damages(now);
    d.under.add(d.over);
    return d.under;
}

PagePainter::Damages PagePainter::damages(double now) {
    sync(now);
    const bool moved = now > damagedAt_;
    bool all = !whole_ || !(now >= damagedAt_);

    const Whole whole{view_, env_.displayScale, view_.viewSize(), view_.geometry(), layerReads_};
    if (!(whole_ == whole)) all = true;
    whole_ = whole;

    // The paper: its fields and the cover band's look (every frame of the band's arrival).
    const std::optional<PaperView> paper = view_.paperView();
    if (view_.ground || paper) {
        BackLook look{paper, view_.ground, {}, std::nullopt, 1};
        if (paper && paper->opener() && env_.press) {
            const CoverBand::Look l = band_.look(*env_.press, paper->notebook.id, now);
            look.shown = l.shown;
            look.leaving = l.leaving;
            look.progress = l.progress;
        }
        if (!(backLook_ == look)) all = true;
        backLook_ = std::move(look);
    } else if (backLook_) {
        all = true;
        backLook_.reset();
    }

    Damages out;
    if (stage_) out.under.add(stage_->damage(now));

    Damage& d = out.over;
    const Parts p = partsAt(now);
    auto both = [&d](const Rect& before, const Rect& after) {
        d.add(before);
        d.add(after);
    };
    // The pen stroke in progress: only what its last samples changed.
    d.add(strokeChanged_);
    strokeChanged_ = Rect::null();
    if (!(note_ == noteShown_)) both(parts_.note, p.note);
    // What still changed after the last frame has changed by now.
    const double last = damagedAt_;
    const bool sweepMoving =
        moved && (sweepShown_.animating(last) || (sweep_ && sweepShown_.visible(last) && sweep_->animating(last)));
    if (!(sweep_ == sweepValue_) || !(parts_.sweep == p.sweep) || sweepMoving) both(parts_.sweep, p.sweep);
    // The thinking mark turns for as long as it shows.
    if (!(parts_.thinking == p.thinking) || (moved && !p.thinking.isNull())) both(parts_.thinking, p.thinking);

    parts_ = p;
    noteShown_ = note_;
    sweepValue_ = sweep_;
    damagedAt_ = now;
    if (all) out = {Damage::all(), Damage::all()};
    return out;
}

Rect PagePainter::drawnArea() const {
    if (!whole_) return Rect::null();
    if (backLook_ || !view_.live) return Rect{0, 0, whole_->size.width, whole_->size.height};
    Rect r = parts_.stroke.united(parts_.note).united(parts_.sweep).united(parts_.thinking);
    if (stage_)
        if (const Footprint* f = stage_->footprint()) r = r.united(f->extent);
    return r;
}

}  // namespace nolby
