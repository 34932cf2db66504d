/*
 * Lays out and draws the head above a sheet's first page, and keeps one laid-out copy that is
 * rebuilt only when what the head reads has changed. The constructor subscribes to the notebook,
 * to the library's notebooks and, when the press is a Press, to this notebook's cover; each of
 * these calls refresh. refresh fetches the cover and gathers Inputs. When those differ from the
 * last ones, it runs layOut, which picks issue or dive content, moves it kTop down and adds the
 * rule, then reports a new height and calls changed. draw and drawOver paint that stored layout
 * with cairo, and the cover strip goes first through underlay.
 */
#include "sheet/SheetHead.h"

#include "ink/J.h"
#include "ink/Mag.h"
#include "ink/mag/Grain.h"
#include "platform/Canvas.h"
#include "platform/Unicode.h"
#include "press/Press.h"
#include "sheet/SheetChromeGlass.h"

#include <algorithm>
#include <cmath>

namespace nolby {

namespace {

// "Futura-Bold" through its system stand-in.
std::shared_ptr<const Font> futuraBold(double size) { return Mag::systemFont(Mag::kFuturaBoldStandIn, size); }

// The display face at a size, its optical size following the size.
chrome::FontAt fraunces(double weight) {
    // Each call gives its own callable with a fixed weight. The optical axis is clamped to 9–144,
    // so a 46·k title at k = 1 sets opsz 46, and a 200-point size would set 144.
    return [weight](double size) {
        return Mag::ct(Mag::Face::fraunces, size,
                       {{"wght", weight}, {"SOFT", 100}, {"opsz", std::clamp(size, 9.0, 144.0)}, {"WONK", 1}});
    };
}

// Text wrapped to the width in at most `lines` lines, the last cut short with "…".
chrome::Block wrapped(const std::string& text, const chrome::FontAt& font, double size, double kern, double width,
                      size_t lines) {
    return chrome::block(text, font, size, kern, width, lines, 1);
}

// A single line at the font's size, cut short to `width`.
chrome::Block oneLine(const std::string& text, const Font& font, double tracking, double width) {
    return chrome::single(text, font, tracking, width);
}

// The spacer between the kicker's two ends keeps at least this much room.
constexpr double kSpacerMin = 8;

// How far below its top the close button's symbol sits on the text baseline: the symbol
// is centred in the button, its baseline half its cap height below the centre.
constexpr double kCloseBaseline = SheetHead::kClose / 2 + 4;

}  // namespace

SheetHead::SheetHead(std::shared_ptr<NotebookModel> model, double width, double scale, std::function<void()> close,
                     std::function<void(double)> height, Sources sources)
    : model_(std::move(model)),
      width_(width),
      scale_(scale),
      close_(std::move(close)),
      height_(std::move(height)),
      sources_(std::move(sources)) {
    // The subscriptions are kept in members next to the head, and each callback captures this, so
    // any change of the notebook model's value runs refresh.
    if (model_) watchNotebook_ = model_->nb.observe([this] { refresh(); });
    if (sources_.library) watchLibrary_ = sources_.library->notebooks.observe([this] { refresh(); });
    // Only this notebook's cover: other notebooks' covers change nothing the head shows.
    if (auto press = std::dynamic_pointer_cast<Press>(sources_.press); press && model_)
        watchPress_ = press->observe(model_->nb->id, [this] { refresh(); });
    // The first refresh runs after every member it reads is set. reported_ starts at -1, so this
    // first layout always reports its height through height_ when one is given.
    refresh();
}

// ---- Texts ----

std::string SheetHead::issueNumber(const Notebook& nb) {
    // Only values of 2 or more are used: issue 12 gives "NO. 012", while 1, 0, a negative or an
    // absent issue give "NO. 001".
    const int64_t n = nb.issue && *nb.issue >= 2 ? *nb.issue : 1;
    return "NO. " + chrome::zeroPadded(n, 3);
}

std::string SheetHead::issueKicker(const Notebook& nb) {
    // The creation time is converted from the reference clock to system time before the quarter is
    // taken, and the whole quarter text is upper-cased.
    return issueNumber(nb) + "  \u2022  " + unicode::uppercased(Mag::quarter(ReferenceClock::toSys(nb.created)));
}

std::string SheetHead::modeLabel(const std::string& mode) {
    if (mode == "explore") return "YOU LEAD";
    if (mode == "think") return "YOU WORK IT OUT";
    // Any other mode, an empty or unknown string included, falls through to "NOLBY LEADS".
    return "NOLBY LEADS";
}

std::string SheetHead::issueTitle(const Notebook& nb) { return nb.title.empty() ? "A new issue" : nb.title; }

std::vector<std::string> SheetHead::planSteps(const Notebook& nb) {
    if (!nb.plan) return {};
    const std::optional<J> plan = J::parse(*nb.plan);
    // A plan that does not parse yields no steps rather than an error.
    if (!plan) return {};
    std::vector<std::string> steps = plan->strs("steps");
    // Longer plans are cut to their first kMaxSteps (7), and shorter ones are returned whole.
    if (steps.size() > kMaxSteps) steps.resize(kMaxSteps);
    return steps;
}

std::string SheetHead::diveKicker(const std::optional<Notebook>& parent) {
    // There are three cases: no parent found gives "the issue", a found parent with an empty title
    // gives "Untitled", and otherwise the parent's own title is used.
    const std::string title = !parent ? "the issue" : parent->title.empty() ? "Untitled" : parent->title;
    return "DEEP DIVE  \u2022  FROM \u201C" + unicode::uppercased(title) + "\u201D";
}

std::optional<std::string> SheetHead::diveSubtitle(const Notebook& nb) {
    // Title "Photosynthesis" with chosen words "photosynthesis" gives no subtitle, because the
    // case-folded strings match. An empty title never gives one.
    if (nb.title.empty() || unicode::lowercased(nb.title) == unicode::lowercased(nb.from.value_or(""))) return std::nullopt;
    return nb.title;
}

// ---- Layout ----

SheetHead::Laid SheetHead::issue(const Notebook& nb, double k, double width, bool cover) {
    Laid l;
    double y = 0;
    if (cover) {
        // The strip is the full width and 0.3 of it tall, rounded. At width 500 it is 150 high,
        // and the kicker starts 22·k below it.
        l.cover = Rect{0, 0, width, std::round(width * 0.3)};
        y += l.cover->h + 22 * k;
    }

    // Kicker: number and quarter on the left, who leads on the right, one row.
    const auto kickerFont = futuraBold(k * 10.5);
    const Color faint = Mag::black.withAlpha(0.55);
    chrome::Block mode = oneLine(modeLabel(nb.mode), *kickerFont, k * 1.6, width);
    // The mode label is measured first, so the left part is cut to what remains (the width less
    // the label less kSpacerMin) and the two never touch.
    chrome::Block left = oneLine(issueKicker(nb), *kickerFont, k * 1.6, width - mode.width() - kSpacerMin);
    l.mode = Text{mode, {width - mode.width(), y}, faint};
    l.kicker = Text{left, {0, y}, faint};
    y += std::max(left.height(), mode.height());

    // Title.
    y += 8 * k;
    // An empty title still lays out its placeholder text, drawn at alpha 0.25.
    const bool real = !nb.title.empty();
    const double titleSize = 46 * k;
    l.title = Text{wrapped(issueTitle(nb), fraunces(500), titleSize, -0.6 * k, width, 3), {0, y},
                   Mag::black.withAlpha(real ? 1 : 0.25)};
    y += l.title.block.height();

    // Plan steps in a wrapping row.
    const std::vector<std::string> steps = planSteps(nb);
    if (!steps.empty()) {
        y += 12 * k;
        const Color accent = Color::hex(Mag::inks(nb.color).a);
        const auto numberFont = futuraBold(k * 9.5);
        std::vector<Size> sizes;
        for (size_t i = 0; i < steps.size(); ++i) {
            const int n = static_cast<int>(i) + 1;
            const int64_t s = nb.step;
            Step st;
            st.n = n;
            // nb.step marks the current step. With step 3 of 5, numbers 1–3 take the accent and
            // 4–5 a faint black. Text 3 is set at weight 600, texts 1–2 fade to 0.4, and steps
            // after it pass true to newsCT. An INFINITY width never cuts a step, so whole steps
            // wrap in the row instead.
            st.number = Text{oneLine(chrome::zeroPadded(n, 2), *numberFont, 0, INFINITY), {},
                             n <= s ? accent : Mag::black.withAlpha(0.35)};
            st.text = Text{oneLine(steps[i], *Mag::newsCT(14 * k, n == s ? 600 : 400, n > s), 0, INFINITY), {},
                           Mag::black.withAlpha(n < s ? 0.4 : 0.82)};
            // Number and text share the first baseline.
            const double above = std::max(st.number.block.ascent, st.text.block.ascent);
            const double below = std::max(st.number.block.height() - st.number.block.ascent,
                                          st.text.block.height() - st.text.block.ascent);
            // A frame holds the number, a 5·k gap and the text. Its height is the larger ascent
            // plus the larger descent, and the inner positions stay relative to the frame until
            // the row places it.
            st.frame = {0, 0, st.number.block.width() + 5 * k + st.text.block.width(), above + below};
            st.number.at = {0, above - st.number.block.ascent};
            st.text.at = {st.number.block.width() + 5 * k, above - st.text.block.ascent};
            sizes.push_back({st.frame.w, st.frame.h});
            l.steps.push_back(std::move(st));
        }
        const FlowRow row{14 * k, 6 * k};
        // The size for this width gives the total height of the row's lines. placeSubviews returns
        // one origin per step, in the same order as sizes.
        const Size fits = row.sizeThatFits(width, sizes);
        const std::vector<Point> at = row.placeSubviews({0, y, width, fits.height}, sizes);
        for (size_t i = 0; i < l.steps.size(); ++i) {
            Step& st = l.steps[i];
            st.frame.x = at[i].x;
            st.frame.y = at[i].y;
            // The frame-relative offsets are shifted by the placed origin, so number and text land
            // in content coordinates.
            st.number.at = st.number.at + at[i];
            st.text.at = st.text.at + at[i];
        }
        y += fits.height;
    }
    l.height = y;
    return l;
}

SheetHead::Laid SheetHead::dive(const Notebook& nb, double k, double width, const std::optional<Notebook>& parent,
                                bool close) {
    Laid l;
    double y = 0;

    // Kicker, and the close button on its baseline.
    const double room = close ? width - kClose - kSpacerMin : width;
    // With a close button the kicker is cut to leave room for the 26-point button and the spacer.
    // Without one it may take the whole width.
    chrome::Block kicker = oneLine(diveKicker(parent), *futuraBold(k * 10), k * 1.4, room);
    // Kicker and button share a baseline. With a kicker ascent of 10, above is kCloseBaseline
    // (17), which puts the kicker at y 7 and the button at y 0.
    const double above = std::max(kicker.ascent, close ? kCloseBaseline : 0.0);
    const double below = std::max(kicker.height() - kicker.ascent, close ? kClose - kCloseBaseline : 0.0);
    l.kicker = Text{kicker, {0, above - kicker.ascent}, Color::hex(Mag::inks(nb.color).a)};
    if (close) l.close = Rect{width - kClose, above - kCloseBaseline, kClose, kClose};
    y += above + below;

    // The chosen words as the title.
    y += 6 * k;
    // The chosen words are always quoted, so an absent `from` shows just the two quotation marks.
    l.title = Text{wrapped("\u201C" + nb.from.value_or("") + "\u201D", fraunces(480), 36 * k, -0.4 * k, width, 3),
                   {0, y}, Mag::black};
    y += l.title.block.height();

    if (auto subtitle = diveSubtitle(nb)) {
        y += 4 * k;
        const double size = 16 * k;
        auto font = [](double s) { return Mag::newsCT(s, 430, true); };
        // The subtitle's line limit of 1000 lets it run on, unlike the title's three lines.
        l.subtitle = Text{chrome::block(*subtitle, font, size, 0, width, 1000, 1), {0, y}, Mag::black.withAlpha(0.55)};
        y += l.subtitle->block.height();
    }
    l.height = y;
    return l;
}

bool SheetHead::isDive() const { return model_ && model_->nb->parent.has_value(); }

bool SheetHead::Inputs::operator==(const Inputs& o) const {
    // nb.id is copied into Inputs but not compared here. The cover is compared by pointer, so a
    // new image object counts as a change.
    return nb.title == o.nb.title && nb.issue == o.nb.issue && nb.created == o.nb.created && nb.mode == o.nb.mode &&
           nb.plan == o.nb.plan && nb.step == o.nb.step && nb.color == o.nb.color && nb.parent == o.nb.parent &&
           nb.from == o.nb.from && parentTitle == o.parentTitle && parentFound == o.parentFound && cover == o.cover &&
           width == o.width && scale == o.scale;
}

SheetHead::Inputs SheetHead::inputs() const {
    Inputs in;
    if (model_) {
        // The fields the head reads, and not the pages: this runs at every keystroke.
        const Notebook& nb = model_->nb.get();
        in.nb.id = nb.id;
        in.nb.title = nb.title;
        in.nb.issue = nb.issue;
        in.nb.created = nb.created;
        in.nb.mode = nb.mode;
        in.nb.plan = nb.plan;
        in.nb.step = nb.step;
        in.nb.color = nb.color;
        in.nb.parent = nb.parent;
        in.nb.from = nb.from;
    }
    if (in.nb.parent && sources_.library) {
        // When the library has no head for the parent's id, parentFound stays false and the kicker
        // reads "the issue".
        if (std::optional<NotebookHead> parent = sources_.library->head(*in.nb.parent)) {
            in.parentFound = true;
            in.parentTitle = parent->title;
        }
    }
    in.cover = cover_;
    in.width = width_;
    in.scale = scale_;
    return in;
}

SheetHead::Laid SheetHead::layOut(const Inputs& in) const {
    const double k = this->k();
    Laid l;
    if (model_) {
        const Notebook& nb = in.nb;
        if (nb.parent) {
            std::optional<Notebook> parent;
            if (in.parentFound) {
                // dive reads only the parent's title, so a Notebook with just that field set is
                // passed in.
                parent = Notebook{};
                parent->title = in.parentTitle.value_or("");
            }
            // A close button is laid out only when a close action was given.
            l = dive(nb, k, width_, parent, bool(close_));
        } else {
            l = issue(nb, k, width_, cover_ != nullptr);
        }
    }
    // Move the content below the fixed top room, then the rule and the bottom room.
    auto down = [](Text& t) { t.at.y += kTop; };
    if (l.cover) l.cover->y += kTop;
    if (l.close) l.close->y += kTop;
    down(l.kicker);
    if (l.mode) down(*l.mode);
    down(l.title);
    if (l.subtitle) down(*l.subtitle);
    for (Step& s : l.steps) {
        s.frame.y += kTop;
        down(s.number);
        down(s.text);
    }
    // Content 300 high at k = 1 puts the rule at 64 + 300 + 18 = 382 and gives a height of 382 + 1
    // + 8 = 391.
    const double ruleY = kTop + l.height + 18 * k;
    l.rule = {0, ruleY, width_, 1};
    l.height = ruleY + 1 + kBottom;
    return l;
}

void SheetHead::resize(double width, double scale) {
    // Exact equality skips the work when the sheet lays out again at the same size.
    if (width == width_ && scale == scale_) return;
    width_ = width;
    scale_ = scale;
    refresh();
}

void SheetHead::refresh() {
    cover_ = nullptr;
    // A dive never gets a cover, so issue's cover flag is false for it. The image is asked for
    // afresh on each refresh.
    if (sources_.press && model_ && !model_->nb->parent) cover_ = sources_.press->image(model_->nb->id, kCoverPixels);
    Inputs in = inputs();
    // Unchanged inputs stop here, with no layout, no height report and no changed call.
    if (last_ && *last_ == in) return;
    laid_ = layOut(in);
    last_ = std::move(in);
    const double h = laid_.height;
    // height_ fires only when the height differs from the last one reported, while changed fires
    // after every new layout.
    if (h != reported_) {
        reported_ = h;
        if (height_) height_(h);
    }
    if (changed) changed();
}

// ---- Drawing ----

namespace {

void fillText(cairo_t* cr, const SheetHead::Text& t) { chrome::fill(cr, t.block, t.at.x, t.at.y, t.color); }

// The cover filling the strip (cut to it, centred), under grain, in rounded corners. Any
// thread: cairo sets a source surface up anew for each draw, so the cover's pixels are read
// through a surface of this draw's own.
void drawCover(cairo_t* cr, const Image& image, const Rect& strip) {
    // An empty image or strip draws nothing.
    if (image.width() <= 0 || image.height() <= 0 || strip.isEmpty()) return;
    cairo_surface_t* source = image.surface();
    // The new surface wraps the source's pixel data with its format, size and stride without
    // copying it, and it is destroyed before this function returns.
    cairo_surface_t* own = cairo_image_surface_create_for_data(
        cairo_image_surface_get_data(source), cairo_image_surface_get_format(source), image.width(), image.height(),
        cairo_image_surface_get_stride(source));
    if (cairo_surface_status(own) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(own);
        return;
    }
    draw::Saved saved(cr);
    Path clip;
    clip.addRoundedRect(strip, 3, 3);
    cairo_new_path(cr);
    draw::appendPath(cr, clip);
    cairo_clip(cr);
    // The larger ratio fills the strip and the clip cuts the overflow. A 1600×1000 image in a
    // 500×150 strip scales by 0.3125 to 500×312.5, centred, so 81.25 is cut above and below.
    const double fill = std::max(strip.w / image.width(), strip.h / image.height());
    const double w = image.width() * fill, h = image.height() * fill;
    {
        draw::Saved place(cr);
        draw::translate(cr, strip.midX() - w / 2, strip.midY() - h / 2);
        draw::scale(cr, fill, fill);
        cairo_set_source_surface(cr, own, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
    }
    cairo_surface_destroy(own);
    // The grain still lies inside the rounded clip, because saved restores only when the function
    // ends.
    Grain{0.2}.draw(cr, strip);
}

}  // namespace

void SheetHead::draw(cairo_t* cr) const {
    // The underlay draws in its own saved state, so its clip and transforms do not reach the text
    // drawn over it.
    if (std::optional<Underlay> under = underlay()) {
        draw::Saved saved(cr);
        under->draw(cr);
    }
    drawOver(cr);
}

std::optional<SheetHeadSource::Underlay> SheetHead::underlay() const {
    if (!laid_.cover || !cover_) return std::nullopt;
    // The callable holds its own pointer to the cover and a copy of the strip, so it draws what
    // was current when it was made.
    return Underlay{*laid_.cover, cover_, [cover = cover_, strip = *laid_.cover](cairo_t* cr) {
                        drawCover(cr, *cover, strip);
                    }};
}

void SheetHead::drawOver(cairo_t* cr) const {
    draw::Saved saved(cr);
    const Laid& l = laid_;
    fillText(cr, l.kicker);
    if (l.mode) fillText(cr, *l.mode);
    if (l.close) glass::closeButton(cr, *l.close);
    fillText(cr, l.title);
    if (l.subtitle) fillText(cr, *l.subtitle);
    for (const Step& s : l.steps) {
        fillText(cr, s.number);
        fillText(cr, s.text);
    }
    // issue and dive leave the rule null and only layOut sets it.
    if (!l.rule.isNull()) {
        cairo_new_path(cr);
        cairo_rectangle(cr, l.rule.x, l.rule.y, l.rule.w, l.rule.h);
        draw::setColor(cr, Mag::black.withAlpha(0.85));
        cairo_fill(cr);
    }
}

double SheetHead::layout(double width, double scale) {
    // resize may do nothing, and the height comes from the stored layout either way.
    resize(width, scale);
    return height();
}

// The time argument is ignored: nothing in the head changes over time.
void SheetHead::paint(cairo_t* cr, double) { draw(cr); }

void SheetHead::paintOver(cairo_t* cr, double) { drawOver(cr); }

void SheetHead::onChange(std::function<void()> c) { changed = std::move(c); }

bool SheetHead::hitsClose(Point p) const { return laid_.close && laid_.close->contains(p); }

void SheetHead::pressClose() const {
    if (close_) close_();
}

// A press off the button returns false and is left to the host. The button exists only when a
// close action was given.
bool SheetHead::press(Point at) {
    if (!hitsClose(at)) return false;
    pressClose();
    return true;
}

}  // namespace nolby
