#pragma once
// The service's timers: work to run at a time, on a few threads of their own (not a thread a
// stream). Streams pace their events with them and the connection layer checks its deadlines
// with them, so a timer's work must be quick: put bytes in a buffer, wake a connection.
//
// Timers are spread over the threads by a key: those of one key (one stream) run on one
// thread, in due order. A stopped set drops what has not run yet.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace nolby::service {

class Timers {
public:
    using Clock = std::chrono::steady_clock;
    using Task = std::function<void()>;

    // Makes its threads; throws std::system_error when not even one can be made.
    explicit Timers(int threads);
    ~Timers();  // stops
    Timers(const Timers&) = delete;
    Timers& operator=(const Timers&) = delete;

    // Runs `task` `seconds` from now (soon for 0 or less) on the thread of `key`. Any thread;
    // false once stopped.
    bool after(uint64_t key, double seconds, Task task);
    // Ends the threads; what has not run is dropped. Any thread but the timers' own.
    void stop();

private:
    struct Entry {
        Clock::time_point due;
        uint64_t order;
        Task task;
        bool operator>(const Entry& o) const { return due != o.due ? due > o.due : order > o.order; }
    };
    struct Lane {
        std::mutex mutex;
        std::condition_variable changed;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> due;
        uint64_t made = 0;
        bool stopping = false;
        std::thread thread;
    };
    static void run(Lane& lane);

    std::vector<std::unique_ptr<Lane>> lanes_;
};

}  // namespace nolby::service
