#pragma once
// The store's file writes: each notebook file has one slot holding the newest copy asked
// for. A background job encodes and writes whatever copy is newest when it runs and keeps
// going while newer ones arrive, so writes of one file never overlap and the file always
// ends with the latest copy, in whatever order the scheduler runs the jobs. A removed file
// stays removed: nothing writes it again, not even a write that was running at the time.
//
// A write that fails (a full disk, a read-only folder, a refused rename, a notebook too
// large to read back) keeps its copy waiting, unless a newer one has come, and is tried
// again: after a pause that doubles from firstRetry up to lastRetry, at once when the
// folder changes in a way that may let it succeed, and whenever retry() is called. The
// old file stays whole meanwhile. Each file's trouble, and its end, is told on the main
// thread through onTrouble.
//
// A file that loaded only after repairs has its original bytes kept beside it, once, as
// "<file name>.orig" before the first write replaces it; when they cannot be kept, the file
// is not replaced.
//
// A file is replaced as its user sees it (AtomicFile::tryReplace): through the symbolic link
// the learner had in its place when this run first read it (KnownVersions::learnersLink),
// while it leads where it led then and its file holds the version this run knows, the file
// it leads to, with its permission bits kept; one whose permissions forbid writing it is not
// replaced, and that is its trouble, told like any other. A link another program put there,
// wherever it leads, is a changed file like any other: kept beside it as a link, and a
// regular file written in its place, so nothing is written where it leads.
//
// What this run knows of each file (the version on the disk, and the revisions of what it
// wrote) is the file's KnownVersions, shared with the caller: a write that lands sets the
// version on the disk, also one whose folder could not be flushed after the file took its
// place (the file holds it, though its trouble is told).
//
// A file something else changed since this run read or wrote it is never replaced unseen,
// whenever the change comes: the new file trades places with whatever stands there at that
// moment, which is kept beside it unless it is the version this run last saw (see
// DiskVersion); when it cannot be kept, it goes back in its place. The keeping is told on
// the main thread through onKept. What a file holds when nothing of this run waits to be
// written there can be read again (reread).
//
// Writes and removals change the folder only while this process holds its lock
// (FolderLock::claim). While no lock can be had (a read-only disk) nothing changes. A folder
// another process took meanwhile (both found no lock at their start) is left alone: its saves
// wait, told as `elsewhere`. Once this process holds a folder it did not hold when these
// writes began (another may have written it in between, and ended), nothing is written until
// the caller has read the folder again and restart()ed these writes (told as `returned`), so
// what another wrote meanwhile is never written over.

#include "notebook/DiskVersion.h"
#include "notebook/KnownVersions.h"
#include "notebook/Notebook.h"
#include "platform/Files.h"
#include "platform/FolderLock.h"
#include "platform/Scheduler.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nolby {

class NotebookWrites {
public:
    // The folder's lock as the writes of one run of these see it (a restart makes another).
    struct Folder;

    // Why a notebook's newest copy is not on the disk.
    struct Trouble {
        std::string reason;   // for the learner: "the disk is full"
        bool retried = true;  // false: the same copy can never be written (it is too large)
        // Whose the folder is: this process's (the disk failed), another's, or this one's
        // again after another had it.
        enum class Folder { ours, elsewhere, returned };
        Folder folder = Folder::ours;
        // The file itself refuses (made read-only, or something that is not a file stands in
        // its place) while its folder may take other files: the copy can be kept elsewhere.
        bool fileRefuses = false;
        bool operator==(const Trouble&) const = default;
        // The trouble of a write that failed with `error`.
        static Trouble of(const std::error_code& error);
    };

    // Seconds between automatic tries of a failing file: the first pause, doubled after each
    // failure up to the last.
    static constexpr double firstRetry = 1, lastRetry = 60;
    // A change of the folder tries a failing file at once, but never sooner than this after
    // its last try: its own failed tries change the folder too.
    static constexpr double folderRetryGap = 1;

    // What the learner is told while another process holds the folder.
    static constexpr const char* heldElsewhere = "another Nolby is saving to this folder";
    // ... and while the folder, this process's now, is read again before anything is written.
    static constexpr const char* readAgain = "its folder is being read again";

    // `lock`: the folder's lock, claimed before every change (none: no lock to claim).
    explicit NotebookWrites(std::shared_ptr<Scheduler> scheduler, std::shared_ptr<FolderLock> lock = nullptr);

    // Main thread, told on the main thread: a notebook's file began failing or fails for
    // another reason (a trouble), or holds its latest copy again, or was removed (none).
    std::function<void(const Uuid& id, const std::optional<Trouble>& trouble)> onTrouble;
    // A file something else had changed, kept beside the file this run wrote in its place.
    struct Kept {
        std::string file;    // its name (its whole path when it lies beside a file a link leads to)
        Files::Stamp stamp;  // as kept
    };
    // Told on the main thread: the notebook's file had changed on the disk since this run
    // saw it, and was kept beside it before being replaced.
    std::function<void(const Uuid& id, const Kept& kept)> onKept;
    // Told on the main thread: the notebook's newest copy asked for is on the disk.
    std::function<void(const Uuid& id)> onWritten;
    // Told on the main thread after every try of a notebook's write has ended, whatever came
    // of it.
    std::function<void(const Uuid& id)> onSettled;

    // Main thread. The file at `target` is known as `versions` tells (what a load read there,
    // the versions this run knew of it); its writes keep them up to date.
    void track(const std::filesystem::path& target, std::shared_ptr<KnownVersions> versions);
    // Main thread. Writes `copy`, as version `revision` of its file, to `target` in the
    // background (nothing once it is removed). `mode`: the permission bits of the file when
    // it is made there (less the umask); a file there keeps its own.
    void write(std::shared_ptr<const Notebook> copy, Revision revision, const std::filesystem::path& target,
               unsigned mode = 0644);
    // Main thread. Removes `target` now, or as soon as the write running on it ends, and
    // ignores every later write of it.
    void remove(const std::filesystem::path& target);
    // Main thread. Bytes to keep as "<target>.orig" before the first write replaces them.
    void keepOriginal(const std::filesystem::path& target, std::shared_ptr<const std::string> bytes);
    // Main thread. When nothing of this run waits to be written to `target` and the file
    // there holds something else than the version this run last read or wrote, asks `take`
    // whether the caller takes what it holds now; when it does, that is the version seen from
    // now on. True when taken. A file gone or unreadable is not offered. `take` may ask
    // anything of these writes (a write, keepOriginal).
    //
    // A file whose stamp is still the one this run saw, taken too soon after its change to
    // rule out a later one within the same step of the disk's clock (as a save's own stamp
    // always is), is looked at off the main thread, so a save's own change of the folder
    // costs the main thread no read of a notebook's file: false meanwhile, and when it holds
    // something else after all, onDoubted tells, and the next reread reads it here.
    bool reread(const std::filesystem::path& target,
                const std::function<bool(const std::shared_ptr<const std::string>& bytes)>& take);
    // Told on the main thread: the file at `target`, under the very stamp of the version this
    // run last saw there, was found holding something else (another program wrote it within
    // the same step of the disk's clock).
    std::function<void(const std::filesystem::path& target)> onDoubted;
    // Main thread. Tries every failing file again now.
    void retry();
    // Main thread. Forgets all of `target` (a removed file included: it may be written again),
    // unless a write of this run runs there now. False then.
    bool forget(const std::filesystem::path& target);
    // Main thread. Nothing of this run is to be written to `target` any more (its copy is kept
    // elsewhere): the copy waiting there, and its trouble, are let go of, told as an end of the
    // trouble. A write running now still ends as it began.
    void giveUp(const std::filesystem::path& target);
    // Main thread. The notebooks whose newest copy is still to be written, or being written.
    std::vector<Uuid> waiting() const;

    // A copy that is not on the disk: the newest asked for a file, with the digest of the
    // file's content it was to replace (DiskVersion::digest; none: no file was known there).
    struct Unwritten {
        std::shared_ptr<const Notebook> copy;
        std::optional<uint64_t> base;
    };
    // Main thread. Every copy not on the disk, once the writes running now have ended.
    std::vector<Unwritten> unwritten();
    // Main thread. Whether `target` holds the newest copy asked for it (or none was asked).
    bool written(const std::filesystem::path& target) const;
    // Main thread. The file at `from` was renamed `to` (by the learner, while this ran): what
    // this run knows of it goes with it, so writes there keep what they expect to replace.
    // Nothing moves while a write of `from` runs or waits: that write goes where it began.
    // False when nothing moved.
    bool moved(const std::filesystem::path& from, const std::filesystem::path& to);
    // Main thread. Forgets every file, copy and trouble, told of nothing: the caller has taken
    // what was unwritten and reads the folder again. Writes still running change nothing.
    void restart();
    // Main thread. The files' folder changed: a failing file is tried again soon when the
    // room on the disk or the folder's permissions changed since it failed.
    void folderChanged();
    // Main thread. Writes every copy still waiting for its job on this thread, and waits for
    // the writes running elsewhere; when it returns, every file holds its latest copy except
    // those returned, by notebook id, each with why it could not be written.
    std::map<Uuid, Trouble> flush();

    static std::filesystem::path originalFile(const std::filesystem::path& target) {
        return target.string() + ".orig";
    }

private:
    struct Slot;
    std::shared_ptr<Slot> slot(const std::filesystem::path& target, std::shared_ptr<KnownVersions> versions = nullptr);
    // The folders whose changes may let a failed write of the slot succeed, as they are now.
    std::pair<Files::FolderState, Files::FolderState> folderStates(const Slot& slot) const;
    // Starts a background job that writes the slot's newest copy, then reports back.
    void start(const std::shared_ptr<Slot>& slot);
    // Writes until the slot holds its newest copy or a write fails; true when it tried.
    static bool run(Slot& slot, Folder& folder);
    // Main thread, after a job tried: tells the trouble (or its end) and plans the next try.
    void settled(const std::shared_ptr<Slot>& slot);
    void retryIn(const std::shared_ptr<Slot>& slot, double seconds);

    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<FolderLock> lock_;
    std::shared_ptr<Folder> folder_;
    std::map<std::filesystem::path, std::shared_ptr<Slot>> slots_;
    // Looks off the main thread whether the file at `target` still holds `version` under its
    // stamp (reread): the version is then known under the stamp taken there, else the file
    // is doubted.
    void confirm(const std::filesystem::path& target, const std::shared_ptr<KnownVersions>& versions,
                 const DiskVersion& version);
    // Files being confirmed.
    std::set<std::filesystem::path> confirming_;
    // Jobs and timers report back only while this lives (checked on the main thread).
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace nolby
