// The state of one process, gone when it ends.

#include "ClockWatch.h"
#include "GatewayState.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

namespace nolby::service {

namespace {

class MemoryState final : public GatewayState {
public:
    void issueChallenge(const std::string& challenge, int64_t now, int64_t lifetime) override {
        std::lock_guard lock(mutex_);
        observe(now);
        if (!challenges_.emplace(challenge, now + lifetime).second) return;
        order_.push_back(challenge);
        // The oldest go first; `order_` may still name challenges used since.
        while (order_.size() > kMaxChallenges) {
            challenges_.erase(order_.front());
            order_.pop_front();
        }
    }

    bool useChallenge(const std::string& challenge, int64_t now) override {
        std::lock_guard lock(mutex_);
        observe(now);
        auto it = challenges_.find(challenge);
        if (it == challenges_.end()) return false;
        const bool live = it->second > now;
        challenges_.erase(it);
        return live;
    }

    bool take(Counted what, const std::string& installation, int64_t day, std::optional<int64_t> limit,
              int64_t now) override {
        std::lock_guard lock(mutex_);
        observe(now);
        int64_t& taken = counts(what)[{installation, day}];
        if (limit && taken >= *limit) return false;
        ++taken;
        return true;
    }

    void giveBack(Counted what, const std::string& installation, int64_t day) override {
        std::lock_guard lock(mutex_);
        Counts& c = counts(what);
        auto it = c.find({installation, day});
        if (it != c.end() && it->second > 0) --it->second;
    }

    int64_t epoch() override {
        std::lock_guard lock(mutex_);
        return epoch_;
    }

    void revokeAll() override {
        std::lock_guard lock(mutex_);
        ++epoch_;
    }

    void revoke(const std::string& installation, int64_t now, int64_t until) override {
        std::lock_guard lock(mutex_);
        observe(now);
        int64_t& kept = revoked_[installation];
        kept = std::max(kept, until);
    }

    bool accepts(const std::string& installation, int64_t epoch, int64_t now) override {
        std::lock_guard lock(mutex_);
        observe(now);
        if (epoch < epoch_) return false;
        auto it = revoked_.find(installation);
        return it == revoked_.end() || it->second <= now;
    }

    bool begunHere() const override { return true; }

    void checkClock(int64_t now) override {
        std::lock_guard lock(mutex_);
        observe(now);
    }

private:
    // Taken lessons or turns, by installation and day.
    using Counts = std::map<std::pair<std::string, int64_t>, int64_t>;

    std::mutex mutex_;  // guards everything below
    std::map<std::string, int64_t> challenges_;  // to when each is good
    std::deque<std::string> order_;              // challenges as issued
    Counts lessons_, turns_;
    std::map<std::string, int64_t> revoked_;  // installation to when its revocation ends
    // Tokens minted before this state was made (by an earlier process with the same
    // secret) are not this state's to vouch for.
    int64_t epoch_ = firstEpoch();
    int64_t newest_ = INT64_MIN;     // the newest time seen
    int64_t purged_ = INT64_MIN;     // the newest day when what had ended was last dropped
    ClockWatch clock_{"the newest time this gateway's state has seen"};

    Counts& counts(Counted what) { return what == Counted::lessons ? lessons_ : turns_; }

    // Notes the time a call brings; drops, once a day, what ended well behind the newest.
    void observe(int64_t now) {
        newest_ = std::max(newest_, now);
        clock_.compare(now - newest_);
        if (dayOf(newest_) <= purged_) return;
        purged_ = dayOf(newest_);
        const int64_t horizon = newest_ - kHorizon;
        for (Counts* c : {&lessons_, &turns_})
            std::erase_if(*c, [&](const auto& entry) { return entry.first.second < dayOf(horizon); });
        std::erase_if(revoked_, [&](const auto& entry) { return entry.second < horizon; });
        std::erase_if(challenges_, [&](const auto& entry) { return entry.second < horizon; });
    }
};

}  // namespace

std::shared_ptr<GatewayState> memoryState() { return std::make_shared<MemoryState>(); }

}  // namespace nolby::service
