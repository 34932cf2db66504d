#pragma once
// Two versions of one notebook made from a common one, merged by page, item and turn: what
// either side added, changed or removed since `base` is taken, both sides' at once. Used
// when another program (a sync tool, a second machine) changes the file of a notebook the
// learner is writing in, so that neither side's writing is lost and nothing is kept twice
// unless both sides changed the same thing.
//
// Items, by id:
//   unchanged on both                        -> kept
//   changed on one side only                 -> that side's
//   changed alike on both                    -> that
//   added on one side                        -> added, on its page next to the neighbours
//                                               that side had it between
//   removed on one side, unchanged (or only moved down the page) on the other -> removed
//   changed on both sides differently        -> clash: theirs' version is merged
//   changed on one side, removed on the other -> clash: the changed one is merged
// "Only moved" means the same shape at another height (PageItem::shapeHash): the page's
// flow pushes items down when something above them grows. Such a move is no change of its
// own: where one side only moved an item and the other changed it, the change is taken and
// moved by as much as the first side moved it (both moves add up when both only moved),
// without a clash. Likewise a note or stroke one side's tutor only read (its turn set) and
// the other side changed takes the change (edited writing is unread again). An item stays
// on mine's page unless only theirs moved it to another.
//
// Pages: mine's order; a page theirs added comes in after the page it followed in theirs;
// a page one side removed goes unless the merge keeps an item on it; carry three-way. When
// every page would go (each side removed the pages the other kept), the first of base's
// pages that either side still has stays, emptied: a notebook keeps a page, and both sides'
// merges keep the same one.
// Notebook fields three-way, each on its own; changed differently on both sides, theirs'
// is taken, and where that is the learner's own writing (the title) it counts as a clash,
// listed under the notebook's own id. lastPage stays mine's (where the learner is reading),
// mapped onto the merged pages. Turns: three-way by date and content (either side's new
// turns all kept; a turn both changed is kept in both versions), sorted by date, their page
// indexes mapped onto the merged pages. Items keep the turn numbers their side gave them.
// `updated` is the later of both sides'.

#include "notebook/Notebook.h"
#include "notebook/NotebookPrint.h"
#include "platform/Uuid.h"

#include <vector>

namespace nolby {

struct NotebookMerge {
    Notebook merged;            // theirs' changes and mine's changes, both taken
    std::vector<Uuid> clashes;  // items both sides changed differently (or one changed, the
                                // other removed); the notebook's id for its title
    // Mine's side of the clashes that `merged` does not hold as mine has it: each page of
    // mine's (its id, in mine's order) holding such an item, with mine's versions of those
    // items in mine's order. It is what the learner would lose to the clash, to be kept for
    // them. An item mine changed and theirs removed is merged as mine's; one mine removed
    // leaves nothing of mine's to keep.
    std::vector<Page> mineSide{};
    bool clashed() const { return !clashes.empty(); }

    // merged.id == mine.id.
    static NotebookMerge of(const NotebookPrint& base, const Notebook& theirs, const Notebook& mine);
};

}  // namespace nolby
