/*
 * Lays out a DefinitionText once into a fixed head (the phrase and its rule) and a list of body
 * items, each placed in body coordinates. It then places the card on a screen, draws it with a
 * scrollable body and gives the search button's frame for hit-testing. The constructor fixes
 * width_, headHeight_, bodyHeight_ and every item's top-left corner; placed(), draw(),
 * mostScroll() and searchFrame() only read them. Body coordinates start at 0 just under the head,
 * so draw() translates by headHeight_ less the scroll, and drawBody() skips items outside the
 * visible band.
 */
#include "sheet/DefinitionPanel.h"

#include "ink/Mag.h"
#include "platform/Canvas.h"
#include "platform/Path.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <cmath>

namespace nolby {

namespace {

constexpr double kHeadTop = 12;          // above the phrase's ascent
constexpr double kRuleGap = 8;       // from the phrase's descent to the rule
constexpr double kBodyTop = 10, kBodyBottom = 16;
constexpr double kGlossIndent = 20;  // a sense's text, after its number
constexpr double kNumberRight = 14;  // a sense number's right edge
constexpr double kSearchPadX = 12, kSearchPadY = 6;
constexpr size_t kAnyLines = 10000;

chrome::Block newsBlock(const std::string& text, double size, double weight, bool italic, double width) {
    auto font = [weight, italic](double s) { return Mag::newsCT(s, weight, italic); };
    // The width is held to at least 1, so a zero or negative column still gives the block a width
    // to wrap in.
    return chrome::block(text, font, size, 0, std::max(width, 1.0), kAnyLines, 1);
}

// The gap above a line, by its kind and the kind before it (none: the body's first line).
double gapAbove(DefinitionLine::Kind kind, std::optional<DefinitionLine::Kind> before) {
    using K = DefinitionLine::Kind;
    // The body's first line gets no gap, except a part label, which drops 2 below kBodyTop.
    if (!before) return kind == K::part ? 2 : 0;
    switch (kind) {
    case K::headword: return 16;
    // A part label right under a headword sits close (5); one that follows an earlier part's
    // senses takes 14, to start a new group.
    case K::part: return *before == K::headword ? 5 : 14;
    // A part's first sense sits 5 under its label; each later sense sits 8 under the sense,
    // example or synonyms before it.
    case K::sense: return *before == K::part ? 5 : 8;
    case K::example:
    case K::synonyms: return 2;
    case K::message: return 4;
    case K::phrase: break;
    }
    return 0;
}

void cardShape(cairo_t* cr, const Rect& r, double radius) {
    Path p;
    // A zero or negative radius gives square corners.
    if (radius > 0) p.addRoundedRect(r, radius, radius);
    else p.addRect(r);
    // Clears the current path first, so the following fill, clip or stroke uses only this shape.
    cairo_new_path(cr);
    draw::appendPath(cr, p);
}

void edgeFade(cairo_t* cr, double width, double from, double to, Color paper) {
    // The fade is opaque paper at `from` and clear at `to`. `to` may lie above `from`, hence min
    // and fabs for the rectangle: from 300 and to 272 fill y 272 to 300, solid at 300.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, from, 0, to);
    cairo_pattern_add_color_stop_rgba(g, 0, paper.r, paper.g, paper.b, 1);
    cairo_pattern_add_color_stop_rgba(g, 1, paper.r, paper.g, paper.b, 0);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, 0, std::min(from, to), width, std::fabs(to - from));
    cairo_fill(cr);
    // cairo_set_source keeps its own reference, so the pattern can be released once the fill is
    // done.
    cairo_pattern_destroy(g);
}

}  // namespace

DefinitionPanel::Colors DefinitionPanel::Colors::of(bool dark) {
    if (dark)
        return {Color::hex(0x1C1B21), Mag::white, Color::hex(0xFF6E76), Mag::white.withAlpha(0.14),
                Mag::white.withAlpha(0.18)};
    // The print red deepened a little: the numbers are small.
    return {Mag::white, Mag::black, Color::hex(0xC41E2A), Mag::black.withAlpha(0.12), Mag::black.withAlpha(0.16)};
}

Color DefinitionPanel::Colors::text(DefinitionLine::Kind kind) const {
    using K = DefinitionLine::Kind;
    // Lighter for what matters less, never below 4.5:1 on the paper (the labels and the
    // synonyms, the lightest, stand at about 5:1 in light and 6.5:1 in dark).
    switch (kind) {
    case K::phrase: return ink.withAlpha(0.95);
    case K::headword: return ink.withAlpha(0.92);
    case K::part: return ink.withAlpha(0.62);
    case K::example: return ink.withAlpha(0.66);
    case K::synonyms: return ink.withAlpha(0.6);
    case K::message: return ink.withAlpha(0.72);
    case K::sense: break;
    }
    return ink.withAlpha(0.88);
}

DefinitionPanel::DefinitionPanel(const DefinitionText& text, double phraseSize) {
    using K = DefinitionLine::Kind;
    // A non-finite or non-positive size falls back to 17; any other is held within 8 to 64, so 100
    // becomes 64.
    const double size = std::isfinite(phraseSize) && phraseSize > 0 ? std::clamp(phraseSize, 8.0, 64.0) : 17;
    phraseSize_ = size;
    const std::string phrase = text.lines.empty() ? std::string() : text.lines.front().text;
    // The phrase is limited to the widest inner column: kMostWidth less both paddings, which is
    // 484.
    phrase_ = chrome::line(phrase, *Mag::newsCT(size, 600, false), 0, kMostWidth - 2 * kPadding);
    // A truncated phrase takes the full kMostWidth. Otherwise the card is the phrase's width plus
    // both paddings, held within 360 to 520; a 200-point phrase gives 236, raised to 360.
    width_ = phrase_.truncated ? kMostWidth : std::clamp(std::ceil(phrase_.width()) + 2 * kPadding, kWidth, kMostWidth);
    baseline_ = {kPadding, kHeadTop + phrase_.ascent};
    // The head ends kRuleGap below the phrase's descent, rounded up; draw() sets the rule in its
    // last point row.
    headHeight_ = std::ceil(baseline_.y + phrase_.descent + kRuleGap);

    const double inner = width_ - 2 * kPadding;
    double y = kBodyTop;
    std::optional<K> before;
    // Starts at 1, because the first line is the phrase, which is already set in the head.
    for (size_t i = 1; i < text.lines.size(); ++i) {
        const DefinitionLine& line = text.lines[i];
        // Every item starts at the left padding; the sense, example and synonyms kinds then move
        // right by kGlossIndent.
        Item item{line.kind, {}, {kPadding, 0}, std::nullopt, 0};
        const double indented = inner - kGlossIndent;
        switch (line.kind) {
        case K::headword: item.text = newsBlock(line.text, 16, 600, false, inner); break;
        case K::part:
            item.text = chrome::single(unicode::uppercased(line.text), *Mag::systemFont(Mag::kFuturaBoldStandIn, 9.5),
                                       1.5, inner);
            break;
        case K::sense:
            item.text = newsBlock(line.text, 13.5, 420, false, indented);
            item.at.x += kGlossIndent;
            // The number is its own line, right-aligned at numberRight inside the indent, so
            // numbers of different widths end at the same edge.
            item.number = chrome::line(std::to_string(line.number), *Mag::newsCT(12.5, 650, false), 0);
            item.numberRight = kPadding + kNumberRight;
            break;
        case K::example:
            item.text = newsBlock(line.text, 13, 400, true, indented);
            item.at.x += kGlossIndent;
            break;
        case K::synonyms:
            item.text = newsBlock(line.text, 12, 420, false, indented);
            item.at.x += kGlossIndent;
            break;
        case K::message:
        case K::phrase: item.text = newsBlock(line.text, 13.5, 420, false, inner); break;
        }
        // The gap depends on this kind and the one before it; the item's height then advances y
        // for the next line.
        y += gapAbove(line.kind, before);
        item.at.y = y;
        y += item.text.height();
        before = line.kind;
        items_.push_back(std::move(item));
    }
    if (text.search) {
        search_ = chrome::line(DefinitionText::kSearch, *Mag::newsCT(13, 600, false), 0);
        // The button sits 12 under the last line. Its frame is the label's width and line height
        // plus padding on each side.
        y += 12;
        searchFrame_ = {kPadding, y, std::ceil(search_->width()) + 2 * kSearchPadX,
                        std::ceil(search_->ascent + search_->descent) + 2 * kSearchPadY};
        y += searchFrame_.h;
    }
    // Includes kBodyBottom under the last item or the button, rounded up.
    bodyHeight_ = std::ceil(y + kBodyBottom);
}

Rect DefinitionPanel::placed(Point baseline, const Rect& screen) const {
    const double m = kScreenMargin, top = screen.minY() + m, foot = screen.maxY() - m;
    const double h = std::min(contentHeight(), kMostHeight);
    // Puts the panel's phrase start on the word's start, then pulls it left to keep the right
    // margin, then right to keep the left margin. On a screen narrower than the panel, the left
    // margin wins.
    const double x = std::max(std::min(baseline.x - baseline_.x, screen.maxX() - m - width_), screen.minX() + m);
    // On the word: the phrase on its baseline (brought down below the screen's top).
    const double y = std::max(baseline.y - baseline_.y, top);
    const double below = foot - y;
    // Above it: the panel's foot over the word's top.
    const double over = wordTop(baseline.y) - kGap;
    const double above = over - top;
    // Below is enough when it holds the whole panel or kLeastRoom, whichever is less. With h 460
    // and 250 below, the panel stays below, cut to 250; it also stays there when below has at
    // least as much room as above.
    const double enough = std::min(h, kLeastRoom);
    if (below >= enough || below >= above) {
        // At least the head, on a screen too small for more: kept on it.
        const double tall = std::max(std::min(h, below), std::min(headHeight_, h));
        // Raised so the foot stays at the screen's foot less the margin, but never above top.
        return {x, std::max(std::min(y, foot - tall), top), width_, tall};
    }
    // Above the word, the panel ends at `over` and is cut to the room above it.
    const double tall = std::min(h, above);
    return {x, over - tall, width_, tall};
}

// Zero when the whole content fits in `height`.
double DefinitionPanel::mostScroll(double height) const { return std::max(0.0, contentHeight() - height); }

std::optional<Rect> DefinitionPanel::searchFrame(double scroll) const {
    if (!search_) return std::nullopt;
    // Moves body coordinates into panel coordinates: down by the head, up by the scroll.
    return searchFrame_.offsetBy(0, headHeight_ - scroll);
}

void DefinitionPanel::drawShadow(cairo_t* cr, const Rect& frame, bool dark) {
    draw::Saved saved(cr);
    // Widening rings, each faint, a little below the card: a soft shadow without a blur.
    for (int i = 12; i >= 1; --i) {
        const double grow = i;
        cardShape(cr, {frame.x - grow, frame.y - grow + 3, frame.w + 2 * grow, frame.h + 2 * grow}, kRadius + grow);
        draw::setColor(cr, Color{0, 0, 0, dark ? 0.022 : 0.016});
        cairo_fill(cr);
    }
}

void DefinitionPanel::draw(cairo_t* cr, double height, double scroll, bool dark, bool rounded, bool searchOver) const {
    // Nothing is drawn for a zero, negative, NaN or infinite height.
    if (!(height > 0) || !std::isfinite(height)) return;
    const Colors colors = Colors::of(dark);
    const Rect card{0, 0, width_, height};
    const double radius = rounded ? kRadius : 0;
    draw::Saved saved(cr);
    cardShape(cr, card, radius);
    draw::setColor(cr, colors.paper);
    cairo_fill(cr);

    chrome::fill(cr, phrase_, baseline_.x, baseline_.y, colors.text(DefinitionLine::Kind::phrase));
    // The rule shows only when something lies under it.
    if (!items_.empty() || search_) {
        draw::setColor(cr, colors.rule);
        cairo_rectangle(cr, kPadding, headHeight_ - 1, width_ - 2 * kPadding, 1);
        cairo_fill(cr);
    }

    const double most = mostScroll(height);
    // A NaN or infinite scroll counts as 0; any scroll is held within 0 to mostScroll.
    const double s = std::clamp(std::isfinite(scroll) ? scroll : 0.0, 0.0, most);
    {
        draw::Saved body(cr);
        // The body is clipped to the card's shape and to the area under the head, so scrolled
        // lines pass under the head and stay inside the corners.
        cardShape(cr, card, radius);
        cairo_clip(cr);
        draw::clipRect(cr, {0, headHeight_, width_, height - headHeight_});
        draw::translate(cr, 0, headHeight_ - s);
        // Passes the visible band in body coordinates, s to s plus the visible body height, for
        // drawBody to skip what lies outside.
        drawBody(cr, colors, searchOver, s, s + height - headHeight_);
    }
    if (most > 0) {
        // The body runs on under the edges it scrolls past, and a slim thumb says where.
        if (s > 0.5) edgeFade(cr, width_, headHeight_, headHeight_ + 16, colors.paper);
        if (s < most - 0.5) edgeFade(cr, width_, height, height - 28, colors.paper);
        const double track = height - headHeight_ - 12;
        // The thumb's length is the visible share of the body laid along the track, at least 24. A
        // 400-point visible body over an 800-point body on a 388 track gives 194.
        const double thumb = std::max(24.0, track * (height - headHeight_) / bodyHeight_);
        // The thumb slides from 6 under the head down the free part of the track, in proportion to
        // s over most.
        const double top = headHeight_ + 6 + (track - thumb) * (s / most);
        cardShape(cr, {width_ - 7, top, 3, thumb}, 1.5);
        draw::setColor(cr, colors.ink.withAlpha(0.22));
        cairo_fill(cr);
    }
    // The card's edge, a hairline inside it.
    cardShape(cr, {0.5, 0.5, width_ - 1, height - 1}, std::max(radius - 0.5, 0.0));
    draw::setColor(cr, colors.edge);
    draw::setLineWidth(cr, 1);
    cairo_stroke(cr);
}

void DefinitionPanel::drawBody(cairo_t* cr, const Colors& colors, bool searchOver, double top, double bottom) const {
    // Only what shows is drawn: a long entry has hundreds of lines.
    for (const Item& item : items_) {
        // Skips items wholly above `top` or below `bottom`. An item crossing either edge is drawn
        // whole and cut by draw()'s clip.
        if (item.at.y + item.text.height() < top || item.at.y > bottom) continue;
        chrome::fill(cr, item.text, item.at.x, item.at.y, colors.text(item.kind));
        // The number's baseline matches the sense's first line (the block's top plus its ascent),
        // and its right edge sits at numberRight.
        if (item.number)
            chrome::fill(cr, *item.number, item.numberRight - item.number->width(), item.at.y + item.text.ascent,
                         colors.number);
    }
    if (search_) {
        // A radius of half the height gives a pill-shaped button.
        cardShape(cr, searchFrame_, searchFrame_.h / 2);
        draw::setColor(cr, colors.ink.withAlpha(searchOver ? 0.13 : 0.07));
        cairo_fill(cr);
        chrome::fill(cr, *search_, searchFrame_.x + kSearchPadX, searchFrame_.y + kSearchPadY + search_->ascent,
                     colors.ink.withAlpha(0.88));
    }
}

}  // namespace nolby
