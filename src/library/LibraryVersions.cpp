// What this run knows of each notebook's file (KnownVersions); copies handed over between two
// stores, known by the digest of the file content they were made from; and a waiting save
// given up for a copy that arrived in the file: merged with it when it was made from a version
// this run knew, otherwise kept apart.
#include "library/Library.h"

#include "notebook/NotebookFile.h"
#include "notebook/NotebookMerge.h"
#include "notebook/NotebookPrint.h"
#include "platform/ContentDigest.h"

#include <set>

namespace nolby {

const std::shared_ptr<KnownVersions>& Library::versions(const Uuid& id) {
    std::shared_ptr<KnownVersions>& known = versions_[id];
    if (!known) known = KnownVersions::make([ids = revisionIds_] { return (*ids)(); }, scheduler_);
    return known;
}

std::vector<Library::Unwritten> Library::unwritten() {
    std::vector<Unwritten> out;
    std::set<Uuid> taken;
    // A debounced copy is newer than any its file waits for.
    for (const auto& [id, p] : pending_)
        if (p.copy && taken.insert(id).second) out.push_back({*p.copy, DiskVersion::digestOf(versions(id)->disk())});
    for (NotebookWrites::Unwritten& u : writes_.unwritten())
        if (taken.insert(u.copy->id).second) out.push_back({*u.copy, u.base});
    return out;
}

std::map<Uuid, Uuid> Library::reload() {
    std::vector<Unwritten> mine = unwritten();
    dropWrites();
    deleted_.clear();  // a deletion that never reached the disk: what the other wrote stays
    load();
    folder.set(Folder::ours);
    std::map<Uuid, Uuid> kept;
    for (Unwritten& u : mine) {
        const Uuid id = u.copy.id;
        kept[id] = takeIn(std::move(u.copy), u.base);
    }
    return kept;
}

Uuid Library::takeIn(Notebook copy, std::optional<uint64_t> base) {
    const Uuid id = copy.id;
    if (!head(id) && !deleted_.count(id)) {
        save(copy, true);
        return id;
    }
    std::optional<Notebook> mine = notebook(id);
    const std::string theirs = NotebookFile::encode(copy);
    const std::optional<std::string> mineBytes = mine ? std::optional(NotebookFile::encode(*mine)) : std::nullopt;
    const bool same = mineBytes == theirs;
    // Made from what this store's notebook is on the disk, and not changed here since: the
    // copy is that notebook's newer version.
    const bool newer = base && !pending(id) &&
                       ((writes_.written(fileOf(id)) && DiskVersion::digestOf(versions(id)->disk()) == base) ||
                        (mineBytes && ContentDigest::of(*mineBytes) == *base));
    if (mine && (same || newer)) {
        if (!same) {
            save(copy, true);
            // A window showing the older copy takes this one, or its next save undoes it.
            tellReplaced(id, std::make_shared<const Notebook>(std::move(copy)), std::move(mine));
        }
        return id;
    }
    return keepApart(std::move(copy), theirs);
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
