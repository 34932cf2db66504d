// What this run knows of each notebook's file (KnownVersions), and a waiting save given up
// for a copy that arrived there: merged with it when it was made from a version this run
// knew, otherwise kept apart.
#include "library/Library.h"

#include "notebook/NotebookMerge.h"
#include "notebook/NotebookPrint.h"

namespace nolby {

const std::shared_ptr<KnownVersions>& Library::versions(const Uuid& id) {
    std::shared_ptr<KnownVersions>& known = versions_[id];
    if (!known) known = KnownVersions::make([ids = revisionIds_] { return (*ids)(); }, scheduler_);
    return known;
}

void Library::keepWaiting(const Notebook& theirs, const Notebook& ours, const std::optional<Notebook>& was,
                          const Arrival& arrival) {
    using Kind = Arrival::Kind;
    const NotebookPrint mine = NotebookPrint::contentOf(ours);
    switch (arrival.kind) {
    case Kind::descends: {
        if (mine == *arrival.base) return;  // nothing written here since: the file's copy is all
        NotebookMerge merge = NotebookMerge::of(*arrival.base, theirs, ours);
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
