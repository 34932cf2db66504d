#pragma once
// A stand-in for the model's API that streams to many clients at once on one thread: each
// request gets its head and a first event at once, and the rest of its reply only when the
// test releases them all. For the relay under load (the tests' other stand-in serves a few
// connections at a time). Nothing here reaches beyond 127.0.0.1.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nolby::testing {

class FakeModel {
public:
    static constexpr const char* kFirst = "event: message_start\ndata: {\"type\":\"message_start\"}\n\n";
    static constexpr const char* kRest = "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";

    FakeModel() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1024);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~FakeModel() {
        stopping_ = true;
        thread_.join();
        for (auto& [fd, c] : clients_) ::close(fd);
        ::close(listener_);
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    // Every reply held so far, and every later one, goes on to its end.
    void release() { released_ = true; }
    // Requests whose whole body arrived.
    int requests() const { return requests_; }
    // Requests whose connection the gateway closed before their reply ended (it let go of
    // them).
    int dropped() const { return dropped_; }
    // The head of the i-th request (below requests()).
    std::string head(size_t i) const {
        std::lock_guard lock(mutex_);
        return heads_.at(i);
    }

    int port = 0;

private:
    struct Client {
        std::string in;
        bool answered = false;  // head and first event sent
        bool ended = false;
    };

    void run() {
        while (!stopping_) {
            std::vector<pollfd> fds = {{listener_, POLLIN, 0}};
            for (auto& [fd, c] : clients_)
                if (!c.ended) fds.push_back({fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 20);
            for (int fd; (fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) clients_[fd];
            for (auto& [fd, c] : clients_) {
                if (c.ended) continue;
                char buffer[65536];
                ssize_t n;
                while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) c.in.append(buffer, static_cast<size_t>(n));
                if (n == 0) {
                    c.ended = true;
                    if (c.answered) ++dropped_;
                    continue;
                }
                if (!c.answered && whole(c.in)) {
                    c.answered = true;
                    {
                        std::lock_guard lock(mutex_);
                        heads_.push_back(c.in.substr(0, c.in.find("\r\n\r\n")));
                    }
                    ++requests_;
                    send(fd, std::string("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n") + kFirst);
                }
                if (c.answered && released_) {
                    send(fd, kRest);
                    ::shutdown(fd, SHUT_WR);
                    c.ended = true;
                }
            }
        }
    }

    // Whether a request with a Content-Length has all come.
    static bool whole(const std::string& in) {
        const size_t end = in.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        std::string head = in.substr(0, end);
        for (char& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const size_t field = head.find("content-length:");
        const size_t length = field == std::string::npos ? 0 : std::stoul(head.substr(field + 15));
        return in.size() >= end + 4 + length;
    }

    static void send(int fd, const std::string& bytes) {
        for (size_t at = 0; at < bytes.size();) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
            const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0 && errno != EAGAIN) return;
            if (n > 0) at += static_cast<size_t>(n);
        }
    }

    int listener_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false}, released_{false};
    std::atomic<int> requests_{0}, dropped_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
    std::map<int, Client> clients_;  // the thread's own
};

}  // namespace nolby::testing
