// The state in one SQLite file: kept across restarts, and shared by gateways on one
// machine. The file is in WAL mode, so readers never wait for a writer, and each change is
// one statement, atomic on its own: a lesson is taken only while fewer than the limit are.
//
// Calls run on connections of a small pool the state owns, so they never queue behind one
// another's statements. This process's writes take turns on a lock of its own, so SQLite
// waits only for other processes' writes, and a call waits for both together at most
// kPatience: a file another process keeps locked makes requests fail (503) at once instead
// of stalling each one behind the lock.
//
// The file is checked when it is opened (SQLite's quick check) and its identity before
// every call: a file deleted or replaced under a running gateway is reported and refused,
// never written on unseen. A file made anew starts a new epoch, refusing every token minted
// before it (their revocations were in the file that is gone).

#include "ClockWatch.h"
#include "GatewayState.h"
#include "PrivateFolder.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

namespace nolby::service {

namespace {

using Value = std::variant<int64_t, std::string>;
using Steady = std::chrono::steady_clock;

// The longest a call waits for this process's other writes and another process's write
// together; past it the state counts as out of reach.
constexpr auto kPatience = std::chrono::milliseconds(800);
// Opening waits longer for another gateway's write: starting is not answering a request.
constexpr int kOpenBusyMilliseconds = 10000;
// Connections kept open to the file; a call waits (within kPatience) when all are busy.
constexpr size_t kMaxConnections = 8;
// A gateway records its time as the newest once its clock passes the recorded one by this.
constexpr int64_t kRecordStep = 10;

constexpr const char* kTables = "'challenges', 'lessons', 'turns', 'revoked', 'settings'";
constexpr int kTableCount = 5;
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS challenges (text TEXT PRIMARY KEY, expires INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS challenges_by_expiry ON challenges (expires);
CREATE TABLE IF NOT EXISTS lessons (installation TEXT NOT NULL, day INTEGER NOT NULL, taken INTEGER NOT NULL,
                                    PRIMARY KEY (installation, day)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS turns (installation TEXT NOT NULL, day INTEGER NOT NULL, taken INTEGER NOT NULL,
                                  PRIMARY KEY (installation, day)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS revoked (installation TEXT PRIMARY KEY, until INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS settings (name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
)";

// The file was locked by another process past a call's patience, or SQLite gave up at once
// to break a deadlock between two processes' locks.
struct Busy : StateError {
    using StateError::StateError;
};

// One connection to the file with its prepared statements; used by one call at a time.
class Connection {
public:
    explicit Connection(const std::string& file) : file_(file) {
        if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StateError("cannot open " + file_ + ": " + why);
        }
        // Commits in WAL mode reach the file at once and the disk at checkpoints: a crashed
        // gateway loses nothing, a machine that loses power may lose the last few counts.
        exec("PRAGMA synchronous = NORMAL;");
    }
    ~Connection() {
        for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return db_; }
    void patience(int milliseconds) { sqlite3_busy_timeout(db_, std::max(milliseconds, 0)); }

    void exec(const std::string& sql) {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    }

    // Runs one statement with its values bound in order, handing each row to `row`.
    template <class Row = void (*)(sqlite3_stmt*)>
    void run(const char* sql, const std::vector<Value>& values, Row&& row = [](sqlite3_stmt*) {}) {
        sqlite3_stmt*& statement = statements_[sql];
        if (!statement && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            fail();
        struct Reset {
            sqlite3_stmt* s;
            ~Reset() {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        } reset{statement};
        for (size_t i = 0; i < values.size(); ++i) {
            const int at = static_cast<int>(i + 1);
            if (const int64_t* n = std::get_if<int64_t>(&values[i])) sqlite3_bind_int64(statement, at, *n);
            else {
                const std::string& s = std::get<std::string>(values[i]);
                sqlite3_bind_text(statement, at, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            }
        }
        for (;;) {
            const int step = sqlite3_step(statement);
            if (step == SQLITE_DONE) return;
            if (step != SQLITE_ROW) fail();
            row(statement);
        }
    }

    int64_t integer(const char* sql, const std::vector<Value>& values = {}) {
        int64_t n = 0;
        run(sql, values, [&](sqlite3_stmt* row) { n = sqlite3_column_int64(row, 0); });
        return n;
    }

private:
    std::string file_;
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;

    [[noreturn]] void fail() const {
        if ((sqlite3_errcode(db_) & 0xff) == SQLITE_BUSY)
            throw Busy("the state file " + file_ + " stayed locked by another process's write (" + sqlite3_errmsg(db_) + ")");
        throw StateError("the state file " + file_ + ": " + sqlite3_errmsg(db_));
    }
};

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
};

class SqliteState final : public GatewayState {
public:
    explicit SqliteState(const std::filesystem::path& file)
        : file_(file.string()), identity_(prepareFile(file)), clock_("the clock of the file system that holds the state file " + file_) {
        idle_.push_back(openFirst());
        open_ = 1;
    }

    void issueChallenge(const std::string& challenge, int64_t now, int64_t lifetime) override {
        Call c(*this, true, now);
        c->run("INSERT OR IGNORE INTO challenges (text, expires) VALUES (?, ?)", {challenge, now + lifetime});
        // The oldest go first.
        c->run("DELETE FROM challenges WHERE text IN (SELECT text FROM challenges ORDER BY expires "
               "LIMIT max(0, (SELECT count(*) FROM challenges) - ?))",
               {static_cast<int64_t>(kMaxChallenges)});
    }

    bool useChallenge(const std::string& challenge, int64_t now) override {
        Call c(*this, true, now);
        // Deleting it is what uses it: only one deletion can find it.
        c->run("DELETE FROM challenges WHERE text = ? AND expires > ?", {challenge, now});
        const bool used = sqlite3_changes(c->db()) == 1;
        if (!used) c->run("DELETE FROM challenges WHERE text = ?", {challenge});
        return used;
    }

    // One statement, so no other gateway comes between the count and the take.
    bool take(Counted what, const std::string& installation, int64_t day, std::optional<int64_t> limit,
              int64_t now) override {
        Call c(*this, true, now);
        const std::string sql = "INSERT INTO " + table(what) + " (installation, day, taken) SELECT ?1, ?2, 1 WHERE ?3 > 0 "
                                "ON CONFLICT (installation, day) DO UPDATE SET taken = taken + 1 WHERE taken < ?3";
        c->run(sql.c_str(), {installation, day, limit.value_or(INT64_MAX)});
        return sqlite3_changes(c->db()) == 1;
    }

    void giveBack(Counted what, const std::string& installation, int64_t day) override {
        Call c(*this, true);
        const std::string sql = "UPDATE " + table(what) + " SET taken = taken - 1 WHERE installation = ? AND day = ? AND taken > 0";
        c->run(sql.c_str(), {installation, day});
    }

    int64_t epoch() override {
        Call c(*this, false);
        return readEpoch(*c);
    }

    void revokeAll() override {
        Call c(*this, true);
        c->run("INSERT INTO settings (name, value) VALUES ('epoch', 1) ON CONFLICT (name) DO UPDATE SET value = value + 1", {});
    }

    void revoke(const std::string& installation, int64_t now, int64_t until) override {
        // Kept even when this gateway's clock says the tokens have expired: others may
        // disagree, and the horizon drops it in time.
        Call c(*this, true, now);
        c->run("INSERT INTO revoked (installation, until) VALUES (?1, ?2) "
               "ON CONFLICT (installation) DO UPDATE SET until = max(until, ?2)",
               {installation, until});
    }

    bool accepts(const std::string& installation, int64_t epoch, int64_t now) override {
        Call c(*this, false, now);
        const int64_t revoked = c->integer("SELECT count(*) FROM revoked WHERE installation = ? AND until > ?", {installation, now});
        return revoked == 0 && epoch >= readEpoch(*c);
    }

    bool begunHere() const override { return begun_; }

    void checkClock(int64_t now) override {
        try {
            Call c(*this, false, now);
        } catch (const StateError&) {
            // The next request says why.
        }
    }

private:
    std::string file_;
    Identity identity_;
    ClockWatch clock_;
    bool begun_ = false;  // the file had no state when this gateway opened it

    std::mutex pool_;  // guards idle_ and open_
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Connection>> idle_;
    size_t open_ = 0;  // idle and leased

    std::timed_mutex writing_;  // this process's writes, one at a time
    std::atomic<int64_t> newest_ = 0;          // the newest time recorded, as last read
    std::atomic<int64_t> purged_ = INT64_MIN;  // the newest day when ended entries were last dropped

    // One call: the file checked, this process's turn to write (for a change), a
    // connection, and the call's time noted; all within kPatience.
    class Call {
    public:
        Call(SqliteState& state, bool write, std::optional<int64_t> now = std::nullopt)
            : state_(state), until_(Steady::now() + kPatience), writing_(state.writing_, std::defer_lock) {
            state.checkIdentity();
            if (write && !writing_.try_lock_until(until_))
                throw StateError("the state file " + state.file_ + " is busy: this gateway's own writes are queued up");
            connection_ = state.lease(until_);
            try {
                if (now) state.observe(*connection_, *now, write);
            } catch (...) {
                state.give(std::move(connection_));
                throw;
            }
            connection_->patience(static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until_ - Steady::now()).count()));
        }
        ~Call() { state_.give(std::move(connection_)); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        Connection* operator->() const { return connection_.get(); }
        Connection& operator*() const { return *connection_; }

    private:
        SqliteState& state_;
        Steady::time_point until_;
        std::unique_lock<std::timed_mutex> writing_;
        std::unique_ptr<Connection> connection_;
    };

    // The table of an installation's lessons or turns by day.
    static std::string table(Counted what) { return what == Counted::lessons ? "lessons" : "turns"; }

    // The file is made private before SQLite makes it (its journal files take its mode);
    // its identity is what every call checks.
    static Identity prepareFile(const std::filesystem::path& file) {
        if (std::optional<std::string> why = makePrivateFolder(file.parent_path())) throw StateError(*why);
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) throw StateError("cannot open " + file.string() + ": " + std::strerror(errno));
        struct stat st {};
        const bool known = ::fstat(fd, &st) == 0;
        ::close(fd);
        if (!known) throw StateError("cannot look at " + file.string() + ": " + std::strerror(errno));
        return {st.st_dev, st.st_ino};
    }

    // The first connection, with the file in WAL mode, checked, and its tables made. Gateways
    // started together on a new file each want it alone to change its journal mode or make
    // its tables; SQLite then fails one of them at once rather than let the two wait on each
    // other, so a busy file is tried again until the opening's patience is spent.
    std::unique_ptr<Connection> openFirst() {
        const auto until = Steady::now() + std::chrono::milliseconds(kOpenBusyMilliseconds);
        for (int attempt = 0;; ++attempt) {
            try {
                auto first = std::make_unique<Connection>(file_);
                first->patience(kOpenBusyMilliseconds);
                first->exec("PRAGMA journal_mode = WAL;");
                check(*first);
                makeTables(*first);
                return first;
            } catch (const Busy&) {
                if (Steady::now() >= until) throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(10 + 10 * std::min(attempt, 9)));
            }
        }
    }

    // Refuses a damaged file, with what SQLite found.
    void check(Connection& c) {
        std::string found;
        c.run("PRAGMA quick_check(3)", {}, [&](sqlite3_stmt* row) {
            const unsigned char* text = sqlite3_column_text(row, 0);
            std::string line = text ? reinterpret_cast<const char*>(text) : "";
            std::replace(line.begin(), line.end(), '\n', ' ');
            found += (found.empty() ? "" : "; ") + line;
        });
        if (found != "ok")
            throw StateError("the state file " + file_ + " is damaged (SQLite's quick check found: " + found +
                             "); restore it from a copy, or move it aside to start a new state that refuses every "
                             "token minted before");
    }

    // Makes the tables when any is missing; a file that had none is a new state.
    void makeTables(Connection& c) {
        const std::string present = std::string("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN (") + kTables + ")";
        if (c.integer(present.c_str()) == kTableCount) return;
        bool made = false;
        try {
            c.exec("BEGIN IMMEDIATE;");
            made = c.integer("SELECT count(*) FROM sqlite_master") == 0;
            c.exec(kSchema);
            if (made) c.run("INSERT INTO settings (name, value) VALUES ('epoch', ?)", {firstEpoch()});
            c.exec("COMMIT;");
        } catch (...) {
            sqlite3_exec(c.db(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        begun_ = made;
    }

    void checkIdentity() const {
        struct stat st {};
        if (::stat(file_.c_str(), &st) != 0) {
            if (errno != ENOENT)
                throw StateError("the state file " + file_ + " cannot be looked at: " + std::strerror(errno));
            throw StateError("the state file " + file_ +
                             " is gone (deleted or moved while this gateway used it), and its tokens, counts and "
                             "revocations with it; this gateway answers 503 until it is restarted");
        }
        if (st.st_dev != identity_.device || st.st_ino != identity_.inode)
            throw StateError("the state file " + file_ +
                             " was replaced by another file while this gateway used it; this gateway answers 503 "
                             "until it is restarted");
    }

    std::unique_ptr<Connection> lease(Steady::time_point until) {
        {
            std::unique_lock lock(pool_);
            if (!freed_.wait_until(lock, until, [&] { return !idle_.empty() || open_ < kMaxConnections; }))
                throw StateError("the state file " + file_ + " is busy: every connection to it stayed in use");
            if (!idle_.empty()) {
                std::unique_ptr<Connection> c = std::move(idle_.back());
                idle_.pop_back();
                return c;
            }
            ++open_;
        }
        try {
            auto c = std::make_unique<Connection>(file_);
            checkIdentity();  // not a file that took the name meanwhile
            return c;
        } catch (...) {
            give(nullptr);
            throw;
        }
    }

    void give(std::unique_ptr<Connection> c) {
        std::lock_guard lock(pool_);
        if (c) idle_.push_back(std::move(c));
        else --open_;
        freed_.notify_one();
    }

    // Reads the newest time recorded (on reads: writes hold this process's turn and should
    // not hold it longer), records this call's when it is newer (and which gateway recorded
    // it), and drops, once a day, what ended well behind it. All of it is bookkeeping: when
    // the file is busy it is left for another call. Then the clocks: this gateway's against
    // the file system's (once a minute), and the newest time recorded against this one's.
    void observe(Connection& c, int64_t now, bool writing) {
        c.patience(0);
        try {
            if (!writing) raiseNewest(c.integer("SELECT coalesce(max(value), 0) FROM settings WHERE name = 'newest'"));
            std::unique_lock<std::timed_mutex> turn(writing_, std::defer_lock);
            if (now >= newest_ + kRecordStep && (writing || turn.try_lock())) {
                const int64_t recorded = c.integer("INSERT INTO settings (name, value) VALUES ('newest', ?1) "
                                                   "ON CONFLICT (name) DO UPDATE SET value = max(value, ?1) RETURNING value",
                                                   {now});
                raiseNewest(recorded);
                if (recorded == now)
                    c.run("INSERT INTO settings (name, value) VALUES ('newest by', ?1) ON CONFLICT (name) DO UPDATE SET value = ?1",
                          {static_cast<int64_t>(::getpid())});
                purge(c);
            }
        } catch (const StateError&) {
        }
        if (clock_.due())
            if (std::optional<int64_t> shared = fileClock()) clock_.compare(now - *shared);
        clock_.recordedAhead(newest_ - now, [&] {
            int64_t pid = 0;
            try {
                pid = c.integer("SELECT coalesce(max(value), 0) FROM settings WHERE name = 'newest by'");
            } catch (const StateError&) {
            }
            return "a gateway sharing the state file " + file_ + (pid ? " (process " + std::to_string(pid) + ")" : std::string());
        });
    }

    // The file system's time now: the file is stamped with it (as a write would) and it is
    // read back. On a network file system that is the server's clock, which every gateway
    // sharing the file agrees on.
    std::optional<int64_t> fileClock() const {
        const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        struct stat st {};
        if (::utimensat(AT_FDCWD, file_.c_str(), times, 0) != 0 || ::stat(file_.c_str(), &st) != 0) return std::nullopt;
        return static_cast<int64_t>(st.st_mtim.tv_sec);
    }

    void raiseNewest(int64_t seen) {
        int64_t known = newest_;
        while (seen > known && !newest_.compare_exchange_weak(known, seen)) {
        }
    }

    // With this process's turn to write.
    void purge(Connection& c) {
        const int64_t newest = newest_;
        if (dayOf(newest) <= purged_) return;
        const int64_t horizon = newest - kHorizon;
        c.run("DELETE FROM lessons WHERE day < ?", {dayOf(horizon)});
        c.run("DELETE FROM turns WHERE day < ?", {dayOf(horizon)});
        c.run("DELETE FROM revoked WHERE until < ?", {horizon});
        c.run("DELETE FROM challenges WHERE expires < ?", {horizon});
        purged_ = dayOf(newest);
    }

    static int64_t readEpoch(Connection& c) { return c.integer("SELECT coalesce(max(value), 0) FROM settings WHERE name = 'epoch'"); }
};

}  // namespace

std::shared_ptr<GatewayState> sqliteState(const std::filesystem::path& file) { return std::make_shared<SqliteState>(file); }

}  // namespace nolby::service
