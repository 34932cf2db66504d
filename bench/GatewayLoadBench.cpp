// The nolby-gateway program under load, as the app's users would load it: clients that each
// log in and stream a demo lesson (at the demo's own pace, as a model would stream it), many
// at once, from libcurl's multi interface on a few threads (not a thread a client). Reported:
// lessons a second, the time from asking to the first event of the reply (median and 99th
// percentile), the gateway's peak memory, and the replies that were not 200.
//
//   BM_Lessons/clients:N/slow:S  N clients at once; S slow clients meanwhile, each holding a
//                                head open and sending a byte of it every 2 s
//   BM_LessonsOnRedis            200 clients over two gateways that share a Redis server (a
//                                redis-server of the bench's own), as behind a load balancer:
//                                each logs in at one and asks its lesson of the other, with
//                                one lesson a day each
//   BM_PeakBodies                16 lessons of 60 MB at once: peak memory and how many were
//                                answered (the rest: 503 with Retry-After)
//   BM_PeakStreams               10,000 lessons open at once, paused after their first events:
//                                peak memory once all have been heard
//   BM_LoginWhileStreaming       a login (challenge and attest) while 1,000 lessons stream:
//                                its time, median and slowest of 20
//   BM_AmongHostileClients       the app's login and a lesson's first event among hostile
//                                clients: 64 heads promising 64 MB bodies that never come (each
//                                with a token), 15 bodies of 20 MB stopped short, 64 logins whose
//                                bodies never come, 64 heads that never end; times and refusals
//   BM_VanishedStreams           10,000 streams held by a stall whose clients all go (half
//                                resetting): descriptors and memory before, during and a minute
//                                after
//   BM_SlowReaders               50 clients reading a 2 MB reply a byte a second: memory
//   BM_IdleGateway/relaying:R    an idle gateway, with a model to relay to (1) or not (0): its
//                                CPU time and its threads' wake-ups a minute
//
// Each runs against the build's nolby-gateway ("new") and, when NOLBY_BENCH_OLD_GATEWAY names
// another build of the program, against that one too ("old"), side by side in one run.
#include "GatewayLoad.h"
#include "../tests/gateway/RedisProcess.h"
#include "ProcCpu.h"

#include <mutex>

using namespace nolby;
using namespace nolby::bench::gatewayload;
using nolby::testing::RawClient;
using nolby::testing::lessonHead;
using nolby::testing::RedisProcess;

namespace {

using Clock = std::chrono::steady_clock;

// What a round of clients saw.
struct Tally {
    std::mutex mutex;
    std::vector<double> firstEvent;  // seconds, one a lesson
    int lessons = 0;
    int failures = 0;  // a login or lesson that did not end in 200

    void add(const Crowd::Visit& lesson) {
        std::lock_guard lock(mutex);
        if (lesson.ok() && lesson.firstByte) {
            ++lessons;
            firstEvent.push_back(*lesson.firstByte);
        } else {
            ++failures;
        }
    }
    void fail() {
        std::lock_guard lock(mutex);
        ++failures;
    }
    double at(double q) {
        if (firstEvent.empty()) return -1;
        std::sort(firstEvent.begin(), firstEvent.end());
        return firstEvent[std::min(firstEvent.size() - 1, static_cast<size_t>(q * firstEvent.size()))] * 1000;
    }
};

// `clients` clients at once, spread over a few threads of crowds: each logs in at
// loginBases[i], then streams a lesson at lessonBases[i] (any paused lesson read to its end).
void crowdRound(int clients, const std::vector<std::string>& loginBases, const std::vector<std::string>& lessonBases,
                Tally& tally, bool lessonOp = false) {
    const int threads = std::clamp(clients / 250, 1, 4);
    std::vector<std::thread> runners;
    for (int t = 0; t < threads; ++t)
        runners.emplace_back([&, t] {
            Crowd crowd;
            for (int i = t; i < clients; i += threads) {
                Crowd::Visit login = visit(loginBases[i % loginBases.size()], "v1/attest", kLogin);
                const std::string lessonBase = lessonBases[i % lessonBases.size()];
                login.then = [&tally, lessonBase, i, lessonOp](Crowd& c, Crowd::Visit& done) {
                    const std::string token = tokenOf(done);
                    if (token.empty()) return tally.fail();
                    Crowd::Visit lesson = visit(lessonBase, "v1/messages", question(i), token);
                    if (lessonOp) lesson.headers.push_back("x-nolby-op: lesson");
                    lesson.keep = 0;
                    lesson.then = [&tally](Crowd&, Crowd::Visit& l) { tally.add(l); };
                    c.add(std::move(lesson));
                };
                crowd.add(std::move(login));
            }
            crowd.runAll(600);
        });
    for (std::thread& r : runners) r.join();
}

void report(benchmark::State& state, Tally& total, double seconds, const std::vector<GatewayProcess*>& gateways) {
    state.counters["lessons_per_s"] = seconds > 0 ? total.lessons / seconds : 0;
    state.counters["first_event_p50_ms"] = total.at(0.5);
    state.counters["first_event_p99_ms"] = total.at(0.99);
    long peak = 0;
    for (GatewayProcess* g : gateways) peak = std::max(peak, g->peakKiB());
    state.counters["peak_rss_mb"] = peak / 1024.0;
    state.counters["not_200"] = total.failures;
}

// Slow clients: each connection sends a byte of an endless header every 2 s (and connects
// again when the gateway cuts it off).
struct Dribblers {
    std::atomic<bool> running{true};
    std::thread thread;

    Dribblers(int port, int count) {
        thread = std::thread([this, port, count] {
            std::vector<std::unique_ptr<RawClient>> slow;
            const std::string start = "POST /v1/challenge HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Slow: ";
            while (running) {
                for (int i = 0; i < count; ++i) {
                    if (i >= static_cast<int>(slow.size())) slow.push_back(nullptr);
                    if (!slow[i] || slow[i]->closedByService() || slow[i]->heardFrom()) {
                        slow[i] = std::make_unique<RawClient>(port, "127.0.0.2");
                        slow[i]->send(start);
                    } else {
                        slow[i]->send("a");
                    }
                }
                for (int t = 0; t < 20 && running; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // all connected before the clients come
    }
    ~Dribblers() {
        running = false;
        thread.join();
    }
};

void lessons(benchmark::State& state, Program program) {
    const int clients = static_cast<int>(state.range(0));
    GatewayProcess gateway({"--port", "0"}, launch(program));
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    std::unique_ptr<Dribblers> dribblers;
    if (state.range(1) > 0) dribblers = std::make_unique<Dribblers>(gateway.port, static_cast<int>(state.range(1)));
    Tally total;
    double seconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        crowdRound(clients, {gateway.base}, {gateway.base}, total);
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(took);
        seconds += took;
    }
    report(state, total, seconds, {&gateway});
}

void lessonsOnRedis(benchmark::State& state, Program program) {
    RedisProcess redis;
    if (!redis.running()) return state.SkipWithError(redis.why.c_str());
    const std::string secret = (redis.folder / "secret").string();
    const std::vector<std::string> args = {"--port", "0", "--redis", redis.url(), "--secret-file", secret, "--allowance", "1"};
    GatewayProcess one(args, launch(program)), two(args, launch(program));
    if (one.base.empty() || two.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    Tally total;
    double seconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        crowdRound(200, {one.base, two.base}, {two.base, one.base}, total, /*lessonOp=*/true);
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(took);
        seconds += took;
    }
    report(state, total, seconds, {&one, &two});
}

void peakBodies(benchmark::State& state, Program program) {
    GatewayProcess gateway({"--port", "0"}, launch(program));
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    const std::string token = logIn(gateway.base, 1)[0];
    const auto body = std::make_shared<const std::string>(
        json{{"messages", {{{"role", "user"}, {"content", "What is this?"}}}}, {"pad", std::string(60 << 20, 'p')}}.dump());
    const long before = gateway.peakKiB();
    int answered = 0, later = 0, other = 0;
    for (auto _ : state) {
        Crowd crowd;
        for (int i = 0; i < 16; ++i) {
            Crowd::Visit v = visit(gateway.base, "v1/messages", body, token);
            v.stopAfter = 1;
            crowd.add(std::move(v));
        }
        crowd.runAll(300);
        for (size_t i = 0; i < crowd.size(); ++i) {
            if (crowd[i].ok()) ++answered;
            else if (crowd[i].status == 503) ++later;
            else ++other;
        }
    }
    state.counters["rss_before_mb"] = before / 1024.0;
    state.counters["peak_rss_mb"] = gateway.peakKiB() / 1024.0;
    state.counters["answered"] = answered;
    state.counters["503"] = later;
    state.counters["other"] = other;
    state.counters["alive"] = gateway.running();
}

void peakStreams(benchmark::State& state, Program program) {
    constexpr int kStreams = 10000;
    GatewayProcess gateway({"--port", "0", "--control"}, launch(program));
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    const std::vector<std::string> tokens = pausingLessons(gateway.base, kStreams);
    const long before = gateway.peakKiB();
    int heard = 0;
    for (auto _ : state) {
        PausedLessons paused(gateway.base, tokens);
        paused.waitAll(kStreams, 300);
        heard = paused.heard;
        state.counters["peak_rss_mb"] = gateway.peakKiB() / 1024.0;
    }
    state.counters["rss_before_mb"] = before / 1024.0;
    state.counters["streams_open"] = heard;
}

void loginWhileStreaming(benchmark::State& state, Program program) {
    constexpr int kStreams = 1000;
    GatewayProcess gateway({"--port", "0", "--control"}, launch(program));
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    const std::vector<std::string> tokens = pausingLessons(gateway.base, kStreams);
    PausedLessons paused(gateway.base, tokens);
    paused.waitAll(kStreams, 120);
    std::vector<double> times;
    int ok = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const bool challenged = Http::fetch(post(gateway.base, "v1/challenge", json::object()), 4096).status == 200;
        const bool in = challenged && Http::fetch(post(gateway.base, "v1/attest", {{"unsupported", true}}), 4096).status == 200;
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(took);
        times.push_back(took * 1000);
        ok += in;
    }
    std::sort(times.begin(), times.end());
    state.counters["login_p50_ms"] = times[times.size() / 2];
    state.counters["login_max_ms"] = times.back();
    state.counters["logins_ok"] = ok;
    state.counters["streams_open"] = paused.heard.load();
}

// The app's login and a lesson's first event while hostile clients hold what they can: heads
// that promise 64 MB bodies and send none (each with a token anyone can get), bodies of 20 MB
// that stop short, logins whose bodies never come, and heads that never end.
void amongHostileClients(benchmark::State& state, Program program) {
    GatewayProcess gateway({"--port", "0"}, launch(program));
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    const std::vector<std::string> tokens = logIn(gateway.base, 80);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(gateway.port) + "\r\n";
    std::vector<std::unique_ptr<RawClient>> hostile;
    for (int i = 0; i < 64; ++i) {
        hostile.push_back(std::make_unique<RawClient>(gateway.port, "127.0.0.2"));
        hostile.back()->send(lessonHead(gateway.port, tokens[i], 64 << 20));
    }
    const std::string stopped(20 << 20, 'p');
    for (int i = 64; i < 79; ++i) {
        hostile.push_back(std::make_unique<RawClient>(gateway.port, "127.0.0.2"));
        hostile.back()->send(lessonHead(gateway.port, tokens[i], 21 << 20) + stopped);
    }
    for (int i = 0; i < 64; ++i) {
        hostile.push_back(std::make_unique<RawClient>(gateway.port, "127.0.0.2"));
        hostile.back()->send("POST /v1/attest HTTP/1.1\r\n" + host + "Content-Length: 1000\r\n\r\n{");
        hostile.push_back(std::make_unique<RawClient>(gateway.port, "127.0.0.2"));
        hostile.back()->send("POST /v1/challenge HTTP/1.1\r\n" + host + "X-Slow: a");
    }
    std::vector<double> logins, lessons;
    int refused = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const bool challenged = Http::fetch(post(gateway.base, "v1/challenge", json::object()), 4096).status == 200;
        const Http::Reply login = Http::fetch(post(gateway.base, "v1/attest", {{"unsupported", true}}), 4096);
        logins.push_back(std::chrono::duration<double>(Clock::now() - start).count() * 1000);
        const std::string token = login.status == 200 ? json::parse(login.body, nullptr, false).value("token", "") : "";
        refused += !challenged || token.empty();
        Crowd crowd;
        Crowd::Visit lesson = visit(gateway.base, "v1/messages", question(1), token);
        lesson.stopAfter = 1;
        const size_t i = crowd.add(std::move(lesson));
        crowd.runAll(60);
        refused += !crowd[i].ok();
        lessons.push_back(crowd[i].firstByte.value_or(crowd[i].ended.value_or(60)) * 1000);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(logins.begin(), logins.end());
    std::sort(lessons.begin(), lessons.end());
    state.counters["login_p50_ms"] = logins[logins.size() / 2];
    state.counters["login_max_ms"] = logins.back();
    state.counters["lesson_first_event_p50_ms"] = lessons[lessons.size() / 2];
    state.counters["lesson_first_event_max_ms"] = lessons.back();
    state.counters["refused"] = refused;
}

// 10,000 streams held open by a stall whose clients all go (half closing, half resetting their
// connections): the gateway's descriptors and memory before them, while they are open, and a
// minute after they went.
void vanishedStreams(benchmark::State& state, Program program) {
    constexpr int kStreams = 10000;
    GatewayProcess gateway({"--port", "0", "--control"}, launch(program));
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    const long fdsBefore = gateway.openFiles(), rssBefore = gateway.residentKiB();
    const std::vector<std::string> tokens = pausingLessons(gateway.base, kStreams);
    long fdsDuring = 0, rssDuring = 0;
    int heard = 0;
    for (auto _ : state) {
        {
            PausedLessons paused(gateway.base, tokens, /*resets=*/true);
            paused.waitAll(kStreams, 300);
            heard = paused.heard;
            fdsDuring = gateway.openFiles();
            rssDuring = gateway.residentKiB();
        }  // every client goes
        std::this_thread::sleep_for(std::chrono::seconds(60));
    }
    state.counters["streams_open"] = heard;
    state.counters["fds_before"] = fdsBefore;
    state.counters["fds_during"] = fdsDuring;
    state.counters["fds_after_1min"] = gateway.openFiles();
    state.counters["rss_before_mb"] = rssBefore / 1024.0;
    state.counters["rss_during_mb"] = rssDuring / 1024.0;
    state.counters["rss_after_1min_mb"] = gateway.residentKiB() / 1024.0;
}

// 50 clients each reading a long reply (2 MB of text) a byte a second: the gateway's memory
// before them and after 20 s of it.
void slowReaders(benchmark::State& state, Program program) {
    constexpr int kReaders = 50;
    GatewayProcess gateway({"--port", "0", "--control"}, launch(program));
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    const std::vector<std::string> tokens = logIn(gateway.base, kReaders);
    const std::string line = json{{"t", "p"}, {"text", std::string(200, 'x')}}.dump() + "\n";
    std::string reply;
    while (reply.size() < (2 << 20)) reply += line;
    for (int i = 0; i < kReaders; ++i) Http::fetch(post(gateway.base, "_control/queue", {{"text", reply}}), 4096);
    const long before = gateway.residentKiB();
    const std::string body = question(0)->data();
    for (auto _ : state) {
        std::vector<std::unique_ptr<RawClient>> readers;
        for (const std::string& token : tokens) {
            readers.push_back(std::make_unique<RawClient>(gateway.port));
            readers.back()->send(lessonHead(gateway.port, token, body.size()) + body);
        }
        for (int second = 0; second < 20; ++second) {
            for (auto& r : readers) {
                char byte;
                [[maybe_unused]] const ssize_t n = ::recv(r->fd, &byte, 1, MSG_DONTWAIT);
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        state.counters["rss_during_mb"] = gateway.residentKiB() / 1024.0;
    }
    state.counters["rss_before_mb"] = before / 1024.0;
    state.counters["peak_rss_mb"] = gateway.peakKiB() / 1024.0;
}

// An idle gateway (after one login), as the app keeps it for its whole life: the CPU time it
// spends and how often its threads wake, over 30 s, as per minute; relaying to a model
// (args 1) or with its demo tutor (0).
void idleGateway(benchmark::State& state, Program program) {
    GatewayProcess::Launch l = launch(program);
    if (state.range(0)) l.environment = {"ANTHROPIC_API_KEY=sk-bench-never-leaves", "NOLBY_UPSTREAM=http://127.0.0.1:9/"};
    GatewayProcess gateway({"--port", "0"}, l);
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    Http::fetch(post(gateway.base, "v1/attest", {{"unsupported", true}}), 4096);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // settled
    double cpu = 0;
    long wakes = 0;
    for (auto _ : state) {
        const double cpuBefore = nolby::bench::cpuSeconds(gateway.pid);
        const long wakesBefore = gateway.wakeUps();
        std::this_thread::sleep_for(std::chrono::seconds(30));
        cpu = nolby::bench::cpuSeconds(gateway.pid) - cpuBefore;
        wakes = gateway.wakeUps() - wakesBefore;
    }
    state.counters["cpu_s_per_min"] = cpu * 2;
    state.counters["wakeups_per_min"] = static_cast<double>(wakes * 2);
}

// Old and new side by side, bench by bench.
const bool kRegistered = [] {
    sideBySide("BM_Lessons", lessons, [](benchmark::internal::Benchmark* b) {
        b->ArgNames({"clients", "slow"})->Args({200, 0})->Args({200, 80})->Args({1000, 0})->Args({10000, 0});
        b->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);
    });
    sideBySide("BM_LessonsOnRedis", lessonsOnRedis,
               [](benchmark::internal::Benchmark* b) { b->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond); });
    sideBySide("BM_PeakBodies", peakBodies, [](benchmark::internal::Benchmark* b) { b->Iterations(1)->Unit(benchmark::kSecond); });
    sideBySide("BM_PeakStreams", peakStreams, [](benchmark::internal::Benchmark* b) { b->Iterations(1)->Unit(benchmark::kSecond); });
    sideBySide("BM_LoginWhileStreaming", loginWhileStreaming,
               [](benchmark::internal::Benchmark* b) { b->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond); });
    sideBySide("BM_AmongHostileClients", amongHostileClients,
               [](benchmark::internal::Benchmark* b) { b->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond); });
    sideBySide("BM_VanishedStreams", vanishedStreams, [](benchmark::internal::Benchmark* b) { b->Iterations(1)->Unit(benchmark::kSecond); });
    sideBySide("BM_SlowReaders", slowReaders, [](benchmark::internal::Benchmark* b) { b->Iterations(1)->Unit(benchmark::kSecond); });
    sideBySide("BM_IdleGateway", idleGateway,
               [](benchmark::internal::Benchmark* b) { b->ArgNames({"relaying"})->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond); });
    return kFilesRaised;
}();

}  // namespace
