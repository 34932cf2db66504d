#pragma once
// What this run knows of one notebook's file, in one place: the version on the disk as this
// run last read or wrote it (DiskVersion), every version it read there or wrote, each with
// its revision (VersionTrail), and so the revision each new write gets and what a copy that
// arrives there was made from. The store keeps one per notebook; its writes share it.
//
// Every copy handed to a write is known from that moment, not only the newest of a run of
// writes: a sync tool may take any of them while it stands in the file, and another machine
// write on from it.
//
// A new write descends from the versions this run's writing is made of: the one it last
// wrote or read, and, after a copy made elsewhere was merged with this run's writing, both
// sides. A copy taken whole (an older one put back, an unrelated one) is all it is made of.
//
// The version on the disk is read and set from any thread (a write sets it as it lands);
// everything else is the main thread's.

#include "notebook/DiskVersion.h"
#include "notebook/Notebook.h"
#include "notebook/NotebookHead.h"
#include "notebook/Revision.h"
#include "notebook/VersionTrail.h"
#include "platform/Files.h"
#include "platform/Scheduler.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace nolby {

class KnownVersions : public std::enable_shared_from_this<KnownVersions> {
public:
    // `revisionIds`: where the ids of new revisions come from (tests make them repeatable).
    static std::shared_ptr<KnownVersions> make(std::function<Uuid()> revisionIds = &Uuid::random,
                                               std::shared_ptr<Scheduler> scheduler = nullptr);

    // ---- The file on the disk. Any thread.

    std::optional<DiskVersion> disk() const;
    void setDisk(std::optional<DiskVersion> version);
    // The version on the disk, while its stamp is still `was`, seen again under `now` (the
    // same content, copied back or touched).
    void renew(const Files::Stamp& was, const Files::Stamp& now);
    // A symbolic link in the file's place when this run first read it (the learner's own):
    // the path it led to. Only such a link is ever written through.
    std::optional<std::filesystem::path> learnersLink() const;
    void setLearnersLink(std::optional<std::filesystem::path> to);

    // ---- The versions known. Main thread.

    // How a file stamped `now` stands to what this run knows of the file: nothing new in it
    // (the version on the disk, surely by its stamp; or a file found holding no newer copy
    // under that stamp), perhaps (the version's stamp, taken too soon to tell: its content
    // must), or changed (or nothing known). The one comparison of the file's stamps with what
    // this run knows of it.
    enum class Seen { known, perhaps, changed };
    Seen judge(const Files::Stamp& now) const;
    // The file was found holding something else under the version's very stamp (another
    // program wrote it within a step of the disk's clock): it is read from now on.
    void doubt(const Files::Stamp& stamp) { doubted_ = stamp; }
    // The file, under `stamp`, holds no newer copy of the notebook (the same notes, or no
    // notebook of it): not read again while it keeps it. (Under the version's own stamp it is
    // that version, and judged as it.)
    void noNewer(const Files::Stamp& stamp);

    // Begins the trail with the version on the disk, `current` as decoded from it (or being
    // written with it), unless begun or nothing is known on the disk.
    void begin(const Notebook& current);
    bool begun() const { return trail_.latest() != nullptr; }
    // The revision of `copy`, about to be written: a new one, made from what this run's
    // writing descends from (a notebook's first, made from nothing, is known by what it holds:
    // the same copy taken in on two machines is written alike). Known from now on (its print
    // made off the main thread when it is large, here otherwise).
    Revision writing(const std::shared_ptr<const Notebook>& copy);
    // The version on the disk, just read, carries `revision` (none: it carries none).
    void readAs(std::optional<Revision> revision);
    // A copy just read (from the file, or kept beside it), carrying `revision` (none: known by
    // its bytes), is to the versions known, and known from now on. `merged`: this run's
    // writing is to be merged with it (a view or a waiting save holds some), so what is
    // written next descends from both; otherwise the copy is all this run's notebook is from
    // now on. Nothing is known of a notebook whose versions were not begun (never opened nor
    // saved in this run): unrelated, and begun later from the disk's.
    VersionTrail::Arrival arrived(const Notebook& theirs, std::optional<Revision> revision, std::string_view bytes,
                                  bool merged);
    const VersionTrail& trail() const { return trail_; }

    // The revision of the version on the disk: as it carries it, else made from its bytes.
    Revision diskRevision() const;

    // What the store held of the notebook when a run of debounced saves began: the version
    // its writing began from, whatever the file holds meanwhile. None between runs.
    std::shared_ptr<const NotebookBody> began;

private:
    KnownVersions(std::function<Uuid()> revisionIds, std::shared_ptr<Scheduler> scheduler)
        : revisionIds_(std::move(revisionIds)), scheduler_(std::move(scheduler)) {}
    // Prints `copy` off the main thread and hands the print to the trail.
    void printLater(const std::shared_ptr<const Notebook>& copy, const Uuid& revision);

    mutable std::mutex mutex_;
    std::optional<DiskVersion> disk_;                   // under mutex_
    std::optional<std::filesystem::path> learnersLink_;  // under mutex_
    std::optional<Files::Stamp> doubted_, seen_;
    std::function<Uuid()> revisionIds_;
    // Weakly: the scheduler's queued tasks (a write's, a print's) hold this one.
    std::weak_ptr<Scheduler> scheduler_;
    VersionTrail trail_;
    // The versions the next write is made from, nearest first.
    std::vector<Revision> heads_;
};

}  // namespace nolby
