#pragma once
// What one version of a notebook held, small enough to keep several per notebook: a hash of
// each of the notebook's own fields, its pages' ids in order (with carry), for every item
// the page it lies on, its place there and its content, and the turns keyed by their date.
// Two versions with equal prints hold the same writing. Where the learner was reading
// (lastPage) is not content and is left out; when the notebook was last changed (updated)
// is kept beside the print but not compared, so a version saved again unchanged prints alike.

#include "notebook/Notebook.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace nolby {

struct NotebookPrint {
    struct PagePrint {
        Uuid id;
        std::optional<bool> carry;
        bool operator==(const PagePrint&) const = default;
    };
    struct ItemPrint {
        Uuid id;
        uint32_t page = 0;     // index into pages
        uint32_t index = 0;    // place in the page's paint order
        uint64_t content = 0;  // PageItem::contentHash
        uint64_t shape = 0;    // PageItem::shapeHash: equal when the item only moved vertically
        double top = 0;        // PageItem::top, how far a vertical move took it
        // content covers shape and top; a NaN top must not make a print unequal to itself.
        bool operator==(const ItemPrint& o) const {
            return id == o.id && page == o.page && index == o.index && content == o.content;
        }
    };
    struct TurnPrint {
        Date at;
        uint64_t content = 0;
        bool operator==(const TurnPrint&) const = default;
        auto operator<=>(const TurnPrint&) const = default;
    };

    Uuid id;
    Date updated;                  // not compared
    std::vector<uint64_t> fields;  // one hash per notebook field, in NotebookFields' order
    std::vector<PagePrint> pages;  // in the notebook's order
    std::vector<ItemPrint> items;  // sorted by id
    std::vector<TurnPrint> turns;  // sorted by date, then content
    std::vector<Uuid> pageIds;     // the pages' ids sorted, to look them up

    static NotebookPrint of(const Notebook& nb);
    // The same without the items' shapes and tops (left 0), at half the cost: enough to
    // compare with another print, not to merge against as a base.
    static NotebookPrint contentOf(const Notebook& nb);

    // What versions made apart from `ancestor` hold together (none: nothing known they share),
    // as a merge of them holds it: what one added, or changed of the ancestor's, as it has it;
    // what one removed of the ancestor's, gone. Dated as the newest of them.
    static NotebookPrint together(const std::vector<const NotebookPrint*>& prints, const NotebookPrint* ancestor);

    const ItemPrint* item(const Uuid& id) const;  // null when no item has this id
    bool holdsTurn(const TurnPrint& turn) const;
    static uint64_t turnHash(const Turn& turn);
    bool holdsPage(const Uuid& page) const;

    bool operator==(const NotebookPrint& o) const {
        return id == o.id && fields == o.fields && pages == o.pages && items == o.items && turns == o.turns;
    }
};

}  // namespace nolby
