// The note being typed as content of its page. It is not an item until it is committed, yet
// it holds its place like one: the tutor places nothing in the room it holds, and when page
// flow moves or carries what the note stands among, the note goes along, so that nothing is
// ever pushed onto it and it never runs off its page. The learner keeps typing into it
// wherever it went.
#include "model/NotebookModel.h"

#include <cmath>

namespace nolby {

namespace {

constexpr double kBelowNote = 18;  // what follows the note starts this far under it

}  // namespace

std::optional<NotebookModel::Editing> NotebookModel::noteOn(int page) const {
    const std::optional<Editing>& e = editing.get();
    if (!e || e->page != page || page < 0 || page >= static_cast<int>(nb->pages.size())) return std::nullopt;
    return e;
}

double NotebookModel::noteTop(const Editing& e) { return e.anchor ? e.y - 4 : e.y; }

double NotebookModel::belowNote(const Editing& e) { return e.y + editingHeight(e) + kBelowNote; }

std::optional<NotebookModel::Stretch> NotebookModel::noteRoom(int page) const {
    const std::optional<Editing> e = noteOn(page);
    if (!e) return std::nullopt;
    return Stretch{noteTop(*e), belowNote(*e)};
}

namespace {

// The note's place, moved as a stored note at the same place would be.
void shiftNote(NotebookModel::Editing& e, double by, double cut) {
    TextItem placed;
    placed.y = e.y;
    placed.anchor = e.anchor;
    const PageItem moved = PageItem(placed).shifted(by, cut);
    e.y = moved.text()->y;
    e.anchor = moved.text()->anchor;
    if (e.below && *e.below >= cut) *e.below += by;
}

}  // namespace

void NotebookModel::moveNote(double by, double cut) {
    if (!editing.get()) return;
    editing.modify([&](std::optional<Editing>& e) { shiftNote(*e, by, cut); });
    // What the gap moves stands below the note, so it moved too: the gap's lines follow, and
    // the room it keeps under the note stays as it was.
    if (gap) {
        if (std::isfinite(gap->top)) gap->top += by;
        gap->cut += by;
    }
}

void NotebookModel::carryNote(int to, double by, double cut) {
    if (!editing.get() || to < 0 || to >= static_cast<int>(nb->pages.size())) return;
    editing.modify([&](std::optional<Editing>& e) {
        // A ring around words left behind would circle nothing on the new page.
        if (e->anchor && e->anchor->minY() < cut) e->anchor.reset();
        shiftNote(*e, by, cut);
        e->page = to;
    });
    if (gap) {
        gap->page = nb->pages[to].id;
        if (std::isfinite(gap->top)) gap->top += by;
        gap->cut += by;
        gap->before = nb->pages[to].items;
        gap->since.reset();
    }
}

}  // namespace nolby
