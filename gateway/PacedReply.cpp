#include "PacedReply.h"

#include <algorithm>
#include <utility>

namespace nolby::service {

namespace {

bool isDelta(const std::string& event) { return event.rfind("event: content_block_delta", 0) == 0; }

}  // namespace

PacedReply::PacedReply(Timers& timers, uint64_t key, std::shared_ptr<HttpStream> out, const StreamShape& shape,
                       const WritePlan& plan)
    : timers_(timers), key_(key), out_(std::move(out)), shape_(shape), plan_(plan), rng_(plan.seed), opening_(opening(shape)) {
    // An error cuts in where it says, even among the opening events.
    if (shape_.error) opening_.resize(std::min(opening_.size(), shape_.errorAfter));
}

void PacedReply::start() {
    std::weak_ptr<PacedReply> weak = weak_from_this();
    out_->onRoom([weak] {
        if (std::shared_ptr<PacedReply> self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            self->pump();
        }
    });
    std::lock_guard lock(mutex_);
    pump();
}

void PacedReply::give(std::string text) {
    std::lock_guard lock(mutex_);
    sequence_.emplace(std::move(text), shape_);
    pump();
}

size_t PacedReply::held() const {
    std::lock_guard lock(mutex_);
    return sequence_ ? sequence_->bytes() : 0;
}

size_t PacedReply::eventsWithin(size_t bytes) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::upper_bound(ends_.begin(), ends_.end(), bytes) - ends_.begin());
}

std::string PacedReply::event(size_t i) const { return sequence_ ? sequence_->at(i) : opening_[i]; }

void PacedReply::pump() {
    while (!done_ && !waiting_) {
        if (out_->closed()) {
            done_ = true;
            return;
        }
        if (out_->full()) return;  // onRoom() comes back here
        if (next_ == opening_.size() && !sequence_) return flush();  // the text is on its way
        if (next_ >= (sequence_ ? sequence_->size() : opening_.size())) {
            flush();
            out_->end();
            done_ = true;
            return;
        }
        if (plan_.cutAfter && next_ == *plan_.cutAfter) {
            flush();
            out_->cut();  // the connection closes without the stream's last chunk
            done_ = true;
            return;
        }
        if (plan_.stallAfter && next_ == *plan_.stallAfter && !stalled_) {
            stalled_ = true;
            flush();
            return wait(plan_.stallSeconds);
        }
        std::string e = event(next_++);
        const bool delta = isDelta(e);
        pending_ += e;
        ends_.push_back(written_ + pending_.size());
        if (plan_.pace > 0 && delta) {
            flush();
            return wait(plan_.pace);
        }
        // Written on as it grows, so that a reader who reads slowly holds the reply back
        // once its stream is full, and costs what the stream holds rather than the reply.
        if (pending_.size() >= HttpStream::kLow) flush();
    }
}

void PacedReply::flush() {
    // In pieces cut anywhere (or of the fixed size asked for), as a network would cut them.
    size_t at = 0;
    while (at < pending_.size()) {
        size_t n = plan_.split ? plan_.split : 1 + static_cast<size_t>(rng_.next() % 16384);
        n = std::min(n, pending_.size() - at);
        if (!out_->write(pending_.substr(at, n))) {
            done_ = true;
            break;
        }
        at += n;
        written_ += n;
    }
    pending_.clear();
}

void PacedReply::stop() {
    Timers::Ticket pause;
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        pause = std::exchange(pause_, Timers::Ticket());
    }
    timers_.cancel(pause);
}

void PacedReply::wait(double seconds) {
    waiting_ = true;
    std::weak_ptr<PacedReply> weak = weak_from_this();
    pause_ = timers_.after(key_, seconds, [weak] {
        if (std::shared_ptr<PacedReply> self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            self->waiting_ = false;
            self->pump();
        }
    });
}

}  // namespace nolby::service
