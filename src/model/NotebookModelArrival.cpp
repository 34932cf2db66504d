// Another program's copy of the open notebook taken in: merged with the learner's writing
// by page, item and turn when it was made from a version this run knew, without cutting the
// stroke being drawn, the note being typed or the tutor's turn; otherwise shown in place of
// the learner's copy, whose writing is kept as a notebook of its own.
#include "model/NotebookModel.h"

#include "library/Library.h"
#include "model/TutorLink.h"
#include "notebook/NotebookMerge.h"
#include "notebook/NotebookPrint.h"

#include <algorithm>
#include <map>
#include <set>

namespace nolby {

namespace {

std::string titleOf(const Notebook& n) { return n.title.empty() ? "Untitled" : n.title; }

}  // namespace

void NotebookModel::takeNewer(const Notebook& newer, const Notebook& was, VersionTrail::Arrival::Kind arrival,
                              const NotebookPrint* base) {
    // A run of arrivals with less than burstSeconds between them is one burst (a sync tool's
    // run of writes): the learner's writing is kept at most once for it.
    const double now = services_.clock->now();
    if (lastArrival_ && now - *lastArrival_ >= burstSeconds) burstCopy_.reset();
    lastArrival_ = now;

    using Kind = VersionTrail::Arrival::Kind;
    if (arrival == Kind::descends && base) {
        takeMerged(newer, *base);
        return;
    }
    // An older version put back lacks what this run wrote since: all that the learner's copy
    // holds beyond it is kept. Anything else keeps what it holds beyond the copy it replaced.
    replaceWhole(newer, arrival == Kind::older ? newer : was);
}

void NotebookModel::takeMerged(const Notebook& theirs, const NotebookPrint& base) {
    // The pages the stroke being drawn and the note being typed are on.
    std::set<Uuid> underWay;
    if (std::optional<int> page = livePage(); page && drawing()) underWay.insert(nb->pages[size_t(*page)].id);
    if (std::optional<Uuid> page = editingPageId()) underWay.insert(*page);
    const auto keeps = [&](const Notebook& n) {
        return std::all_of(underWay.begin(), underWay.end(), [&](const Uuid& id) {
            return std::any_of(n.pages.begin(), n.pages.end(), [&](const Page& p) { return p.id == id; });
        });
    };
    // Nothing written here since that version: the file's copy is all of it.
    if (NotebookPrint::contentOf(nb.get()) == base && keeps(theirs)) {
        showInPlace(theirs);
        return;
    }
    NotebookMerge merge = NotebookMerge::of(base, theirs, nb.get());
    if (!keeps(merge.merged)) {
        // The other program removed the page the learner is writing on: what is under way is
        // stored there first, so the merge keeps the page, or keeps the learner's copy.
        commitEditing();
        penUp();
        merge = NotebookMerge::of(base, theirs, nb.get());
    }
    const Notebook mine = nb.get();
    showInPlace(std::move(merge.merged));
    // What the file gets holds both sides, for the other program to see the learner's too.
    save(false);
    if (merge.clashed()) keepClashing(mine);
}

void NotebookModel::showInPlace(Notebook next) {
    if (next.pages.empty()) next.pages.push_back(Page{});
    const Notebook& before = nb.get();
    const int count = static_cast<int>(before.pages.size());
    const auto pageAt = [&](int i) { return before.pages[size_t(std::clamp(i, 0, count - 1))].id; };
    const Uuid shown = pageAt(pageIndex.get());
    // The page the running turn writes on, by id: pages coming in before it move its index.
    std::optional<Uuid> writing;
    std::shared_ptr<TurnState> turn = session && session->task() ? session->current() : nullptr;
    if (turn && turn->placer.page >= 0 && turn->placer.page < count) writing = pageAt(turn->placer.page);

    std::map<Uuid, const std::vector<PageItem>*> was;
    for (const Page& p : before.pages) was.emplace(p.id, &p.items);
    std::set<Uuid> changed;
    for (const Page& p : next.pages)
        if (auto it = was.find(p.id); it == was.end() || *it->second != p.items) changed.insert(p.id);
    for (const Page& p : before.pages)
        if (std::none_of(next.pages.begin(), next.pages.end(), [&](const Page& q) { return q.id == p.id; }))
            changed.insert(p.id);
    std::set<Uuid> added;
    for (const Page& p : next.pages)
        if (!was.count(p.id)) added.insert(p.id);
    forgetUndoOf(changed);

    nb.modify([&](Notebook& n) { n = std::move(next); });
    // The view stays on the page it shows.
    const int at = pageIndexOf(shown);
    const int last = static_cast<int>(nb->pages.size()) - 1;
    if (at >= 0 && at != pageIndex.get()) pageIndex.set(at);
    else if (pageIndex.get() > last) pageIndex.set(last);
    pageVersions.modify([&](std::map<Uuid, int64_t>& versions) {
        for (const Uuid& id : changed) ++versions[id];
    });
    // The turn goes on writing on its page, wherever the pages that came in put it.
    if (writing && session && pageIndexOf(*writing) >= 0)
        for (int i = 0; i < static_cast<int>(nb->pages.size()) && nb->pages[size_t(i)].id != *writing; ++i)
            if (added.count(nb->pages[size_t(i)].id)) session->pageInserted(i);
}

void NotebookModel::forgetUndoOf(const std::set<Uuid>& pages) {
    // Undo never takes back the other program's change: a step that touches a page it
    // changed goes, all its entries together.
    const auto touches = [&](const Snapshot& s) {
        if (pages.count(s.page)) return true;
        return std::any_of(s.displaced.begin(), s.displaced.end(), [&](const Displaced& d) { return pages.count(d.page) > 0; });
    };
    for (std::vector<Snapshot>* stack : {&undoStack, &redoStack}) {
        std::vector<Snapshot> kept;
        size_t step = 0;  // where the step being read begins in `stack`
        for (size_t i = 0; i <= stack->size(); ++i) {
            if (i < stack->size() && (i == step || (*stack)[i].joined)) continue;
            // [step, i) is one step: its bottom entry, then those joined to it.
            const bool gone = std::any_of(stack->begin() + ptrdiff_t(step), stack->begin() + ptrdiff_t(i), touches);
            if (!gone) kept.insert(kept.end(), stack->begin() + ptrdiff_t(step), stack->begin() + ptrdiff_t(i));
            step = i;
        }
        *stack = std::move(kept);
    }
}

void NotebookModel::keepClashing(Notebook mine) {
    if (!services_.library) return;
    Library& library = *services_.library;
    const std::string title = titleOf(mine);
    // Later clashes of the same burst bring the one copy up to date.
    if (burstCopy_)
        if (std::optional<NotebookHead> copy = library.head(*burstCopy_)) {
            mine.id = copy->id;
            mine.title = copy->title;
            mine.issue = copy->issue;
            library.save(mine, true);
            return;
        }
    burstCopy_ = library.keepApart(std::move(mine));
    toldKept(title, *burstCopy_);
}

void NotebookModel::toldKept(const std::string& title, const Uuid& kept) {
    const std::optional<NotebookHead> head = services_.library ? services_.library->head(kept) : std::nullopt;
    notify("\u201C" + title + "\u201D was changed elsewhere: your writing here is kept in \u201C" +
               (head ? head->title : Library::copyTitle(title)) + "\u201D",
           "OK", [] {});
}

void NotebookModel::replaceWhole(const Notebook& newer, const Notebook& against) {
    // What the learner has under way is stored in the copy this model holds, out of the
    // store's reach: the store holds the newer copy now.
    holdSaves_ = true;
    commitEditing();
    penUp();
    holdSaves_ = false;
    scribe->flush();
    if (session) session->cancel();
    Notebook mine = nb.get();
    const bool own = NotebookPrint::contentOf(mine) != NotebookPrint::contentOf(against);

    // The newer copy as if opened here: its pages redrawn, nothing of the older to undo.
    undoStack.clear();
    redoStack.clear();
    nb.modify([&](Notebook& n) {
        n = newer;
        if (n.pages.empty()) n.pages.push_back(Page{});
    });
    const int last = static_cast<int>(nb->pages.size()) - 1;
    if (pageIndex.get() > last) pageIndex.set(last);
    pageVersions.modify([&](std::map<Uuid, int64_t>& versions) {
        for (const Page& p : nb->pages) ++versions[p.id];
    });
    if (!own || !services_.library) return;
    const std::string title = titleOf(mine);
    toldKept(title, services_.library->keepApart(std::move(mine)));
}

}  // namespace nolby
