// The versions of each notebook's file this run knew, and what a copy that arrives in the
// file is to them: made from one (merged with this run's writing), an older one put back, or
// none (kept apart from this run's writing).
#include "library/Library.h"

#include "notebook/NotebookMerge.h"
#include "notebook/NotebookPrint.h"

namespace nolby {

void Library::knowFirst(const Uuid& id, const Notebook& current) {
    VersionTrail& trail = trails_[id];
    if (!trail.latest()) trail.add(NotebookPrint::of(current));
}

Library::Arrived Library::arrived(const Uuid& id, const Notebook& theirs, const std::optional<Notebook>& known) {
    if (known) knowFirst(id, *known);
    auto it = trails_.find(id);
    if (it == trails_.end()) return {};
    NotebookPrint print = NotebookPrint::of(theirs);
    const VersionTrail::Arrival arrival = it->second.arrival(print);
    // Copied: the trail may let its oldest go as this one joins.
    Arrived out{arrival.kind, arrival.base ? std::make_shared<const NotebookPrint>(*arrival.base) : nullptr};
    it->second.add(std::move(print));
    return out;
}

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

}  // namespace

void Library::printWritten(const Uuid& id, std::shared_ptr<const Notebook> copy) {
    // A small notebook is printed when its write lands; a large one meanwhile, off the main
    // thread, so its save adds no pass over all its ink there.
    if (printWork(*copy) < kPrintedHere) return;
    std::weak_ptr<Library> weak = weak_from_this();
    std::shared_ptr<Scheduler> scheduler = scheduler_;
    scheduler_->background([weak, scheduler, id, copy = std::move(copy)] {
        auto print = std::make_shared<const NotebookPrint>(NotebookPrint::of(*copy));
        scheduler->post([weak, id, copy, print] {
            auto self = weak.lock();
            if (!self) return;
            // Kept only while that copy is still the one being written.
            auto it = self->writing_.find(id);
            if (it != self->writing_.end() && it->second.copy == copy) it->second.print = print;
        });
    });
}

void Library::wrote(const Uuid& id) {
    auto it = writing_.find(id);
    if (it == writing_.end()) return;
    // Printed here when the copy is small, or its write landed before its print was made.
    trails_[id].add(it->second.print ? *it->second.print : NotebookPrint::of(*it->second.copy));
    writing_.erase(it);
}

void Library::keepWaiting(const Notebook& theirs, const Notebook& ours, const std::optional<Notebook>& was,
                          const Arrived& arrived) {
    using Kind = VersionTrail::Arrival::Kind;
    const NotebookPrint mine = NotebookPrint::contentOf(ours);
    switch (arrived.kind) {
    case Kind::descends: {
        if (mine == *arrived.base) return;  // nothing written here since: the file's copy is all
        NotebookMerge merge = NotebookMerge::of(*arrived.base, theirs, ours);
        if (NotebookPrint::contentOf(merge.merged) != NotebookPrint::contentOf(theirs)) save(merge.merged, true);
        // Where both changed the same item, the merge holds one side's: the other's is kept.
        if (merge.clashed()) keepApart(ours);
        return;
    }
    case Kind::older:
        // What this run wrote since that version is in no file but this copy.
        if (mine != NotebookPrint::contentOf(theirs)) keepApart(ours);
        return;
    case Kind::unrelated:
        if (!was || mine != NotebookPrint::contentOf(*was)) keepApart(ours);
        return;
    }
}

}  // namespace nolby
