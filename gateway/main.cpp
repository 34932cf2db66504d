// nolby-gateway: the local gateway service. Prints its base address as the first line of
// standard output, then serves until interrupted.

#include "GatewayState.h"
#include "Service.h"
#include "SessionToken.h"

#include "platform/DataFolder.h"
#include "tutor/Gateway.h"

#include <pthread.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <iostream>
#include <memory>
#include <system_error>
#include <string>
#include <thread>

namespace {

// Printed alone for --help and after the message of every parse error; --header-deadline and
// --body-deadline are accepted by the loop below but are not listed here.
constexpr const char* kUsage =
    "usage: nolby-gateway [--port N] [--allowance N] [--rest HH:MM-HH:MM] [--model NAME]\n"
    "                     [--state FILE | --redis URL] [--secret-file FILE] [--connections N]\n"
    "                     [--installation-requests N] [--body-budget MB] [--control]\n"
    "  --port N            listen on 127.0.0.1:N (default 8787; 0 takes a free port)\n"
    "  --allowance N       lessons per installation and UTC day (default: no limit)\n"
    "  --rest A-B          rest every day from A to B (UTC), answering 503\n"
    "  --model NAME        with the relay, ask the model NAME whatever the app asks for\n"
    "  --state FILE        keep challenges, lesson counts and revocations in this SQLite\n"
    "                      file, across restarts and for every gateway on this machine\n"
    "                      (default: Gateway/state.sqlite in the user's data folder,\n"
    "                      $XDG_DATA_HOME/app.nolby.Nolby or ~/.local/share/app.nolby.Nolby)\n"
    "  --redis URL         keep them in Redis instead (redis://host[:port][/db]), shared by\n"
    "                      every gateway that uses it\n"
    "  --secret-file FILE  the secret that signs session tokens; made (0600) when missing.\n"
    "                      Gateways that share state must share it. (default: \"secret\"\n"
    "                      beside the state file, or in the default folder with --redis)\n"
    "  --connections N     connections open at once, in all (default 16384, fewer when\n"
    "                      the process may not open that many files)\n"
    "  --installation-requests N\n"
    "                      requests one installation may have in flight (default 32)\n"
    "  --body-budget MB    megabytes request bodies in flight may take, in all (default\n"
    "                      256; a body takes twice its size until its reply is decided);\n"
    "                      past them, requests are told to try again (503, Retry-After)\n"
    "  --control           for tests: scripted replies, fault switches and the request log\n"
    "                      under _control/ (never for the app)\n"
    "Replies come from the model when ANTHROPIC_API_KEY is set (NOLBY_UPSTREAM overrides\n"
    "its address), else from the offline demo tutor.\n";

// Only text that is wholly a base-10 integer passes: "12" gives 12, while "", "12x" and "1.5" fail
// because strtoll stops before the end; each caller checks its own range.
bool number(const char* text, long long& out) {
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end && *end == '\0' && end != text;
}

// The same whole-text rule for a decimal, kept to above zero and at most one day: "0.5" passes,
// "0" and "90000" fail, and NaN fails the comparison with zero.
bool seconds(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && *end == '\0' && end != text && out > 0 && out <= 86400;
}

// Exit status 2 marks bad arguments, apart from the 1 returned when the gateway cannot start.
int fail(const std::string& message) {
    std::cerr << "nolby-gateway: " << message << "\n" << kUsage;
    return 2;
}

// The gateway's own folder in the user's data folder.
std::filesystem::path defaultFolder() {
    return nolby::Platform::dataFolder(nolby::Platform::processEnvironment()).path / "Gateway";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace nolby;
    service::Options options;
    std::optional<std::filesystem::path> stateFile, secretFile;
    std::optional<std::string> redis;
    // --help and --control take no value; every other option consumes the next argument whatever
    // it is, so "--port --control" reads "--control" as the port and fails the number check.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--control") {
            options.control = true;
            continue;
        }
        if (i + 1 >= argc) return fail("missing value after " + arg);
        const char* value = argv[++i];
        long long n;
        double s;
        if (arg == "--port") {
            if (!number(value, n) || n < 0 || n > 65535) return fail("--port takes 0 to 65535");
            options.port = static_cast<int>(n);
        } else if (arg == "--allowance") {
            if (!number(value, n) || n < 0) return fail("--allowance takes a count");
            options.allowance = n;
        } else if (arg == "--rest") {
            // An empty result from parseWindow means the text was not a window.
            options.rest = service::parseWindow(value);
            if (!options.rest) return fail("--rest takes HH:MM-HH:MM");
        } else if (arg == "--model") {
            options.model = std::string(value);
        } else if (arg == "--state" || arg == "--secret-file") {
            // An empty name is refused; a relative one is made absolute against the directory the
            // gateway started in.
            if (!*value) return fail(arg + " takes a file");
            (arg == "--state" ? stateFile : secretFile) = std::filesystem::absolute(value);
        } else if (arg == "--redis") {
            redis = value;
        } else if (arg == "--header-deadline" || arg == "--body-deadline") {
            // For tests of slow clients, which should not have to be slow for long.
            if (!seconds(value, s)) return fail(arg + " takes seconds");
            (arg == "--header-deadline" ? options.headerDeadline : options.bodyDeadline) = s;
        } else if (arg == "--connections" || arg == "--installation-requests") {
            // Both counts take 1 to 1000000; zero would admit no connection or request.
            if (!number(value, n) || n < 1 || n > 1000000) return fail(arg + " takes a count");
            (arg == "--connections" ? options.connections : options.installationRequests) = static_cast<int>(n);
        } else if (arg == "--body-budget") {
            // Megabytes from 1 to 1 << 20 become bytes by a shift of 20: the default 256 gives
            // 268435456.
            if (!number(value, n) || n < 1 || n > 1 << 20) return fail("--body-budget takes megabytes");
            options.bodyBudget = static_cast<size_t>(n) << 20;
        } else {
            return fail("unknown option " + arg);
        }
    }
    // The checks below run only after every argument is read, so option order does not matter.
    if (stateFile && redis) return fail("--state and --redis name two stores; give one");
    if (const char* key = std::getenv("ANTHROPIC_API_KEY")) options.apiKey = key;
    if (const char* upstream = std::getenv("NOLBY_UPSTREAM")) {
        std::optional<std::string> base = Gateway::baseFrom(upstream);
        if (!base) return fail("NOLBY_UPSTREAM must be an http or https address");
        options.upstream = *base;
    }

    // Every connection is a descriptor: as many as the system lets this process have.
    rlimit files{};
    // Only the soft limit is raised, to the hard one; if setrlimit fails the gateway goes on with
    // the lower limit.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    // Interrupts are taken by a thread of their own, which stops the server; every thread
    // started from here on inherits the blocked mask.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // Blocked before any thread is made, so SIGINT and SIGTERM stay pending for sigwait rather
    // than ending the process; SIGPIPE is ignored so a write to a closed connection returns an
    // error instead of killing it.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // The state and the secret, before the port is taken: a gateway that cannot keep its
    // state does not start.
    const std::filesystem::path state = stateFile.value_or(defaultFolder() / "state.sqlite");
    // With a state file /tmp/s.sqlite and no --secret-file, the secret is /tmp/secret; with
    // --redis it goes in the default folder, as there is no state file to sit beside.
    const std::filesystem::path secret = secretFile.value_or((redis ? defaultFolder() : state.parent_path()) / "secret");
    try {
        // Either failing throws, and the process ends with 1 before any port is taken.
        options.secret = service::loadSecret(secret);
        options.state = redis ? service::redisState(*redis) : service::sqliteState(state);
    } catch (const std::exception& e) {
        std::cerr << "nolby-gateway: " << e.what() << "\n";
        return 1;
    }

    // Its threads are made now, and the interrupts' below: a system that will not give them
    // stops the gateway here, with the reason, rather than later.
    std::unique_ptr<service::GatewayService> served;
    try {
        served = std::make_unique<service::GatewayService>(options);
    } catch (const std::exception& e) {
        std::cerr << "nolby-gateway: cannot start: " << e.what() << "\n";
        return 1;
    }
    service::GatewayService& gateway = *served;
    std::string why;
    // A negative result is a failed bind, with the reason written into why.
    if (gateway.bind(&why) < 0) {
        std::cerr << "nolby-gateway: " << why << "\n";
        return 1;
    }
    std::thread interrupts;
    try {
        // The lambda holds the service by reference; the join below comes before main returns, so
        // the service outlives this thread.
        interrupts = std::thread([&gateway, stops] {
            int signal = 0;
            sigwait(&stops, &signal);
            gateway.stop();
        });
    } catch (const std::system_error& e) {
        std::cerr << "nolby-gateway: cannot start: " << e.what() << "\n";
        return 1;
    }
    // std::endl flushes, so a process reading the pipe gets the base address as soon as the
    // gateway can take requests.
    std::cout << gateway.base() << std::endl;
    std::cerr << (options.apiKey.empty() ? "offline demo tutor (set ANTHROPIC_API_KEY to relay to the model)"
                                         : "relaying to " + options.upstream)
              << "; state in " << (redis ? *redis : state.string()) << std::endl;
    // Blocks until stop is called, by the interrupt thread or otherwise.
    gateway.serve();
    // The service goes only once the interrupt thread is done with it: if serving ended
    // without an interrupt, the thread is woken with one of its own.
    pthread_kill(interrupts.native_handle(), SIGTERM);
    interrupts.join();
    // The unique_ptr destroys the service only here, after the interrupt thread has been joined.
    return 0;
}
