/*
 * Reduces a notebook to a comparable print, and joins several prints made apart from one ancestor.
 * printOf sorts items by id, page ids, and turns by date then content, so that item(), holdsPage()
 * and holdsTurn() can binary-search them. together() relies on those orders in its inputs and in
 * the ancestor, and keeps them in its output.
 */
#include "notebook/NotebookPrint.h"

#include "notebook/NotebookFields.h"

#include <algorithm>
#include <map>

namespace nolby {

namespace {

NotebookPrint printOf(const Notebook& nb, bool shapes) {
    using ItemPrint = NotebookPrint::ItemPrint;
    NotebookPrint p;
    p.id = nb.id;
    p.updated = nb.updated;
    p.fields.reserve(notebookFields.size());
    for (const NotebookField& f : notebookFields) p.fields.push_back(f.hash(nb));
    p.pages.reserve(nb.pages.size());
    for (size_t i = 0; i < nb.pages.size(); ++i) {
        const Page& page = nb.pages[i];
        p.pages.push_back({page.id, page.carry});
        p.pageIds.push_back(page.id);
        for (size_t k = 0; k < page.items.size(); ++k) {
            const PageItem& item = page.items[k];
            // The item's page is the index i into nb.pages, the same index its page gets in
            // p.pages.
            p.items.push_back({item.id(), uint32_t(i), uint32_t(k), item.contentHash(),
                               shapes ? item.shapeHash() : 0, shapes ? item.top() : 0});
        }
    }
    // Sorted only after every page is walked: the items go in in page order, but lookups need id
    // order.
    std::sort(p.items.begin(), p.items.end(), [](const ItemPrint& a, const ItemPrint& b) { return a.id < b.id; });
    std::sort(p.pageIds.begin(), p.pageIds.end());
    p.turns.reserve(nb.turns.size());
    for (const Turn& t : nb.turns) p.turns.push_back({t.at, NotebookPrint::turnHash(t)});
    std::sort(p.turns.begin(), p.turns.end());
    return p;
}

}  // namespace

NotebookPrint NotebookPrint::of(const Notebook& nb) { return printOf(nb, true); }

NotebookPrint NotebookPrint::contentOf(const Notebook& nb) { return printOf(nb, false); }

NotebookPrint NotebookPrint::together(const std::vector<const NotebookPrint*>& prints, const NotebookPrint* ancestor) {
    NotebookPrint out;
    if (prints.empty()) return out;
    const NotebookPrint& first = *prints.front();
    out.id = first.id;
    const auto byAll = [&](auto holds) { return std::all_of(prints.begin(), prints.end(), holds); };
    // Held by the ancestor and not by them all: removed by one.
    const auto removed = [&](bool byAncestor, auto holds) { return byAncestor && !byAll(holds); };
    // page() appends a page the first time its id is met and returns its index in out.pages; a
    // repeated id returns the index it already has.
    std::map<Uuid, uint32_t> pageAt;
    const auto page = [&](const PagePrint& p) {
        auto [it, added] = pageAt.emplace(p.id, uint32_t(out.pages.size()));
        if (added) out.pages.push_back(p);
        return it->second;
    };
    // Pages go in the order first met: the first print's order, then pages only later prints hold.
    // A page the ancestor held that some print lacks is skipped here, but an item kept below can
    // bring it back at the end.
    for (const NotebookPrint* p : prints) {
        out.updated = std::max(out.updated, p->updated);
        for (const PagePrint& pp : p->pages)
            if (!removed(ancestor && ancestor->holdsPage(pp.id), [&](const NotebookPrint* q) { return q->holdsPage(pp.id); }))
                page(pp);
    }
    out.fields = first.fields;
    // Later prints win: with ancestor hash 1, first print 2 and second 3, the field ends as 3.
    // Without an ancestor the first print's fields stay.
    for (size_t i = 0; i < out.fields.size(); ++i)
        for (const NotebookPrint* p : prints)
            if (ancestor && i < ancestor->fields.size() && i < p->fields.size() && p->fields[i] != ancestor->fields[i])
                out.fields[i] = p->fields[i];
    // Turns by their date, as items by their id.
    const auto turnAt = [](const NotebookPrint& p, Date at) -> const TurnPrint* {
        auto it = std::lower_bound(p.turns.begin(), p.turns.end(), at, [](const TurnPrint& t, Date d) { return t.at < d; });
        return it != p.turns.end() && it->at == at ? &*it : nullptr;
    };
    std::map<Date, TurnPrint> turns;
    for (const NotebookPrint* p : prints)
        for (const TurnPrint& t : p->turns) {
            const TurnPrint* was = ancestor ? turnAt(*ancestor, t.at) : nullptr;
            auto [it, added] = turns.emplace(t.at, t);
            // The entry stays with the first print that changed the turn. E.g. ancestor content 5,
            // first print 5, second 7: the 5 gives way to 7. With first 6 and second 7, 6 stays.
            // One turn per date is kept.
            if (!added && was && it->second.content == was->content) it->second = t;
        }
    for (const auto& [key, t] : turns) {
        const auto& at = key;  // a lambda may not capture a structured binding under clang
        if (!removed(ancestor && turnAt(*ancestor, at), [&](const NotebookPrint* q) { return turnAt(*q, at) != nullptr; }))
            out.turns.push_back(t);
    }
    // Each item as the version that changed it has it (a print's items are sorted by id).
    std::map<Uuid, std::pair<const NotebookPrint*, const ItemPrint*>> items;
    for (const NotebookPrint* p : prints)
        for (const ItemPrint& item : p->items) {
            const ItemPrint* was = ancestor ? ancestor->item(item.id) : nullptr;
            auto [it, added] = items.emplace(item.id, std::pair(p, &item));
            // Same rule as for turns: the version of the first print whose content differs from
            // the ancestor's wins.
            if (!added && was && it->second.second->content == was->content) it->second = {p, &item};
        }
    for (const auto& [key, from] : items) {
        const Uuid& id = key;
        // Without an ancestor nothing counts as removed, so every item any print holds is kept.
        if (removed(ancestor && ancestor->item(id), [&](const NotebookPrint* q) { return q->item(id) != nullptr; }))
            continue;
        ItemPrint item = *from.second;
        // The item's page index refers to its own print's pages. It is remapped onto out.pages,
        // and the page is appended if it was dropped above.
        item.page = page(from.first->pages[from.second->page]);
        out.items.push_back(item);
    }
    // Built last, so it includes pages added back for items.
    for (const PagePrint& p : out.pages) out.pageIds.push_back(p.id);
    std::sort(out.pageIds.begin(), out.pageIds.end());
    return out;
}

const NotebookPrint::ItemPrint* NotebookPrint::item(const Uuid& id) const {
    auto it = std::lower_bound(items.begin(), items.end(), id,
                               [](const ItemPrint& a, const Uuid& b) { return a.id < b; });
    return it != items.end() && it->id == id ? &*it : nullptr;
}

uint64_t NotebookPrint::turnHash(const Turn& turn) {
    // Not the page it was written on: that is where its page stands among the notebook's,
    // which any page added or removed before it moves, on either side. Taken as a change, a
    // merge would keep the turn twice, and a later one lose both.
    Turn content = turn;
    content.page = 0;
    ContentHasher h;
    content.hashInto(h);
    return h.finalize();
}

bool NotebookPrint::holdsTurn(const TurnPrint& turn) const {
    // Matches date and content both, which needs turns sorted by TurnPrint's own ordering.
    return std::binary_search(turns.begin(), turns.end(), turn);
}

bool NotebookPrint::holdsPage(const Uuid& page) const {
    return std::binary_search(pageIds.begin(), pageIds.end(), page);
}

}  // namespace nolby
