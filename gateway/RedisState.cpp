// The state in a Redis server, shared by any number of gateways. Each change is one script,
// which Redis runs alone, so gateways never see each other's changes half made:
//   nolby:state                     the state's mark, written at its first use; every script
//                                   first checks that it is still the one this gateway found
//   nolby:lost                      why the state counts as lost: written by the first
//                                   gateway to find the mark gone (the server forgot its
//                                   data); every gateway then answers 503, and none starts,
//                                   until one is started accepting the loss
//   nolby:challenge:<text>          its expiry; SET NX with the challenge's lifetime, used
//                                   by a script that reads and deletes it in one step
//   nolby:lessons:<installation>:<day>  lessons taken; a script INCRs it only while under
//                                   the limit, and it expires a day after the UTC midnight
//                                   that ends its day
//   nolby:turns:<installation>:<day>    replies taken; the same
//   nolby:epoch                     INCR starts a new epoch; a new state starts at the
//                                   server's time (in microseconds), refusing tokens minted
//                                   before it
//   nolby:revoked:<installation>    until when; expires kHorizon after that
// Keys expire by Redis's clock, with room for a gateway whose clock runs ahead; whether an
// entry still counts is judged by the asking gateway's clock.
// A server that keeps nothing on disk is refused at start unless the operator accepts it:
// its restart would undo every revocation and spent lesson.

#include "ClockWatch.h"
#include "GatewayState.h"
#include "ServiceImpl.h"

#include <hiredis/hiredis.h>

#include <poll.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace nolby::service {

namespace {

constexpr int kConnectSeconds = 2;
constexpr int kCommandSeconds = 5;
// Connections kept open to the server; a request waits when all are busy.
constexpr size_t kMaxConnections = 32;

constexpr const char* kMarkKey = "nolby:state";
constexpr const char* kLostKey = "nolby:lost";
constexpr const char* kEpochKey = "nolby:epoch";
constexpr const char* kLostError = "NOLBYLOST ";

// The start of every script: KEYS[1] the mark, KEYS[2] the lost note, ARGV[1] the mark this
// gateway found. A mark that is gone means the server forgot the state: it is noted lost,
// for every gateway, until one is started accepting the loss. A mark that changed means a
// new state began (by such a gateway, or one that found the server empty): this gateway's
// view of it is stale until it is restarted.
constexpr const char* kGuard = R"(
local mark = redis.call('GET', KEYS[1])
if mark ~= ARGV[1] or redis.call('EXISTS', KEYS[2]) == 1 then
  if not mark and redis.call('EXISTS', KEYS[2]) == 0 then
    redis.call('SET', KEYS[2], 'its mark is gone: the server lost or flushed its data')
  end
  return redis.error_reply('NOLBYLOST ' .. (redis.call('GET', KEYS[2]) or 'its mark changed: another state began in its place'))
end
)";

// At start: KEYS[3] the epoch; ARGV[1] a new mark, ARGV[2] '1' when a loss is accepted,
// ARGV[3] the server's time in microseconds (a new state's first epoch, so that even one
// begun again within the same second refuses the tokens of the one before). Answers what
// the gateway found and the mark it goes on with.
constexpr const char* kStart = R"(
local lost = redis.call('GET', KEYS[2])
if lost and ARGV[2] ~= '1' then return {'lost', lost} end
if lost then
  local epoch = math.max(tonumber(redis.call('GET', KEYS[3]) or '0') + 1, tonumber(ARGV[3]))
  redis.call('SET', KEYS[3], string.format('%d', epoch))
  redis.call('SET', KEYS[1], ARGV[1])
  redis.call('DEL', KEYS[2])
  return {'begun', ARGV[1]}
end
local mark = redis.call('GET', KEYS[1])
if mark then return {'kept', mark} end
redis.call('SET', KEYS[1], ARGV[1])
if redis.call('EXISTS', KEYS[3]) == 1 then return {'adopted', ARGV[1]} end
redis.call('SET', KEYS[3], ARGV[3])
return {'new', ARGV[1]})";

// Each with the guard first; their own keys from KEYS[3], their own values from ARGV[2].
constexpr const char* kIssueChallenge = R"(
redis.call('SET', KEYS[3], ARGV[2], 'NX', 'EX', ARGV[3])
return 0)";

// A lesson or a turn taken while under the limit (ARGV[2], empty: none); the count lives
// ARGV[3] seconds from now.
constexpr const char* kTake = R"(
local taken = tonumber(redis.call('GET', KEYS[3]) or '0')
if ARGV[2] ~= '' and taken >= tonumber(ARGV[2]) then return 0 end
if redis.call('INCR', KEYS[3]) == 1 then redis.call('EXPIRE', KEYS[3], ARGV[3]) end
return 1)";

constexpr const char* kGiveBack = R"(
if tonumber(redis.call('GET', KEYS[3]) or '0') > 0 then redis.call('DECR', KEYS[3]) end
return 0)";

constexpr const char* kUseChallenge = R"(
local expires = redis.call('GET', KEYS[3])
if not expires then return 0 end
redis.call('DEL', KEYS[3])
if tonumber(expires) > tonumber(ARGV[2]) then return 1 end
return 0)";

constexpr const char* kRevoke = R"(
if tonumber(ARGV[2]) > tonumber(redis.call('GET', KEYS[3]) or '0') then
  redis.call('SET', KEYS[3], ARGV[2], 'EX', ARGV[3])
end
return 0)";

constexpr const char* kEpoch = R"(
return redis.call('GET', KEYS[3]) or '0')";

constexpr const char* kRevokeAll = R"(
return redis.call('INCR', KEYS[3]))";

constexpr const char* kAccepts = R"(
return {redis.call('GET', KEYS[3]) or '0', redis.call('GET', KEYS[4]) or '0'})";

struct Address {
    std::string host;
    int port = 6379;
    int db = 0;
};

std::optional<int> digits(const std::string& text, int most) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const int n = std::stoi(text);
    return n <= most ? std::optional<int>(n) : std::nullopt;
}

Address parse(const std::string& url) {
    const StateError wrong("the Redis address must read redis://host[:port][/db], not \"" + url + "\"");
    const std::string scheme = "redis://";
    if (url.rfind(scheme, 0) != 0) throw wrong;
    std::string rest = url.substr(scheme.size());
    Address a;
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        const std::string db = rest.substr(slash + 1);
        rest.resize(slash);
        if (!db.empty()) {
            std::optional<int> n = digits(db, 1 << 20);
            if (!n) throw wrong;
            a.db = *n;
        }
    }
    size_t colon = rest.rfind(':');
    if (!rest.empty() && rest.front() == '[') {  // [IPv6]
        const size_t close = rest.find(']');
        if (close == std::string::npos) throw wrong;
        a.host = rest.substr(1, close - 1);
        colon = close + 1 < rest.size() && rest[close + 1] == ':' ? close + 1 : std::string::npos;
        if (colon == std::string::npos && close + 1 != rest.size()) throw wrong;
    } else {
        a.host = rest.substr(0, colon);
        if (a.host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") != std::string::npos)
            throw wrong;
    }
    if (colon != std::string::npos) {
        std::optional<int> port = digits(rest.substr(colon + 1), 65535);
        if (!port || *port == 0) throw wrong;
        a.port = *port;
    }
    if (a.host.empty()) throw wrong;
    return a;
}

struct ReplyFree {
    void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

class RedisState final : public GatewayState {
    class Lease;

public:
    RedisState(const std::string& url, RedisAcceptance accepting)
        : url_(url), address_(parse(url)), clock_("the clock of Redis at " + url) {
        // Reaching it now says at start, not at the first request, when it cannot be reached.
        Lease c(*this);
        c.command({"PING"});
        if (!accepting.volatileState) requirePersistence(c);
        begin(c, accepting.stateLoss);
    }
    ~RedisState() override {
        for (redisContext* c : idle_) redisFree(c);
    }

    void issueChallenge(const std::string& challenge, int64_t now, int64_t lifetime) override {
        if (lifetime <= 0) return;
        script(kIssueChallenge, {"nolby:challenge:" + challenge}, {std::to_string(now + lifetime), std::to_string(lifetime)}, now);
    }

    bool useChallenge(const std::string& challenge, int64_t now) override {
        return number(script(kUseChallenge, {"nolby:challenge:" + challenge}, {std::to_string(now)}, now).get()) == 1;
    }

    bool take(Counted what, const std::string& installation, int64_t day, std::optional<int64_t> limit,
              int64_t now) override {
        // A day after the midnight that ends the day by this gateway's clock: a gateway whose
        // clock runs ahead (by less than a day, or it would count another day) never ends the
        // day early for the others.
        const int64_t lasts = std::max<int64_t>((day + 1) * 86400 - now, 1) + 86400;
        const std::string key = countKey(what, installation, day);
        return number(script(kTake, {key}, {limit ? std::to_string(*limit) : "", std::to_string(lasts)}, now).get()) == 1;
    }

    void giveBack(Counted what, const std::string& installation, int64_t day) override {
        script(kGiveBack, {countKey(what, installation, day)}, {});
    }

    int64_t epoch() override { return number(script(kEpoch, {kEpochKey}, {}).get()); }

    void revokeAll() override { script(kRevokeAll, {kEpochKey}, {}); }

    void revoke(const std::string& installation, int64_t now, int64_t until) override {
        // Kept even when this gateway's clock says the tokens have expired, and for a
        // horizon past their expiry: a gateway whose clock runs ahead must not shorten it.
        const int64_t lasts = std::max<int64_t>(until - now, 0) + kHorizon;
        script(kRevoke, {"nolby:revoked:" + installation}, {std::to_string(until), std::to_string(lasts)}, now);
    }

    bool accepts(const std::string& installation, int64_t epoch, int64_t now) override {
        Reply r = script(kAccepts, {kEpochKey, "nolby:revoked:" + installation}, {}, now);
        if (r->type != REDIS_REPLY_ARRAY || r->elements != 2) throw StateError("Redis at " + url_ + " answered oddly");
        return epoch >= number(r->element[0]) && number(r->element[1]) <= now;
    }

    bool begunHere() const override { return begun_; }

    void checkClock(int64_t now) override {
        clock_.due();
        try {
            compareClock(Lease(*this), now);
        } catch (const StateError&) {
            // The next request says why.
        }
    }

private:
    std::string url_;
    Address address_;
    std::string mark_;  // the state's mark, found or written at start
    bool begun_ = false;  // the mark was written at start
    ClockWatch clock_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<redisContext*> idle_;
    size_t open_ = 0;  // idle and leased

    // The key of an installation's lessons or turns on `day`.
    static std::string countKey(Counted what, const std::string& installation, int64_t day) {
        return std::string(what == Counted::lessons ? "nolby:lessons:" : "nolby:turns:") + installation + ":" + std::to_string(day);
    }

    // An integer reply, or a string holding one; nil is 0.
    int64_t number(const redisReply* r) const {
        if (r->type == REDIS_REPLY_INTEGER) return r->integer;
        if (r->type == REDIS_REPLY_NIL) return 0;
        if (r->type == REDIS_REPLY_STRING) {
            try {
                return std::stoll(std::string(r->str, r->len));
            } catch (const std::exception&) {
            }
        }
        throw StateError("Redis at " + url_ + " holds something other than a number");
    }

    static std::string text(const redisReply* r) {
        return r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS || r->type == REDIS_REPLY_ERROR)
                   ? std::string(r->str, r->len)
                   : std::string();
    }

    // Runs one of the scripts behind the guard; with `now`, looks at the server's clock
    // when it is time to.
    Reply script(const char* body, const std::vector<std::string>& keys, const std::vector<std::string>& args,
                 std::optional<int64_t> now = std::nullopt) {
        std::vector<std::string> command = {"EVAL", std::string(kGuard) + body, std::to_string(keys.size() + 2), kMarkKey, kLostKey};
        command.insert(command.end(), keys.begin(), keys.end());
        command.push_back(mark_);
        command.insert(command.end(), args.begin(), args.end());
        Lease c(*this);
        Reply r = c.command(command);
        try {
            if (now && clock_.due()) compareClock(c, *now);
        } catch (const StateError&) {
            // The change is made: a look at the clock that failed must not undo its answer.
        }
        return r;
    }

    // Refuses a server that would forget the state when it restarts: no append-only file
    // and no snapshots. Where CONFIG is refused (managed servers often rename it), what
    // INFO says of the append-only file decides; snapshots cannot be seen there.
    void requirePersistence(Lease& c) {
        const std::string accept = "; pass --accept-volatile-state to use it all the same";
        Reply appendonly = c.command({"CONFIG", "GET", "appendonly"}, true);
        if (appendonly->type == REDIS_REPLY_ARRAY) {
            Reply save = c.command({"CONFIG", "GET", "save"}, true);
            auto value = [](const Reply& r) { return r->type == REDIS_REPLY_ARRAY && r->elements == 2 ? text(r->element[1]) : ""; };
            if (value(appendonly) == "yes" || !value(save).empty()) return;
            throw StateError("Redis at " + url_ +
                             " keeps nothing on disk (appendonly no, no save points): when it restarts, every "
                             "revocation and spent lesson is undone. Start it with --appendonly yes" + accept);
        }
        Reply info = c.command({"INFO", "persistence"}, true);
        if (text(info.get()).find("aof_enabled:1") != std::string::npos) return;
        throw StateError("Redis at " + url_ + " does not say whether it keeps its data on disk (CONFIG GET answers \"" +
                         text(appendonly.get()) +
                         "\") and its append-only file is off: when it restarts without its data, every revocation "
                         "and spent lesson is undone. Turn appendonly on" + accept);
    }

    // Finds the state's mark, or makes a new state; refuses a state noted lost unless the
    // loss is accepted.
    void begin(Lease& c, bool acceptLoss) {
        const std::string made = hex(randomBytes(16));
        Reply r = c.command({"EVAL", kStart, "3", kMarkKey, kLostKey, kEpochKey, made, acceptLoss ? "1" : "0",
                             std::to_string(serverMicroseconds(c))});
        if (r->type != REDIS_REPLY_ARRAY || r->elements != 2) throw StateError("Redis at " + url_ + " answered oddly");
        const std::string found = text(r->element[0]);
        if (found == "lost")
            throw StateError("the state in Redis at " + url_ + " was lost (" + text(r->element[1]) +
                             "): revocations and spent lessons from before are gone. Once the server keeps its data, "
                             "start a gateway with --accept-state-loss to begin a new state (it refuses every token "
                             "minted before)");
        mark_ = text(r->element[1]);
        begun_ = found == "new" || found == "begun";
    }

    int64_t serverMicroseconds(Lease& c) {
        Reply r = c.command({"TIME"});
        if (r->type != REDIS_REPLY_ARRAY || r->elements != 2) throw StateError("Redis at " + url_ + " answered TIME oddly");
        return number(r->element[0]) * 1000000 + number(r->element[1]);
    }

    void compareClock(Lease&& c, int64_t now) { compareClock(c, now); }
    void compareClock(Lease& c, int64_t now) { clock_.compare(now - serverMicroseconds(c) / 1000000); }

    // One connection, taken from the pool and returned to it, or dropped when it broke.
    class Lease {
    public:
        explicit Lease(RedisState& state) : state_(state), c_(state.lease()) {}
        ~Lease() { state_.give(c_); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        // The reply; an error reply throws, or with `errors` is handed back.
        Reply command(const std::vector<std::string>& args, bool errors = false) {
            std::vector<const char*> argv;
            std::vector<size_t> lengths;
            for (const std::string& a : args) {
                argv.push_back(a.data());
                lengths.push_back(a.size());
            }
            Reply r(static_cast<redisReply*>(redisCommandArgv(c_, static_cast<int>(argv.size()), argv.data(), lengths.data())));
            if (!r) {
                const std::string why = c_->errstr;
                redisFree(c_);
                c_ = nullptr;
                throw StateError("Redis at " + state_.url_ + ": " + (why.empty() ? "no answer" : why));
            }
            if (r->type != REDIS_REPLY_ERROR || errors) return r;
            const std::string error(r->str, r->len);
            if (error.rfind(kLostError, 0) == 0)
                throw StateError("the state in Redis at " + state_.url_ + " was lost (" + error.substr(std::strlen(kLostError)) +
                                 "): revocations and spent lessons from before are gone, so this gateway answers 503 "
                                 "until it is restarted (a state noted lost must be accepted first: once the server "
                                 "keeps its data, start a gateway with --accept-state-loss)");
            throw StateError("Redis at " + state_.url_ + ": " + error);
        }

    private:
        RedisState& state_;
        redisContext* c_;
    };

    redisContext* lease() {
        {
            std::unique_lock lock(mutex_);
            freed_.wait(lock, [&] { return !idle_.empty() || open_ < kMaxConnections; });
            while (!idle_.empty()) {
                redisContext* c = idle_.back();
                idle_.pop_back();
                // An idle connection has nothing to read: anything there means the server
                // closed it (it restarted, or timed the connection out).
                pollfd p{c->fd, POLLIN | POLLRDHUP, 0};
                if (::poll(&p, 1, 0) == 0) return c;
                redisFree(c);
                --open_;
            }
            ++open_;
        }
        try {
            return connect();
        } catch (...) {
            std::lock_guard lock(mutex_);
            --open_;
            freed_.notify_one();
            throw;
        }
    }

    void give(redisContext* c) {
        std::lock_guard lock(mutex_);
        if (c) idle_.push_back(c);
        else --open_;
        freed_.notify_one();
    }

    redisContext* connect() const {
        redisContext* c = redisConnectWithTimeout(address_.host.c_str(), address_.port, timeval{kConnectSeconds, 0});
        std::string why;
        if (!c || c->err) {
            why = c ? c->errstr : "out of memory";
        } else {
            redisSetTimeout(c, timeval{kCommandSeconds, 0});
            if (address_.db != 0) {
                const std::string db = std::to_string(address_.db);
                Reply r(static_cast<redisReply*>(redisCommand(c, "SELECT %s", db.c_str())));
                if (!r || r->type == REDIS_REPLY_ERROR) why = r ? std::string(r->str, r->len) : std::string(c->errstr);
            }
        }
        if (why.empty()) return c;
        if (c) redisFree(c);
        throw StateError("Redis at " + url_ + " cannot be reached: " + why);
    }
};

}  // namespace

std::shared_ptr<GatewayState> redisState(const std::string& url, RedisAcceptance accepting) {
    return std::make_shared<RedisState>(url, accepting);
}

}  // namespace nolby::service
