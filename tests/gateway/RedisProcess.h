#pragma once
// A redis-server of its own for tests and benches: on a free port of 127.0.0.1, keeping its
// data in an append-only file in a temporary folder (as the gateway asks of a server),
// stopped and removed with this object. Further settings go to the server as they are
// ("--appendonly", "no" makes one that keeps nothing). scripts/setup installs the server.

#include "FreePort.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace nolby::testing {

struct RedisProcess {
    pid_t pid = -1;
    int port = 0;
    std::filesystem::path folder;
    std::string why;  // why it is not running, when it is not

    // "redis://127.0.0.1:<port>/<db>".
    std::string url(int db = 0) const { return "redis://127.0.0.1:" + std::to_string(port) + "/" + std::to_string(db); }
    bool running() const { return pid > 0; }

    static std::string program() {
        const char* path = std::getenv("PATH");
        std::string dirs = std::string(path ? path : "") + ":/usr/bin:/usr/sbin:/usr/local/bin";
        for (size_t at = 0; at <= dirs.size();) {
            const size_t end = std::min(dirs.find(':', at), dirs.size());
            const std::filesystem::path candidate = std::filesystem::path(dirs.substr(at, end - at)) / "redis-server";
            if (end > at && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
            at = end + 1;
        }
        return "";
    }

    explicit RedisProcess(std::vector<std::string> settings = {}) : settings(std::move(settings)) {
        const std::string server = program();
        if (server.empty()) {
            why = "redis-server is not installed (scripts/setup installs it)";
            return;
        }
        std::string made = (std::filesystem::temp_directory_path() / "nolby-redis-XXXXXX").string();
        if (!mkdtemp(made.data())) {
            why = "no temporary folder";
            return;
        }
        folder = made;
        // A free port may be taken between finding it and the server binding it: then again.
        for (int attempt = 0; attempt < 5 && pid <= 0; ++attempt) start(server, freePort());
        if (pid <= 0 && why.empty()) why = "redis-server did not start";
    }
    ~RedisProcess() {
        stop(SIGTERM);
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    // Stops the server with `signal` (SIGTERM: it writes what it keeps first; SIGKILL: a
    // crash) and starts it again on the same port and folder; whether it runs again.
    bool restart(int signal = SIGTERM) {
        stop(signal);
        for (int attempt = 0; attempt < 50 && pid <= 0; ++attempt) {
            const int at = port;
            start(program(), at);
            if (pid <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the port is not free yet
        }
        return running();
    }

    // Sends one command (its words without spaces) and gives back the first line of the
    // reply ("+OK", ":3", "$-1", "-ERR ..."), or "" when there was none.
    std::string command(const std::vector<std::string>& words) const {
        std::string request = "*" + std::to_string(words.size()) + "\r\n";
        for (const std::string& w : words) request += "$" + std::to_string(w.size()) + "\r\n" + w + "\r\n";
        const int fd = connectTo(port);
        std::string reply;
        if (fd >= 0 && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char c;
            while (reply.find("\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) reply += c;
        }
        if (fd >= 0) ::close(fd);
        return reply.substr(0, reply.find("\r\n"));
    }
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

private:
    std::vector<std::string> settings;

    void stop(int signal) {
        if (pid <= 0) return;
        ::kill(pid, signal);
        for (int i = 0; i < 500 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::kill(pid, 0) == 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

    // A connection to the server on `port`, replies waited for at most a second; -1 when
    // none.
    static int connectTo(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval limit{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        ::close(fd);
        return -1;
    }

    // Whether the server on the port is the one with process id `server` (another test's
    // server may hold a port we thought free).
    static bool answers(int port, pid_t server) {
        const int fd = connectTo(port);
        const std::string mark = "process_id:" + std::to_string(server) + "\r\n";
        std::string reply;
        if (fd >= 0 && ::send(fd, "INFO server\r\n", 13, MSG_NOSIGNAL) == 13) {
            char buffer[4096];
            ssize_t n;
            while (reply.find(mark) == std::string::npos && reply.size() < 65536 && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                reply.append(buffer, static_cast<size_t>(n));
        }
        if (fd >= 0) ::close(fd);
        return reply.find(mark) != std::string::npos;
    }

    void start(const std::string& server, int at) {
        if (at <= 0) return;
        std::vector<std::string> args = {server,     "--port",          std::to_string(at), "--bind",      "127.0.0.1",
                                         "--save",   "",                "--appendonly",     "yes",         "--dir",
                                         folder.string(), "--daemonize", "no",              "--loglevel", "warning"};
        args.insert(args.end(), settings.begin(), settings.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t started = -1;
        const bool spawned = posix_spawn(&started, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!spawned) {
            why = "redis-server could not be started";
            return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(started, nullptr, WNOHANG) == started) return;  // it ended: the port was taken
            // Redis answers INFO while it still loads what it kept, and refuses everything
            // else with LOADING until it is done: only a PONG means ready.
            if (answers(at, started)) {
                pid = started;
                port = at;
                while (command({"PING"}) != "+PONG" && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(started, SIGKILL);
        waitpid(started, nullptr, 0);
    }
};

}  // namespace nolby::testing
