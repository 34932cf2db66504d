#pragma once
// The versions of one notebook's file this run has known (read or written), oldest first,
// bounded (the newest `kept` kept). Answers which of them a newly arrived file was made from.
//
// A file came from a known version (the newest one that fits) when
//   - it holds a page, item or turn that first appeared in that version (in none of the
//     older known ones): it could hold it only by having been made from that version or a
//     later one; or
//   - it holds every page, item and turn of that version, none that version had dropped
//     of an older known one, and it was saved no earlier: it removed nothing, and lacks
//     no removal this run made.
// The oldest known version has nothing older to tell its own additions from, so only the
// second holds for it. A copy from before this run's first read (a backup put back) fails
// both: it lacks something this run read, or was saved earlier, and a merge from it would
// drop what this run read or take its stale notes back.
// A base older than the true one costs at most a note the file's writer removed coming
// back, or a clash where none was (what both sides hold alike merges alike); a base newer
// than the true one would drop what the file never saw. So the rule errs towards older. When none fits, a file that shares anything with a known
// version is `older`, one that shares nothing `unrelated`.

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
    // The same for a print already made of it (by of() or contentOf()), to print it once
    // when it is also added.
    Arrival arrival(const NotebookPrint& theirs) const;

private:
    bool cameFrom(const NotebookPrint& theirs, size_t k) const;
    bool holdsFirstOf(const NotebookPrint& theirs, size_t k) const;
    bool holdsAllOf(const NotebookPrint& theirs, size_t k) const;
    static bool holdsChangesOf(const NotebookPrint& theirs, const NotebookPrint& before, const NotebookPrint& v);

    size_t kept_;
    std::deque<NotebookPrint> prints_;  // oldest first
};

}  // namespace nolby
