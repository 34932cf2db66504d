#pragma once
// A few threads that answer requests, made as they are needed up to a limit. Making one can
// fail (a thread limit, no address space left): the pool then goes on with the threads it
// has, and says so only when it has none, so its caller can answer "busy" and live on.
// Jobs are never run by a thread per request, and a stream holds no thread here: a job only
// decides a reply.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nolby::service {

class WorkerPool {
public:
    using Job = std::function<void()>;

    explicit WorkerPool(int threads);
    ~WorkerPool();  // stops
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a job, an urgent one before every other; false when it cannot run (stopped, or
    // no thread at all could be made), in which case the job is dropped unrun.
    bool post(Job job, bool urgent = false);
    // Ends the threads once their running jobs end; queued jobs are dropped unrun (their
    // captures let go of what they held). Any thread but the pool's own.
    void stop();

private:
    void work();

    const size_t limit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_, urgent_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace nolby::service
