/*
 * Implements HttpStream: the producer's write, interject, end and cut change the queue and state
 * under one mutex, and when the connection was put aside they copy its wake callback and call it
 * after unlocking. The connection drains the queue through read, which counts what the client got
 * and calls onRoom once a stream that reached kHigh falls below kLow. The finish callback is
 * handed over exactly once, either by read when it meets an ended or cut body or by finish().
 * settling_ and the condition variable make any later finisher wait until that call returns.
 */
#include "HttpStream.h"

#include <cstring>

namespace nolby::service {

const char* HttpStream::name(End end) {
    switch (end) {
        case End::complete: return "complete";
        case End::cut: return "cut";
        case End::early: return "early";
        case End::stopped: return "stopped";
    }
    // Reached only for a value outside the enumerators, which is reported as early.
    return "early";
}

bool HttpStream::write(std::string bytes) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::open) return false;
        if (bytes.empty()) return true;
        // Only the last non-empty write decides this, so interject can add filler only after a
        // write ending in a newline.
        lineEnded_ = bytes.back() == '\n';
        queued_ += bytes.size();
        pieces_.push_back(std::move(bytes));
        // Latches at kHigh so read calls room only once the queue drops below kLow; for example,
        // it stays set from 70000 bytes down to 16383.
        if (queued_ >= kHigh) wasFull_ = true;
        if (aside_) {
            aside_ = false;
            wake = wake_;
        }
    }
    // Called after unlocking; the local copy stays valid even if finish() swaps wake_ out
    // meanwhile.
    if (wake) wake();
    return true;
}

void HttpStream::end() { close(State::ended); }

void HttpStream::cut() { close(State::cutting); }

void HttpStream::close(State how) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        // Only the first close counts; a later end or cut, or one after finish(), changes nothing.
        if (state_ != State::open) return;
        state_ = how;
        if (aside_) {
            aside_ = false;
            wake = wake_;
        }
    }
    if (wake) wake();
}

bool HttpStream::interject(std::string_view filler) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        // Filler is queued only onto an empty queue, so filler_ always counts bytes at the very
        // front, which read relies on.
        if (state_ != State::open || queued_ > 0 || !lineEnded_ || filler.empty()) return false;
        pieces_.emplace_back(filler);
        queued_ += filler.size();
        filler_ += filler.size();
        if (aside_) {
            aside_ = false;
            wake = wake_;
        }
    }
    if (wake) wake();
    return true;
}

bool HttpStream::full() const {
    std::lock_guard lock(mutex_);
    return queued_ >= kHigh;
}

bool HttpStream::closed() const {
    std::lock_guard lock(mutex_);
    return state_ != State::open;
}

void HttpStream::onRoom(std::function<void()> room) {
    std::lock_guard lock(mutex_);
    room_ = std::move(room);
}

void HttpStream::onFinish(std::function<void(End, size_t)> finish) {
    std::lock_guard lock(mutex_);
    finish_ = std::move(finish);
}

void HttpStream::attach(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

HttpStream::Read HttpStream::read(char* into, size_t max, size_t& n, const std::function<bool()>& putAside) {
    n = 0;
    std::function<void()> room;
    std::function<void(End, size_t)> finish;
    size_t taken = 0;
    Read result;
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::closed) return Read::broken;
        while (!pieces_.empty() && n < max) {
            const std::string& piece = pieces_.front();
            const size_t take = std::min(piece.size() - front_, max - n);
            std::memcpy(into + n, piece.data() + front_, take);
            n += take;
            front_ += take;
            // A partial take leaves the rest of the piece for the next read, at offset front_.
            if (front_ < piece.size()) break;
            pieces_.pop_front();
            front_ = 0;
            // With keepPieces_, each read returns at most one write's bytes.
            if (keepPieces_) break;
        }
        queued_ -= n;
        // For example, 10 filler bytes then 20 producer bytes, read with n = 15: filler_ drops to
        // 0 and taken_ grows by 5.
        const size_t filler = std::min(filler_, n);  // the producer's bytes come after it
        filler_ -= filler;
        taken_ += n - filler;
        if (n > 0) {
            result = Read::bytes;
            if (wasFull_ && queued_ < kLow) {
                wasFull_ = false;
                room = room_;
            }
        } else if (state_ == State::ended || state_ == State::cutting) {
            // The client has every byte the producer gave; the reply's end, or the cut, comes
            // after this. It is settled now, so whatever the reply costs is counted (or given
            // back) before the client can learn how it ended, and a stop coming after changes
            // nothing.
            result = state_ == State::ended ? Read::done : Read::broken;
            finish.swap(finish_);
            // Makes a finish() on another thread wait until this callback has returned.
            if (finish) settling_ = true;
            taken = taken_;
        } else if (putAside()) {
            aside_ = true;
            result = Read::wait;
        } else {
            result = Read::broken;  // nobody is there to wait for it
        }
    }
    if (room) room();
    if (finish) {
        finish(result == Read::done ? End::complete : End::cut, taken);
        settled();
    }
    return result;
}

bool HttpStream::finish(End end) {
    // The callbacks may hold the producer, which holds this stream: they go here, outside
    // the lock.
    std::function<void(End, size_t)> finish;
    std::function<void()> wake, room;
    size_t taken = 0;
    bool aside = false;
    std::unique_lock lock(mutex_);
    if (state_ != State::closed) {
        // A producer's cut overrides whatever end the connection reports.
        if (state_ == State::cutting) end = End::cut;
        aside = aside_;
        aside_ = false;
        state_ = State::closed;
        // Unread bytes are dropped without being counted in taken_.
        pieces_.clear();
        queued_ = 0;
        filler_ = 0;
        finish.swap(finish_);
        wake.swap(wake_);
        room.swap(room_);
        taken = taken_;
    }
    if (!finish) {
        // Told already, or being told on another thread: done once it has been.
        settled_.wait(lock, [this] { return !settling_; });
        return aside;
    }
    settling_ = true;
    lock.unlock();
    // Run outside the lock, so the callback can drop objects that own this stream.
    finish(end, taken);
    settled();
    return aside;
}

void HttpStream::settled() {
    {
        std::lock_guard lock(mutex_);
        settling_ = false;
    }
    settled_.notify_all();
}

}  // namespace nolby::service
