// The shelf on a short window: the nameplate's name gives way (shrinks, down to a floor) so
// the ask band, where a new issue is begun, shows whole above the fold; with room to spare
// the name keeps its full size and the band its place. Below the floor the band no longer
// fits and the page scrolls to it as before.
#include "ShelfTestSupport.h"

#include <gtest/gtest.h>

namespace nolby {
namespace {

// Where the band sits on the page, and whether it shows whole, on a newsstand of `size`.
struct Seen {
    QRect band;
    bool whole = false;
};

Seen bandOn(QSize size) {
    test::Desk d;
    d.add({test::issue("Tides", 1)});  // the grid and its header below the band
    Newsstand& s = d.open(size);
    s.show();
    Shelf* shelf = s.shelf();
    const QRect band(s.askBand()->pos(), s.askBand()->size());  // in the viewport, the page at its top
    return {band, shelf->viewport()->rect().contains(band)};
}

TEST(ShelfFold, TheNameGivesWayOnlyWhenTheBandWouldNotShowWhole) {
    struct Case {
        const char* what;
        QSize size;
        bool whole;  // the band shows whole
        bool full;   // the band is where it is on a tall window: the name kept its size
    };
    const Case cases[] = {
        {"the least window (760 x 600 less the menu bar)", {760, 581}, true, false},
        {"1080p at 2x (960 x 540 less the menu bar)", {960, 521}, true, false},
        {"a 1366 x 768 laptop", {1280, 749}, true, true},
        {"the default desk", {1280, 841}, true, true},
        {"narrow and tall", {760, 1400}, true, true},
        {"below the least window", {760, 380}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Seen seen = bandOn(c.size);
        const Seen tall = bandOn({c.size.width(), 3000});
        EXPECT_EQ(seen.whole, c.whole);
        EXPECT_EQ(seen.band == tall.band, c.full);
        // The band itself is the same at any height (but for its edges' rounding to pixels).
        EXPECT_EQ(seen.band.width(), tall.band.width());
        EXPECT_NEAR(seen.band.height(), tall.band.height(), 1);
    }
}

}  // namespace
}  // namespace nolby
