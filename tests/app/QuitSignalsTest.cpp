// The words a further signal writes as it ends the app at once stay readable for the whole
// life of the process, also while it ends: after main() has returned, its statics are
// destroyed, and a signal that comes then still writes them whole.
#include "app/QuitSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

using namespace nolby;

namespace {

// At exit, after the statics made later than it was registered are gone: a signal to quit,
// then a further one, which ends the process at once with the last words.
void twoSignalsLate() {
    std::raise(SIGTERM);
    std::raise(SIGTERM);
}

}  // namespace

TEST(QuitSignals, TheLastWordsAreWrittenWholeByASignalThatComesAsTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a process of its own, whose statics begin here
    EXPECT_EXIT(
        {
            std::atexit(twoSignalsLate);  // before the words are published: it runs after their statics go
            QuitSignals::catchEarly();
            QuitSignals::setLastWords("Tides could not be saved.\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Tides could not be saved\\.");
}
