/*
 * Runs posted jobs on up to `limit_` threads, started only when the idle ones cannot cover the
 * queue. Urgent jobs are always taken before ordinary ones. stop() drops whatever is still queued
 * and joins every thread.
 */
#include "WorkerPool.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace nolby::service {

WorkerPool::WorkerPool(int threads) : limit_(static_cast<size_t>(std::max(threads, 1))) {}

WorkerPool::~WorkerPool() { stop(); }

bool WorkerPool::post(Job job, bool urgent) {
    {
        std::unique_lock lock(mutex_);
        if (stopping_) return false;
        // With 0 idle threads and an empty queue (0 <= 0) a thread is added. With 1 idle and
        // nothing queued (1 <= 0 false) none is. A failed thread start is ignored.
        if (idle_ <= jobs_.size() + urgent_.size() && threads_.size() < limit_) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
            } catch (const std::bad_alloc&) {
            }
        }
        // With no thread at all the job would never run, so it is refused.
        if (threads_.empty()) return false;
        try {
            (urgent ? urgent_ : jobs_).push_back(std::move(job));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    ready_.notify_one();
    return true;
}

void WorkerPool::stop() {
    std::deque<Job> dropped, droppedUrgent;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
        droppedUrgent.swap(urgent_);
    }
    ready_.notify_all();
    // Outside the lock: a job's captures may answer its request as they go.
    dropped.clear();
    droppedUrgent.clear();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        ready_.wait(lock, [&] { return stopping_ || !jobs_.empty() || !urgent_.empty(); });
        --idle_;
        if (stopping_) return;
        std::deque<Job>& from = urgent_.empty() ? jobs_ : urgent_;
        Job job = std::move(from.front());
        from.pop_front();
        lock.unlock();
        job();
        // Releases the job's captures before relocking.
        job = nullptr;
        lock.lock();
    }
}

}  // namespace nolby::service
