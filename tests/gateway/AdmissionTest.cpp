// Who may hold how much of the gateway at once: the body budget, claimed as bytes arrive, of
// which one installation may hold its share; logins count against the budget alone.
#include "Admission.h"

#include <gtest/gtest.h>

using namespace nolby::service;

TEST(Admission, BodiesClaimTheBudgetWithinEachInstallationsShare) {
    using Claim = Admission::Claim;
    Admission admission(32, 100, 60);  // 100 bytes in all, 60 for one installation
    struct Step {
        const char* who;
        long bytes;     // claimed; negative: given back
        Claim claim;    // what a claim gets
        size_t claimed; // in all, after it
    };
    const Step steps[] = {
        {"a", 50, Claim::granted, 50},
        {"a", 20, Claim::callerFull, 50},  // past its share
        {"b", 40, Claim::granted, 90},
        {"b", 20, Claim::full, 90},        // past the budget
        {"", 10, Claim::granted, 100},     // a login: the budget alone
        {"", 1, Claim::full, 100},
        {"a", -50, Claim::granted, 50},
        {"b", 20, Claim::granted, 70},     // its whole share
        {"b", 1, Claim::callerFull, 70},
        {"b", -100, Claim::granted, 10},   // never more than it holds
        {"b", 60, Claim::granted, 70},
    };
    for (const Step& s : steps) {
        if (s.bytes < 0) admission.release(s.who, static_cast<size_t>(-s.bytes));
        else EXPECT_EQ(admission.claim(s.who, static_cast<size_t>(s.bytes)), s.claim) << s.who << " " << s.bytes;
        EXPECT_EQ(admission.claimed(), s.claimed) << s.who << " " << s.bytes;
    }
    EXPECT_EQ(admission.peak(), 100u);
    admission.resetPeak();
    EXPECT_EQ(admission.peak(), 70u);
}
