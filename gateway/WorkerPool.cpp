#include "WorkerPool.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace nolby::service {

WorkerPool::WorkerPool(int threads) : limit_(static_cast<size_t>(std::max(threads, 1))) {}

WorkerPool::~WorkerPool() { stop(); }

bool WorkerPool::post(Job job) {
    {
        std::unique_lock lock(mutex_);
        if (stopping_) return false;
        if (idle_ <= jobs_.size() && threads_.size() < limit_) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
            } catch (const std::bad_alloc&) {
            }
        }
        if (threads_.empty()) return false;
        try {
            jobs_.push_back(std::move(job));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    ready_.notify_one();
    return true;
}

void WorkerPool::stop() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
    }
    ready_.notify_all();
    dropped.clear();  // outside the lock: a job's captures may answer its request as they go
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (stopping_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
}

}  // namespace nolby::service
