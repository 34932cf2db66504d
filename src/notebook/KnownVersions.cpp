#include "notebook/KnownVersions.h"

#include "notebook/ContentHasher.h"

namespace nolby {

namespace {

// About how much hashing a print of the notebook takes: its items, and its strokes' samples
// by the handful. Below kPrintedHere a print costs well under a millisecond.
size_t printWork(const Notebook& nb) {
    size_t work = 0;
    for (const Page& page : nb.pages)
        for (const PageItem& item : page.items) work += 1 + (item.stroke() ? item.stroke()->pts.size() / 48 : 0);
    return work;
}
constexpr size_t kPrintedHere = 2000;

// A notebook's first version, made from nothing this run knew of its file (a new notebook, a
// copy taken in): known by what it holds, so that two machines that make the same one (a copy
// taken in alike everywhere) write the same bytes.
Revision firstRevision(const NotebookPrint& print) {
    Revision out;
    for (uint64_t half = 0; half < 2; ++half) {
        ContentHasher h(half + 1);
        h.combine(print.id);
        for (uint64_t field : print.fields) h.combine(field);
        for (const NotebookPrint::PagePrint& page : print.pages) {
            h.combine(page.id);
            h.combine(page.carry);
        }
        for (const NotebookPrint::ItemPrint& item : print.items) {
            h.combine(item.id);
            h.combine(uint64_t(item.page) << 32 | item.index);
            h.combine(item.content);
        }
        for (const NotebookPrint::TurnPrint& turn : print.turns) {
            h.combine(turn.at);
            h.combine(turn.content);
        }
        const uint64_t bits = h.finalize();
        for (int i = 0; i < 8; ++i) out.id.bytes[size_t(half * 8 + i)] = uint8_t(bits >> (8 * i));
    }
    out.id.bytes[6] = uint8_t((out.id.bytes[6] & 0x0F) | 0x80);  // made, not drawn
    out.id.bytes[8] = uint8_t((out.id.bytes[8] & 0x3F) | 0x80);
    return out;
}

}  // namespace

std::shared_ptr<KnownVersions> KnownVersions::make(std::function<Uuid()> revisionIds,
                                                   std::shared_ptr<Scheduler> scheduler) {
    return std::shared_ptr<KnownVersions>(new KnownVersions(std::move(revisionIds), std::move(scheduler)));
}

std::optional<DiskVersion> KnownVersions::disk() const {
    std::lock_guard lock(mutex_);
    return disk_;
}

void KnownVersions::setDisk(std::optional<DiskVersion> version) {
    std::lock_guard lock(mutex_);
    disk_ = std::move(version);
}

std::optional<std::filesystem::path> KnownVersions::learnersLink() const {
    std::lock_guard lock(mutex_);
    return learnersLink_;
}

void KnownVersions::setLearnersLink(std::optional<std::filesystem::path> to) {
    std::lock_guard lock(mutex_);
    learnersLink_ = std::move(to);
}

void KnownVersions::renew(const Files::Stamp& was, const Files::Stamp& now) {
    std::lock_guard lock(mutex_);
    if (disk_ && disk_->stamp == was) disk_->stamp = now;
}

KnownVersions::Seen KnownVersions::judge(const Files::Stamp& now) const {
    std::optional<Files::Stamp> stamp;
    {
        std::lock_guard lock(mutex_);
        if (disk_) stamp = disk_->stamp;
    }
    if (!stamp) return Seen::changed;
    if (now == *stamp) {
        if (doubted_ && *doubted_ == now) return Seen::changed;
        return stamp->settled() ? Seen::known : Seen::perhaps;
    }
    return seen_ && *seen_ == now ? Seen::known : Seen::changed;
}

void KnownVersions::noNewer(const Files::Stamp& stamp) {
    std::lock_guard lock(mutex_);
    if (disk_ && !(disk_->stamp == stamp)) seen_ = stamp;
}

Revision KnownVersions::diskRevision() const {
    std::lock_guard lock(mutex_);
    if (!disk_) return {};
    if (disk_->revision) return *disk_->revision;
    if (disk_->bytes) return Revision::ofContent(*disk_->bytes);
    // Only a written version has no bytes, and every one this run writes carries a revision.
    Revision out;
    const uint64_t digest = disk_->digest();
    for (int i = 0; i < 8; ++i) out.id.bytes[size_t(i)] = uint8_t(digest >> (8 * i));
    return out;
}

void KnownVersions::begin(const Notebook& current) {
    // Nothing on the disk yet (a notebook made in this run): its first write begins it.
    if (begun() || !disk()) return;
    Revision revision = diskRevision();
    trail_.add(std::make_shared<const NotebookPrint>(NotebookPrint::of(current)), revision);
    heads_ = {std::move(revision)};
}

Revision KnownVersions::writing(const std::shared_ptr<const Notebook>& copy) {
    if (heads_.empty()) {
        auto print = std::make_shared<const NotebookPrint>(NotebookPrint::of(*copy));
        Revision revision = firstRevision(*print);
        trail_.add(std::move(print), revision);
        heads_ = {revision};
        return revision;
    }
    Revision revision = Revision::madeFrom(revisionIds_(), heads_);
    heads_ = {revision};
    // A small notebook is printed here; a large one off the main thread, so its save adds no
    // pass over all its ink there.
    if (scheduler_.expired() || printWork(*copy) < kPrintedHere) {
        trail_.add(std::make_shared<const NotebookPrint>(NotebookPrint::of(*copy)), revision);
    } else {
        trail_.add(copy, revision);
        printLater(copy, revision.id);
    }
    return revision;
}

void KnownVersions::printLater(const std::shared_ptr<const Notebook>& copy, const Uuid& revision) {
    std::weak_ptr<KnownVersions> weak = weak_from_this();
    const std::shared_ptr<Scheduler> scheduler = scheduler_.lock();
    if (!scheduler) return trail_.printed(revision, std::make_shared<const NotebookPrint>(NotebookPrint::of(*copy)));
    // Weakly: a task the scheduler holds must not hold it, or neither is ever freed when the
    // task does not run.
    std::weak_ptr<Scheduler> weakScheduler = scheduler;
    scheduler->background([weak, weakScheduler, copy, revision] {
        auto print = std::make_shared<const NotebookPrint>(NotebookPrint::of(*copy));
        std::shared_ptr<Scheduler> scheduler = weakScheduler.lock();
        if (!scheduler) return;
        scheduler->post([weak, revision, print] {
            if (auto self = weak.lock()) self->trail_.printed(revision, print);
        });
    });
}

void KnownVersions::readAs(std::optional<Revision> revision) {
    std::lock_guard lock(mutex_);
    if (disk_) disk_->revision = std::move(revision);
}

VersionTrail::Arrival KnownVersions::arrived(const Notebook& theirs, std::optional<Revision> revision,
                                             std::string_view bytes, bool merged) {
    if (!begun() && !merged) return {VersionTrail::Arrival::Kind::unrelated};
    Revision rev = revision ? std::move(*revision) : Revision::ofContent(bytes);
    auto print = std::make_shared<const NotebookPrint>(NotebookPrint::of(theirs));
    VersionTrail::Arrival arrival = trail_.arrival(*print, rev);
    trail_.add(std::move(print), rev);
    std::vector<Revision> heads{rev};
    // Merged with this run's writing, what is written next descends from both sides.
    if (merged && arrival.kind == VersionTrail::Arrival::Kind::descends)
        for (Revision& head : heads_)
            if (!rev.names(head.id)) heads.push_back(std::move(head));
    heads_ = std::move(heads);
    return arrival;
}

}  // namespace nolby
