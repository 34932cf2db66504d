// Bodies that hold the whole body budget against the learner. Part of nolby-bench-gatewayload.
//
//   BM_BudgetHolders/holders:H/seconds:S  H lessons announced at 60 MB from two free logins,
//                                          each sending 16 MB at once and then 160 KB a second,
//                                          and coming straight back when turned away, while
//                                          the app logs in and asks an ordinary lesson every
//                                          second for S seconds, and a one-shot script sends a
//                                          login whole and half-closes: the app's requests that
//                                          were not answered 200, those that took over 2 s,
//                                          the longest, and the script's logins left
//                                          unanswered (goal: none of each)
#include "GatewayLoad.h"

#include <sys/socket.h>

#include <mutex>

using namespace nolby;
using namespace nolby::bench::gatewayload;
using nolby::testing::RawClient;

namespace {

using Clock = std::chrono::steady_clock;

void budgetHolders(benchmark::State& state, Program program) {
    GatewayProcess gateway({"--port", "0", "--control"}, launch(program));
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    const size_t count = static_cast<size_t>(state.range(0));
    const double seconds = static_cast<double>(state.range(1));
    const std::vector<std::string> tokens = logIn(gateway.base, 3);
    for (int i = 0; i < state.range(1) + 1; ++i)
        Http::fetch(post(gateway.base, "_control/queue", {{"text", "{\"t\":\"p\",\"text\":\"Hi.\"}\n"}}), 4096);
    const auto holder = [&](size_t i) {
        auto raw = std::make_unique<RawClient>(gateway.port);
        raw->send(nolby::testing::lessonHead(gateway.port, tokens[i % 2], size_t(60) << 20) + std::string(16 << 20, ' '));
        return raw;
    };
    std::vector<std::unique_ptr<RawClient>> holders;
    for (size_t i = 0; i < count; ++i) holders.push_back(holder(i));
    std::atomic<bool> sending{true};
    std::thread steady([&] {
        const std::string piece(16 << 10, ' ');
        while (sending) {
            for (size_t i = 0; i < holders.size(); ++i) {
                if (holders[i]->heardFrom()) holders[i] = holder(i);  // turned away: straight back
                ::send(holders[i]->fd, piece.data(), piece.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));  // they hold the budget
    int requests = 0, refused = 0, slow = 0, halfClosed = 0, unanswered = 0;
    double longest = 0;
    const auto timed = [&](const std::function<int()>& ask) {
        const Clock::time_point begun = Clock::now();
        const int status = ask();
        const double took = std::chrono::duration<double>(Clock::now() - begun).count();
        ++requests;
        refused += status != 200;
        slow += took > 2;
        longest = std::max(longest, took);
    };
    for (auto _ : state) {
        for (const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
             Clock::now() < end;) {
            const Clock::time_point asked = Clock::now();
            timed([&] {
                const int challenge = Http::fetch(post(gateway.base, "v1/challenge", json::object()), 4096).status;
                return challenge == 200 ? Http::fetch(post(gateway.base, "v1/attest", {{"unsupported", true}}), 4096).status : challenge;
            });
            timed([&] {
                Http::Request lesson = post(gateway.base, "v1/messages", {{"messages", json::array()}});
                lesson.headers.push_back({"authorization", "Bearer " + tokens[2]});
                return Http::fetch(lesson, 1 << 20).status;
            });
            RawClient script(gateway.port);
            script.send(nolby::testing::postRequest(gateway.port, "/v1/attest", *kLogin));
            ::shutdown(script.fd, SHUT_WR);
            ++halfClosed;
            unanswered += nolby::testing::statusOf(script.reply(10)) == 0;
            std::this_thread::sleep_until(asked + std::chrono::seconds(1));
        }
    }
    sending = false;
    steady.join();
    state.counters["app_requests"] = requests;
    state.counters["app_not_200"] = refused;
    state.counters["app_over_2s"] = slow;
    state.counters["app_longest_s"] = longest;
    state.counters["script_logins"] = halfClosed;
    state.counters["script_unanswered"] = unanswered;
}

const bool kBudgetRegistered = [] {
    sideBySide("BM_BudgetHolders", budgetHolders, [](benchmark::internal::Benchmark* b) {
        b->ArgNames({"holders", "seconds"})->Args({4, 60})->Iterations(1)->Unit(benchmark::kSecond);
    });
    return kFilesRaised;
}();

}  // namespace
