#include "notebook/NotebookMerge.h"

#include "notebook/NotebookFields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

namespace nolby {

namespace {

using ItemPrint = NotebookPrint::ItemPrint;

struct UuidHash {
    size_t operator()(const Uuid& u) const {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | u.bytes[size_t(i)];
        return size_t(v);
    }
};

template <class T>
using ById = std::unordered_map<Uuid, const T*, UuidHash>;

// One side of the merge: its notebook, its print and its pages by id. The print leaves
// shapes and tops out; the few items that need them (changed on both sides, or changed on
// one and removed on the other) have them made when asked.
struct Side {
    const Notebook& nb;
    NotebookPrint print = NotebookPrint::contentOf(nb);
    ById<Page> pages = [this] {
        ById<Page> out;
        for (const Page& p : nb.pages) out.emplace(p.id, &p);
        return out;
    }();

    const Page* page(const Uuid& id) const {
        auto it = pages.find(id);
        return it != pages.end() ? it->second : nullptr;
    }

    const PageItem& itemAt(const ItemPrint& p) const { return nb.pages[p.page].items[p.index]; }
    uint64_t shapeOf(const ItemPrint& p) const { return itemAt(p).shapeHash(); }
    double topOf(const ItemPrint& p) const { return itemAt(p).top(); }
    const Uuid& pageOf(const ItemPrint& p) const { return nb.pages[p.page].id; }
};

// What the merge makes of one item: the version taken (null when removed), moved down by
// dy, on `page`, placed among the neighbours of theirs' order or mine's.
struct Decision {
    const PageItem* item = nullptr;
    double dy = 0;
    Uuid page;
    bool byTheirs = false;

    PageItem made(double more = 0) const {
        const double by = dy + more;
        if (by == 0 || !std::isfinite(by)) return *item;
        return item->shifted(by, -std::numeric_limits<double>::infinity());
    }
};

// Whether a note or stroke differs from its base version only by the tutor turn that read
// it: the tutor read it on that side, while it was unread in base.
bool onlyRead(const PageItem& item, uint64_t baseContent) {
    if (item.block()) return false;
    PageItem unread = item;
    bool read = std::visit([](auto& x) { return std::exchange(x.turn, std::nullopt).has_value(); }, unread.value);
    return read && unread.contentHash() == baseContent;
}

class Merger {
public:
    Merger(const NotebookPrint& base, const Notebook& theirs, const Notebook& mine)
        : base_(base), theirs_{theirs}, mine_{mine} {
        for (const auto& p : base.pages) basePages_.emplace(p.id, &p);
    }

    NotebookMerge run() {
        decideItems();
        NotebookMerge out{{}, std::move(clashes_)};
        Notebook& nb = out.merged;
        nb.id = mine_.nb.id;
        for (const NotebookField& f : notebookFields) f.take(nb, mine_.nb);
        nb.pages = mergedPages();
        mergeFields(nb, out.clashes);
        nb.turns = mergedTurns(nb.pages);
        nb.lastPage = pageIndexIn(nb.pages, mine_.nb, mine_.nb.lastPage);
        nb.updated = std::max(theirs_.nb.updated, mine_.nb.updated);
        out.mineSide = mineSide(out.clashes);
        return out;
    }

private:
    const NotebookPrint& base_;
    ById<NotebookPrint::PagePrint> basePages_;
    Side theirs_;
    Side mine_;
    std::unordered_map<Uuid, Decision, UuidHash> decided_;  // only items the merge keeps
    std::vector<Uuid> clashes_;

    const Uuid& basePage(const ItemPrint& b) const { return base_.pages[b.page].id; }

    void keep(const Uuid& id, const Side& side, const ItemPrint& at, const PageItem& item, double dy = 0) {
        decided_[id] = Decision{&item, dy, side.pageOf(at), &side == &theirs_};
    }

    // Walks the ids of base, theirs and mine together (each print is sorted by id).
    void decideItems() {
        const auto& b = base_.items;
        const auto& t = theirs_.print.items;
        const auto& m = mine_.print.items;
        size_t i = 0, j = 0, k = 0;
        while (i < b.size() || j < t.size() || k < m.size()) {
            const Uuid* least = nullptr;
            for (const ItemPrint* p : {i < b.size() ? &b[i] : nullptr, j < t.size() ? &t[j] : nullptr,
                                       k < m.size() ? &m[k] : nullptr})
                if (p && (!least || p->id < *least)) least = &p->id;
            const Uuid id = *least;
            const ItemPrint* bi = i < b.size() && b[i].id == id ? &b[i++] : nullptr;
            const ItemPrint* ti = j < t.size() && t[j].id == id ? &t[j++] : nullptr;
            const ItemPrint* mi = k < m.size() && m[k].id == id ? &m[k++] : nullptr;
            decide(id, bi, ti, mi);
        }
    }

    void decide(const Uuid& id, const ItemPrint* b, const ItemPrint* t, const ItemPrint* m) {
        if (t && m) return decideBoth(id, b, *t, *m);
        if (!b) {  // added on one side
            if (t) keep(id, theirs_, *t, theirs_.itemAt(*t));
            if (m) keep(id, mine_, *m, mine_.itemAt(*m));
            return;
        }
        // Removed on one side (or both): it goes, unless the other side changed it.
        const Side* other = t ? &theirs_ : m ? &mine_ : nullptr;
        const ItemPrint* o = t ? t : m;
        if (!other || o->content == b->content || other->shapeOf(*o) == b->shape) return;
        keep(id, *other, *o, other->itemAt(*o));
        clashes_.push_back(id);
    }

    void decideBoth(const Uuid& id, const ItemPrint* b, const ItemPrint& t, const ItemPrint& m) {
        const PageItem& ti = theirs_.itemAt(t);
        const PageItem& mi = mine_.itemAt(m);
        // Where it lies: on mine's page, unless only theirs moved it to another.
        bool theirsMovedPage = b && theirs_.pageOf(t) != basePage(*b) && mine_.pageOf(m) == basePage(*b);
        const Side& placer = theirsMovedPage ? theirs_ : mine_;
        const ItemPrint& at = theirsMovedPage ? t : m;
        auto take = [&](const PageItem& item, double dy) { keep(id, placer, at, item, dy); };
        if (!b) {  // both added it: the same item, or a clash
            take(t.content == m.content ? mi : ti, 0);
            if (t.content != m.content) clashes_.push_back(id);
            return;
        }
        bool theirsChanged = t.content != b->content;
        bool mineChanged = m.content != b->content;
        if (!theirsChanged || t.content == m.content) return take(mi, 0);
        if (!mineChanged) return take(ti, 0);
        // Both changed it. A move down the page adds to the other side's change.
        const uint64_t theirShape = theirs_.shapeOf(t), myShape = mine_.shapeOf(m);
        if (theirShape == b->shape) return take(mi, theirs_.topOf(t) - b->top);
        if (myShape == b->shape || theirShape == myShape) return take(ti, mine_.topOf(m) - b->top);
        // One side's tutor reading it yields to the other side's change (an edited note is
        // new writing, unread again).
        if (onlyRead(ti, b->content)) return take(mi, 0);
        if (onlyRead(mi, b->content)) return take(ti, 0);
        take(ti, 0);
        clashes_.push_back(id);
    }

    // Mine's versions of the clashing items the merge took from theirs, page by page of mine's.
    std::vector<Page> mineSide(const std::vector<Uuid>& clashes) const {
        std::unordered_map<Uuid, bool, UuidHash> lost;
        for (const Uuid& id : clashes) {
            const ItemPrint* m = mine_.print.item(id);
            if (!m) continue;  // mine removed it: nothing of mine's to keep
            auto it = decided_.find(id);
            if (it == decided_.end() || it->second.item != &mine_.itemAt(*m)) lost[id] = true;
        }
        std::vector<Page> out;
        if (lost.empty()) return out;
        for (const Page& page : mine_.nb.pages) {
            Page side{page.id, {}, std::nullopt};
            for (const PageItem& item : page.items)
                if (lost.count(item.id())) side.items.push_back(item);
            if (!side.items.empty()) out.push_back(std::move(side));
        }
        return out;
    }

    // A decision's item placed on `page`, or null.
    const Decision* decidedOn(const PageItem& item, const Uuid& page) const {
        auto it = decided_.find(item.id());
        return it != decided_.end() && it->second.page == page ? &it->second : nullptr;
    }

    // The page's items: mine's order, and those placed by theirs after the item they
    // followed in theirs (the nearest one mine also places here), in theirs' order. Those
    // move down as far as that item did from where theirs has it: a note the learner is
    // typing pushes what stands below it down the page, and what theirs wrote there must
    // keep its place among what it followed rather than land on it.
    std::vector<PageItem> pageItems(const Uuid& page, const Page* inTheirs, const Page* inMine) const {
        std::vector<PageItem> out;
        struct Placed {
            const Decision* decision;
            double dy;
        };
        std::map<size_t, std::vector<Placed>> after;  // mine's place + 1 -> theirs'
        std::unordered_map<Uuid, size_t, UuidHash> mineAt;
        std::vector<const Decision*> mineOrder;
        if (inMine) {
            for (const PageItem& item : inMine->items) {
                const Decision* d = decidedOn(item, page);
                if (!d || d->byTheirs) continue;
                mineAt[item.id()] = mineOrder.size() + 1;
                mineOrder.push_back(d);
            }
        }
        if (inTheirs) {
            size_t cursor = 0;
            const PageItem* followed = nullptr;  // theirs' version of mine's item at cursor
            for (const PageItem& item : inTheirs->items) {
                if (auto it = mineAt.find(item.id()); it != mineAt.end()) {
                    cursor = it->second;
                    followed = &item;
                } else if (const Decision* d = decidedOn(item, page); d && d->byTheirs) {
                    double moved = 0;
                    if (followed) {
                        const Decision& anchor = *mineOrder[cursor - 1];
                        moved = anchor.item->top() + anchor.dy - followed->top();
                    }
                    after[cursor].push_back({d, std::isfinite(moved) ? moved : 0});
                }
            }
        }
        size_t count = mineOrder.size();
        for (const auto& [place, list] : after) count += list.size();
        out.reserve(count);
        auto emitAfter = [&](size_t place) {
            if (auto it = after.find(place); it != after.end())
                for (const Placed& p : it->second) out.push_back(p.decision->made(p.dy));
        };
        emitAfter(0);
        for (size_t i = 0; i < mineOrder.size(); ++i) {
            out.push_back(mineOrder[i]->made());
            emitAfter(i + 1);
        }
        return out;
    }

    // A page one side removed stays only while the merge keeps an item on it.
    std::optional<Page> mergedPage(const Uuid& id) const {
        const Page* t = theirs_.page(id);
        const Page* m = mine_.page(id);
        const auto* b = basePages_.count(id) ? basePages_.at(id) : nullptr;
        Page page{id, pageItems(id, t, m), std::nullopt};
        if ((!t || !m) && b && page.items.empty()) return std::nullopt;
        if (t && m) page.carry = b && t->carry == b->carry ? m->carry : t->carry;
        else page.carry = m ? m->carry : t->carry;
        return page;
    }

    // Mine's pages in mine's order; a page only theirs has comes after the page it
    // followed in theirs.
    std::vector<Page> mergedPages() const {
        std::vector<Page> out;
        std::map<Uuid, std::vector<Page>> after;  // a page of mine's -> theirs' pages after it
        std::vector<Page> front;
        const Uuid* cursor = nullptr;
        for (const Page& p : theirs_.nb.pages) {
            if (mine_.page(p.id)) {
                cursor = &p.id;
                continue;
            }
            if (std::optional<Page> page = mergedPage(p.id)) (cursor ? after[*cursor] : front).push_back(std::move(*page));
        }
        auto emitAfter = [&](std::vector<Page>& list) {
            for (Page& p : list) out.push_back(std::move(p));
        };
        emitAfter(front);
        for (const Page& p : mine_.nb.pages) {
            if (std::optional<Page> page = mergedPage(p.id)) out.push_back(std::move(*page));
            if (auto it = after.find(p.id); it != after.end()) emitAfter(it->second);
        }
        if (out.empty())
            if (std::optional<Uuid> kept = lonePage()) out.push_back(Page{*kept, {}, std::nullopt});
        return out;
    }

    // The page a notebook keeps when the merge would leave it none: the first of base's pages
    // either side still has, so that the merge on each side keeps the same page; failing
    // that, mine's first, else theirs'.
    std::optional<Uuid> lonePage() const {
        for (const auto& p : base_.pages)
            if (theirs_.page(p.id) || mine_.page(p.id)) return p.id;
        for (const Notebook* side : {&mine_.nb, &theirs_.nb})
            if (!side->pages.empty()) return side->pages.front().id;
        return std::nullopt;
    }

    void mergeFields(Notebook& nb, std::vector<Uuid>& clashes) const {
        for (size_t i = 0; i < notebookFields.size(); ++i) {
            const NotebookField& f = notebookFields[i];
            uint64_t t = theirs_.print.fields[i];
            uint64_t m = mine_.print.fields[i];
            uint64_t b = i < base_.fields.size() ? base_.fields[i] : m;
            if (t == b || t == m) continue;
            f.take(nb, theirs_.nb);
            if (m != b && f.learnersWriting) clashes.push_back(nb.id);
        }
    }

    // A page index of `from` as an index into `pages` (by the page's id); kept, within
    // bounds, when that page is gone.
    static int64_t pageIndexIn(const std::vector<Page>& pages, const Notebook& from, int64_t index) {
        int64_t last = std::max<int64_t>(0, int64_t(pages.size()) - 1);
        if (index < 0 || index >= int64_t(from.pages.size())) return std::clamp<int64_t>(index, 0, last);
        const Uuid& id = from.pages[size_t(index)].id;
        for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i].id == id) return int64_t(i);
        return std::clamp<int64_t>(index, 0, last);
    }

    // Turns by date and content: one both sides hold stays; one only a side holds stays
    // when base lacked it (that side wrote it, or changed it), else the other side dropped
    // or changed it away. Both sides' versions of a turn stay when both changed it.
    std::vector<Turn> mergedTurns(const std::vector<Page>& pages) const {
        std::vector<Turn> out;
        auto add = [&](const Side& side, const Side& other, bool both) {
            for (const Turn& turn : side.nb.turns) {
                NotebookPrint::TurnPrint key{turn.at, NotebookPrint::turnHash(turn)};
                bool otherHolds = other.print.holdsTurn(key);
                if (otherHolds ? both : !base_.holdsTurn(key)) {
                    out.push_back(turn);
                    out.back().page = pageIndexIn(pages, side.nb, turn.page);
                }
            }
        };
        add(mine_, theirs_, true);
        add(theirs_, mine_, false);
        std::stable_sort(out.begin(), out.end(), [](const Turn& a, const Turn& b) { return a.at < b.at; });
        return out;
    }
};

}  // namespace

NotebookMerge NotebookMerge::of(const NotebookPrint& base, const Notebook& theirs, const Notebook& mine) {
    return Merger(base, theirs, mine).run();
}

}  // namespace nolby
