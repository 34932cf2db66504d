#pragma once
// The definition panel drawn: a card in the magazine's print faces and colours that shows a
// look-up at the word. Its first line is the phrase, set at the size the word is shown at
// (`phraseSize`) so that it covers the word on the word's own baseline; a hairline under it;
// then the entry: headwords in the news face, each part of speech as a small spaced capital
// label, numbered senses (the numbers in print red), examples in italics and synonyms in a
// lighter grey; or, without an entry, the reason and a "Search the Web" button.
//
// The head (the phrase and its rule) stays put; the body scrolls under it when the panel is
// shorter than its content. Laid out once; drawn and hit-tested in the panel's own points,
// its top-left corner at (0, 0), with light or dark colours.

#include "ink/mag/TextBlock.h"
#include "platform/Color.h"
#include "platform/Geometry.h"
#include "sheet/DefinitionLines.h"

#include <cairo.h>

#include <optional>
#include <vector>

namespace nolby {

class DefinitionPanel {
public:
    static constexpr double kWidth = 360;      // the panel's usual width
    static constexpr double kMostWidth = 520;  // widened for a long phrase, no further
    static constexpr double kPadding = 18;     // left and right of the text
    static constexpr double kRadius = 10;      // corners, where the window may be rounded

    struct Colors {
        Color paper, ink, number, rule, edge;
        static Colors of(bool dark);
        // The colour each kind of line is set in, over the paper (every one at least 4.5:1
        // against it, as small text needs).
        Color text(DefinitionLine::Kind kind) const;
    };

    DefinitionPanel(const DefinitionText& text, double phraseSize);

    double width() const { return width_; }
    // The fixed head: the phrase's line and the rule under it.
    double headHeight() const { return headHeight_; }
    // All the panel's content, the head and the whole body.
    double contentHeight() const { return headHeight_ + bodyHeight_; }
    // Where the phrase's baseline starts, from the panel's top-left corner.
    Point baseline() const { return baseline_; }
    // How far the body scrolls in a panel `height` tall.
    double mostScroll(double height) const;
    // The "Search the Web" button's frame in a panel scrolled by `scroll`; none without one.
    std::optional<Rect> searchFrame(double scroll) const;

    // Draws the panel `height` tall with its body scrolled by `scroll` (clamped), its card
    // rounded or square, the button tinted while `searchOver`.
    void draw(cairo_t* cr, double height, double scroll, bool dark, bool rounded, bool searchOver) const;
    // The card's soft shadow around a panel at `frame`, drawn outside it.
    static void drawShadow(cairo_t* cr, const Rect& frame, bool dark);

    static constexpr double kMostHeight = 460;   // taller content scrolls
    static constexpr double kScreenMargin = 8;   // kept this far inside the screen
    static constexpr double kLeastRoom = 200;    // the least a panel is shortened to
    static constexpr double kGap = 4;            // between the word and a panel above it
    // Where a panel goes on a screen (`screen`, the part windows may use) for a word whose
    // text, set at the panel's phrase size, stands on the baseline that starts at
    // `baseline`. It never hides the word under anything but its own phrase:
    //  - its phrase on the word's baseline, as tall as its content up to kMostHeight, where
    //    that fits below; shortened to the room below while that leaves kLeastRoom (or all
    //    it needs);
    //  - else flipped above the word, its foot just over the word's top (an em above the
    //    baseline), shortened to the room there;
    //  - where neither side has that room, on the side with more.
    // Moved left from the screen's right edge, and never above its top.
    Rect placed(Point baseline, const Rect& screen) const;
    // The top of a word on the baseline `baselineY`, as placed() keeps it clear.
    double wordTop(double baselineY) const { return baselineY - phraseSize_; }

private:
    struct Item {
        DefinitionLine::Kind kind;
        chrome::Block text;
        Point at;  // the text's top-left corner in the body
        std::optional<chrome::Line> number;
        double numberRight = 0;  // a number's right edge
    };

    // The body's lines between `top` and `bottom` (body points).
    void drawBody(cairo_t* cr, const Colors& colors, bool searchOver, double top, double bottom) const;

    chrome::Line phrase_;
    double phraseSize_ = 17;
    Point baseline_;
    double width_ = kWidth;
    double headHeight_ = 0;
    double bodyHeight_ = 0;
    std::vector<Item> items_;
    std::optional<chrome::Line> search_;
    Rect searchFrame_;  // in the body
};

}  // namespace nolby
