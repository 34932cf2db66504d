#include "Upstream.h"

#include "tutor/HttpEasy.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace nolby::service {

Upstream::Transfer::Transfer(std::shared_ptr<const Http::Request> request, Http::Events events, End end)
    : request_(std::move(request)), events_(std::move(events)), end_(std::move(end)) {}

Upstream::Transfer::~Transfer() = default;

void Upstream::Transfer::cancel() {
    if (cancelled_.exchange(true)) return;
    if (Upstream* owner = owner_) owner->changed(shared_from_this());  // the thread lets it go
}

void Upstream::Transfer::pause() {
    wanted_ = 1;
    if (Upstream* owner = owner_) owner->changed(shared_from_this());
}

void Upstream::Transfer::resume() {
    wanted_ = 2;
    if (Upstream* owner = owner_) owner->changed(shared_from_this());
}

Upstream::Upstream() {
    Http::initCurl();
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { run(); });
}

Upstream::~Upstream() {
    stop();
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

bool Upstream::start(const std::shared_ptr<Transfer>& transfer) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || !multi_) {
            remove(transfer);  // what its events hold goes now
            return false;
        }
        transfer->owner_ = this;
        incoming_.push_back(transfer);
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    return true;
}

void Upstream::changed(std::shared_ptr<Transfer> transfer) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        changes_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void Upstream::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
    if (thread_.joinable()) thread_.join();
    // Let go of what is left, reporting nothing.
    for (auto& [easy, transfer] : running_) remove(transfer);
    running_.clear();
    std::vector<std::shared_ptr<Transfer>> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(incoming_);
    }
    for (auto& t : left) remove(t);
}

void Upstream::remove(const std::shared_ptr<Transfer>& transfer) {
    transfer->owner_ = nullptr;
    if (transfer->easy_) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), transfer->easy_->handle());
        transfer->easy_.reset();
    }
    // What its events hold (a reply's stream, the reply) goes with it.
    transfer->events_ = {};
    transfer->end_ = nullptr;
}

void Upstream::ended(const std::shared_ptr<Transfer>& transfer, std::optional<Http::Failure::Kind> failure) {
    End end = std::move(transfer->end_);
    remove(transfer);
    if (!transfer->cancelled_ && end) end(failure);
}

void Upstream::apply(const std::shared_ptr<Transfer>& t) {
    const int wanted = t->wanted_.exchange(0);
    if (wanted == 1 && !t->paused_) {
        t->paused_ = true;
        curl_easy_pause(t->easy_->handle(), CURLPAUSE_RECV);
    } else if (wanted == 2 && t->paused_) {
        t->paused_ = false;
        t->easy_->touch();  // the time it was held back is not idle time
        curl_easy_pause(t->easy_->handle(), CURLPAUSE_CONT);
    }
}

void Upstream::reap() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(static_cast<CURLM*>(multi_), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto it = running_.find(message->easy_handle);
        if (it == running_.end()) continue;
        std::shared_ptr<Transfer> t = it->second;
        running_.erase(it);
        ended(t, t->easy_->finish(message->data.result));
    }
}

// Transfers idle past their time-out end as timed out (curl's own check averages over
// seconds; this one is exact). The milliseconds until the next one could, or -1 for none.
int Upstream::expire() {
    std::vector<std::shared_ptr<Transfer>> late;
    double next = -1;
    for (auto& [easy, t] : running_) {
        if (t->paused_) continue;  // held back by its reader: not idle
        const double left = t->easy_->timeout() - t->easy_->idle();
        if (left <= 0) late.push_back(t);
        else if (next < 0 || left < next) next = left;
    }
    for (auto& t : late) {
        running_.erase(t->easy_->handle());
        ended(t, Http::Failure::Kind::timedOut);
    }
    return next < 0 ? -1 : static_cast<int>(std::ceil(next * 1000));
}

void Upstream::run() {
    // With nothing to do it waits for a wake-up (a transfer started, changed or the relay
    // stopping), however long: an idle relay costs nothing.
    constexpr int kForever = 24 * 3600 * 1000;
    CURLM* multi = static_cast<CURLM*>(multi_);
    for (;;) {
        std::vector<std::shared_ptr<Transfer>> incoming, changes;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            incoming.swap(incoming_);
            changes.swap(changes_);
        }
        for (auto& t : incoming) {
            if (t->cancelled_) {
                remove(t);
                continue;
            }
            std::weak_ptr<Transfer> weak = t;
            t->easy_ = std::make_unique<Http::Easy>(*t->request_, t->events_, [weak] {
                std::shared_ptr<Transfer> self = weak.lock();
                return !self || self->cancelled_;
            });
            if (!t->easy_->handle()) {
                ended(t, Http::Failure::Kind::noConnection);
                continue;
            }
            curl_multi_add_handle(multi, t->easy_->handle());
            running_[t->easy_->handle()] = t;
        }
        // Wishes: a cancelled transfer goes, pauses and resumes apply.
        for (auto& t : changes) {
            if (!t->easy_ || !running_.count(t->easy_->handle())) continue;
            if (t->cancelled_) {
                running_.erase(t->easy_->handle());
                remove(t);
            } else {
                apply(t);
            }
        }
        int still = 0;
        curl_multi_perform(multi, &still);
        reap();
        const int due = expire();
        curl_multi_poll(multi, nullptr, 0, due < 0 ? kForever : std::max(due, 1), nullptr);
    }
}

}  // namespace nolby::service
