#pragma once
// The versions of one notebook's file this run has known (read or written), oldest first,
// bounded (the newest `kept` kept, as many as a version names; of a large notebook no more
// than its prints' items allow, but at least keptOfLarge), each with its revision. Answers
// which of them a newly arrived file was made from.
//
// A file that carries a revision (Revision) says it exactly:
//   - its own revision, known: the latest known is the file as this run last knew it (or
//     that version changed by a program that kept its revision: made from it); an older one,
//     holding what that version held, is that version put back (a backup, a stale copy);
//   - its own revision one this run knew once, or among those a known version was made from:
//     an older version put back, from before anything this run still holds;
//   - else the newest known version among those it names as its ancestors: made from it. Of
//     two such, one made from the other, the later; of two made apart (it came of a merge of
//     both, and so did this run's writing: a criss-cross), what they hold together
//     (NotebookPrint::together). One that names only versions this run knew too long ago
//     to hold them still was made from one of those: `older`, so nothing of either is lost.
// A file whose own and named versions are all unknown to this run (one that carries none,
// from an older build or another program, is known by its content only) is judged by what
// it holds. It came from a known version (the newest that fits) when
//   - it holds a page, item or turn that first appeared in that version (in none of the
//     older known ones): it could hold it only by having been made from that version or a
//     later one; or
//   - it holds every page, item and turn of that version, none that version had dropped
//     of an older known one, and it was saved no earlier: it removed nothing, and lacks
//     no removal this run made.
// The oldest known version has nothing older to tell its own additions from, so only the
// second holds for it. When neither rule fits (the file removed something), its date says:
// the newest known version saved no later than it whose writing it holds (what that version
// added and changed since the oldest), when it shares anything with what this run knew. A copy from before this run's first read (a backup put
// back) is older than all of them, and `older`; one that shares nothing is `unrelated`.

#include "notebook/Notebook.h"
#include "notebook/NotebookPrint.h"
#include "notebook/Revision.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <set>
#include <vector>

namespace nolby {

class VersionTrail {
public:
    explicit VersionTrail(size_t kept = Revision::kept) : kept_(kept < 1 ? 1 : kept) {}
    // Items the prints held may hold together (some 20 MB), once keptOfLarge are held.
    static constexpr size_t heldItems = 400000, keptOfLarge = 8;

    struct Version {
        Revision revision;
        // Its print, once made; until then the copy it is made from (a large copy written is
        // printed off the main thread, and here only when it is asked for first).
        mutable std::shared_ptr<const NotebookPrint> print;
        mutable std::shared_ptr<const Notebook> unprinted;
        const NotebookPrint& printed() const;
    };
    // A version read from or written to the file. The same revision and print as the
    // latest's adds nothing; a print equal to the latest's is shared with it.
    void add(std::shared_ptr<const NotebookPrint> print, Revision revision);
    // A version whose print is made later (printed()), or when it is first needed.
    void add(std::shared_ptr<const Notebook> unprinted, Revision revision);
    void printed(const Uuid& revision, std::shared_ptr<const NotebookPrint> print);
    const Version* latest() const;  // the newest known, or null
    size_t size() const { return versions_.size(); }

    // What a file that arrived holding `theirs`, as version `revision` (the one it carries,
    // else Revision::ofContent), is, relative to what this run knew:
    struct Arrival {
        enum class Kind {
            descends,   // made from `base` (the newest known version it came from)
            older,      // an older known version put back (a backup, another machine's stale
                        // copy), or a copy from before the oldest known that lacks some of
                        // it: it lacks what this run knew since; merging would lose that
            unrelated,  // shares nothing this run knew (another notebook's content under this
                        // id), or nothing is known yet
        } kind;
        std::shared_ptr<const NotebookPrint> base{};  // for `descends`
    };
    Arrival arrival(const NotebookPrint& theirs, const Revision& revision) const;

private:
    // By the revisions alone: an answer, or none when the file names no version known.
    std::optional<Arrival> byRevision(const NotebookPrint& theirs, const Revision& revision) const;
    Arrival byContent(const NotebookPrint& theirs) const;
    Arrival mergedBase(const std::vector<size_t>& heads) const;
    bool cameFrom(const NotebookPrint& theirs, size_t k) const;
    bool holdsFirstOf(const NotebookPrint& theirs, size_t k) const;
    bool holdsAllOf(const NotebookPrint& theirs, size_t k) const;
    bool holdsAdditionsUpTo(const NotebookPrint& theirs, size_t k) const;
    static bool holdsChangesOf(const NotebookPrint& theirs, const NotebookPrint& before, const NotebookPrint& v);
    Arrival madeFrom(size_t k) const;
    const NotebookPrint& print(size_t k) const { return versions_[k].printed(); }
    void bound();

    size_t kept_;
    std::deque<Version> versions_;  // oldest first
    std::set<Uuid> ever_;           // the revision of every version ever added
};

}  // namespace nolby
