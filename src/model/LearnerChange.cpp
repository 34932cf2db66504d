#include "model/LearnerChange.h"

#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

namespace nolby {

namespace {

// Stroke samples are 32-bit: moving one by a whole amount rounds each sample on its own.
constexpr double kSampleSlack = 2e-3;

// One version of an item: on the step's page (no page) or on another.
struct At {
    const PageItem* item = nullptr;
    std::optional<Uuid> page;
    explicit operator bool() const { return item != nullptr; }
    bool onStepsPage() const { return item && !page; }
};

using Index = std::map<Uuid, At>;

void indexPage(Index& index, const std::vector<PageItem>& items) {
    for (const PageItem& item : items) index.emplace(item.id(), At{&item, std::nullopt});
}

void indexElsewhere(Index& index, const std::map<Uuid, LearnerChange::Placed>& elsewhere) {
    for (const auto& [id, placed] : elsewhere) index.emplace(id, At{&placed.item, placed.page});
}

// What the step left, by id: where it stands elsewhere, else as changed, else as before
// unless it went.
Index indexLeft(const std::vector<PageItem>& before, const LearnerChange::Left& left) {
    Index index;
    indexElsewhere(index, left.elsewhere);
    indexPage(index, left.changed);
    for (const PageItem& item : before)
        if (!left.gone.count(item.id())) index.emplace(item.id(), At{&item, std::nullopt});
    return index;
}

At find(const Index& index, const Uuid& id) {
    auto it = index.find(id);
    return it != index.end() ? it->second : At{};
}

// The item with the tutor's marks of `now` on it.
PageItem withMarksOf(PageItem item, const PageItem& now) {
    if (item.value.index() != now.value.index()) return item;
    std::visit(
        [&](auto& x) {
            using T = std::decay_t<decltype(x)>;
            const T& n = std::get<T>(now.value);
            if (n.turn) x.turn = n.turn;
            if constexpr (std::is_same_v<T, BlockItem>)
                if (n.image) x.image = n.image;
        },
        item.value);
    return item;
}

// A copy moved down by `by`; a ring around words above the note stays on them.
PageItem moved(const PageItem& item, double by) { return by == 0 ? item : item.shifted(by, item.top()); }

bool sameSample(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

PageItem LearnerChange::learnersPart(PageItem item) {
    std::visit(
        [](auto& x) {
            x.turn.reset();
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, BlockItem>) x.image.reset();
        },
        item.value);
    return item;
}

std::optional<double> LearnerChange::movedBy(const PageItem& fromItem, const PageItem& toItem) {
    if (fromItem == toItem) return 0.0;
    if (fromItem.value.index() != toItem.value.index()) return std::nullopt;
    const PageItem from = learnersPart(fromItem), to = learnersPart(toItem);
    if (from == to) return 0.0;
    const double dy = to.top() - from.top();
    if (!std::isfinite(dy)) return std::nullopt;
    const auto near = [&](double a, double b) { return std::fabs(a - b - dy) <= kSampleSlack; };
    // Everything but the place compared, the place put back as `from` has it.
    if (const TextItem* f = from.text()) {
        TextItem t = *to.text();
        t.y = f->y;
        if (t.anchor && f->anchor && t.anchor->x == f->anchor->x && t.anchor->w == f->anchor->w && t.anchor->h == f->anchor->h &&
            near(t.anchor->y, f->anchor->y))
            t.anchor = f->anchor;
        return t == *f ? std::optional<double>(dy) : std::nullopt;
    }
    if (const StrokeItem* f = from.stroke()) {
        StrokeItem t = *to.stroke();
        if (t.pts.size() != f->pts.size()) return std::nullopt;
        for (size_t i = 0; i < t.pts.size(); ++i)
            if (i % 3 == 1 ? !near(t.pts[i], f->pts[i]) : !sameSample(t.pts[i], f->pts[i])) return std::nullopt;
        t.pts = f->pts;
        StrokeItem g = *f;
        t.pts.clear();
        g.pts.clear();
        return t == g ? std::optional<double>(dy) : std::nullopt;
    }
    const BlockItem* f = from.block();
    BlockItem t = *to.block();
    if (t.box && f->box) {
        if (t.box->x != f->box->x || t.box->w != f->box->w || t.box->h != f->box->h || !near(t.box->y, f->box->y))
            return std::nullopt;
        t.box = f->box;
    } else {
        t.y = f->y;
    }
    return t == *f ? std::optional<double>(dy) : std::nullopt;
}

LearnerChange::Left LearnerChange::Left::of(const std::vector<PageItem>& before, const std::vector<PageItem>& page,
                                            std::map<Uuid, Placed> elsewhere) {
    Left left;
    left.elsewhere = std::move(elsewhere);
    std::map<Uuid, const PageItem*> was;
    for (const PageItem& item : before) was.emplace(item.id(), &item);
    std::set<Uuid> standing;
    for (const PageItem& item : page) {
        standing.insert(item.id());
        auto it = was.find(item.id());
        if (it == was.end() || !(*it->second == item)) left.changed.push_back(item);
    }
    for (const PageItem& item : before)
        if (!standing.count(item.id())) left.gone.insert(item.id());
    return left;
}

LearnerChange::Undone LearnerChange::undo(const std::vector<PageItem>& before, const Left* after,
                                          const std::vector<Uuid>& added, const Now& now) {
    Index nowAt;
    indexPage(nowAt, now.items);
    indexElsewhere(nowAt, now.elsewhere);
    const Index afterAt = after ? indexLeft(before, *after) : nowAt;

    Undone out;
    std::set<Uuid> wasBefore;
    // What goes onto the page for an item of `before`; none: nothing there.
    const auto decide = [&](const PageItem& t) -> std::optional<PageItem> {
        const At b = find(afterAt, t.id()), m = find(nowAt, t.id());
        const auto stays = [&]() -> std::optional<PageItem> {
            return m.onStepsPage() ? std::optional<PageItem>(*m.item) : std::nullopt;
        };
        if (!b) return m ? stays() : std::optional<PageItem>(t);  // the step removed it: back
        if (b.onStepsPage() && (*b.item == t || learnersPart(t) == learnersPart(*b.item))) return stays();  // not the step's
        const bool stepOnlyMoved = movedBy(t, *b.item).has_value();
        if (!m) {
            if (!stepOnlyMoved) out.held.push_back(t.id());
            return std::nullopt;
        }
        // Unchanged since, or only moved (page flow, on its page or onto another): back where
        // it stood. What others wrote above it since is kept clear of afterwards, as it is of
        // everything the step takes back.
        if (movedBy(*b.item, *m.item)) return withMarksOf(t, *m.item);
        if (stepOnlyMoved) {
            // Changed since, and the step had only moved it: the change stays, where the step
            // found it. A move on another page means nothing on this one.
            const bool here = b.onStepsPage() && m.onStepsPage();
            const double back = here ? t.top() - b.item->top() : t.top() - m.item->top();
            return std::isfinite(back) ? moved(*m.item, back) : *m.item;
        }
        out.held.push_back(t.id());
        return stays();
    };

    std::vector<PageItem> placed;
    std::map<Uuid, size_t> placedAt;  // id -> place in `placed` + 1
    for (const PageItem& t : before) {
        wasBefore.insert(t.id());
        if (std::optional<PageItem> item = decide(t)) {
            placedAt[item->id()] = placed.size() + 1;
            placed.push_back(std::move(*item));
        }
    }
    // Whether an item not in `before` goes: the step's own, unchanged since but for moves.
    const std::set<Uuid> own(added.begin(), added.end());
    const auto takenBack = [&](const PageItem& m) {
        const At b = find(afterAt, m.id());
        if (!b || !own.count(m.id())) return false;
        if (movedBy(*b.item, m)) return true;
        out.held.push_back(m.id());
        return false;
    };
    std::map<size_t, std::vector<const PageItem*>> following;  // place + 1 in `placed` -> now's others after it
    size_t cursor = 0;
    for (const PageItem& m : now.items) {
        if (auto it = placedAt.find(m.id()); it != placedAt.end()) {
            cursor = it->second;
            continue;
        }
        if (wasBefore.count(m.id()) || takenBack(m)) continue;
        following[cursor].push_back(&m);
    }
    for (const auto& [id, p] : now.elsewhere)
        if (!wasBefore.count(id) && takenBack(p.item)) out.offOtherPages.insert(id);

    out.items.reserve(placed.size() + now.items.size());
    const auto emit = [&](size_t place) {
        if (auto it = following.find(place); it != following.end())
            for (const PageItem* item : it->second) out.items.push_back(*item);
    };
    emit(0);
    for (size_t i = 0; i < placed.size(); ++i) {
        out.items.push_back(std::move(placed[i]));
        emit(i + 1);
    }
    return out;
}

}  // namespace nolby
