#pragma once
// What the gateway's load benches share: the programs measured side by side (the build's own
// nolby-gateway, and another build named by NOLBY_BENCH_OLD_GATEWAY), clients' requests and
// logins, and lessons held paused by a stall. Each bench registers itself for every program.
#include "../tests/gateway/Crowd.h"
#include "../tests/gateway/GatewayProcess.h"

#include "tutor/Http.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nolby::bench::gatewayload {

using nolby::testing::Crowd;
using nolby::testing::GatewayProcess;
using json = nlohmann::json;

using Clock = std::chrono::steady_clock;

// Thousands of connections: as many descriptors as the system lets this process have.
inline const bool kFilesRaised = [] {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    return true;
}();

struct Program {
    const char* label;
    std::string path;  // empty: the build's own
};

inline std::vector<Program> programs() {
    std::vector<Program> out = {{"new", ""}};
    if (const char* old = std::getenv("NOLBY_BENCH_OLD_GATEWAY"); old && *old) out.insert(out.begin(), {"old", old});
    return out;
}

inline GatewayProcess::Launch launch(const Program& p) {
    GatewayProcess::Launch l;
    l.program = p.path;
    return l;
}

inline Crowd::Visit visit(const std::string& base, const std::string& path, std::shared_ptr<const std::string> body,
                   const std::string& token = "") {
    Crowd::Visit v;
    v.url = base + path;
    v.body = std::move(body);
    v.headers = {"Content-Type: application/json"};
    if (!token.empty()) v.headers.push_back("Authorization: Bearer " + token);
    return v;
}

inline const std::shared_ptr<const std::string> kLogin = std::make_shared<const std::string>(json{{"unsupported", true}}.dump());

inline std::shared_ptr<const std::string> question(int n) {
    return std::make_shared<const std::string>(
        json{{"messages", {{{"role", "user"}, {"content", "Question " + std::to_string(n)}}}}}.dump());
}

inline std::string tokenOf(const Crowd::Visit& v) {
    const json answer = json::parse(v.text, nullptr, false);
    return v.status == 200 && answer.is_object() ? answer.value("token", "") : "";
}

// Logs `n` installations in; their tokens.
inline std::vector<std::string> logIn(const std::string& base, int n) {
    Crowd crowd;
    for (int i = 0; i < n; ++i) crowd.add(visit(base, "v1/attest", kLogin));
    crowd.runAll(120);
    std::vector<std::string> tokens;
    for (size_t i = 0; i < crowd.size(); ++i) tokens.push_back(tokenOf(crowd[i]));
    return tokens;
}

// `n` lessons paused after their first events, from a crowd on a thread of its own, until
// `release`; `heard` counts those whose first events came.
struct PausedLessons {
    std::atomic<int> heard{0}, answered{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> runners;

    // With `resets`, every other client resets its connection as it goes rather than close it.
    PausedLessons(const std::string& base, const std::vector<std::string>& tokens, bool resets = false) {
        const size_t threads = std::clamp<size_t>(tokens.size() / 2500, 1, 4);
        for (size_t t = 0; t < threads; ++t)
            runners.emplace_back([this, base, &tokens, t, threads, resets] {
                Crowd crowd;
                for (size_t i = t; i < tokens.size(); i += threads) {
                    Crowd::Visit v = visit(base, "v1/messages", question(static_cast<int>(i)), tokens[i]);
                    v.keep = 0;
                    v.reset = resets && i % 2 == 1;
                    crowd.add(std::move(v));
                }
                std::vector<bool> counted(crowd.size());
                crowd.run(
                    [&] {
                        for (size_t i = 0; i < crowd.size(); ++i)
                            if (!counted[i] && (crowd[i].firstByte || crowd[i].done())) {
                                counted[i] = true;
                                ++answered;
                                if (crowd[i].status == 200 && crowd[i].firstByte) ++heard;
                            }
                        return release.load();
                    },
                    600);
            });
    }
    ~PausedLessons() {
        release = true;
        for (std::thread& r : runners) r.join();
    }
    bool waitAll(size_t n, double seconds) {
        const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < until && static_cast<size_t>(answered) < n) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return static_cast<size_t>(answered) >= n;
    }
};

inline Http::Request post(const std::string& base, const std::string& path, const json& body) {
    Http::Request r;
    r.url = base + path;
    r.headers = {{"content-type", "application/json"}};
    r.body = body.dump();
    r.timeout = 10;
    return r;
}

// Logs `n` installations in at `base`, each lesson of theirs to pause after its first events;
// their tokens.
inline std::vector<std::string> pausingLessons(const std::string& base, int n) {
    std::vector<std::string> tokens = logIn(base, n);
    Http::fetch(post(base, "_control/fault", {{"kind", "stall"}, {"after", 3}, {"seconds", 120}, {"times", n}}), 4096);
    return tokens;
}

// Registers `run` as `name`/old and `name`/new (old first, when there is one), each set up by
// `configure`.
template <class Run, class Configure>
void sideBySide(const char* name, Run run, Configure configure) {
    for (const Program& p : programs())
        configure(benchmark::RegisterBenchmark((std::string(name) + "/" + p.label).c_str(), run, p));
}

}  // namespace nolby::bench::gatewayload
