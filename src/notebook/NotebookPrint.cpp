#include "notebook/NotebookPrint.h"

#include "notebook/NotebookFields.h"

#include <algorithm>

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
            p.items.push_back({item.id(), uint32_t(i), uint32_t(k), item.contentHash(),
                               shapes ? item.shapeHash() : 0, shapes ? item.top() : 0});
        }
    }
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

const NotebookPrint::ItemPrint* NotebookPrint::item(const Uuid& id) const {
    auto it = std::lower_bound(items.begin(), items.end(), id,
                               [](const ItemPrint& a, const Uuid& b) { return a.id < b; });
    return it != items.end() && it->id == id ? &*it : nullptr;
}

uint64_t NotebookPrint::turnHash(const Turn& turn) {
    ContentHasher h;
    turn.hashInto(h);
    return h.finalize();
}

bool NotebookPrint::holdsTurn(const TurnPrint& turn) const {
    return std::binary_search(turns.begin(), turns.end(), turn);
}

bool NotebookPrint::holdsPage(const Uuid& page) const {
    return std::binary_search(pageIds.begin(), pageIds.end(), page);
}

}  // namespace nolby
