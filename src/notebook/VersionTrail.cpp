#include "notebook/VersionTrail.h"

#include <algorithm>

namespace nolby {

namespace {

using Print = NotebookPrint;

// A page or item (by id) or a turn (by date) of a version.
struct Part {
    enum Kind { page, item, turn } kind;
    Uuid id;
    Date at;
};

bool holds(const Print& p, const Part& part) {
    switch (part.kind) {
    case Part::page: return p.holdsPage(part.id);
    case Part::item: return p.item(part.id) != nullptr;
    case Part::turn: break;
    }
    auto it = std::lower_bound(p.turns.begin(), p.turns.end(), part.at,
                               [](const Print::TurnPrint& a, Date b) { return a.at < b; });
    return it != p.turns.end() && it->at == part.at;
}

// Whether `f` is true of any part of `p`.
template <class F>
bool anyPart(const Print& p, F f) {
    return std::any_of(p.pages.begin(), p.pages.end(), [&](const auto& x) { return f(Part{Part::page, x.id, {}}); }) ||
           std::any_of(p.items.begin(), p.items.end(), [&](const auto& x) { return f(Part{Part::item, x.id, {}}); }) ||
           std::any_of(p.turns.begin(), p.turns.end(), [&](const auto& x) { return f(Part{Part::turn, {}, x.at}); });
}

}  // namespace

void VersionTrail::add(NotebookPrint print) {
    if (!prints_.empty() && prints_.back() == print) return;
    prints_.push_back(std::move(print));
    while (prints_.size() > kept_) prints_.pop_front();
}

// Whether any part of prints_[k] held by `t` is in none of the older known versions.
bool VersionTrail::holdsFirstOf(const NotebookPrint& t, size_t k) const {
    return anyPart(prints_[k], [&](const Part& part) {
        if (!holds(t, part)) return false;
        for (size_t j = 0; j < k; ++j)
            if (holds(prints_[j], part)) return false;
        return true;
    });
}

// Whether `t` holds all of prints_[k], none that it dropped of an older one, what it changed
// of the one before as it changed it, and is no older. A version that only retitled the
// notebook or rewrote a note adds no part, so without the last check a file made from the
// version before it would pass for one made from it, and the merge would take that change
// back as if the file had made it.
bool VersionTrail::holdsAllOf(const NotebookPrint& t, size_t k) const {
    const Print& v = prints_[k];
    if (t.updated < v.updated) return false;
    if (anyPart(v, [&](const Part& part) { return !holds(t, part); })) return false;
    for (size_t j = 0; j < k; ++j)
        if (anyPart(prints_[j], [&](const Part& part) { return !holds(v, part) && holds(t, part); })) return false;
    return k == 0 || holdsChangesOf(t, prints_[k - 1], v);
}

// Whether every field and item `v` changed of `before` is in `t` as `v` has it.
bool VersionTrail::holdsChangesOf(const NotebookPrint& t, const NotebookPrint& before, const NotebookPrint& v) {
    if (t.fields.size() != v.fields.size() || before.fields.size() != v.fields.size()) return false;
    for (size_t i = 0; i < v.fields.size(); ++i)
        if (v.fields[i] != before.fields[i] && t.fields[i] != v.fields[i]) return false;
    return std::all_of(v.items.begin(), v.items.end(), [&](const Print::ItemPrint& item) {
        const Print::ItemPrint* was = before.item(item.id);
        if (!was || was->content == item.content) return true;
        const Print::ItemPrint* now = t.item(item.id);
        return now && now->content == item.content;
    });
}

bool VersionTrail::cameFrom(const NotebookPrint& t, size_t k) const {
    return (k > 0 && holdsFirstOf(t, k)) || holdsAllOf(t, k);
}

const NotebookPrint* VersionTrail::latest() const { return prints_.empty() ? nullptr : &prints_.back(); }

VersionTrail::Arrival VersionTrail::arrival(const Notebook& theirs) const {
    if (prints_.empty() || theirs.id != prints_.back().id) return {Arrival::Kind::unrelated};
    return arrival(Print::contentOf(theirs));
}

VersionTrail::Arrival VersionTrail::arrival(const NotebookPrint& t) const {
    using Kind = Arrival::Kind;
    if (prints_.empty() || t.id != prints_.back().id) return {Kind::unrelated};
    if (t == prints_.back()) return {Kind::descends, &prints_.back()};
    for (const Print& known : prints_)
        if (t == known) return {Kind::older};
    for (size_t k = prints_.size(); k-- > 0;)
        if (cameFrom(t, k)) return {Kind::descends, &prints_[k]};
    bool shares = std::any_of(prints_.begin(), prints_.end(), [&](const Print& known) {
        return anyPart(known, [&](const Part& part) { return holds(t, part); });
    });
    return {shares ? Kind::older : Kind::unrelated};
}

}  // namespace nolby
