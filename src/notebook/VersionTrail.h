#pragma once
// The versions of one notebook's file this run has known (read or written), oldest first,
// bounded (the newest `kept` kept). Answers which of them a newly arrived file was made from.
//
// A file evidently came from a known version when it holds a page, item or turn that first
// appeared in that version (in none of the older known ones): it could hold it only by
// having been made from that version or a later one. The newest such version is its base.
// The oldest known version has nothing older to tell its own additions from, so a file
// came from it only when it holds every page and item of it (it removed nothing): a copy
// from before this run's first read that lacks something this run read is not taken as
// made from it, since a merge would then drop what that copy never saw.
// A base older than the true one is harmless to the merge (what both sides hold alike
// merges alike); a base newer than the true one would drop what the file never saw, so
// the rule errs towards older.

#include "notebook/Notebook.h"
#include "notebook/NotebookPrint.h"

#include <cstddef>
#include <deque>

namespace nolby {

class VersionTrail {
public:
    explicit VersionTrail(size_t kept = 8) : kept_(kept < 1 ? 1 : kept) {}

    // A version read from or written to the file. The same as the latest adds nothing.
    void add(NotebookPrint print);
    const NotebookPrint* latest() const;  // the newest known, or null
    size_t size() const { return prints_.size(); }

    // What a file that arrived holding `theirs` is, relative to what this run knew:
    struct Arrival {
        enum class Kind {
            descends,   // made from `base` (the newest known version it evidently came from)
            older,      // an older known version put back (a backup, another machine's stale
                        // copy), or a copy from before the oldest known that lacks some of
                        // it: it lacks what this run knew since; merging would lose that
            unrelated,  // shares nothing this run knew (another notebook's content under this
                        // id), or nothing is known yet
        } kind;
        const NotebookPrint* base = nullptr;  // for `descends`; valid until the next add()
    };
    Arrival arrival(const Notebook& theirs) const;

private:
    size_t kept_;
    std::deque<NotebookPrint> prints_;  // oldest first
};

}  // namespace nolby
