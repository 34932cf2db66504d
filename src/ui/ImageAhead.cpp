#include "ui/ImageAhead.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace nolby {

struct ImageAhead::Job {
    enum class Stage { waiting, making, made };
    std::string key;
    std::function<QImage()> make;
    std::mutex lock;
    std::condition_variable done;
    Stage stage = Stage::waiting;
    QImage image;

    // Makes the picture unless another thread has begun it; then waits for it to be made.
    QImage get() {
        makeIfWaiting();
        std::unique_lock<std::mutex> held(lock);
        done.wait(held, [this] { return stage == Stage::made; });
        return image;
    }

    // Makes the picture here unless another thread has begun it; false when one had.
    bool makeIfWaiting() {
        std::unique_lock<std::mutex> held(lock);
        if (stage != Stage::waiting) return false;
        stage = Stage::making;
        held.unlock();
        QImage made = make ? make() : QImage();
        held.lock();
        image = std::move(made);
        make = nullptr;  // what it held goes with it
        stage = Stage::made;
        done.notify_all();
        return true;
    }

    bool made() {
        std::lock_guard<std::mutex> held(lock);
        return stage == Stage::made;
    }
};

namespace {

// Every picture begun and not yet taken up by anyone, oldest first: a painter waiting for one
// that a worker makes makes others meanwhile, rather than wait idle while they queue behind it.
std::mutex& aheadGuard() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<std::weak_ptr<ImageAhead::Job>>& aheadWaiting() {
    static auto* jobs = new std::vector<std::weak_ptr<ImageAhead::Job>>;
    return *jobs;
}

void listWaiting(const std::shared_ptr<ImageAhead::Job>& job) {
    std::lock_guard<std::mutex> held(aheadGuard());
    auto& jobs = aheadWaiting();
    jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [](const auto& j) { return j.expired(); }), jobs.end());
    jobs.push_back(job);
}

// The oldest picture still listed, taken off the list; none when the list is empty.
std::shared_ptr<ImageAhead::Job> nextWaiting() {
    std::lock_guard<std::mutex> held(aheadGuard());
    auto& jobs = aheadWaiting();
    while (!jobs.empty()) {
        std::shared_ptr<ImageAhead::Job> job = jobs.front().lock();
        jobs.erase(jobs.begin());
        if (job) return job;
    }
    return nullptr;
}

}  // namespace

void ImageAhead::begin(Scheduler* scheduler, std::string key, std::function<QImage()> make) {
    // The key names everything the picture shows: the one begun for it already is this one.
    if (job_ && job_->key == key) return;
    auto job = std::make_shared<Job>();
    job->key = std::move(key);
    job->make = std::move(make);
    job_ = job;
    if (!scheduler) return;
    listWaiting(job);
    // Only a weak hold: a picture dropped before a worker reached it is not made.
    scheduler->background([weak = std::weak_ptr<Job>(job)] {
        if (auto held = weak.lock()) held->makeIfWaiting();
    });
}

std::optional<QImage> ImageAhead::take(const std::string& key) {
    if (!job_ || job_->key != key) return std::nullopt;
    const std::shared_ptr<Job> job = std::move(job_);
    job_.reset();
    // While a worker makes this one, the other pictures begun are made here, each as long as
    // no worker has reached it: a painter is never idle while pictures it will need queue.
    if (!job->makeIfWaiting()) {
        while (!job->made()) {
            if (auto other = nextWaiting()) other->makeIfWaiting();
            else break;
        }
    }
    return job->get();
}

}  // namespace nolby
