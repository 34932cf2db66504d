// Clients that half-close a moment after their whole request, as one-shot scripts do, in crowds:
// their end often comes while the gateway decides the reply. Part of nolby-bench-gatewayload.
//
//   BM_HalfClosingCrowd/clients:N/rounds:R  R rounds of N clients at once, each sending a
//                                            login, a challenge or a lesson whole and
//                                            half-closing 0 to 3 ms later: the requests of each
//                                            kind that got no answer (goal: none), and the
//                                            rounds a second
#include "GatewayLoad.h"
#include "../tests/gateway/HalfClosers.h"

using namespace nolby;
using namespace nolby::bench::gatewayload;

namespace {

void halfClosingCrowd(benchmark::State& state, Program program) {
    GatewayProcess gateway({"--port", "0", "--turns", "10000000"}, launch(program));
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    const int clients = static_cast<int>(state.range(0)), rounds = static_cast<int>(state.range(1));
    const std::vector<std::string> requests = {nolby::testing::postRequest(gateway.port, "/v1/attest", *kLogin),
                                               nolby::testing::postRequest(gateway.port, "/v1/challenge", ""),
                                               nolby::testing::postRequest(gateway.port, "/v1/messages", *question(0), logIn(gateway.base, 1).at(0))};
    std::vector<int> unanswered(requests.size(), 0);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < rounds; ++round) {
            const std::vector<int> missed = nolby::testing::halfClosingRound(gateway.port, requests, clients, round);
            for (size_t i = 0; i < missed.size(); ++i) unanswered[i] += missed[i];
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["unanswered_logins"] = unanswered[0];
    state.counters["unanswered_challenges"] = unanswered[1];
    state.counters["unanswered_lessons"] = unanswered[2];
    state.counters["requests"] = static_cast<double>(clients) * rounds;
    state.counters["rounds_per_s"] = seconds > 0 ? rounds / seconds : 0;
}

const bool kHalfCloseRegistered = [] {
    sideBySide("BM_HalfClosingCrowd", halfClosingCrowd, [](benchmark::internal::Benchmark* b) {
        b->ArgNames({"clients", "rounds"})->Args({60, 200})->Iterations(1)->Unit(benchmark::kSecond);
    });
    return kFilesRaised;
}();

}  // namespace
