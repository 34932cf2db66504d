// The one change path of page items, notices, saving and closing.
#include "model/NotebookModel.h"

#include "library/Library.h"
#include "model/TutorLink.h"

#include <algorithm>
#include <set>

namespace nolby {

void NotebookModel::mutate(int page, bool undoable, const Change& change) {
    if (page < 0 || page >= static_cast<int>(nb->pages.size())) return;
    if (undoable) beginStep(page, false);
    const Uuid id = nb->pages[page].id;
    // The edit and its date are one change of the notebook: observers hear of it once.
    nb.modify([&](Notebook& n) {
        change(n.pages[page].items);
        n.updated = ReferenceClock::now();
    });
    if (undoable) {
        // What it added, for its undo to find wherever page flow takes it.
        std::set<Uuid> was;
        for (const PageItem& item : undoStack.back().items) was.insert(item.id());
        for (const PageItem& item : nb->pages[page].items)
            if (!was.count(item.id())) undoStack.back().added.push_back(item.id());
    }
    raiseVersion(id);
    save(false);
}

void NotebookModel::notify(std::string text, std::string action, std::function<void()> act) {
    Notice shown;
    shown.text = std::move(text);
    shown.action = std::move(action);
    notice.set(shown);
    noticeAction = std::move(act);
    std::weak_ptr<NotebookModel> weak = weak_from_this();
    const Uuid id = shown.id;
    services_.scheduler->after(noticeSeconds, [weak, id] {
        auto self = weak.lock();
        // A newer notice keeps its own full time.
        if (self && self->notice.get() && self->notice.get()->id == id) self->noticeEnded();
    });
}

void NotebookModel::save(bool now) {
    // Told only when the page shown changed: whatever else was saved was told as it changed,
    // and every view that reads the notebook (the sheet lays out all of its pages) would
    // otherwise go over it again at every save.
    if (nb->lastPage != pageIndex.get()) nb.modify([&](Notebook& n) { n.lastPage = pageIndex.get(); });
    if (services_.library && !holdSaves_) services_.library->save(nb.get(), now);
}

void NotebookModel::close() {
    // The note being typed, and the stroke being drawn, are kept: closing must not lose what
    // the learner wrote.
    commitEditing();
    penUp();
    scribe->flush();
    if (session) session->cancel();
    if (isEmptyNotebook() && nb->turns.empty()) {
        if (services_.library) services_.library->remove(nb->id);
        return;
    }
    const auto trailingEmpty = [](const Notebook& n) { return n.pages.size() >= 2 && n.pages.back().items.empty(); };
    if (trailingEmpty(nb.get()))
        nb.modify([&](Notebook& n) {
            while (trailingEmpty(n)) n.pages.pop_back();
        });
    const int last = static_cast<int>(nb->pages.size()) - 1;
    if (pageIndex.get() > last) pageIndex.set(last);
    save(true);
}

bool NotebookModel::isEmptyNotebook() const {
    for (const Page& p : nb->pages)
        if (!p.items.empty()) return false;
    return !editing.get();
}

}  // namespace nolby
