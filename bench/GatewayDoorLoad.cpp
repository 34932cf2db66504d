// The gateway's door under crowds, as clients in the wild try it: more clients than it holds
// connections for, each logging in again and again; connections that send their heads a byte a
// segment; and paused lessons whose clients all close at once. Part of nolby-bench-gatewayload.
//
//   BM_OverCapCrowd/connections:C/clients:N  N clients each logging in again and again for 10 s
//                                            at a gateway holding C connections (0: its
//                                            default), and the app's own login every 250 ms:
//                                            logins a second, logins that got no answer, and
//                                            those whose connection was reset under them
//   BM_DribbledHeads/heads:H                 H connections each sending a head that never ends a
//                                            byte a segment (round them all as fast as one thread
//                                            goes), while the app logs in 200 times: its times,
//                                            and the kernel's receive memory each such
//                                            connection holds at the gateway (ss -tm); with
//                                            none, the app's times beside the same busy
//                                            sender, for the machine's own noise
//   BM_MassDeparture/streams:S               S lessons paused by a stall whose clients all close
//                                            at once (an orderly close, no reset): connections
//                                            the gateway still holds 1 s and 3 s later
//   BM_StalledReaders/connections:C/readers:R R lessons of a 300 KB reply whose clients take a
//                                            kilobyte and then a byte every 5 s, at a gateway
//                                            holding C connections (0: its default), while the app
//                                            logs in every 250 ms for 10 s: the kernel's send
//                                            memory each reader holds (ss -tm), the kernel's TCP
//                                            memory, the app's logins (its first too), and the
//                                            send memory left on sockets the gateway let go of, a
//                                            second after the last login
//   BM_SteadySlowReaders/connections:C/readers:R R lessons of a 300 KB reply whose clients each
//                                            take 2 KB a second through a 4 KB receive buffer and
//                                            ask again when cut, while the app logs in every
//                                            250 ms for 10 s: the app's logins, and the
//                                            gateway's CPU time meanwhile
//   BM_ReturningCrowd/connections:C/each:N   N slow heads (a byte every 0.5 s), N slow bodies (a
//                                            byte every 0.5 s) and N lessons of a 300 KB reply
//                                            read by nobody, each coming straight back when let
//                                            go, while the app logs in every 250 ms for 10 s:
//                                            the app's logins, and the gateway's CPU time
//                                            meanwhile
//   BM_ReadersLetGo/readers:R                R lessons of a 300 KB reply read by nobody at the
//                                            default cap, their clients all closing at once while
//                                            the app logs in every 100 ms: its logins from just
//                                            before the close to 8 s after it
#include "GatewayLoad.h"
#include "ProcCpu.h"

#include "../tests/gateway/SocketMemory.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

using namespace nolby;
using namespace nolby::bench::gatewayload;
using nolby::testing::RawClient;

namespace {

using Clock = std::chrono::steady_clock;

// The app's login (a challenge, then the login without attestation): its status (0: no
// answer) and how long it took, in milliseconds.
std::pair<int, double> appLogin(const std::string& base) {
    const Clock::time_point start = Clock::now();
    int status = Http::fetch(post(base, "v1/challenge", json::object()), 4096).status;
    if (status == 200) status = Http::fetch(post(base, "v1/attest", {{"unsupported", true}}), 4096).status;
    return {status, std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
}

double at(std::vector<double> times, double q) {
    if (times.empty()) return -1;
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1, static_cast<size_t>(q * times.size()))];
}

// The app's logins, one every `gap` seconds until `end`.
struct AppLogins {
    std::vector<double> times;
    int ok = 0, refused = 0, unanswered = 0, over2s = 0;
    int firstStatus = -1;
    double firstMs = -1;

    void run(const std::string& base, Clock::time_point end, double gap) {
        while (Clock::now() < end) {
            const auto [status, ms] = appLogin(base);
            count(status, ms);
            std::this_thread::sleep_for(std::chrono::duration<double>(gap));
        }
    }
    void count(int status, double ms) {
        if (times.empty()) {
            firstStatus = status;
            firstMs = ms;
        }
        times.push_back(ms);
        (status == 200 ? ok : status ? refused : unanswered) += 1;
        over2s += status != 200 || ms > 2000;
    }
    void report(benchmark::State& state) const {
        state.counters["app_logins_ok"] = ok;
        state.counters["app_logins_refused"] = refused;
        state.counters["app_logins_unanswered"] = unanswered;
        state.counters["app_logins_not_200_in_2s"] = over2s;
        state.counters["app_first_login_status"] = firstStatus;
        state.counters["app_first_login_ms"] = firstMs;
        state.counters["app_login_p50_ms"] = at(times, 0.5);
        state.counters["app_login_p99_ms"] = at(times, 0.99);
        state.counters["app_login_max_ms"] = at(times, 1);
    }
};

void overCapCrowd(benchmark::State& state, Program program) {
    constexpr double kSeconds = 10;
    std::vector<std::string> args = {"--port", "0"};
    if (state.range(0) > 0) args.insert(args.end(), {"--connections", std::to_string(state.range(0))});
    GatewayProcess gateway(args, launch(program));
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    const int clients = static_cast<int>(state.range(1));
    std::atomic<long> ok{0}, refused{0}, unanswered{0}, reset{0};
    AppLogins app;
    for (auto _ : state) {
        const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kSeconds));
        std::vector<std::thread> runners;
        for (int t = 0; t < 2; ++t)
            runners.emplace_back([&, t] {
                Crowd crowd;
                std::function<void(Crowd&)> again = [&](Crowd& c) {
                    Crowd::Visit v = visit(gateway.base, "v1/attest", kLogin);
                    v.keep = 0;
                    v.idle = 30;
                    v.then = [&](Crowd& next, Crowd::Visit& done) {
                        (done.status == 200 ? ok : done.status ? refused : unanswered) += 1;
                        reset += done.result == CURLE_RECV_ERROR || done.result == CURLE_SEND_ERROR;
                        if (Clock::now() < end) again(next);
                    };
                    c.add(std::move(v));
                };
                for (int i = t; i < clients; i += 2) again(crowd);
                crowd.runAll(kSeconds + 90);
            });
        app.run(gateway.base, end, 0.25);
        for (std::thread& r : runners) r.join();
    }
    state.counters["logins_per_s"] = static_cast<double>(ok) / kSeconds;
    state.counters["logins_refused"] = static_cast<double>(refused);
    state.counters["logins_unanswered"] = static_cast<double>(unanswered);
    state.counters["logins_reset"] = static_cast<double>(reset);
    app.report(state);
}

// Connections from 127.0.0.2 that each send a head that never ends, a byte a segment, round
// them all as fast as one thread goes; one that the gateway answers or closes is opened again.
struct HeadDribblers {
    std::atomic<bool> running{true};
    std::atomic<long> opened{0};
    std::thread thread;

    HeadDribblers(int port, int count) {
        std::atomic<bool> ready{false};
        thread = std::thread([this, port, count, &ready] {
            const std::string start = "POST /v1/challenge HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Slow: ";
            std::vector<std::unique_ptr<RawClient>> heads(static_cast<size_t>(count));
            auto open = [&](std::unique_ptr<RawClient>& head) {
                head = std::make_unique<RawClient>(port, "127.0.0.2");
                const int one = 1;
                setsockopt(head->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                head->send(start);
                ++opened;
            };
            for (auto& head : heads) open(head);
            ready = true;
            while (running)
                for (auto& head : heads) {
                    const ssize_t n = ::send(head->fd, "a", 1, MSG_DONTWAIT | MSG_NOSIGNAL);
                    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) open(head);
                }
        });
        while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~HeadDribblers() {
        running = false;
        thread.join();
    }
};

// The kernel's receive memory (bytes) of each connection the gateway on `port` holds from
// `from`, as ss reports it.
std::vector<long> receiveMemory(int port, const char* from) {
    const std::string command = "ss -tmnH state established '( sport = :" + std::to_string(port) + " and dst " + from + " )'";
    std::vector<long> memory;
    FILE* ss = popen(command.c_str(), "r");
    if (!ss) return memory;
    char line[1024];
    while (fgets(line, sizeof line, ss))
        if (const char* r = strstr(line, "skmem:(r")) memory.push_back(std::atol(r + 8));
    pclose(ss);
    return memory;
}

void dribbledHeads(benchmark::State& state, Program program) {
    GatewayProcess gateway({"--port", "0"}, launch(program));
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    AppLogins app;
    long most = 0, held = 0;
    double total = 0;
    long dribblers = 0;
    double cpu = 0;
    for (auto _ : state) {
        HeadDribblers heads(gateway.port, static_cast<int>(state.range(0)));
        std::this_thread::sleep_for(std::chrono::seconds(2));  // under way
        const double cpuBefore = nolby::bench::cpuSeconds(gateway.pid);
        for (int i = 0; i < 200; ++i) {
            const auto [status, ms] = appLogin(gateway.base);
            app.count(status, ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (i % 50 == 49)
                for (long bytes : receiveMemory(gateway.port, "127.0.0.2")) {
                    most = std::max(most, bytes);
                    total += static_cast<double>(bytes);
                    ++held;
                }
        }
        cpu = nolby::bench::cpuSeconds(gateway.pid) - cpuBefore;
        dribblers = heads.opened;
    }
    app.report(state);
    state.counters["head_rmem_max_kb"] = static_cast<double>(most) / 1024;
    state.counters["head_rmem_mean_kb"] = held ? total / static_cast<double>(held) / 1024 : 0;
    state.counters["heads_opened"] = static_cast<double>(dribblers);
    state.counters["gateway_cpu_s"] = cpu;
}

// The connections the gateway holds (GET _control/load), the one asking left out.
long connectionsHeld(const std::string& base) {
    Http::Request r;
    r.method = "GET";
    r.url = base + "_control/load";
    const json load = json::parse(Http::fetch(r, 4096).body, nullptr, false);
    return load.is_object() ? load.value("connections", 0L) - 1 : -1;
}

void massDeparture(benchmark::State& state, Program program) {
    const int streams = static_cast<int>(state.range(0));
    GatewayProcess gateway({"--port", "0", "--control"}, launch(program));
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    const std::vector<std::string> tokens = pausingLessons(gateway.base, streams);
    const long fdsBefore = gateway.openFiles();
    long during = 0, after1 = 0, after3 = 0, fdsAfter3 = 0;
    int heard = 0;
    for (auto _ : state) {
        {
            PausedLessons paused(gateway.base, tokens);
            paused.waitAll(static_cast<size_t>(streams), 300);
            heard = paused.heard;
            during = connectionsHeld(gateway.base);
        }  // every client closes
        const Clock::time_point gone = Clock::now();
        std::this_thread::sleep_until(gone + std::chrono::seconds(1));
        after1 = connectionsHeld(gateway.base);
        std::this_thread::sleep_until(gone + std::chrono::seconds(3));
        after3 = connectionsHeld(gateway.base);
        fdsAfter3 = gateway.openFiles();
    }
    state.counters["streams_open"] = heard;
    state.counters["held_during"] = static_cast<double>(during);
    state.counters["held_after_1s"] = static_cast<double>(after1);
    state.counters["held_after_3s"] = static_cast<double>(after3);
    state.counters["fds_over_before_after_3s"] = static_cast<double>(fdsAfter3 - fdsBefore);
}

// The kernel's memory for TCP in all, in KiB (/proc/net/sockstat counts pages).
double tcpMemoryKiB() {
    FILE* f = fopen("/proc/net/sockstat", "r");
    if (!f) return -1;
    char line[256];
    double kib = -1;
    while (fgets(line, sizeof line, f))
        if (const char* mem = strncmp(line, "TCP:", 4) == 0 ? strstr(line, " mem ") : nullptr) kib = std::atof(mem + 5) * 4;
    fclose(f);
    return kib;
}

// `count` replies of about `bytes` of text each, queued for the lessons to come.
void queueReplies(const std::string& base, int count, size_t bytes) {
    const std::string line = json{{"t", "p"}, {"text", std::string(200, 'x')}}.dump() + "\n";
    std::string reply;
    while (reply.size() < bytes) reply += line;
    for (int i = 0; i < count; ++i) Http::fetch(post(base, "_control/queue", {{"text", reply}}), 4096);
}

// A lesson asked from 127.0.0.2 on a connection whose kernel takes `receiveBuffer` bytes of
// its reply before its client reads.
std::unique_ptr<RawClient> askLesson(int port, const std::string& token, int n, int receiveBuffer) {
    auto raw = std::make_unique<RawClient>(port, "127.0.0.2", receiveBuffer);
    raw->send(nolby::testing::lessonHead(port, token, question(n)->size()) + *question(n));
    return raw;
}

// Whether the gateway has let a client's connection go (answered or closed it).
bool letGo(const RawClient& raw, bool answered) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (raw.fd < 0 || ::getsockopt(raw.fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 || info.tcpi_state != TCP_ESTABLISHED) return true;
    char c;
    return answered && ::recv(raw.fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
}

void stalledReaders(benchmark::State& state, Program program) {
    std::vector<std::string> args = {"--port", "0", "--control"};
    if (state.range(0) > 0) args.insert(args.end(), {"--connections", std::to_string(state.range(0))});
    GatewayProcess gateway(args, launch(program));
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    const int readers = static_cast<int>(state.range(1));
    const uint32_t other = htonl(0x7F000002);
    const std::vector<std::string> tokens = logIn(gateway.base, readers);
    const double tcpBefore = tcpMemoryKiB();
    AppLogins app;
    long most = 0;
    double total = 0, tcpHeld = 0, leftKiB = 0;
    size_t counted = 0;
    for (auto _ : state) {
        // Their replies first: a request of the bench's own among them could cut one off.
        queueReplies(gateway.base, readers, 300000);
        std::vector<std::unique_ptr<RawClient>> held;
        for (int i = 0; i < readers; ++i) held.push_back(askLesson(gateway.port, tokens[static_cast<size_t>(i)], i, 1024));
        // Until nothing has gone out to any of them for 2.5 s (or half a minute passes).
        const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
        for (;;) {
            size_t stalled = 0, open = 0;
            for (const nolby::testing::ServerSocket& s : nolby::testing::serverSockets(gateway.port, other))
                if (!s.orphan()) {
                    ++open;
                    stalled += s.sending > 0 && s.sinceDataSent >= 2500;
                }
            if ((open > 0 && stalled == open) || Clock::now() > until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (const nolby::testing::ServerSocket& s : nolby::testing::serverSockets(gateway.port, other))
            if (!s.orphan()) {
                most = std::max(most, s.sending);
                total += static_cast<double>(s.sending);
                ++counted;
            }
        tcpHeld = tcpMemoryKiB() - tcpBefore;
        // Each reader takes a byte every 5 s meanwhile: never long without one.
        std::atomic<bool> sipping{true};
        std::thread sips([&] {
            char sip;
            for (int tick = 0; sipping; ++tick) {
                if (tick % 100 == 0)
                    for (const auto& r : held) [[maybe_unused]] const ssize_t n = ::recv(r->fd, &sip, 1, MSG_DONTWAIT);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        app.run(gateway.base, Clock::now() + std::chrono::seconds(10), 0.25);
        sipping = false;
        sips.join();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (const nolby::testing::ServerSocket& s : nolby::testing::serverSockets(gateway.port, other))
            if (s.orphan()) leftKiB += static_cast<double>(s.sending) / 1024;
    }
    app.report(state);
    state.counters["reader_wmem_max_kb"] = static_cast<double>(most) / 1024;
    state.counters["reader_wmem_mean_kb"] = counted ? total / static_cast<double>(counted) / 1024 : 0;
    state.counters["tcp_mem_held_kb"] = tcpHeld;
    state.counters["let_go_wmem_left_kb"] = leftKiB;
}

// Clients from 127.0.0.2 on a thread of their own, each holding a connection as its kind does
// and coming straight back when the gateway lets it go: heads and bodies sent a byte every
// 0.5 s, and lessons whose replies are read at `readRate` bytes a second (0: never) through a
// receive buffer of `receiveBuffer`. Lessons past the replies queued for them get the demo's.
struct ReturningCrowd {
    enum class Kind { head, body, lesson };
    std::atomic<bool> running{true};
    std::atomic<long> opened{0};
    std::thread thread;

    ReturningCrowd(int port, int heads, int bodies, const std::vector<std::string>& tokens, int readRate, int receiveBuffer) {
        thread = std::thread([=, this] {
            struct Client {
                Kind kind;
                std::unique_ptr<RawClient> raw;
            };
            std::vector<Client> clients;
            for (int i = 0; i < heads; ++i) clients.push_back({Kind::head, nullptr});
            for (int i = 0; i < bodies; ++i) clients.push_back({Kind::body, nullptr});
            for (size_t i = 0; i < tokens.size(); ++i) clients.push_back({Kind::lesson, nullptr});
            const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
            const std::string slowHead = "POST /v1/challenge HTTP/1.1\r\n" + host + "X-Slow: ";
            const std::string slowBody = "POST /v1/attest HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 1000\r\n\r\n";
            const size_t sip = static_cast<size_t>(readRate) / 20;  // a tick is 50 ms
            std::vector<char> sink(std::max<size_t>(sip, 1));
            for (int tick = 0; running; ++tick) {
                for (size_t i = 0; i < clients.size(); ++i) {
                    Client& c = clients[i];
                    if (!c.raw || letGo(*c.raw, c.kind != Kind::lesson)) {
                        const int n = static_cast<int>(i);
                        if (c.kind == Kind::lesson) {
                            c.raw = askLesson(port, tokens[i - static_cast<size_t>(heads + bodies)], n, receiveBuffer);
                        } else {
                            c.raw = std::make_unique<RawClient>(port, "127.0.0.2");
                            c.raw->send(c.kind == Kind::head ? slowHead : slowBody);
                        }
                        ++opened;
                    } else if (c.kind != Kind::lesson && tick % 10 == 0) {
                        [[maybe_unused]] const ssize_t n = ::send(c.raw->fd, c.kind == Kind::head ? "a" : " ", 1, MSG_DONTWAIT | MSG_NOSIGNAL);
                    } else if (c.kind == Kind::lesson && sip) {
                        [[maybe_unused]] const ssize_t n = ::recv(c.raw->fd, sink.data(), sip, MSG_DONTWAIT);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~ReturningCrowd() {
        running = false;
        thread.join();
    }
};

// The app logs in every 250 ms for 10 s beside a returning crowd of `heads` heads, as many
// bodies and range(1) lessons, 3 s after it began, at a gateway holding range(0) connections.
void beside(benchmark::State& state, Program program, int heads, int readRate, int receiveBuffer, int repliesEach) {
    GatewayProcess gateway({"--port", "0", "--control", "--connections", std::to_string(state.range(0))}, launch(program));
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    const int lessons = static_cast<int>(state.range(1));
    const std::vector<std::string> tokens = logIn(gateway.base, lessons);
    queueReplies(gateway.base, repliesEach * lessons, 300000);
    AppLogins app;
    long opened = 0;
    double cpu = 0;
    for (auto _ : state) {
        ReturningCrowd crowd(gateway.port, heads, heads, tokens, readRate, receiveBuffer);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double cpuBefore = nolby::bench::cpuSeconds(gateway.pid);
        app.run(gateway.base, Clock::now() + std::chrono::seconds(10), 0.25);
        cpu = nolby::bench::cpuSeconds(gateway.pid) - cpuBefore;
        opened = crowd.opened;
    }
    app.report(state);
    state.counters["crowd_connections_opened"] = static_cast<double>(opened);
    state.counters["gateway_cpu_s"] = cpu;
}

void steadySlowReaders(benchmark::State& state, Program program) { beside(state, program, 0, 2048, 4096, 4); }

void returningCrowd(benchmark::State& state, Program program) {
    beside(state, program, static_cast<int>(state.range(1)), 0, 1024, 10);
}

void readersLetGo(benchmark::State& state, Program program) {
    GatewayProcess gateway({"--port", "0", "--control"}, launch(program));
    if (gateway.base.empty()) return state.SkipWithError("nolby-gateway did not start");
    const int readers = static_cast<int>(state.range(0));
    const std::vector<std::string> tokens = logIn(gateway.base, readers);
    AppLogins app;
    for (auto _ : state) {
        queueReplies(gateway.base, readers, 300000);
        std::vector<std::unique_ptr<RawClient>> held;
        for (int i = 0; i < readers; ++i) held.push_back(askLesson(gateway.port, tokens[static_cast<size_t>(i)], i, 1024));
        std::this_thread::sleep_for(std::chrono::seconds(5));  // their replies fill every buffer on the way
        std::thread logins([&] { app.run(gateway.base, Clock::now() + std::chrono::seconds(9), 0.1); });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        held.clear();  // all at once
        logins.join();
    }
    app.report(state);
}

const bool kDoorRegistered = [] {
    sideBySide("BM_OverCapCrowd", overCapCrowd, [](benchmark::internal::Benchmark* b) {
        b->ArgNames({"connections", "clients"})->Args({0, 400})->Args({100, 400})->Args({100, 160})->Args({100, 1000})->Args({2000, 2600});
        b->Iterations(1)->Unit(benchmark::kSecond);
    });
    sideBySide("BM_DribbledHeads", dribbledHeads, [](benchmark::internal::Benchmark* b) {
        b->ArgNames({"heads"})->Arg(0)->Arg(400)->Arg(1600)->Iterations(1)->Unit(benchmark::kSecond);
    });
    sideBySide("BM_MassDeparture", massDeparture, [](benchmark::internal::Benchmark* b) {
        b->ArgNames({"streams"})->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);
    });
    sideBySide("BM_StalledReaders", stalledReaders, [](benchmark::internal::Benchmark* b) {
        b->ArgNames({"connections", "readers"})->Args({0, 100})->Args({100, 100})->Args({100, 120})->Iterations(1)->Unit(benchmark::kSecond);
    });
    sideBySide("BM_SteadySlowReaders", steadySlowReaders, [](benchmark::internal::Benchmark* b) {
        b->ArgNames({"connections", "readers"})->Args({100, 150})->Iterations(1)->Unit(benchmark::kSecond);
    });
    sideBySide("BM_ReturningCrowd", returningCrowd, [](benchmark::internal::Benchmark* b) {
        b->ArgNames({"connections", "each"})->Args({100, 150})->Args({2000, 1000})->Iterations(1)->Unit(benchmark::kSecond);
    });
    sideBySide("BM_ReadersLetGo", readersLetGo, [](benchmark::internal::Benchmark* b) {
        b->ArgNames({"readers"})->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);
    });
    return kFilesRaised;
}();

}  // namespace
