// What large questions cost the gateway: lessons whose question is 8 MB, sent at once by
// clients that then hold their replies open (the stream keeps what it keeps while its client
// is there). Part of nolby-bench-gatewayload.
//
//   BM_LargeQuestions/echoed:E  four lessons of an 8 MB question at once, in the app's context
//                               (E = 1), or the same 8 MB in a block of the request the tutor
//                               does not read (E = 0, for comparison): the bytes sent, the
//                               gateway's resident memory grown at its peak and while the four
//                               replies are held (10 s after they began), and each of those as
//                               a multiple of what was sent. Goal: the peak within 8 times what was sent.
#include "GatewayLoad.h"
#include "../tests/gateway/LargeQuestion.h"

#include <atomic>
#include <memory>
#include <thread>

using namespace nolby;
using namespace nolby::bench::gatewayload;
using nolby::testing::RawClient;
using nolby::testing::lessonHead;

namespace {

constexpr int kLessons = 4;
constexpr size_t kQuestion = size_t(8) << 20;

// A lesson's body as the app writes it, its typed question `question`; with `echoed` false the
// same bytes go in a block of their own beside a short question.
std::string lessonBody(const std::string& question, bool echoed) {
    using namespace nolby::testing;
    if (echoed) return lessonWith(firstTurnContext(question)).dump();
    return lessonWith(firstTurnContext("What is photosynthesis?"), json::array({{{"type", "text"}, {"text", question}}})).dump();
}

void largeQuestions(benchmark::State& state, Program program) {
    const bool echoed = state.range(0) != 0;
    GatewayProcess gateway({"--port", "0"}, launch(program));
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    const std::vector<std::string> tokens = logIn(gateway.base, kLessons);
    const std::string body = lessonBody(nolby::testing::largeQuestion(kQuestion), echoed);
    double peakGrowth = 0, heldGrowth = 0;
    int answered = 0;
    for (auto _ : state) {
        const long before = gateway.residentKiB();
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < kLessons; ++i) clients.push_back(std::make_unique<RawClient>(gateway.port));
        std::vector<std::thread> senders;
        std::atomic<int> heard{0};
        for (int i = 0; i < kLessons; ++i)
            senders.emplace_back([&, i] {
                clients[i]->send(lessonHead(gateway.port, tokens[i], body.size()) + body);
                if (nolby::testing::statusOf(clients[i]->head(120)) == 200) ++heard;
            });
        for (std::thread& s : senders) s.join();
        // The replies are under way (the old demo made its reply after its first events) and
        // their clients still there.
        std::this_thread::sleep_for(std::chrono::seconds(10));
        heldGrowth = static_cast<double>(gateway.residentKiB() - before) / 1024;
        peakGrowth = static_cast<double>(gateway.peakKiB() - before) / 1024;
        answered = heard;
    }
    const double sent = static_cast<double>(kLessons * body.size()) / (1 << 20);
    state.counters["sent_mb"] = sent;
    state.counters["peak_growth_mb"] = peakGrowth;
    state.counters["held_growth_mb"] = heldGrowth;
    state.counters["peak_per_sent"] = peakGrowth / sent;
    state.counters["held_per_sent"] = heldGrowth / sent;
    state.counters["answered"] = answered;
}

const bool kQuestionsRegistered = [] {
    sideBySide("BM_LargeQuestions", largeQuestions, [](benchmark::internal::Benchmark* b) {
        b->ArgNames({"echoed"})->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
    });
    return kFilesRaised;
}();

}  // namespace
