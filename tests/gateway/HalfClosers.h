#pragma once
// Clients that send a whole request at once and half-close a moment after it (0 to 3 ms, so
// that their end comes in a segment of its own, often while the gateway decides the reply), as
// one-shot scripts do: a crowd of them at a time. Shared by the door's tests and its load bench.
#include "GatewayProcess.h"

#include <sys/socket.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nolby::testing {

// Client i of `clients` sends requests[i % size] whole, half-closes a moment later (its moment
// set by i and `round`), and waits up to `seconds` for its reply's head. For each request, how
// many of its clients got none (their connection closed, or nothing came).
inline std::vector<int> halfClosingRound(int port, const std::vector<std::string>& requests, int clients, int round,
                                         double seconds = 20) {
    std::vector<int> unanswered(requests.size(), 0);
    std::mutex counted;
    std::vector<std::thread> crowd;
    for (int i = 0; i < clients; ++i)
        crowd.emplace_back([&, i] {
            const size_t which = static_cast<size_t>(i) % requests.size();
            RawClient raw(port);
            bool answered = false;
            if (raw.send(requests[which])) {
                std::this_thread::sleep_for(std::chrono::microseconds((i * 7919 + round * 104729) % 3000));
                ::shutdown(raw.fd, SHUT_WR);
                std::string head = raw.head(seconds);
                while (head.rfind("HTTP/1.1 100", 0) == 0) head = raw.head(seconds);  // an interim reply first
                answered = statusOf(head) != 0;
            }
            if (answered) return;
            std::lock_guard lock(counted);
            ++unanswered[which];
        });
    for (std::thread& t : crowd) t.join();
    return unanswered;
}

}  // namespace nolby::testing
