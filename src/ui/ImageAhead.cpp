#include "ui/ImageAhead.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace nolby {

namespace {

using AheadJob = MadeOnce<QImage>;

// Every picture begun and not yet taken up by anyone, oldest first: a painter waiting for one
// that a worker makes makes others meanwhile, rather than wait idle while they queue behind it.
std::mutex& aheadGuard() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<std::weak_ptr<AheadJob>>& aheadWaiting() {
    static auto* jobs = new std::vector<std::weak_ptr<AheadJob>>;
    return *jobs;
}

void listWaiting(const std::shared_ptr<AheadJob>& job) {
    std::lock_guard<std::mutex> held(aheadGuard());
    auto& jobs = aheadWaiting();
    jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [](const auto& j) { return j.expired(); }), jobs.end());
    jobs.push_back(job);
}

// The oldest picture still listed, taken off the list; none when the list is empty.
std::shared_ptr<AheadJob> nextWaiting() {
    std::lock_guard<std::mutex> held(aheadGuard());
    auto& jobs = aheadWaiting();
    while (!jobs.empty()) {
        std::shared_ptr<AheadJob> job = jobs.front().lock();
        jobs.erase(jobs.begin());
        if (job) return job;
    }
    return nullptr;
}

// A painter's work while a worker makes the picture it waits for: the oldest other picture
// begun, made here as long as no worker has reached it. False when none is left.
bool makeAnotherWaiting() {
    std::shared_ptr<AheadJob> other = nextWaiting();
    if (!other) return false;
    other->make();
    return true;
}

}  // namespace

void ImageAhead::begin(Scheduler* scheduler, std::string key, std::function<QImage()> make) {
    // The key names everything the picture shows: the one begun for it already is this one.
    if (job_ && key_ == key) return;
    key_ = std::move(key);
    if (!make) make = [] { return QImage(); };
    job_ = std::make_shared<AheadJob>(std::move(make));
    if (!scheduler) return;
    listWaiting(job_);
    // Only a weak hold: a picture dropped before a worker reached it is not made.
    AheadJob::ahead(*scheduler, job_);
}

std::optional<QImage> ImageAhead::take(const std::string& key) {
    if (!job_ || key_ != key) return std::nullopt;
    const std::shared_ptr<AheadJob> job = std::move(job_);
    job_.reset();
    // Made here unless a worker has begun it; while a worker makes it, the other pictures
    // begun are made here, each as long as no worker has reached it: a painter is never idle
    // while pictures it will need queue.
    return job->get(makeAnotherWaiting);
}

std::string ImageAhead::key(std::initializer_list<double> numbers, std::string_view text) {
    // "1000 612.5 2|NO. 007": the first bar ends the numbers, whatever the text holds.
    std::string k;
    for (double n : numbers) k += (k.empty() ? "" : " ") + NumberText::shortest(n);
    k += "|";
    k += text;
    return k;
}

void KeptPicture::begin(Scheduler* scheduler, Picture picture) {
    // A picture made ahead but never painted is kept all the same: a change undone before a
    // frame (a window's edge dragged out and back) comes back to it rather than draw it again.
    if (ahead_.made() && !holds(picture.key)) {
        std::string made = ahead_.begunFor();
        image_ = *ahead_.take(made);
        key_ = std::move(made);
    }
    if (!holds(picture.key)) {
        ahead_.begin(scheduler, std::move(picture.key), std::move(picture.make));
        return;
    }
    // Back to the picture kept before the one begun was painted: that one is let go, and
    // never made unless a worker has begun it.
    ahead_ = ImageAhead();
}

const QImage& KeptPicture::get(const Picture& picture) {
    if (holds(picture.key)) return image_;
    std::optional<QImage> ahead = ahead_.take(picture.key);
    image_ = ahead ? std::move(*ahead) : picture.make();
    key_ = picture.key;
    return image_;
}

}  // namespace nolby
