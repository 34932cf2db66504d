// Undo and redo: each step of the learner's is taken back item by item over the notebook as
// it stands (LearnerChange), so that another program's writing merged in since, and the
// tutor's, stay; what a step can no longer take back is told. A step keeps what it left once
// anything but itself may change its page: when the learner's next step begins, and when
// another program's change comes in (keepUndoAcross).
#include "model/NotebookModel.h"

#include <algorithm>
#include <set>

namespace nolby {

namespace {

constexpr double kBetween = 12;  // room the tutor leaves below a block

std::set<Uuid> idsOf(const std::vector<PageItem>& items) {
    std::set<Uuid> out;
    for (const PageItem& item : items) out.insert(item.id());
    return out;
}

}  // namespace

void NotebookModel::pushUndo(Snapshot snapshot) {
    undoStack.push_back(std::move(snapshot));
    // Every path that pushes keeps the bound, not only the undoable change.
    while (undoStack.size() > maxUndo) undoStack.erase(undoStack.begin());
}

void NotebookModel::beginStep(int page, bool joined) {
    redoStack.clear();
    if (!joined) keepWhatStepsLeft();
    const Page& p = nb->pages[page];
    pushUndo({.page = p.id, .items = p.items, .joined = joined});
}

void NotebookModel::keepWhatStepsLeft() {
    for (std::vector<Snapshot>* stack : {&undoStack, &redoStack})
        for (Snapshot& entry : *stack)
            if (!entry.after) keepLeft(entry);
}

void NotebookModel::keepLeft(Snapshot& entry) const {
    const int i = pageIndexOf(entry.page);
    if (i < 0) return;  // its page is gone, and the entry with it
    std::set<Uuid> wanted = idsOf(entry.items);
    wanted.insert(entry.added.begin(), entry.added.end());
    entry.after = LearnerChange::Left::of(entry.items, nb->pages[size_t(i)].items, standingElsewhere(i, std::move(wanted)));
}

std::map<Uuid, LearnerChange::Placed> NotebookModel::standingElsewhere(int page, std::set<Uuid> wanted) const {
    std::map<Uuid, LearnerChange::Placed> out;
    for (const PageItem& item : nb->pages[size_t(page)].items) wanted.erase(item.id());
    for (size_t k = 0; k < nb->pages.size() && !wanted.empty(); ++k) {
        if (static_cast<int>(k) == page) continue;
        const Page& p = nb->pages[k];
        for (const PageItem& item : p.items)
            if (wanted.erase(item.id())) out.emplace(item.id(), LearnerChange::Placed{p.id, item});
    }
    return out;
}

NotebookModel::Restored NotebookModel::restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to, bool isUndo) {
    Restored r;
    if (from.empty()) return r;
    Snapshot entry = std::move(from.back());
    from.pop_back();
    int i = pageIndexOf(entry.page);
    if (i < 0) return r;  // its page is gone: the entry is used up
    r.used = true;

    const std::vector<PageItem> current = nb->pages[size_t(i)].items;
    // The step's items wherever they stand now, those page flow carried off the page too.
    std::set<Uuid> wanted = idsOf(entry.items);
    wanted.insert(entry.added.begin(), entry.added.end());
    if (entry.after) {
        for (const PageItem& item : entry.after->changed) wanted.insert(item.id());
        for (const auto& [id, placed] : entry.after->elsewhere) wanted.insert(id);
    }
    const std::map<Uuid, LearnerChange::Placed> elsewhere = standingElsewhere(i, std::move(wanted));
    LearnerChange::Undone undone =
        LearnerChange::undo(entry.items, entry.after ? &*entry.after : nullptr, entry.added, {current, elsewhere});
    r.held = std::move(undone.held);
    std::vector<PageItem> items = std::move(undone.items);
    const bool pushed = keepTutorWritingClear(items, current, entry.items);
    if (items == current && undone.offOtherPages.empty() && entry.displaced.empty()) return r;
    r.changed = true;

    // The entry for the other stack: the page as it stood, and what this left of it.
    Snapshot back{.page = entry.page, .items = current};
    const std::set<Uuid> was = idsOf(current);
    for (const PageItem& item : items)
        if (!was.count(item.id())) back.added.push_back(item.id());
    nb.modify([&](Notebook& n) { n.pages[size_t(i)].items = std::move(items); });
    raiseVersion(entry.page);
    std::vector<Displaced> taken = tidy(entry.page, undone.offOtherPages);
    if (isUndo) back.displaced = std::move(taken);
    else reinstate(entry.displaced);

    i = pageIndexOf(entry.page);
    if (isUndo) {
        // What the tutor's writing held down may now run past the bottom margin.
        if (i >= 0 && pushed) carry(i);
        if (i >= 0 && i != pageIndex.get()) go(i, true, false);
    } else if (i >= 0) {
        carry(i);
    }
    // Kept at once: what comes after it is never this step's own.
    keepLeft(back);
    if (isUndo) redoStack.push_back(std::move(back));
    else pushUndo(std::move(back));
    save(false);
    haptic();
    return r;
}

bool NotebookModel::keepTutorWritingClear(std::vector<PageItem>& items, const std::vector<PageItem>& current,
                                          const std::vector<PageItem>& snapshot) {
    const std::set<Uuid> before = idsOf(snapshot);
    std::map<Uuid, const PageItem*> now;
    for (const PageItem& item : current) now.emplace(item.id(), &item);
    const auto isMark = [](const PageItem& item) { return item.block() && item.block()->box; };

    // Every item that stands on the page now and stays, by where it stands now: how far the
    // restore moves it (kept writing: not at all), and how far it finally moves.
    struct Standing {
        size_t index;
        double top, bottom;  // ink, as it stands now
        double restored, moved;
        bool kept;
    };
    std::vector<Standing> standing;
    std::vector<size_t> away;  // restored from other pages, where page flow had carried them
    bool anyKept = false;
    for (size_t k = 0; k < items.size(); ++k) {
        const PageItem& item = items[k];
        if (isMark(item) || isPageTurn(item)) continue;
        auto found = now.find(item.id());
        if (found == now.end()) {
            if (!bounds(item).isNull()) away.push_back(k);
            continue;
        }
        const Rect ink = bounds(*found->second);
        if (ink.isNull()) continue;
        const bool kept = !before.count(item.id());
        const double top = inkTop(*found->second);
        const double restored = kept ? 0 : inkTop(item) - top;
        standing.push_back({k, top, ink.maxY(), restored, restored, kept});
        anyKept = anyKept || kept;
    }

    // Down the page as it stands: an item never comes up past the tutor's writing above it
    // (nor the writing past what it stood below), nor past what had to stay below it.
    std::stable_sort(standing.begin(), standing.end(), [](const Standing& a, const Standing& b) { return a.top < b.top; });
    bool pushed = false;
    const auto push = [&](size_t index, double by) {
        PageItem& item = items[index];
        // A ring around words above the note stays on them.
        item = item.shifted(by, inkTop(item));
        pushed = pushed || by > 0.5;
    };
    for (size_t i = 0; anyKept && i < standing.size(); ++i) {
        Standing& s = standing[i];
        for (size_t j = 0; j < i; ++j) {
            const Standing& above = standing[j];
            const bool holds = above.kept || s.kept || above.moved > above.restored + 0.01;
            if (holds && above.bottom <= s.top + 0.5) s.moved = std::max(s.moved, above.moved);
        }
        if (s.moved > s.restored + 0.01) push(s.index, s.moved - s.restored);
    }
    // What comes back from other pages had been carried from the foot of this one, below
    // everything on it: it moves down with the restored items pushed down, and keeps clear
    // of the tutor's writing.
    if (anyKept && !away.empty()) {
        double top = kInf;
        for (size_t k : away) top = std::min(top, inkTop(items[k]));
        double by = 0;
        for (const Standing& s : standing) {
            if (!s.kept) by = std::max(by, s.moved - s.restored);
            else by = std::max(by, s.bottom + s.moved + kBetween - top);
        }
        if (by > 0.01)
            for (size_t k : away) push(k, by);
    }

    // A mark stays on the words it marks: one made since moves from where it stands as the
    // item under it moves; a restored one follows that item's push.
    for (PageItem& item : items) {
        if (!isMark(item)) continue;
        auto found = now.find(item.id());
        if (found == now.end()) continue;
        const Rect box = *found->second->block()->box;
        for (const Standing& s : standing) {
            if (!bounds(*now.at(items[s.index].id())).contains({box.midX(), box.midY()})) continue;
            BlockItem placed = *item.block();
            if (before.count(item.id())) placed.box = placed.box->offsetBy(0, s.moved - s.restored);
            else placed.box = box.offsetBy(0, s.moved);
            item = PageItem(std::move(placed));
            break;
        }
    }
    return pushed;
}

bool NotebookModel::restoreStep(std::vector<Snapshot>& from, std::vector<Snapshot>& to, bool isUndo) {
    // Popped newest first, the entries of one step land on the other stack in the opposite
    // order: there the first to land is the bottom of the step, the rest joined to it.
    held_.clear();
    bool used = false, landed = false;
    for (bool more = true; more && !from.empty();) {
        more = from.back().joined;
        Restored r = restore(from, to, isUndo);
        held_.insert(held_.end(), r.held.begin(), r.held.end());
        used = used || r.used;
        if (!r.changed) continue;
        to.back().joined = landed;
        landed = true;
    }
    if (!held_.empty()) tellHeld(isUndo, landed);
    return used;
}

void NotebookModel::tellHeld(bool isUndo, bool changed) {
    if (!changed) {
        notify(isUndo ? notUndone : notRedone, "OK", [] {});
        return;
    }
    std::weak_ptr<NotebookModel> weak = weak_from_this();
    notify(isUndo ? partlyUndone : partlyRedone, isUndo ? "Redo" : "Undo", [weak, isUndo] {
        auto self = weak.lock();
        if (!self) return;
        if (isUndo) self->redo();
        else self->undo();
    });
}

bool NotebookModel::undo() {
    commitEditing();
    return restoreStep(undoStack, redoStack, true);
}

bool NotebookModel::redo() { return restoreStep(redoStack, undoStack, false); }

void NotebookModel::keepUndoAcross(const Notebook& next) {
    keepWhatStepsLeft();
    // The eraser's drag goes on in entries of its own, joined to what it took so far.
    if (erasing_) erasing_->pages.clear();
    if (!gap) return;
    // So does the note being typed: what it did so far is a part of its step.
    Snapshot part{.page = gap->page, .items = gap->since.value_or(gap->before)};
    keepLeft(part);
    if (part.after && (!part.after->changed.empty() || !part.after->gone.empty())) gap->parts.push_back(std::move(part));
    for (const Page& p : next.pages)
        if (p.id == gap->page) gap->since = p.items;
}

void NotebookModel::resumeNoteStep() {
    if (!gap) return;
    if (const int page = pageIndexOf(gap->page); page >= 0) gap->since = nb->pages[size_t(page)].items;
}

}  // namespace nolby
