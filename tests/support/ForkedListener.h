#pragma once
// A plain TCP listener on loopback in a child process of the test, owned by this user or by
// another one: the child takes the other user's ids before it makes its socket, because the
// kernel records a socket's owner when the socket is made. It answers every request with a
// 404 and counts, in memory shared with the test, each connection it took and every byte it
// was sent, so a test can tell whether anything at all reached it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

namespace nolby::test {

class ForkedListener {
public:
    // Where it listens: 127.0.0.1, every IPv4 address, every address of both families (an
    // IPv6 socket that takes IPv4 too), or ::1.
    enum class On { loopback4, any4, any6, loopback6 };
    // The unprivileged user a listener of another user runs as.
    static constexpr uid_t nobody = 65534;

    // Whether this machine can listen there (IPv6 may be off).
    static bool possible(On on) {
        const int fd = ::socket(family(on), SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_storage a = address(on);
        const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }

    // `user`: the user to run as; none: this process's own.
    ForkedListener(On on, std::optional<uid_t> user) : on_(on) {
        void* shared = ::mmap(nullptr, sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) return;
        tally_ = new (shared) Tally();
        int ready[2], stop[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        if (::pipe2(stop, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            serve(ready[1], stop[0], user);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        stop_ = stop[1];
        pollfd p{ready[0], POLLIN, 0};
        uint16_t port = 0;
        if (::poll(&p, 1, 10000) == 1 && ::read(ready[0], &port, sizeof port) == sizeof port) port_ = port;
        ::close(ready[0]);
    }
    ~ForkedListener() {
        stop();
        if (tally_) ::munmap(tally_, sizeof(Tally));
    }
    ForkedListener(const ForkedListener&) = delete;
    ForkedListener& operator=(const ForkedListener&) = delete;

    // The port it listens on; 0 when it could not listen.
    uint16_t port() const { return port_; }
    // Its http address, in its own family.
    std::string base() const {
        const std::string host = on_ == On::loopback6 ? "[::1]" : "127.0.0.1";
        return "http://" + host + ":" + std::to_string(port_) + "/";
    }
    // Ends it after it has taken every connection already waiting for it; the counts are
    // final from then on.
    void stop() {
        if (stop_ >= 0) ::close(stop_);
        stop_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int connections() const { return tally_ ? tally_->connections.load() : 0; }
    size_t bytes() const { return tally_ ? tally_->bytes.load() : 0; }
    // The first bytes it was sent.
    std::string received() const {
        return tally_ ? std::string(tally_->first, std::min(tally_->kept.load(), sizeof tally_->first)) : "";
    }

private:
    struct Tally {
        std::atomic<int> connections{0};
        std::atomic<size_t> bytes{0};
        std::atomic<size_t> kept{0};
        char first[8192];
    };

    static int family(On on) { return on == On::any6 || on == On::loopback6 ? AF_INET6 : AF_INET; }
    static sockaddr_storage address(On on) {
        sockaddr_storage s{};
        if (family(on) == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&s);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(on == On::loopback4 ? INADDR_LOOPBACK : INADDR_ANY);
        } else {
            auto* a = reinterpret_cast<sockaddr_in6*>(&s);
            a->sin6_family = AF_INET6;
            a->sin6_addr = on == On::loopback6 ? in6addr_loopback : in6addr_any;
        }
        return s;
    }

    // The child: only calls that are safe after fork() in a threaded process. Never returns.
    [[noreturn]] void serve(int ready, int stop, std::optional<uid_t> user) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Nothing of the test's own (its servers' sockets, its children's pipes) stays open here.
        const int low = std::min(ready, stop), high = std::max(ready, stop);
        ::close_range(3, low - 1, 0);
        ::close_range(low + 1, high - 1, 0);
        ::close_range(high + 1, ~0U, 0);
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) ::_exit(2);
        const int fd = ::socket(family(on_), SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int off = 0;
        if (on_ == On::any6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_storage a = address(on_);
        socklen_t length = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            ::_exit(3);
        const uint16_t port = ntohs(family(on_) == AF_INET ? reinterpret_cast<sockaddr_in*>(&a)->sin_port
                                                           : reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
        if (::write(ready, &port, sizeof port) != sizeof port) ::_exit(4);
        for (;;) {
            pollfd p[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) continue;
            const bool stopping = p[1].revents != 0;
            // When stopping, the connections still waiting are taken and read first.
            for (int c; (c = ::accept4(fd, nullptr, nullptr, 0)) >= 0;) answer(c, stopping ? 0 : 5000);
            if (stopping) ::_exit(0);
        }
    }

    // Reads one request up to the end of its head (or whatever came within `ms` of silence),
    // answers it with a 404 unless only waiting connections are being drained, and closes.
    void answer(int c, int ms) {
        ++tally_->connections;
        char request[8192];
        size_t length = 0;
        bool answered = false;
        char piece[4096];
        for (;;) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, ms) != 1) break;
            const ssize_t n = ::read(c, piece, sizeof piece);
            if (n <= 0) break;
            const size_t at = tally_->kept.fetch_add(size_t(n));
            if (at < sizeof tally_->first)
                std::memcpy(tally_->first + at, piece, std::min(size_t(n), sizeof tally_->first - at));
            tally_->bytes += size_t(n);
            const size_t room = std::min(size_t(n), sizeof request - length);
            std::memcpy(request + length, piece, room);
            length += room;
            if (!answered && ms > 0 && ::memmem(request, length, "\r\n\r\n", 4)) {
                static const char reply[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                answered = ::write(c, reply, sizeof reply - 1) >= 0;
                ::shutdown(c, SHUT_WR);
            }
        }
        ::close(c);
    }

    On on_;
    Tally* tally_ = nullptr;
    pid_t pid_ = -1;
    int stop_ = -1;
    uint16_t port_ = 0;
};

}  // namespace nolby::test
