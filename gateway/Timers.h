#pragma once
// The service's timers: work to run at a time, on a few threads of their own (not a thread a
// stream). Streams pace their events with them, so a timer's work must be quick: put bytes in
// a buffer, wake a connection.
//
// Timers are spread over the threads by a key: those of one key (one stream) run on one
// thread, in due order. A timer can be taken back before it runs, and what it holds goes
// with it: a stream that ends during a long pause leaves nothing waiting. A stopped set drops
// what has not run yet. A thread with nothing due waits without waking.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace nolby::service {

class Timers {
public:
    using Clock = std::chrono::steady_clock;
    using Task = std::function<void()>;

    // What after() gives, to take the timer back with; false when nothing was set.
    struct Ticket {
        uint64_t key = 0;
        Clock::time_point due{};
        uint64_t order = 0;  // 0: none
        explicit operator bool() const { return order != 0; }
    };

    // Makes its threads; throws std::system_error when not even one can be made.
    explicit Timers(int threads);
    ~Timers();  // stops
    Timers(const Timers&) = delete;
    Timers& operator=(const Timers&) = delete;

    // Runs `task` `seconds` from now (soon for 0 or less) on the thread of `key`. Any thread;
    // no ticket once stopped.
    Ticket after(uint64_t key, double seconds, Task task);
    // Takes a timer back if it has not run: its task is dropped unrun. Any thread.
    void cancel(const Ticket& ticket);
    // Ends the threads; what has not run is dropped. Any thread but the timers' own.
    void stop();

private:
    using Due = std::map<std::pair<Clock::time_point, uint64_t>, Task>;
    struct Lane {
        std::mutex mutex;
        std::condition_variable changed;
        Due due;
        uint64_t made = 0;
        bool stopping = false;
        std::thread thread;
    };
    static void run(Lane& lane);
    Lane& laneOf(uint64_t key) { return *lanes_[key % lanes_.size()]; }

    std::vector<std::unique_ptr<Lane>> lanes_;
};

}  // namespace nolby::service
