#pragma once
// The relay's transfers to the model, all on one thread: libcurl's multi interface moves the
// bytes of every transfer as they come, so the lessons relayed at once cost no thread each.
// A transfer's events come on that thread and must not wait: they pass the bytes on (into a
// reply's stream). A transfer whose client reads slowly is held back (pause) until its
// stream has room again (resume); its idle time does not count meanwhile.

#include "tutor/Http.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace nolby::Http {
class Easy;
}

namespace nolby::service {

class Upstream {
public:
    // How a transfer ended: none when its body ended, else why it failed.
    using End = std::function<void(std::optional<Http::Failure::Kind>)>;

    class Transfer : public std::enable_shared_from_this<Transfer> {
    public:
        // The request is shared: a call that asks again sends the same one.
        Transfer(std::shared_ptr<const Http::Request> request, Http::Events events, End end);
        ~Transfer();
        // Any thread: it stops at once and reports nothing more.
        void cancel();
        bool cancelled() const { return cancelled_; }
        // Any thread: no more of its body until resume().
        void pause();
        void resume();

    private:
        friend class Upstream;
        std::atomic<Upstream*> owner_{nullptr};
        std::shared_ptr<const Http::Request> request_;
        Http::Events events_;
        End end_;
        std::unique_ptr<Http::Easy> easy_;
        std::atomic<bool> cancelled_{false};
        std::atomic<int> wanted_{0};  // 1: pause, 2: resume; applied on the transfers' thread
        bool paused_ = false;
    };

    // Makes its thread; throws std::system_error when it cannot.
    Upstream();
    ~Upstream();  // stops
    Upstream(const Upstream&) = delete;
    Upstream& operator=(const Upstream&) = delete;

    // Starts a transfer (made with make_shared); false once stopped. Its events, then its end
    // (never after cancel()), come on the transfers' thread.
    bool start(const std::shared_ptr<Transfer>& transfer);
    // Ends every transfer, reporting nothing more. Any thread but the transfers' own.
    void stop();

private:
    void run();
    void changed(std::shared_ptr<Transfer> transfer);  // asks the thread to look at it
    void apply(const std::shared_ptr<Transfer>& transfer);
    void remove(const std::shared_ptr<Transfer>& transfer);
    // Lets a transfer go and reports how it ended (nothing once it was cancelled).
    void ended(const std::shared_ptr<Transfer>& transfer, std::optional<Http::Failure::Kind> failure);
    void reap();
    int expire();

    void* multi_ = nullptr;  // CURLM*
    std::mutex mutex_;
    std::vector<std::shared_ptr<Transfer>> incoming_, changes_;
    bool stopping_ = false;
    std::thread thread_;
    // The thread's own.
    std::unordered_map<void*, std::shared_ptr<Transfer>> running_;  // by easy handle
};

}  // namespace nolby::service
