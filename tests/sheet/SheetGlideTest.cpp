// A glide that takes over from one under way: the sheet goes on at the speed it has (from rest
// when it turns back), never runs past the new target, lands on it exactly, and lands sooner
// the sooner it came.
#include "sheet/SheetGlide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace nolby;

TEST(SheetGlide, ATakeOverKeepsTheSpeedAndNeverRunsPast) {
    // How fast the new glide leaves: as fast as the sheet moves, as fast as can stop on a
    // near target (three times the mean speed), or from rest.
    enum class Leaves { asItMoves, slowedToStop, fromRest };
    struct Case {
        const char* name;
        double after;   // seconds into a glide from 0 to 1000
        double target;  // the new target
        Leaves leaves;
        double lasts;
    } cases[] = {
        {"further on, early", 0.03, 3000, Leaves::asItMoves, SheetGlide::kShortest},
        {"further on, midway", 0.25, 2000, Leaves::asItMoves, 0.375},
        {"just beyond, at full speed", 0.25, 520, Leaves::slowedToStop, 0.375},
        {"back, late", 0.4, -500, Leaves::fromRest, SheetGlide::kSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SheetGlide first{0, 1000, 10};
        const double now = 10 + c.after, here = first.at(now);
        const SheetGlide next = first.takenOver(now, here, c.target);
        EXPECT_EQ(next.duration, c.lasts);
        const double speed = c.leaves == Leaves::asItMoves      ? first.velocity(now)
                             : c.leaves == Leaves::slowedToStop ? 3 * (c.target - here) / next.duration
                                                                : 0;
        EXPECT_NEAR(next.velocity(now), speed, 1e-6);
        if (c.leaves == Leaves::slowedToStop) {
            EXPECT_LT(speed, first.velocity(now) / 10);
        }
        // Every tick on the way lies between where it left and the target, each one further on.
        const double way = c.target > here ? 1 : -1;
        double was = here;
        for (double t = now; t < now + next.duration; t += 1.0 / 240) {
            const double y = next.at(t);
            EXPECT_GE((y - was) * way, -1e-9) << t - now;
            EXPECT_LE((y - c.target) * way, 1e-9) << t - now;
            was = y;
        }
        EXPECT_EQ(next.at(now + next.duration), c.target);
    }
}
