#pragma once
// Which version of a notebook's file a copy is, and which versions it was made from, as a
// Git commit names its parents: every version the app writes gets an id of its own and names
// the versions it was made from and theirs, nearest first (a merge names both sides), so a
// copy arriving from another machine, or put back by another program, tells exactly which
// version it came from. A copy another program makes of the file keeps its revision.
//
// The list is bounded: a version names its `kept` nearest ancestors, enough for a copy
// several saves removed from the one a run knew (another machine saved a few times and the
// sync tool brought only the last) to name it still.
//
// A file written without one (by an older build, or another program) is known by a revision
// made from its bytes: every machine that read the same file names it alike, so the first
// versions written after it, on any machine, share it as their base.

// The standard headers first: Qt's moc, reading a view's header that reaches this one before
// any other, cannot read <compare> (which Uuid.h needs) as the first header it meets.
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/Uuid.h"

namespace nolby {

struct Revision {
    static constexpr size_t kept = 32;

    Uuid id;
    std::vector<Uuid> ancestors;  // nearest first, at most `kept`, never `id`

    // A new version `id` made from `parents` (the nearest first): they, then their own
    // ancestors a generation at a time, each once.
    static Revision madeFrom(const Uuid& id, const std::vector<Revision>& parents);
    // The revision of a file that carries none: made from its bytes.
    static Revision ofContent(std::string_view bytes);

    // Whether `r` is this version or one it was made from.
    bool names(const Uuid& r) const;
    bool descendsFrom(const Uuid& r) const;

    bool operator==(const Revision&) const = default;
};

}  // namespace nolby
