/*
 * Decides whether to ask the model's API again and how long to wait first, and reads a
 * "retry-after" value into seconds. The elapsed time and the random number come in as arguments.
 */
#include "RetryPolicy.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace nolby::service {

bool retryable(int status) { return status == 429 || status == 500 || status == 502 || status == 503 || status == 529; }

std::optional<double> retryWait(const RetryBound& bound, int tried, std::optional<int> status,
                                std::optional<double> retryAfter, double elapsed, double unit) {
    if (status && !retryable(*status)) return std::nullopt;
    if (tried < 1 || tried >= bound.tries) return std::nullopt;
    // The exponent is capped at 30 so the shift stays finite. For example, firstWait 1, tried 2
    // and unit 0.5 give a backoff of 2 and a wait of 2 × 0.75 = 1.5 seconds.
    const double backoff = bound.firstWait * std::ldexp(1.0, std::min(tried - 1, 30));
    double wait = backoff * (0.5 + 0.5 * std::clamp(unit, 0.0, 1.0));
    if (retryAfter) wait = std::max(wait, *retryAfter);  // past the bound (or past counting): given up at once
    // An infinite retry-after, or one that would end past bound.seconds, gives up instead of
    // waiting.
    if (!std::isfinite(wait) || !std::isfinite(elapsed) || elapsed + wait > bound.seconds) return std::nullopt;
    return wait;
}

std::optional<double> retryAfterSeconds(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.remove_suffix(1);
    if (value.empty() || value.find_first_not_of("0123456789.") != std::string_view::npos ||
        value.front() == '.' || std::count(value.begin(), value.end(), '.') > 1)
        return std::nullopt;
    // Digits and one point only: the C locale's reading and everyone else's agree.
    double whole = 0, scale = 0;
    // Reading "2.5": whole is 2, the point sets scale to 1, and then '5' adds 5 × 0.1. A trailing
    // point, as in "2.", reads as 2.
    for (char c : value) {
        if (c == '.') {
            scale = 1;
            continue;
        }
        if (scale > 0) whole += (c - '0') * (scale /= 10);
        else whole = whole * 10 + (c - '0');
    }
    return whole;
}

}  // namespace nolby::service
