// The merge and the finding of its base, over random edits on two machines at once (see
// TwoMachines): seeded runs, a few hundred here; NOLBY_TWO_MACHINES_RUNS asks for more.
#include "TwoMachines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using namespace nolby;
using namespace nolby::test;

namespace {

int runs() {
    const char* asked = std::getenv("NOLBY_TWO_MACHINES_RUNS");
    return asked ? std::max(1, std::atoi(asked)) : 300;
}

}  // namespace

TEST(TwoMachines, NothingEitherSideWroteIsLostNorBroughtBack) {
    for (const bool revisions : {true, false}) {
        SCOPED_TRACE(revisions ? "with revisions" : "through an older build");
        int arrivals = 0;
        for (int seed = 1; seed <= runs(); ++seed) {
            Uuid::repeatable(uint64_t(seed));
            std::mt19937_64 draws{uint64_t(seed)};
            TwoMachines machines([&](size_t n) { return size_t(draws() % n); }, {revisions, 60});
            EXPECT_EQ(machines.run(), "") << "seed " << seed;
            arrivals += machines.arrivals();
        }
        Uuid::repeatable(std::nullopt);
        EXPECT_GT(arrivals, runs() * 5);  // the runs do merge
    }
}
