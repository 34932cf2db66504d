// When the relay asks the model's API again, and how long it waits first.
#include "RetryPolicy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace nolby::service;

TEST(RetryPolicy, PassingFailuresAreAskedAgainAfterAJitteredDoublingPause) {
    const RetryBound bound;  // 3 tries, 30 s, 1 s first
    struct Case {
        int tried;
        std::optional<int> status;
        std::optional<double> retryAfter;
        double elapsed, unit;
        std::optional<double> wait;
    };
    const Case cases[] = {
        {1, 529, std::nullopt, 0.2, 0.0, 0.5},   // half of the first pause at the least
        {1, 529, std::nullopt, 0.2, 0.999, 0.9995},
        {2, 500, std::nullopt, 1.5, 0.0, 1.0},   // doubled
        {2, 503, std::nullopt, 1.5, 0.5, 1.5},
        {1, 502, std::nullopt, 0, 0.5, 0.75},
        {1, std::nullopt, std::nullopt, 0, 0.5, 0.75},  // no answer at all
        {1, 429, 7.0, 0, 0.5, 7.0},               // never sooner than asked
        {1, 429, 0.1, 0, 0.5, 0.75},              // nor later than needed
        {1, 429, 29.0, 0.5, 0.5, 29.0},
        {1, 429, 29.5, 0.6, 0.5, std::nullopt},   // past the bound: given up
        {1, 429, HUGE_VAL, 0, 0.5, std::nullopt}, // past counting: given up as well
        {2, 529, std::nullopt, 29.5, 0.5, std::nullopt},
        {3, 529, std::nullopt, 3, 0.5, std::nullopt},  // the third try was the last
        {1, 400, std::nullopt, 0, 0.5, std::nullopt},  // asking again mends nothing
        {1, 401, std::nullopt, 0, 0.5, std::nullopt},
        {1, 403, std::nullopt, 0, 0.5, std::nullopt},
        {1, 404, std::nullopt, 0, 0.5, std::nullopt},
        {1, 413, std::nullopt, 0, 0.5, std::nullopt},
        {1, 504, std::nullopt, 0, 0.5, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> wait = retryWait(bound, c.tried, c.status, c.retryAfter, c.elapsed, c.unit);
        ASSERT_EQ(wait.has_value(), c.wait.has_value()) << c.tried << " " << c.status.value_or(0);
        if (wait) {
            EXPECT_DOUBLE_EQ(*wait, *c.wait) << c.tried << " " << c.status.value_or(0);
        }
    }
}

// Whatever the jitter and whatever the API asks to wait, the relay makes at most three
// requests, and the last begins at most 30 seconds after the first; without a
// "retry-after" it waits at most 3 seconds in all (1 + 2).
TEST(RetryPolicy, TheBoundHoldsForEveryJitterAndEveryRetryAfter) {
    const RetryBound bound;
    constexpr double kEachRequest = 0.05;  // what each request itself takes before it fails
    double latestStart = 0, longestPlainWait = 0;
    int mostTries = 0;
    for (double unit : {0.0, 0.25, 0.5, 0.999999}) {
        for (double asked : {-1.0, 0.0, 0.5, 1.0, 5.0, 14.0, 15.0, 16.0, 29.0, 29.9, 30.0, 31.0, 3600.0}) {
            const std::optional<double> retryAfter = asked < 0 ? std::nullopt : std::optional<double>(asked);
            double start = 0, waited = 0;
            int tries = 1;
            while (std::optional<double> wait = retryWait(bound, tries, 529, retryAfter, start + kEachRequest, unit)) {
                start += kEachRequest + *wait;
                waited += *wait;
                ++tries;
            }
            latestStart = std::max(latestStart, start);
            if (!retryAfter) longestPlainWait = std::max(longestPlainWait, waited);
            mostTries = std::max(mostTries, tries);
        }
    }
    RecordProperty("latest_start_seconds", std::to_string(latestStart));
    RecordProperty("longest_wait_without_retry_after_seconds", std::to_string(longestPlainWait));
    EXPECT_EQ(mostTries, 3);
    EXPECT_LE(latestStart, 30.0);
    EXPECT_GT(latestStart, 29.0);  // a retry-after just under the bound is still honoured
    EXPECT_LE(longestPlainWait, 3.0);
    EXPECT_GT(longestPlainWait, 2.9);
}

TEST(RetryPolicy, RetryAfterIsReadAsSeconds) {
    const std::pair<std::string, std::optional<double>> cases[] = {
        {"0", 0.0}, {"7", 7.0}, {" 12 ", 12.0}, {"1.5", 1.5}, {"30\r", 30.0},
        {"", std::nullopt}, {"-1", std::nullopt}, {"1e3", std::nullopt}, {".5", std::nullopt}, {"1.2.3", std::nullopt},
        {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt}, {"100000000000000000", 1e17}, {std::string(400, '9'), HUGE_VAL},
    };
    for (const auto& [text, seconds] : cases) EXPECT_EQ(retryAfterSeconds(text), seconds) << text;
}
