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

Timers::Ticket Timers::after(uint64_t key, double seconds, Task task) {
    Lane& lane = laneOf(key);
    Ticket ticket;
    ticket.key = key;
    ticket.due = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(seconds, 0.0)));
    bool first;
    {
        std::lock_guard lock(lane.mutex);
        if (lane.stopping) return Ticket();
        ticket.order = ++lane.made;
        first = lane.due.empty() || ticket.due < lane.due.begin()->first.first;
        lane.due.emplace(std::make_pair(ticket.due, ticket.order), std::move(task));
    }
    if (first) lane.changed.notify_one();
    return ticket;
}

void Timers::cancel(const Ticket& ticket) {
    if (!ticket) return;
    Lane& lane = laneOf(ticket.key);
    Due::node_type taken;  // its task's captures go outside the lock: they may set timers
    bool first;
    {
        std::lock_guard lock(lane.mutex);
        const auto at = lane.due.find(std::make_pair(ticket.due, ticket.order));
        if (at == lane.due.end()) return;  // it ran, or is running
        first = at == lane.due.begin();
        taken = lane.due.extract(at);
    }
    // The lane waits for the next one now, not until this one would have been due.
    if (first) lane.changed.notify_one();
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
        Due dropped;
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
        // A copy: the map may change while this waits.
        const Clock::time_point due = lane.due.begin()->first.first;
        if (due > Clock::now()) {
            lane.changed.wait_until(lock, due);
            continue;
        }
        Task task = std::move(lane.due.begin()->second);
        lane.due.erase(lane.due.begin());
        lock.unlock();
        task();
        task = nullptr;  // its captures go before the lock is taken again
        lock.lock();
    }
}

}  // namespace nolby::service
