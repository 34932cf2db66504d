#include "ui/ImageAhead.h"

#include <condition_variable>
#include <mutex>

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
        std::unique_lock<std::mutex> held(lock);
        if (stage == Stage::waiting) {
            stage = Stage::making;
            held.unlock();
            QImage made = make ? make() : QImage();
            held.lock();
            image = std::move(made);
            make = nullptr;  // what it held goes with it
            stage = Stage::made;
            done.notify_all();
        }
        done.wait(held, [this] { return stage == Stage::made; });
        return image;
    }
};

void ImageAhead::begin(Scheduler* scheduler, std::string key, std::function<QImage()> make) {
    // The key names everything the picture shows: the one begun for it already is this one.
    if (job_ && job_->key == key) return;
    auto job = std::make_shared<Job>();
    job->key = std::move(key);
    job->make = std::move(make);
    job_ = job;
    if (!scheduler) return;
    // Only a weak hold: a picture dropped before a worker reached it is not made.
    scheduler->background([weak = std::weak_ptr<Job>(job)] {
        if (auto held = weak.lock()) {
            std::unique_lock<std::mutex> guard(held->lock);
            const bool waiting = held->stage == Job::Stage::waiting;
            guard.unlock();
            if (waiting) held->get();
        }
    });
}

std::optional<QImage> ImageAhead::take(const std::string& key) {
    if (!job_ || job_->key != key) return std::nullopt;
    const std::shared_ptr<Job> job = std::move(job_);
    job_.reset();
    return job->get();
}

}  // namespace nolby
