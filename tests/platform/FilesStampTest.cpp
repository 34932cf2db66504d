// A stamp is trusted alone only once the disk's clock has moved past the step its change time
// was kept in: the step is what the time itself shows, so a change within one step of a
// coarse disk (exFAT's 10 ms, FAT's 2 s) is never taken for no change.
#include "platform/Files.h"

#include <gtest/gtest.h>

using namespace nolby;

TEST(FilesStamp, AStampIsSettledOnlyOnceTheDisksOwnClockStepHasPassed) {
    constexpr int64_t s = 1000000000, ms = 1000000;
    const int64_t second = 1765000000 * s;
    struct Case {
        const char* disk;
        int64_t changed;
        int64_t after;  // how long after the change the stamp was taken
        bool settled;
    };
    const Case cases[] = {
        {"nanoseconds", second + 123456789, 0, false},
        {"nanoseconds", second + 123456789, 1, true},
        {"100 ns (NTFS)", second + 123456700, 50, false},
        {"100 ns (NTFS)", second + 123456700, 100, true},
        {"10 ms (exFAT, vfat)", second + 120 * ms, 1, false},
        {"10 ms (exFAT, vfat)", second + 120 * ms, 9 * ms, false},
        {"10 ms (exFAT, vfat)", second + 120 * ms, 10 * ms, true},
        {"whole seconds", second, s, false},
        {"whole seconds, two a step (FAT)", second, 2 * s - 1, false},
        {"whole seconds, two a step (FAT)", second, 2 * s, true},
    };
    for (const Case& c : cases) {
        Files::Stamp stamp;
        stamp.changed = c.changed;
        stamp.seen = c.changed + c.after;
        EXPECT_EQ(stamp.settled(), c.settled) << c.disk << ", taken " << c.after << " ns after the change";
        EXPECT_EQ(stamp.surely(stamp), c.settled) << c.disk;
    }
}
