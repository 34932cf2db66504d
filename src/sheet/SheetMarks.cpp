/*
 * Computes the caret's blink timing and draws the typing spot's caret and handwritten prompt, one
 * page at a time. Each frame, sync() reads the spot from the model, restarts the blink clock when
 * the caret's quarter-point identity changes, and drives the prompt's fade. It has to run before
 * paint(), look(), blink() and animating(), which all read what it stored. The prompt's ink is
 * laid out again only when its text or place changes, and its bitmap is rebuilt only when the
 * device transform changes, so steady frames just copy pixels.
 */
#include "sheet/SheetMarks.h"

#include "ink/Hand.h"
#include "platform/Canvas.h"
#include "platform/Path.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace nolby {

bool SheetMarks::caretArgument = false;

// ---- Caret

double Caret::opacity(double t) {
    // Once t passes kSolid + kBlinking, blinks() is false, so the bar rests fully lit.
    if (!(t >= kSolid) || !blinks(t)) return 1;  // also before the move, and for no number
    static constexpr TimingFunction kEaseInOut{0.42, 0, 0.58, 1};
    // Example: t = 1.2 gives phase 0.7, which falls in the fade-in half, so the opacity is the
    // eased value at 0.4.
    const double phase = std::fmod(t - kSolid, 2 * kFade);
    // Out during the first half of each period, back in during the second.
    if (phase < kFade) return 1 - kEaseInOut(phase / kFade);
    return kEaseInOut((phase - kFade) / kFade);
}

// With kSteps at 4 the drawn opacity is one of 0, 0.25, 0.5, 0.75 or 1; for example, 0.6 rounds to
// 0.5.
double Caret::drawn(double t) { return std::round(opacity(t) * kSteps) / kSteps; }

double Caret::untilChange(double t) {
    if (!blinks(t)) return std::numeric_limits<double>::infinity();
    // Still inside the solid half second: wait for its end, or not at all when t is minus
    // infinity.
    if (!(t >= kSolid)) return std::isfinite(t) ? kSolid - t : 0;
    // The next moment the drawn step differs, found to the millisecond (a step lasts tens of
    // them); the end of the blinking, at the latest.
    const double now = drawn(t), end = kSolid + kBlinking;
    // Starts at the first whole millisecond strictly after t; for example, t = 0.7234 begins at
    // 0.724.
    for (double u = std::floor(t * 1000 + 1) / 1000; u < end; u += 0.001)
        if (drawn(u) != now) return u - t;
    return std::max(end - t, 0.0);
}

void Caret::draw(cairo_t* cr, double x, double y, double w, double h, double alpha) const {
    // Nothing is drawn at zero or negative opacity or size, or when any of them is NaN.
    if (!(alpha > 0) || !(w > 0) || !(h > 0)) return;
    Path bar;
    // A corner radius of half the shorter side rounds the bar's ends into a capsule.
    const double r = std::min(w, h) / 2;
    bar.addRoundedRect({x, y, w, h}, r, r);
    Color c = color;
    // Alpha above 1 is capped, so the colour's own alpha is never raised.
    c.a *= std::min(alpha, 1.0);
    draw::fillPath(cr, bar, c);
}

// ---- Spot and prompt

std::optional<SheetMarks::Spot> SheetMarks::spot(NotebookModel& model) {
    // A note being typed wins over everything else: the caret goes at its caret, with no prompt
    // and a top of 0.
    if (const auto& e = model.editing.get()) return Spot{e->page, NotebookModel::caret(*e), std::nullopt, 0};
    const NotebookModel::TutorStatus& tutor = model.tutor.get();
    // While the tutor thinks or reads, or the scribe is busy, neither caret nor prompt shows.
    if (tutor.thinking || model.scribe->busy.get() || tutor.reading) return std::nullopt;

    const NotebookModel::TypingSpot where = model.typingSpot();
    // Without a known spot the caret goes at x 29, 26 points below the page's lowest ink; with
    // one, a point right of it.
    double x = 29, y;
    if (where.spot) {
        x = where.spot->x + 1;
        y = where.spot->y;
    } else {
        y = model.lowestInk(where.page) + 26;
    }
    Spot s;
    s.page = where.page;
    // A zero-width rectangle 17.34 tall whose top sits 13.6 above the first baseline's depth below
    // y; bar() gives it its drawn width.
    s.caret = {x, y + NotebookModel::firstBaseline() - 13.6, 0, 17.34};
    // The prompt is offered only while the model reports keyboard focus.
    if (model.focused.get()) s.prompt = prompt(model);
    s.top = y;
    return s;
}

std::optional<std::string> SheetMarks::prompt(NotebookModel& model) {
    if (model.isEmptyNotebook()) {
        // An empty notebook that has a parent gets no prompt; only one without a parent asks the
        // opening question.
        if (model.nb->parent) return std::nullopt;
        return "what would you like to learn?";
    }
    const std::vector<std::string> prompts = model.fieldPrompts();
    // The base text is the first field prompt, lowercased; it is empty when the model offers none.
    const std::string base = unicode::lowercased(prompts.empty() ? std::string() : prompts.front());
    using Kind = NotebookModel::Way::Kind;
    switch (model.way().kind) {
    // For the ask way the base text is dropped entirely.
    case Kind::ask: return std::string("press return to ask");
    case Kind::next: return base + ", or press return to read on";
    default: return base;
    }
}

bool SheetMarks::hasCaretArgument(int argc, const char* const* argv) {
    // Null entries in argv are skipped; an exact match at any position sets it.
    for (int i = 0; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], kCaretArgument) == 0) return true;
    return false;
}

std::string SheetMarks::caretIdentity(const Rect& caret) {
    const auto quarter = [](double v) -> long long {
        // Truncation toward zero means x 10.3 and 10.4 both give 41 and so share an identity,
        // while 10.5 gives 42.
        const double q = std::trunc(v * 4);
        // Beyond the whole numbers a long long holds (or no number at all): 0.
        if (!(std::fabs(q) < 9.2e18)) return 0;
        return static_cast<long long>(q);
    };
    return std::to_string(quarter(caret.x)) + " " + std::to_string(quarter(caret.y));
}

// ---- Frames

const std::optional<SheetMarks::Spot>& SheetMarks::sync(NotebookModel& model, double now) {
    spot_ = spot(model);
    if (spot_) {
        std::string id = caretIdentity(spot_->caret);
        // The first sync always starts the blink clock at `now`.
        if (id != caretId_ || !synced_) {
            caretId_ = std::move(id);
            caretSince_ = now;
        }
    }
    const bool prompted = spot_ && spot_->prompt;
    // On the first sync the fade is rebuilt from the current state instead of being set at `now`.
    if (!synced_) promptShown_ = Presence(kPromptFade, TimingFunction::easeOut(), prompted);
    else promptShown_.set(prompted, now);
    // Laid out only while prompted; once the spot goes, the old key and ink stay, so paint() can
    // fade the prompt out where it was.
    if (prompted) layPrompt(model, *spot_);
    synced_ = true;
    return spot_;
}

void SheetMarks::layPrompt(NotebookModel& model, const Spot& spot) {
    const double x = spot.caret.minX() + 3;
    // The prompt's width runs from x to 24 points inside the page's right edge.
    PromptKey key{*spot.prompt, x, spot.top, model.nb->pageW - 24 - x, spot.page};
    // Same text and same place: the existing ops and bitmap are kept.
    if (promptKey_ == key) return;
    // Seeded the same every time, so the prompt always has the same shape.
    Hand hand(5);
    promptOps_ = hand.write(key.text, key.x, key.top, key.width, kPromptSize, kPromptColor, Faces::Face::hand,
                            std::nullopt, Hand::Align::left, true, std::nullopt, 0, 0, 0.5)
                     .ops;
    promptBounds_ = InkOp::boundsOf(promptOps_);
    // Dropping the bitmap makes paintPrompt() rebuild it from the new ops.
    promptImage_.reset();
    promptKey_ = std::move(key);
}

bool SheetMarks::caretVisible(NotebookModel& model, bool active) const {
    // Keyboard focus is always required; the active window is required as well unless the launch
    // argument is set.
    return model.focused.get() && (active || caretArgument);
}

void SheetMarks::paint(cairo_t* cr, NotebookModel& model, int page, const PageGeometry& geo, bool active, double now) {
    if (!cr || !geo.drawable()) return;
    // The prompt fades out where it was, even after the spot went.
    const double shown = promptShown_.amount(now);
    // Tested against the last laid-out key, not the current spot, so a fade-out carries on on the
    // page it began on.
    if (shown > 0 && promptKey_ && promptKey_->page == page && !promptOps_.empty()) {
        draw::Saved saved(cr);
        // Page points are placed by the horizontal shift geo.ox and the uniform scale geo.s; if
        // either call fails, the prompt is skipped.
        if (draw::translate(cr, geo.ox, 0) && draw::scale(cr, geo.s, geo.s)) paintPrompt(cr, std::min(shown, 1.0));
    }
    if (!spot_ || spot_->page != page || !caretVisible(model, active)) return;
    const Rect b = bar(spot_->caret, geo);
    // The blink is timed from caretSince_, which sync() and wake() reset.
    Caret{Ink::learner}.draw(cr, b.x, b.y, b.w, b.h, Caret::drawn(now - caretSince_));
}

void SheetMarks::paintPrompt(cairo_t* cr, double alpha) {
    // Where the prompt falls in device pixels: its bitmap is made there once and copied in
    // every frame after, so the caret's blink (which redraws the bar beside the prompt)
    // never writes its glyphs again.
    double x1 = promptBounds_.minX(), y1 = promptBounds_.minY(), x2 = promptBounds_.maxX(), y2 = promptBounds_.maxY();
    cairo_user_to_device(cr, &x1, &y1);
    cairo_user_to_device(cr, &x2, &y2);
    const double left = std::floor(std::min(x1, x2)), top = std::floor(std::min(y1, y2));
    const double w = std::ceil(std::max(x1, x2)) - left, h = std::ceil(std::max(y1, y2)) - top;
    // No bitmap is made under one pixel or above 8192 on a side, and NaN sizes fail this test too.
    if (!(w >= 1 && h >= 1 && w <= 8192 && h <= 8192)) return;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Keeping the translation relative to the whole-pixel corner lets a move by whole device
    // pixels reuse the bitmap, since only left and top change.
    PromptPlace place{m.xx, m.yx, m.xy, m.yy, m.x0 - left, m.y0 - top};
    if (!promptImage_ || promptPlace_ != place) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
        cairo_t* c = cairo_create(s);
        // The ops are drawn at alpha 1 under the stored transform; the fade is applied only when
        // copying.
        const cairo_matrix_t at{place.xx, place.yx, place.xy, place.yy, place.x0, place.y0};
        cairo_set_matrix(c, &at);
        for (const InkOpRef& op : promptOps_)
            if (op) op->draw(c, 1);
        cairo_destroy(c);
        cairo_surface_flush(s);
        promptImage_ = Image::adopt(s);
        promptPlace_ = place;
    }
    draw::Saved saved(cr);
    // With the identity matrix the bitmap is placed in device space at its whole-pixel corner,
    // with no resampling.
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, promptImage_->surface(), left, top);
    cairo_paint_with_alpha(cr, alpha);
}

Rect SheetMarks::bar(const Rect& caret, const PageGeometry& geo) {
    const double s = geo.s;
    // The bar is at least 1.6 wide: scale 1.1 gives 1.65, while scale 0.8 would give 1.2 and is
    // raised to 1.6. Only x carries geo.ox.
    return {geo.ox + s * caret.minX(), s * caret.minY(), std::max(s * 1.5, 1.6), s * caret.height()};
}

std::optional<SheetMarks::Blink> SheetMarks::blink(NotebookModel& model, bool active, double now) const {
    if (!spot_ || !caretVisible(model, active) || !Caret::blinks(now - caretSince_)) return std::nullopt;
    // `wait` is how long the caller can go before the bar needs repainting.
    return Blink{spot_->page, spot_->caret, Caret::untilChange(now - caretSince_)};
}

SheetMarks::Look SheetMarks::look(NotebookModel& model, bool active, double now) const {
    Look l;
    const double shown = promptShown_.amount(now);
    // The same conditions as paint()'s prompt test, minus the page, so equal looks draw alike.
    if (shown > 0 && promptKey_ && !promptOps_.empty()) {
        l.promptPage = promptKey_->page;
        l.promptText = promptKey_->text;
        l.promptBounds = promptBounds_;
        l.promptAlpha = std::min(shown, 1.0);
    }
    if (spot_ && caretVisible(model, active)) {
        l.caretPage = spot_->page;
        l.caret = spot_->caret;
        l.caretAlpha = Caret::drawn(now - caretSince_);
    }
    return l;
}

Rect SheetMarks::covered(const Look& look, int page, const PageGeometry& geo) {
    Rect r = Rect::null();
    if (!geo.drawable()) return r;
    if (look.promptPage == page && !look.promptBounds.isNull()) {
        // Standardized first, so a rectangle with negative width or height still covers the right
        // area.
        const Rect b = look.promptBounds.standardized();
        // The prompt's bitmap covers every pixel its ink touches: a pixel more all round.
        r = r.united(Rect{geo.ox + geo.s * b.x, geo.s * b.y, geo.s * b.w, geo.s * b.h}.insetBy(-2, -2));
    }
    // The caret's bar gets the same 2-point margin.
    if (look.caretPage == page) r = r.united(bar(look.caret, geo).insetBy(-2, -2));
    return r;
}

bool SheetMarks::animating(NotebookModel& model, bool active, double now) const {
    // A fade in progress keeps frames coming even when no caret is visible.
    if (promptShown_.animating(now)) return true;
    return spot_ && caretVisible(model, active) && Caret::blinks(now - caretSince_);
}

}  // namespace nolby
