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
#include <tuple>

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
    // A reopened note is the learner's writing like any item, though it reaches the notebook
    // only when it is left: it takes part in the merge with what has been typed into it.
    std::optional<TextItem> stored = storedOpenNote();
    std::optional<TextItem> typed;
    const auto mineNow = [&] {
        Notebook mine = nb.get();
        typed.reset();
        const std::string text = stored ? trimmed(editing.get()->text) : std::string();
        // A note cleared is removed only once it is left, and told then.
        if (!stored || text.empty() || text == stored->text) return mine;
        typed = *stored;
        typed->text = text;
        typed->turn.reset();  // new writing for the tutor again, as the commit stores it
        for (Page& page : mine.pages)
            for (PageItem& item : page.items)
                if (item.id() == typed->id) item = PageItem(*typed);
        return mine;
    };
    Notebook mine = mineNow();
    // Nothing written here since that version: the file's copy is all of it.
    if (NotebookPrint::contentOf(mine) == base && keeps(theirs)) {
        showInPlace(theirs);
        settleArrival(mine, base, stored);
        return;
    }
    NotebookMerge merge = NotebookMerge::of(base, theirs, mine);
    if (!keeps(merge.merged)) {
        // The other program removed the page the learner is writing on: what is under way is
        // stored there first, so the merge keeps the page, or keeps the learner's copy.
        commitEditing();
        penUp();
        stored.reset();
        mine = mineNow();
        merge = NotebookMerge::of(base, theirs, mine);
    }
    // Where the merge took what the learner typed, the note's item stays as stored until the
    // note is left, as a note being typed always does.
    if (typed)
        for (Page& page : merge.merged.pages)
            for (PageItem& item : page.items)
                if (const TextItem* t = item.text(); t && t->id == typed->id && t->text == typed->text) {
                    TextItem kept = *t;
                    kept.text = stored->text;
                    kept.turn = stored->turn;
                    item = PageItem(std::move(kept));
                }
    showInPlace(std::move(merge.merged));
    settleArrival(mine, base, stored);
    // What the file gets holds both sides, for the other program to see the learner's too.
    save(false);
    const bool fieldsClashed = std::count(merge.clashes.begin(), merge.clashes.end(), mine.id) > 0;
    if (!merge.mineSide.empty() || fieldsClashed) keepClashing(mine, merge.mineSide);
}

std::optional<TextItem> NotebookModel::storedOpenNote() const {
    const std::optional<Editing>& e = editing.get();
    if (!e || e->isNew) return std::nullopt;
    for (const Page& page : nb->pages)
        for (const PageItem& item : page.items)
            if (const TextItem* t = item.text(); t && t->id == e->id) return *t;
    return std::nullopt;
}

void NotebookModel::settleArrival(const Notebook& was, const NotebookPrint& base, const std::optional<TextItem>& stored) {
    followOpenNote(stored);
    partArrivals(was, base);
    resumeNoteStep();
}

void NotebookModel::followOpenNote(const std::optional<TextItem>& stored) {
    const std::optional<Editing>& e = editing.get();
    if (!stored || !e || e->isNew || e->id != stored->id) return;
    const std::optional<TextItem> now = storedOpenNote();
    if (!now) {
        // The other side removed the note the learner had open and had not changed: a removal
        // made elsewhere is a removal. The note closes, giving back the room it had opened.
        editing.modify([](std::optional<Editing>& note) {
            note->isNew = true;
            note->text.clear();
        });
        commitEditing();
        return;
    }
    // The merge moved the note (the other side's page flow) or took the other side's text of
    // it: the box the learner types in shows the note as it now stands.
    if (now->y != stored->y) moveNote(now->y - stored->y, -kInf);
    if (now->text != stored->text) editing.modify([&](std::optional<Editing>& note) { note->text = now->text; });
}

void NotebookModel::partArrivals(const Notebook& was, const NotebookPrint& base) {
    std::map<Uuid, const std::vector<PageItem>*> pagesBefore;
    std::map<Uuid, const PageItem*> before;
    for (const Page& page : was.pages) {
        pagesBefore.emplace(page.id, &page.items);
        for (const PageItem& item : page.items) before.emplace(item.id(), &item);
    }
    // Per page that took anything in: what came in, and what the learner wrote there since
    // `base` that it may land on. What stood in base, either side wrote around knowingly.
    std::vector<std::tuple<Uuid, std::set<Uuid>, std::set<Uuid>>> pages;
    for (const Page& page : nb->pages) {
        if (auto it = pagesBefore.find(page.id); it != pagesBefore.end() && *it->second == page.items) continue;
        std::set<Uuid> arrived, mine;
        for (const PageItem& item : page.items) {
            auto it = before.find(item.id());
            if (it == before.end() || !(*it->second == item)) {
                arrived.insert(item.id());
            } else {
                const NotebookPrint::ItemPrint* b = base.item(item.id());
                if (!b || b->content != item.contentHash()) mine.insert(item.id());
            }
        }
        if (!arrived.empty()) pages.emplace_back(page.id, std::move(arrived), std::move(mine));
    }
    for (const auto& [page, arrived, mine] : pages) partArrived(pageIndexOf(page), arrived, mine);
}

void NotebookModel::showInPlace(Notebook next) {
    if (next.pages.empty()) next.pages.push_back(Page{});
    const Notebook& before = nb.get();
    const int count = static_cast<int>(before.pages.size());
    const auto pageAt = [&](int i) { return before.pages[size_t(std::clamp(i, 0, count - 1))].id; };
    const Uuid shown = pageAt(pageIndex.get());
    std::vector<Uuid> order;
    for (const Page& p : before.pages) order.push_back(p.id);

    std::map<Uuid, const std::vector<PageItem>*> was;
    for (const Page& p : before.pages) was.emplace(p.id, &p.items);
    std::set<Uuid> changed;
    for (const Page& p : next.pages)
        if (auto it = was.find(p.id); it == was.end() || *it->second != p.items) changed.insert(p.id);
    for (const Page& p : before.pages)
        if (std::none_of(next.pages.begin(), next.pages.end(), [&](const Page& q) { return q.id == p.id; }))
            changed.insert(p.id);
    keepUndoAcross(next);

    nb.modify([&](Notebook& n) { n = std::move(next); });
    // The view stays on the page it shows.
    const int at = pageIndexOf(shown);
    const int last = static_cast<int>(nb->pages.size()) - 1;
    if (at >= 0 && at != pageIndex.get()) pageIndex.set(at);
    else if (pageIndex.get() > last) pageIndex.set(last);
    pageVersions.modify([&](std::map<Uuid, int64_t>& versions) {
        for (const Uuid& id : changed) ++versions[id];
    });
    renumberTurn(order);
}

void NotebookModel::renumberTurn(const std::vector<Uuid>& was) {
    // The turn goes on writing on its pages, wherever the pages that came and went put them:
    // each page gone is told from the last up, then each page come in from the first down,
    // which maps every index the turn holds (the pages both had keep their order).
    if (!session) return;
    for (size_t i = was.size(); i-- > 0;)
        if (pageIndexOf(was[i]) < 0) session->pageRemoved(static_cast<int>(i));
    const std::set<Uuid> had(was.begin(), was.end());
    for (size_t i = 0; i < nb->pages.size(); ++i)
        if (!had.count(nb->pages[i].id)) session->pageInserted(static_cast<int>(i));
}

void NotebookModel::keepClashing(const Notebook& mine, const std::vector<Page>& side) {
    if (!services_.library) return;
    Library& library = *services_.library;
    // Every clash of a burst adds the learner's side to the burst's one copy: a later clash
    // never takes what an earlier one kept.
    std::optional<Notebook> copy = burstCopy_ ? library.latest(*burstCopy_) : std::nullopt;
    if (copy) {
        addClashing(*copy, mine, side);
        library.save(*copy, true);
    } else {
        // The learner's own fields (the title among them), and just the items that clashed.
        Notebook fresh = mine;
        fresh.pages.clear();
        fresh.turns.clear();
        addClashing(fresh, mine, side);
        if (fresh.pages.empty()) fresh.pages.push_back(Page{});
        burstCopy_ = library.keepApart(std::move(fresh));
    }
    toldKept(titleOf(mine), *burstCopy_);
}

namespace {

PageItem withId(PageItem item, const Uuid& id) {
    std::visit([&](auto& x) { x.id = id; }, item.value);
    return item;
}

}  // namespace

void NotebookModel::addClashing(Notebook& copy, const Notebook& mine, const std::vector<Page>& side) {
    std::map<Uuid, size_t> order;
    for (size_t i = 0; i < mine.pages.size(); ++i) order.emplace(mine.pages[i].id, i);
    const auto place = [&](const Uuid& page) {
        auto it = order.find(page);
        return it != order.end() ? it->second : mine.pages.size();
    };
    for (const Page& page : side) {
        auto at = std::find_if(copy.pages.begin(), copy.pages.end(), [&](const Page& p) { return p.id == page.id; });
        if (at == copy.pages.end()) {
            const auto later = std::find_if(copy.pages.begin(), copy.pages.end(),
                                            [&](const Page& p) { return place(p.id) > place(page.id); });
            at = copy.pages.insert(later, Page{page.id, {}, std::nullopt});
        }
        std::vector<PageItem>& items = at->items;
        const size_t had = items.size();
        for (const PageItem& item : page.items) {
            auto same = std::find_if(items.begin(), items.end(), [&](const PageItem& i) { return i.id() == item.id(); });
            if (same == items.end()) items.push_back(item);
            // Another of the learner's versions of an item the copy holds: both are kept.
            else if (!(*same == item)) items.push_back(withId(item, Uuid::random()));
        }
        // What comes now goes under what the copy held where they meet, as on a page.
        std::vector<Parting::Box> boxes;
        std::vector<size_t> of;
        for (size_t i = 0; i < items.size(); ++i)
            if (std::optional<Parting::Box> box = partingBox(items[i], i < had ? Parting::Side::first : Parting::Side::second)) {
                boxes.push_back(*box);
                of.push_back(i);
            }
        Parting::all(boxes, [&](const Parting::Step& step) {
            for (size_t b = 0; b < boxes.size(); ++b)
                if (step.moves(boxes, b)) items[of[b]] = items[of[b]].shifted(step.by, step.from);
        });
        copy.lastPage = at - copy.pages.begin();
    }
}

void NotebookModel::toldKept(const std::string& title, const Uuid& kept) {
    const std::optional<NotebookHead> head = services_.library ? services_.library->head(kept) : std::nullopt;
    tell("\u201C" + title + "\u201D was changed elsewhere: your writing here is kept in \u201C" +
             (head ? head->title : Library::copyTitle(title)) + "\u201D",
         "Open", kept);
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
