#include "notebook/NotebookWrites.h"

#include "notebook/NotebookFile.h"
#include "notebook/DiskVersion.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>

namespace nolby {

// Shared by the main thread and the background jobs; the fields above `told` under `mutex`,
// the rest the main thread's own.
struct NotebookWrites::Slot {
    explicit Slot(std::filesystem::path t) : target(std::move(t)) {}
    const std::filesystem::path target;
    std::mutex mutex;
    std::condition_variable idle;             // told when `writing` goes false
    std::shared_ptr<const Notebook> latest;   // the newest copy not yet written
    Revision revision;                        // which version of the file `latest` is
    uint64_t asked = 0, written = 0;          // sequence numbers of copies
    bool writing = false;                     // a job (or flush) is writing this file
    bool removed = false;
    std::shared_ptr<const std::string> original;  // to keep before the first replacement
    Uuid id;                                  // the notebook's, from its copies
    std::shared_ptr<const Notebook> last;     // the newest copy asked for (written or not)
    std::optional<Trouble> trouble;           // why the last try failed; none after a good one
    std::shared_ptr<KnownVersions> versions;  // what this run knows of the file (set once)
    unsigned mode = 0644;                     // the permission bits of a file made there
    std::vector<Kept> kept;                   // changed files kept aside, not yet told
    bool unsettled = false;                   // tried since settled() last told of it

    std::optional<Trouble> told;              // what onTrouble said last
    Timer retry;                              // the next automatic try
    double retryAt = 0;                       // when it falls due
    int failures = 0;                         // tries failed in a row
    double triedAt = 0;                       // when the last failed try was settled
    // The file's folder as it was then, and the folder of the lock (its lock file may have
    // become possible to make).
    std::pair<Files::FolderState, Files::FolderState> failedIn;
};

struct NotebookWrites::Folder {
    explicit Folder(std::shared_ptr<FolderLock> l)
        : lock(std::move(l)), yielded(lock && lock->state() != FolderLock::State::held) {}

    std::shared_ptr<FolderLock> lock;  // none: no lock to claim
    // This run of the writes did not hold the folder when it began (another process may have
    // written it since), or another held it when this one claimed it: from then on nothing of
    // this run changes the folder.
    std::atomic<bool> yielded;

    // What a change of the folder may do now: go ahead (none), or why not.
    std::optional<Trouble> claim() {
        using Kind = Trouble::Folder;
        if (!lock) return std::nullopt;
        switch (lock->claim()) {
        case FolderLock::State::busy:
            yielded = true;
            return Trouble{NotebookWrites::heldElsewhere, true, Kind::elsewhere};
        case FolderLock::State::absent:
            return Trouble::of(lock->why());
        case FolderLock::State::held:
            break;
        }
        if (yielded) return Trouble{NotebookWrites::readAgain, true, Kind::returned};
        return std::nullopt;
    }
};

NotebookWrites::Trouble NotebookWrites::Trouble::of(const std::error_code& error) {
    Trouble trouble{Files::problem(error)};
    trouble.fileRefuses = Files::refusedByFile(error);
    return trouble;
}

namespace {

// Removes a notebook's file, unless the folder may not be changed now.
void removeFile(const std::filesystem::path& target, NotebookWrites::Folder& folder) {
    if (folder.claim()) return;
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
}

}  // namespace

NotebookWrites::NotebookWrites(std::shared_ptr<Scheduler> scheduler, std::shared_ptr<FolderLock> lock)
    : scheduler_(std::move(scheduler)), lock_(std::move(lock)), folder_(std::make_shared<Folder>(lock_)) {}

std::shared_ptr<NotebookWrites::Slot> NotebookWrites::slot(const std::filesystem::path& target,
                                                          std::shared_ptr<KnownVersions> versions) {
    auto& s = slots_[target];
    if (!s) {
        s = std::make_shared<Slot>(target);
        s->versions = versions ? std::move(versions) : KnownVersions::make();
    }
    return s;
}

void NotebookWrites::track(const std::filesystem::path& target, std::shared_ptr<KnownVersions> versions) {
    auto s = slot(target, versions);
    std::lock_guard lock(s->mutex);
    s->versions = std::move(versions);
}

bool NotebookWrites::reread(const std::filesystem::path& target,
                            const std::function<bool(const std::shared_ptr<const std::string>& bytes)>& take) {
    // Held: `take` may start a write, or make another file's slot.
    std::shared_ptr<Slot> held;
    if (auto it = slots_.find(target); it != slots_.end()) held = it->second;
    if (!held) return false;
    {
        std::lock_guard lock(held->mutex);
        // A copy of this run still to be written there is newer to the learner: it stays,
        // and its write keeps what it finds changed.
        if (held->writing || held->removed || held->written < held->asked || held->trouble) return false;
    }
    const std::shared_ptr<KnownVersions> versions = held->versions;
    const std::optional<DiskVersion> known = versions->disk();
    if (!known) return false;
    const std::optional<Files::Stamp> now = Files::stamp(target);
    if (!now) return false;
    switch (versions->judge(*now)) {
    case KnownVersions::Seen::known:
        return false;
    case KnownVersions::Seen::perhaps:
        // The stamp seen, taken too soon to tell: the content tells, off the main thread.
        confirm(target, versions, *known);
        return false;
    case KnownVersions::Seen::changed:
        break;
    }
    Files::Contents contents = Files::read(target, NotebookFile::maxReadBytes);
    if (!contents.bytes) return false;
    auto bytes = std::make_shared<const std::string>(std::move(*contents.bytes));
    if (known->holds(*bytes)) {
        versions->renew(known->stamp, contents.stamp);  // the same bytes under a new stamp (copied back, touched)
        return false;
    }
    if (!take(bytes)) return false;
    versions->setDisk(DiskVersion::read(contents.stamp, std::move(bytes)));
    return true;
}

void NotebookWrites::confirm(const std::filesystem::path& target, const std::shared_ptr<KnownVersions>& versions,
                             const DiskVersion& version) {
    if (!confirming_.insert(target).second) return;  // already being looked at
    std::weak_ptr<char> alive = alive_;
    std::weak_ptr<Scheduler> weakScheduler = scheduler_;
    scheduler_->background([this, target, versions, version, alive, weakScheduler] {
        // Stamped before it is read: a change after this stamp was taken shows in a later one.
        const std::optional<Files::Stamp> before = Files::stamp(target);
        const bool same = before && *before == version.stamp;
        const bool holds = same && version.isAt(target);
        std::shared_ptr<Scheduler> scheduler = weakScheduler.lock();
        if (!scheduler) return;
        // `this` is touched only on the main thread, and only while it lives.
        scheduler->post([this, target, versions, was = version.stamp, before, same, holds, alive] {
            if (!alive.lock()) return;
            confirming_.erase(target);
            if (!same) return;  // changed again since: that change is told as any is
            if (holds) {
                versions->renew(was, *before);
                return;
            }
            versions->doubt(*before);
            if (onDoubted) onDoubted(target);
        });
    });
}

void NotebookWrites::start(const std::shared_ptr<Slot>& s) {
    std::weak_ptr<char> alive = alive_;
    // The scheduler weakly: a job waiting in its queue must not keep it alive.
    std::weak_ptr<Scheduler> weakScheduler = scheduler_;
    scheduler_->background([this, s, alive, weakScheduler, folder = folder_] {
        if (!run(*s, *folder)) return;
        // `this` is touched only on the main thread, and only while it lives.
        if (std::shared_ptr<Scheduler> scheduler = weakScheduler.lock())
            scheduler->post([this, s, alive] {
                if (alive.lock()) settled(s);
            });
    });
}

void NotebookWrites::write(std::shared_ptr<const Notebook> copy, Revision revision, const std::filesystem::path& target,
                           unsigned mode) {
    auto s = slot(target);
    {
        std::lock_guard lock(s->mutex);
        if (s->removed) return;
        s->mode = mode;
        s->id = copy->id;
        s->last = copy;
        s->latest = std::move(copy);
        s->revision = std::move(revision);
        ++s->asked;
    }
    start(s);
}

void NotebookWrites::remove(const std::filesystem::path& target) {
    auto s = slot(target);
    {
        std::lock_guard lock(s->mutex);
        s->removed = true;
        s->latest.reset();
        s->trouble.reset();
        // A running write would put the file back after this removal: it removes it itself.
        if (!s->writing) removeFile(target, *folder_);
    }
    s->retry.cancel();
    if (s->told) {
        s->told.reset();
        if (onTrouble) onTrouble(s->id, std::nullopt);
    }
}

void NotebookWrites::keepOriginal(const std::filesystem::path& target, std::shared_ptr<const std::string> bytes) {
    auto s = slot(target);
    std::lock_guard lock(s->mutex);
    s->original = std::move(bytes);
}

void NotebookWrites::retry() {
    for (auto& entry : slots_) {
        const auto& s = entry.second;
        if (!s->told) continue;
        s->retry.cancel();
        start(s);
    }
}

bool NotebookWrites::forget(const std::filesystem::path& target) {
    auto it = slots_.find(target);
    if (it == slots_.end()) return true;
    {
        std::lock_guard lock(it->second->mutex);
        if (it->second->writing) return false;
    }
    it->second->retry.cancel();
    slots_.erase(it);
    return true;
}

void NotebookWrites::giveUp(const std::filesystem::path& target) {
    auto it = slots_.find(target);
    if (it == slots_.end()) return;
    const std::shared_ptr<Slot>& s = it->second;
    {
        std::lock_guard lock(s->mutex);
        s->latest.reset();
        s->asked = s->written = std::max(s->asked, s->written);
        s->trouble.reset();
    }
    s->retry.cancel();
    s->failures = 0;
    if (s->told) {
        s->told.reset();
        if (onTrouble) onTrouble(s->id, std::nullopt);
    }
}

std::vector<Uuid> NotebookWrites::waiting() const {
    std::vector<Uuid> out;
    for (const auto& entry : slots_) {
        Slot& s = *entry.second;
        std::lock_guard lock(s.mutex);
        if (!s.removed && (s.writing || s.written < s.asked)) out.push_back(s.id);
    }
    return out;
}

std::pair<Files::FolderState, Files::FolderState> NotebookWrites::folderStates(const Slot& s) const {
    return {Files::folderState(s.target.parent_path()), lock_ ? Files::folderState(lock_->folder()) : Files::FolderState{}};
}

std::vector<NotebookWrites::Unwritten> NotebookWrites::unwritten() {
    std::vector<Unwritten> out;
    for (auto& entry : slots_) {
        Slot& s = *entry.second;
        std::unique_lock lock(s.mutex);
        s.idle.wait(lock, [&] { return !s.writing; });
        if (s.removed || s.written >= s.asked || !s.last) continue;
        out.push_back({s.last, DiskVersion::digestOf(s.versions->disk())});
    }
    return out;
}

bool NotebookWrites::written(const std::filesystem::path& target) const {
    auto it = slots_.find(target);
    if (it == slots_.end()) return true;
    std::lock_guard lock(it->second->mutex);
    return !it->second->writing && it->second->written >= it->second->asked && !it->second->trouble;
}

bool NotebookWrites::moved(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (slots_.count(to)) return false;
    auto it = slots_.find(from);
    if (it == slots_.end()) return false;
    std::shared_ptr<Slot> old = it->second;
    auto s = std::make_shared<Slot>(to);
    {
        std::lock_guard lock(old->mutex);
        // A write under way, or one waiting to be tried again, lands where it began.
        if (old->writing || old->removed || old->written < old->asked || old->trouble || old->told) return false;
        s->id = old->id;
        s->last = old->last;
        s->versions = old->versions;
        s->original = old->original;
        s->asked = s->written = old->written;
    }
    old->retry.cancel();
    slots_.erase(it);
    slots_.emplace(to, std::move(s));
    return true;
}

void NotebookWrites::restart() {
    for (auto& entry : slots_) entry.second->retry.cancel();
    slots_.clear();
    confirming_.clear();
    // Jobs and timers of before report to no one, and never change the folder: theirs stays
    // yielded.
    alive_ = std::make_shared<char>();
    folder_ = std::make_shared<Folder>(lock_);
}

void NotebookWrites::folderChanged() {
    const double now = scheduler_->now();
    for (auto& entry : slots_) {
        const auto& s = entry.second;
        if (!s->told || !s->told->retried) continue;
        if (folderStates(*s) == s->failedIn) continue;  // nothing that matters
        const double due = std::max(now, s->triedAt + folderRetryGap);
        if (s->retry.active() && s->retryAt <= due) continue;
        retryIn(s, due - now);
    }
}

void NotebookWrites::retryIn(const std::shared_ptr<Slot>& s, double seconds) {
    s->retry.cancel();
    s->retryAt = scheduler_->now() + seconds;
    std::weak_ptr<char> alive = alive_;
    s->retry = scheduler_->after(seconds, [this, s, alive] {
        if (alive.lock()) start(s);
    });
}

void NotebookWrites::settled(const std::shared_ptr<Slot>& s) {
    std::optional<Trouble> trouble;
    std::vector<Kept> kept;
    bool landed = false;
    {
        std::lock_guard lock(s->mutex);
        // Told already (by flush(), or by the report of a later try).
        if (!s->unsettled) return;
        s->unsettled = false;
        if (!s->removed) trouble = s->trouble;
        kept.swap(s->kept);
        landed = !s->removed && !s->trouble && !s->writing && s->written >= s->asked;
    }
    if (onKept)
        for (const Kept& k : kept) onKept(s->id, k);
    if (trouble) {
        s->triedAt = scheduler_->now();
        s->failedIn = folderStates(*s);
        if (trouble->retried)
            retryIn(s, std::min(lastRetry, std::ldexp(firstRetry, std::min(s->failures, 16))));
        else
            s->retry.cancel();  // only a newer copy (or retry()) can help
        ++s->failures;
    } else {
        s->failures = 0;
        s->retry.cancel();
    }
    if (trouble != s->told) {
        s->told = trouble;
        if (onTrouble) onTrouble(s->id, trouble);
    }
    if (landed && onWritten) onWritten(s->id);
    if (onSettled) onSettled(s->id);
}

std::map<Uuid, NotebookWrites::Trouble> NotebookWrites::flush() {
    std::map<Uuid, Trouble> failing;
    for (auto& entry : slots_) {
        const auto& s = entry.second;
        run(*s, *folder_);  // writes here what no job has taken yet, and tries failing files once more
        {
            std::unique_lock lock(s->mutex);
            s->idle.wait(lock, [&] { return !s->writing; });
        }
        // Told here, also of what a job wrote whose report waits for a main loop that may
        // never run again (a quit): a changed file it kept aside is named all the same.
        settled(s);
        std::lock_guard lock(s->mutex);
        if (s->trouble && !s->removed) failing[s->id] = *s->trouble;
    }
    return failing;
}

namespace {

// The first original stays: a later repair of a rewritten file must not replace it. No more
// permission bits than the file it was read from.
std::error_code keep(const std::filesystem::path& target, const std::string& bytes, unsigned mode) {
    std::error_code ec;
    const auto orig = NotebookWrites::originalFile(target);
    if (std::filesystem::exists(orig, ec)) return {};
    if (ec) return ec;
    return AtomicFile::tryWrite(orig, bytes, mode);
}

// A symbolic link at `target` is written through only when it is the link the learner had
// there when this run first read the file (it leads where it led then) and the file it leads
// to holds the version this run knows: one another program put there leads wherever it likes,
// and is replaced as any changed file is, so nothing is written outside the folder.
bool throughLink(const std::filesystem::path& target, const std::optional<DiskVersion>& known,
                 const std::optional<std::filesystem::path>& learnersLink) {
    const std::optional<Files::Stamp> entry = Files::entryStamp(target);
    if (!entry || !entry->isLink()) return true;
    const std::filesystem::path to = AtomicFile::resolved(target);
    return learnersLink && to == *learnersLink && known && known->isAt(to);
}

// What one try of a write did.
struct Attempt {
    std::optional<NotebookWrites::Trouble> trouble;  // why the copy is not on the disk; none: it is
    std::optional<DiskVersion> seen;                 // the file's version as this try left it
    std::optional<NotebookWrites::Kept> kept;        // a changed file kept aside
};

// Writes one copy over the version of the file this run knows.
Attempt attempt(const std::filesystem::path& target, const Notebook& copy, const Revision& revision,
                const std::string* original, const KnownVersions& versions, unsigned mode,
                NotebookWrites::Folder& folder) {
    using Trouble = NotebookWrites::Trouble;
    Attempt out;
    const std::optional<DiskVersion> known = versions.disk();
    out.seen = known;
    const std::string bytes = NotebookFile::encode(copy, &revision);
    // A file the next start could not read back would lose the notebook there: never written.
    if (auto why = NotebookFile::unreadable(copy, bytes.size())) {
        out.trouble = Trouble{*why, false};
        return out;
    }
    if (std::optional<Trouble> refused = folder.claim()) {
        // A folder this process may not change loses nothing of a copy its file holds as this
        // run last saw it (a notebook saved unchanged, as closing one does): no trouble, and
        // so nothing to hand over to the folder's writer.
        if (!(known && known->holds(bytes) && known->isAt(target))) out.trouble = std::move(refused);
        return out;
    }
    // Through a symbolic link the learner made, the file it leads to is the one kept and
    // replaced, in its own folder; a file its permissions keep from being written stays as it is.
    AtomicFile::Guard guard;
    guard.throughLink = throughLink(target, known, versions.learnersLink());
    const std::filesystem::path file = guard.throughLink ? AtomicFile::resolved(target) : target;
    if (std::error_code refused = guard.throughLink ? AtomicFile::refusal(file) : std::error_code()) {
        out.trouble = Trouble::of(refused);
        return out;
    }
    const std::optional<Files::Stamp> there = guard.throughLink ? Files::stamp(file) : std::nullopt;
    // A file made from the notebook has no more permission bits than its file.
    guard.mode = there ? there->mode & 0666 : known && known->stamp.mode ? known->stamp.mode & 0666 : mode;
    if (original)
        if (std::error_code e = keep(file, *original, guard.mode)) {
            out.trouble = Trouble::of(e);
            return out;
        }
    // Whatever stands in the file's place at the very moment the new one takes it, if it is
    // not the version this run last saw there (a sync tool's, renamed over it while this was
    // written), is kept beside it: the two trade places in one step, then what came out is
    // looked at (AtomicFile::Guard).
    auto took = [&](KeptChange kept) {
        if (kept.error) return kept.error;  // the changed file stays in its place
        // Named as the store names its files; beside a linked file elsewhere, by its whole path.
        if (!kept.name.empty())
            out.kept = NotebookWrites::Kept{
                file.parent_path() == target.parent_path() ? kept.name : (file.parent_path() / kept.name).string(),
                kept.kept};
        // Kept (or not worth keeping), the version found is the one this run has seen there now.
        if (kept.found) out.seen = std::move(kept.found);
        return std::error_code();
    };
    guard.replaced = [&](const std::filesystem::path& replaced) {
        return took(keepReplaced(file, replaced, known, bytes));
    };
    guard.beforeRename = [&](const std::filesystem::path& at, std::optional<Files::Stamp>& judged) {
        return took(keepChanged(at, known, bytes, judged));
    };
    guard.known = DiskVersion::digestOf(known);
    Files::Stamp stamp;
    std::error_code e = AtomicFile::tryReplace(file, bytes, &stamp, &guard);
    if (e == std::errc::no_such_file_or_directory) {
        // Its folder was removed under the running app: made again, so the notebook lands.
        std::error_code made;
        std::filesystem::create_directories(file.parent_path(), made);
        if (!made) e = AtomicFile::tryReplace(file, bytes, &stamp, &guard);
    }
    // The file took its place even when its folder could not be flushed after: it holds this
    // copy, the version this run has seen there from now on.
    if (stamp.inode) {
        out.seen = DiskVersion::written(stamp, bytes);
        out.seen->revision = revision;
    }
    if (e) {
        out.trouble = Trouble::of(e);
        return out;
    }
    // Stamped again once the target is replaced: a file kept as a second link to it changes
    // (its link count) when the first goes.
    if (out.kept)
        if (auto again = Files::entryStamp(file.parent_path() / std::filesystem::path(out.kept->file).filename()))
            out.kept->stamp = *again;
    return out;
}

}  // namespace

bool NotebookWrites::run(Slot& s, Folder& folder) {
    std::unique_lock lock(s.mutex);
    // The running writer takes the newest copy too.
    if (s.writing || s.removed || s.written >= s.asked) return false;
    s.writing = true;
    while (!s.removed && s.written < s.asked) {
        const uint64_t seq = s.asked;
        std::shared_ptr<const Notebook> copy = std::move(s.latest);
        const Revision revision = s.revision;
        std::shared_ptr<const std::string> original = s.original;
        const std::shared_ptr<KnownVersions> versions = s.versions;
        const unsigned mode = s.mode;
        lock.unlock();
        Attempt tried = attempt(s.target, *copy, revision, original.get(), *versions, mode, folder);
        lock.lock();
        versions->setDisk(std::move(tried.seen));
        if (tried.kept) s.kept.push_back(std::move(*tried.kept));
        if (s.written >= seq) {  // given up meanwhile (giveUp): nothing waits to be written here
            s.trouble.reset();
            continue;
        }
        s.trouble = std::move(tried.trouble);
        if (!s.trouble) {
            if (s.original == original) s.original.reset();
            s.written = seq;
            continue;
        }
        // The old file is whole; this copy waits for the next try, unless a newer one came.
        if (!s.latest) s.latest = std::move(copy);
        if (s.asked == seq) break;  // a newer copy, which came meanwhile, is tried at once
    }
    s.writing = false;
    s.unsettled = true;
    if (s.removed) removeFile(s.target, folder);
    s.idle.notify_all();
    return true;
}

}  // namespace nolby
