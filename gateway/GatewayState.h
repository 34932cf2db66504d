#pragma once
// What gateways must agree on: one-use login challenges, the lessons and the replies
// (turns) each installation has taken on each UTC day, and which session tokens are
// revoked. Tokens themselves are signed
// and need no state (SessionToken). Three stores keep it:
// - memoryState: this process only (tests, and services run inside another program);
// - sqliteState: one file, kept across restarts and safe for several gateways on one machine;
// - redisState: a Redis server that any number of gateways share.
// Times are seconds since 1970 from the asking gateway's own clock, passed in: whether an
// entry still counts is judged by that clock. What has ended is forgotten only well behind
// the newest time the state has seen (Redis: by its own expiry), never by one gateway's
// clock, so a gateway whose clock runs ahead neither ends the others' day nor revives the
// tokens they revoked.
// A new state starts a new epoch at the time it is made, so tokens minted before it (with a
// state that was lost) are refused rather than trusted without their revocations.
// Every call may block on the store and is safe from any thread; a store that cannot be
// reached or read, or that was lost under a running gateway, throws StateError.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace nolby::service {

struct StateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a day's allowance counts: lessons, and the tutor's replies (turns) in all. Every
// reply takes a turn, a lesson's first reply too, so a day's replies have a ceiling of
// their own; each is counted apart.
enum class Counted { lessons, turns };

// The UTC day (days since 1970) of `seconds` since 1970.
constexpr int64_t dayOf(int64_t seconds) { return (seconds >= 0 ? seconds : seconds - 86399) / 86400; }

// A new state's first epoch: the time it is made, in microseconds, so that even a state
// made again within the same second refuses the tokens of the one before.
inline int64_t firstEpoch() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class GatewayState {
public:
    virtual ~GatewayState() = default;

    // A challenge, usable once until `now` + `lifetime` seconds.
    virtual void issueChallenge(const std::string& challenge, int64_t now, int64_t lifetime) = 0;
    // True once for a challenge issued and not yet expired, whichever gateway asks.
    virtual bool useChallenge(const std::string& challenge, int64_t now) = 0;

    // Takes one of an installation's lessons (or turns: `what`) on `day` (days since 1970,
    // UTC) when fewer than `limit` are taken (none: no limit); true when it did. Taken ones
    // count until given back, so those asked for at once, on any gateway, never pass the
    // limit.
    virtual bool take(Counted what, const std::string& installation, int64_t day, std::optional<int64_t> limit,
                      int64_t now) = 0;
    // Gives back one that was taken and never spent.
    virtual void giveBack(Counted what, const std::string& installation, int64_t day) = 0;

    // Tokens carry the epoch they were minted in; starting a new one revokes them all.
    virtual int64_t epoch() = 0;
    virtual void revokeAll() = 0;
    // Revokes the tokens of one installation until `until` (when they have all expired).
    virtual void revoke(const std::string& installation, int64_t now, int64_t until) = 0;
    // Whether a token of `installation` minted in `epoch` is still accepted.
    virtual bool accepts(const std::string& installation, int64_t epoch, int64_t now) = 0;

    // Whether this state began when this gateway opened it (made new, or in place of one
    // found lost), so that it refuses every token minted before.
    virtual bool begunHere() const = 0;

    // Compares the gateway's clock (`now`) with the state's (Redis's own; for a file, the
    // clock of the file system that holds it; for this process's memory, the newest time it
    // has seen, which only a clock gone back can disagree with) and says on standard error
    // when they disagree by more than kClockTolerance (ClockWatch); a file's gateway whose
    // clock agrees but finds a later time recorded names the gateway that recorded it.
    // Calls that take `now` compare too (at most once a minute). Never throws.
    virtual void checkClock(int64_t now) = 0;
};

// What an operator may accept of a Redis server that a gateway would otherwise refuse.
struct RedisAcceptance {
    // A server that keeps nothing on disk (no append-only file, no snapshots): a restart of
    // it forgets every revocation and spent lesson.
    bool volatileState = false;
    // A state found lost (the server forgot it under running gateways): begin a new one,
    // refusing every token minted before.
    bool stateLoss = false;
};

std::shared_ptr<GatewayState> memoryState();
// Opens (or makes, 0600, its folder 0700) the file; StateError saying why it cannot (a file
// that is not a database or fails SQLite's quick check included).
std::shared_ptr<GatewayState> sqliteState(const std::filesystem::path& file);
// Connects to "redis://host[:port][/db]"; StateError saying why it cannot, or why it will
// not (a server that keeps nothing on disk, a state found lost) unless `accepting` says so.
std::shared_ptr<GatewayState> redisState(const std::string& url, RedisAcceptance accepting = {});

// Unused challenges the local stores keep at most; past it the oldest are dropped.
constexpr size_t kMaxChallenges = 4096;
// How far behind the newest time a state has seen it keeps what has ended: longer than a
// token lives, so a gateway whose clock runs up to a month ahead neither resets the others'
// lesson counts nor ends a revocation before the revoked tokens expire.
constexpr int64_t kHorizon = 31 * 86400;
// Clocks that differ by more than this are reported.
constexpr int64_t kClockTolerance = 60;

}  // namespace nolby::service
