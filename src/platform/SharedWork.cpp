#include "platform/SharedWork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace nolby {

namespace {

// The shared state of one piece of work; jobs that start after it ended find nothing to take.
struct Sharing {
    size_t count = 0;
    std::function<void(size_t)> part;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable done;
    size_t finished = 0;

    // Takes parts until none is left.
    void work() {
        for (;;) {
            const size_t i = next.fetch_add(1);
            if (i >= count) return;
            part(i);
            std::lock_guard lock(mutex);
            if (++finished == count) done.notify_all();
        }
    }
};

}  // namespace

void shareWork(size_t count, size_t partsPerJob, size_t mostJobs, Scheduler& scheduler,
               std::function<void(size_t)> part) {
    if (count == 0) return;
    auto sharing = std::make_shared<Sharing>();
    sharing->count = count;
    sharing->part = std::move(part);
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t jobs = std::min({count / std::max<size_t>(partsPerJob, 1), cores - 1, mostJobs});
    for (size_t j = 0; j < jobs; ++j) scheduler.background([sharing] { sharing->work(); });
    sharing->work();
    std::unique_lock lock(sharing->mutex);
    sharing->done.wait(lock, [&] { return sharing->finished == sharing->count; });
}

}  // namespace nolby
