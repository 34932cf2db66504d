#pragma once
// A value made once by whoever comes first: a background worker asked to make it ahead, or
// the first thread that needs it before any worker has begun. A thread that needs it while
// another makes it waits for that one (doing other work meanwhile, if it has some) rather than
// make it again beside it: the making is the very work this saves, a picture drawn or memory
// faulted in. The value is the same one `make` makes, whoever made it.
//
// A making that throws (out of memory) leaves the value unmade, for the next thread that
// needs it to try again; the one that threw passes the exception on.

#include "platform/Scheduler.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace nolby {

template <class T>
class MadeOnce {
public:
    using Make = std::function<T()>;
    // Work a thread does while another makes the value it waits for: true when it did some
    // (and may be called again), false when it has none left.
    using Meanwhile = std::function<bool()>;

    explicit MadeOnce(Make make) : make_(std::move(make)) {}
    MadeOnce(const MadeOnce&) = delete;
    MadeOnce& operator=(const MadeOnce&) = delete;

    // Has a background job make the value unless someone has begun it by the time the job
    // runs. The job holds it weakly: a value let go before a worker reached it is never made.
    static void ahead(Scheduler& scheduler, const std::shared_ptr<MadeOnce>& once) {
        scheduler.background([weak = std::weak_ptr<MadeOnce>(once)] {
            if (auto held = weak.lock()) held->make();
        });
    }

    // Makes the value on this thread unless someone has begun it: true when it was made here,
    // false when another thread makes it or made it (a worker's job then has nothing to do).
    bool make() {
        std::unique_lock<std::mutex> held(lock_);
        if (stage_ != Stage::waiting) return false;
        makeHere(held);
        return true;
    }

    // The value: made here unless someone has begun it; while another thread makes it,
    // `meanwhile` runs until it has nothing left or the value is made, and then this waits.
    const T& get(const Meanwhile& meanwhile = {}) {
        std::unique_lock<std::mutex> held(lock_);
        for (;;) {
            if (stage_ == Stage::made) return *value_;
            if (stage_ == Stage::waiting) {
                makeHere(held);
                continue;
            }
            if (meanwhile) {
                held.unlock();
                bool more = true;
                while (more && !made()) more = meanwhile();
                held.lock();
                if (stage_ != Stage::making) continue;
            }
            done_.wait(held, [this] { return stage_ != Stage::making; });
        }
    }

    bool made() const {
        std::lock_guard<std::mutex> held(lock_);
        return stage_ == Stage::made;
    }

private:
    enum class Stage { waiting, making, made };

    // Makes the value with the lock let go meanwhile: no other thread touches make_ while the
    // value is being made. The lock is held again on return, or when it throws.
    void makeHere(std::unique_lock<std::mutex>& held) {
        stage_ = Stage::making;
        held.unlock();
        std::optional<T> made;
        try {
            made.emplace(make_());
        } catch (...) {
            held.lock();
            stage_ = Stage::waiting;
            done_.notify_all();
            throw;
        }
        held.lock();
        value_ = std::move(made);
        make_ = nullptr;  // what it held goes with it
        stage_ = Stage::made;
        done_.notify_all();
    }

    mutable std::mutex lock_;
    std::condition_variable done_;  // the value was made, or its making failed
    Stage stage_ = Stage::waiting;
    Make make_;
    std::optional<T> value_;
};

}  // namespace nolby
