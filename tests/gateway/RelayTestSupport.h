#pragma once
// A gateway that relays to a stand-in for the model's API on loopback, with its own key and
// its retries without real pauses (the retry policy's own timing is a table test of its own).

#include "GatewayTestSupport.h"
#include "support/StandInModel.h"

#include <string>

namespace nolby::testing {

// The gateway's key for the model's API: it never leaves for the app or the log.
inline const std::string kRelayKey = "sk-test-never-leaves";

inline service::Options relayingTo(const StandInModel& model) {
    service::Options o = quiet();
    o.apiKey = kRelayKey;
    o.upstream = model.base();
    o.retry.firstWait = 0.001;
    return o;
}

}  // namespace nolby::testing
