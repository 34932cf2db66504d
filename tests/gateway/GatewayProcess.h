#pragma once
// The nolby-gateway program as a process of its own (from build/bin, beside the tests and
// benches), and a bare client socket that sends exactly the bytes it is given: for what only
// the program shows (its exit, its signals, its memory) and for clients no library would be
// (slow, bodiless, chunked, foreign). Shared by the tests and the benches, so it asserts
// nothing itself. Nothing here reaches beyond 127.0.0.1.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace nolby::testing {

struct GatewayProcess {
    pid_t pid = -1;
    int out = -1, err = -1;  // its standard output and error
    std::string base;        // "http://127.0.0.1:<port>/", once it printed it
    int port = 0;
    // Its data folder (XDG_DATA_HOME), made for it and removed after it, so that its state
    // and secret never land in the user's own; tests that restart it pass --state.
    std::filesystem::path data;

    static std::string program() {
        return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "nolby-gateway").string();
    }

    // How it is started: which program, and the limits it runs under (prlimit), for what it
    // does when the system says no.
    struct Launch {
        std::string program;  // empty: the build's own, beside this one
        // Threads it may make beyond those its user already runs. Root is never held to such
        // a limit, so under root it runs as the unprivileged user "nobody", who runs nothing else.
        std::optional<long> threads;
        std::optional<long> addressSpace;  // bytes of virtual memory
        std::vector<std::string> environment;  // "NAME=value" entries beyond the test's own
        // Let it dump core however large, in its data folder (its working folder then), as a
        // system set up for debugging would.
        bool cores = false;
    };

    // Starts it with these arguments and waits for the address it prints first (none when it
    // ends without one).
    explicit GatewayProcess(std::vector<std::string> args) : GatewayProcess(std::move(args), Launch()) {}
    GatewayProcess(std::vector<std::string> args, const Launch& launch) {
        int o[2], e[2];
        if (pipe2(o, O_CLOEXEC) != 0 || pipe2(e, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, o[1], 1);
        posix_spawn_file_actions_adddup2(&actions, e[1], 2);
        args.insert(args.begin(), launch.program.empty() ? program() : launch.program);
        std::string folder = (std::filesystem::temp_directory_path() / "nolby-gateway-data-XXXXXX").string();
        if (mkdtemp(folder.data())) data = folder;
        std::vector<std::string> prefix;
        if (launch.addressSpace) prefix.push_back("--as=" + std::to_string(*launch.addressSpace));
        if (launch.cores) {
            prefix.push_back("--core=unlimited");
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        }
        if (launch.threads) {
            long base = 0;
            if (::geteuid() == 0) {
                constexpr uid_t kNobody = 65534;
                if (::chown(folder.c_str(), kNobody, kNobody) != 0) return;
                prefix.insert(prefix.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", "prlimit"});
            } else {
                base = threadsOf(::getuid());
                prefix.insert(prefix.begin(), "prlimit");
            }
            prefix.push_back("--nproc=" + std::to_string(base + *launch.threads));
        } else if (!prefix.empty()) {
            prefix.insert(prefix.begin(), "prlimit");
        }
        if (!prefix.empty()) {
            prefix.push_back("--");
            args.insert(args.begin(), prefix.begin(), prefix.end());
            args[0] = "/usr/bin/" + args[0];
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Never the real model: without a key in its environment (unless the test gives one,
        // with a model of its own) it answers with its demo.
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("ANTHROPIC_API_KEY=", 0) != 0 && std::string_view(*e).rfind("NOLBY_UPSTREAM=", 0) != 0 &&
                std::string_view(*e).rfind("XDG_DATA_HOME=", 0) != 0)
                env.push_back(*e);
        std::string dataHome = "XDG_DATA_HOME=" + data.string();
        env.push_back(dataHome.data());
        std::vector<std::string> extra = launch.environment;
        for (std::string& e : extra) env.push_back(e.data());
        env.push_back(nullptr);
        const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(o[1]);
        ::close(e[1]);
        out = o[0];
        err = e[0];
        if (!spawned) {
            pid = -1;
            return;
        }
        std::string line;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until && line.find('\n') == std::string::npos) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c;
            if (::read(out, &c, 1) != 1) break;
            line += c;
        }
        if (line.rfind("http://127.0.0.1:", 0) == 0 && line.back() == '\n') {
            base = line.substr(0, line.size() - 1);
            port = std::stoi(base.substr(17));
        }
    }
    ~GatewayProcess() {
        if (pid > 0 && !exited) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
        if (err >= 0) ::close(err);
        std::error_code ignored;
        if (!data.empty()) std::filesystem::remove_all(data, ignored);
    }

    // Waits up to `seconds` for it to end; its wait status, or none while it runs.
    std::optional<int> wait(double seconds) {
        if (pid <= 0) return std::nullopt;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    }
    // What it wrote to standard error (all of it, once it has ended).
    std::string errors() {
        std::string text;
        char buffer[4096];
        pollfd p{err, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0) {
            const ssize_t n = ::read(err, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }
    // The threads a user runs now (all its processes' threads).
    static long threadsOf(uid_t uid) {
        long count = 0;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            std::ifstream status(entry.path() / "status");
            long threads = 0;
            bool mine = false;
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("Uid:", 0) == 0) mine = std::stol(line.substr(4)) == static_cast<long>(uid);
                else if (line.rfind("Threads:", 0) == 0) threads = std::stol(line.substr(8));
            }
            if (mine) count += threads;
        }
        return count;
    }
    // Whether it is still running.
    bool running() {
        if (pid <= 0 || exited) return false;
        return !wait(0);
    }
    // Its peak resident memory so far, and its resident memory now, in KiB.
    long peakKiB() const { return statusField("VmHWM:"); }
    long residentKiB() const { return statusField("VmRSS:"); }
    // The descriptors it has open.
    long openFiles() const {
        std::error_code ignored;
        long n = 0;
        for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored);
             it != std::filesystem::directory_iterator(); it.increment(ignored))
            ++n;
        return n;
    }
    // How often its threads have been woken (context switches of them all, so far).
    long wakeUps() const {
        long n = 0;
        std::error_code ignored;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
            std::ifstream status(task.path() / "status");
            for (std::string line; std::getline(status, line);)
                if (line.find("ctxt_switches:") != std::string::npos) n += std::stol(line.substr(line.find(':') + 1));
        }
        return n;
    }

private:
    bool exited = false;

    long statusField(const std::string& name) const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind(name, 0) == 0) return std::stol(line.substr(name.size()));
        return -1;
    }
};

// Waits up to `seconds` for `holds`, looking every 20 ms; whether it came to hold.
template <class Holds>
bool within(double seconds, Holds holds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (holds()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Whether none of the gateway's threads is woken for a whole second, within `seconds`.
inline bool fallsQuiet(const GatewayProcess& g, double seconds) {
    long last = g.wakeUps();
    auto since = std::chrono::steady_clock::now();
    return within(seconds, [&] {
        const long now = g.wakeUps();
        if (now != last) {
            last = now;
            since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since >= std::chrono::seconds(1);
    });
}

// One connection from a chosen loopback address (127.0.0.2 is another client), writing
// exactly what the test sends; with `receiveBuffer`, its kernel takes no more than about that
// much of what comes before the test reads it.
struct RawClient {
    int fd = -1;

    explicit RawClient(int port, const char* from = "127.0.0.1", int receiveBuffer = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (connected != 0 && errno == EINTR) {
            // A signal came as it connected (a fuzzer's timer): the connection goes on, and
            // its outcome is waited for.
            pollfd p{fd, POLLOUT, 0};
            while (::poll(&p, 1, 20000) < 0 && errno == EINTR) {
            }
            int error = 0;
            socklen_t length = sizeof error;
            connected = (p.revents & POLLOUT) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 ? 0 : -1;
        }
        if (connected != 0) {
            ::close(fd);
            fd = -1;
        }
        timeval limit{20, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    ~RawClient() {
        if (fd >= 0) ::close(fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    // Reads one whole reply (its Content-Length, or its chunks up to the last), or what
    // came before the service closed; waits at most `seconds`. What follows it is kept for
    // the next call.
    std::string reply(double seconds = 20) {
        receive(seconds, [this] { return length(pending) != std::string::npos; });
        return take(length(pending));
    }
    // Reads the first head that comes, an interim one ("100 Continue") too, up to its blank
    // line, or what came before the service closed; waits at most `seconds`. What follows it
    // is kept for the next call.
    std::string head(double seconds = 20) {
        receive(seconds, [this] { return pending.find("\r\n\r\n") != std::string::npos; });
        const size_t end = pending.find("\r\n\r\n");
        return take(end == std::string::npos ? end : end + 4);
    }
    // Everything the service sends until it closes the connection, at most `most` bytes;
    // waits at most `seconds`.
    std::string untilClosed(double seconds, size_t most) {
        receive(seconds, [&] { return pending.size() >= most; });
        return take(std::string::npos);
    }

    // Whether the service has closed this connection, waiting up to `seconds` for it.
    bool closedByService(double seconds = 0) {
        pollfd p{fd, POLLRDHUP, 0};
        ::poll(&p, 1, static_cast<int>(seconds * 1000));
        char c;
        const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    // Whether anything has arrived; without waiting.
    bool heardFrom() {
        char c;
        return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

private:
    std::string pending;  // read, not yet handed out

    // Reads into `pending` until `enough()` holds, the service closes, or `seconds` pass.
    template <class Enough>
    void receive(double seconds, Enough enough) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until && !enough()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(buffer, static_cast<size_t>(n));
        }
    }
    // Hands out the first `count` bytes read (all of them for npos).
    std::string take(size_t count) {
        std::string out = pending.substr(0, count);
        pending.erase(0, out.size());
        return out;
    }

    // The length of the first whole reply in `in` (interim replies included), or npos.
    static size_t length(const std::string& in, size_t from = 0) {
        const size_t end = in.find("\r\n\r\n", from);
        if (end == std::string::npos) return std::string::npos;
        const std::string head = in.substr(from, end - from);
        if (head.rfind("HTTP/1.1 100", 0) == 0) return length(in, end + 4);
        const size_t field = head.find("Content-Length: ");
        if (field != std::string::npos) {
            const size_t total = end + 4 + std::stoul(head.substr(field + 16));
            return in.size() >= total ? total : std::string::npos;
        }
        const size_t last = in.find("\r\n0\r\n\r\n", end);
        return last == std::string::npos ? std::string::npos : last + 7;
    }
};

// The status of a reply's bytes ("HTTP/1.1 403 ..." gives 403), skipping interim replies; 0
// when there is none.
inline int statusOf(const std::string& reply) {
    size_t at = 0;
    while (reply.compare(at, 12, "HTTP/1.1 100") == 0) {
        const size_t end = reply.find("\r\n\r\n", at);
        if (end == std::string::npos) return 0;
        at = end + 4;
    }
    if (reply.compare(at, 9, "HTTP/1.1 ") != 0 || reply.size() < at + 12) return 0;
    return std::stoi(reply.substr(at + 9, 3));
}

// The body of a reply with a Content-Length.
inline std::string bodyOf(const std::string& reply) {
    const size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? "" : reply.substr(end + 4);
}

// A whole JSON POST of `body` to `path` of the gateway on `port`, with `token` when one is given.
inline std::string postRequest(int port, const std::string& path, const std::string& body, const std::string& token = "") {
    std::string head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                       "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (!token.empty()) head += "Authorization: Bearer " + token + "\r\n";
    return head + "\r\n" + body;
}

// The head of a lesson (POST /v1/messages) to the gateway on `port` with `token`, declaring a
// body of `length` bytes; `more` fields (each ending in CR LF) come before its blank line.
inline std::string lessonHead(int port, const std::string& token, size_t length, const std::string& more = "") {
    return "POST /v1/messages HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n" + more + "\r\n";
}

}  // namespace nolby::testing
