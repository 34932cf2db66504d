#include "Timers.h"

#include <system_error>

namespace nolby::service {

Timers::Timers(int threads) {
    for (int i = 0; i < std::max(threads, 1); ++i) {
        auto lane = std::make_unique<Lane>();
        try {
            Lane& l = *lane;
            lane->thread = std::thread([&l] { run(l); });
        } catch (const std::system_error&) {
            if (lanes_.empty()) throw;
            break;  // fewer lanes will do
        }
        lanes_.push_back(std::move(lane));
    }
}

Timers::~Timers() { stop(); }

bool Timers::after(uint64_t key, double seconds, Task task) {
    Lane& lane = *lanes_[key % lanes_.size()];
    const Clock::time_point due =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(seconds, 0.0)));
    bool first;
    {
        std::lock_guard lock(lane.mutex);
        if (lane.stopping) return false;
        first = lane.due.empty() || due < lane.due.top().due;
        lane.due.push({due, lane.made++, std::move(task)});
    }
    if (first) lane.changed.notify_one();
    return true;
}

void Timers::stop() {
    for (auto& lane : lanes_) {
        {
            std::lock_guard lock(lane->mutex);
            lane->stopping = true;
        }
        lane->changed.notify_all();
    }
    for (auto& lane : lanes_)
        if (lane->thread.joinable()) lane->thread.join();
    for (auto& lane : lanes_) {
        // Dropped outside the lock: a task's captures may hold what stops the timers.
        decltype(lane->due) dropped;
        {
            std::lock_guard lock(lane->mutex);
            dropped.swap(lane->due);
        }
    }
}

void Timers::run(Lane& lane) {
    std::unique_lock lock(lane.mutex);
    while (!lane.stopping) {
        if (lane.due.empty()) {
            lane.changed.wait(lock);
            continue;
        }
        // A copy: the queue may grow (and move) while this waits.
        const Clock::time_point due = lane.due.top().due;
        if (due > Clock::now()) {
            lane.changed.wait_until(lock, due);
            continue;
        }
        Task task = std::move(const_cast<Entry&>(lane.due.top()).task);
        lane.due.pop();
        lock.unlock();
        task();
        task = nullptr;  // its captures go before the lock is taken again
        lock.lock();
    }
}

}  // namespace nolby::service
