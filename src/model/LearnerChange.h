#pragma once
// One step of the learner's taken back over the notebook as it stands now, item by item, as
// a shared editor undoes: what the step changed goes back to how it was before the step, and
// what anyone else did since stays (another program's notes and edits merged in, the tutor's
// writing, the turn that read the learner's ink, a painting that arrived). Redo is the same
// with the step's two sides the other way round.
//
// Three versions of the step's page go in: `before`, the page before the step; `after`, what
// the step left; `now`, the page as it stands. Beside the page, each knows the items of
// interest that stand on other pages (page flow carries items off the foot of a page). What
// the step itself added is named: anything else that came onto the page while the step was
// made (the tutor's writing while a note was typed) is another's. For one item, t before,
// b after, m now:
//
//   the step did not change it (t is b)              -> m, where it stands
//   the step changed it, and m is b or only moved    -> t
//     the step only moved it, and m changed since    -> m, moved back as far as the step had
//     both changed                                   -> m, held
//     gone since                                     -> gone; held unless the step only moved it
//   the step added it, and m is b or only moved      -> gone, from whichever page holds it
//     m changed since                                -> m, held
//   the step removed it (no b)                       -> t back, unless m stands somewhere
//   added since (no t, no b)                         -> m
//
// "Held" is what stays as others left it: the step can no longer take it back there, and the
// learner is told. These are the merge's own rules for one item (NotebookMerge): an item only
// moved has not changed, and a change on one side is taken moved as far as the other side
// moved it; where both changed, the other program's side (here: now) stands. What comes back
// takes the place it had before the step: the caller keeps others' writing clear of it. The
// tutor's marks on an item never count as a change: the turn that read it and a painting are
// taken from m whichever version goes in.
//
// The page's order: the items of `before` in its order, each of `now`'s others after the
// item it follows in `now`.

#include "notebook/PageItem.h"
#include "platform/Uuid.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace nolby {

struct LearnerChange {
    // An item standing on another page than the step's.
    struct Placed {
        Uuid page;
        PageItem item;
        bool operator==(const Placed&) const = default;
    };

    // What a step left on its page, kept as its difference from the page before it: the
    // items it added or changed as it left them, those of `before` it left no more on the
    // page, and its items that then stood on other pages.
    struct Left {
        std::vector<PageItem> changed;
        std::set<Uuid> gone;
        std::map<Uuid, Placed> elsewhere;
        bool operator==(const Left&) const = default;

        static Left of(const std::vector<PageItem>& before, const std::vector<PageItem>& page,
                       std::map<Uuid, Placed> elsewhere);
    };

    // The page as it stands, and the items of interest that stand on other pages.
    struct Now {
        const std::vector<PageItem>& items;
        const std::map<Uuid, Placed>& elsewhere;
    };

    struct Undone {
        std::vector<PageItem> items;   // the page as it is to stand
        std::set<Uuid> offOtherPages;  // what goes from the other page that holds it
        std::vector<Uuid> held;        // what the step could not take back
    };

    // `after` null: the step left the page as it stands now. `added`: what the step added.
    static Undone undo(const std::vector<PageItem>& before, const Left* after, const std::vector<Uuid>& added,
                       const Now& now);

    // How far `to` stands below `from` when it is `from` moved up or down the page and
    // otherwise the same, the tutor's marks aside; none when it is not.
    static std::optional<double> movedBy(const PageItem& from, const PageItem& to);
    // The item without what the tutor puts on the learner's writing: the turn that read it,
    // a block's painting.
    static PageItem learnersPart(PageItem item);
};

}  // namespace nolby
