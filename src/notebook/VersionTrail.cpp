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

const NotebookPrint* VersionTrail::latest() const { return prints_.empty() ? nullptr : &prints_.back(); }

VersionTrail::Arrival VersionTrail::arrival(const Notebook& theirs) const {
    using Kind = Arrival::Kind;
    if (prints_.empty() || theirs.id != prints_.back().id) return {Kind::unrelated};
    const Print t = Print::of(theirs);
    if (t == prints_.back()) return {Kind::descends, &prints_.back()};
    for (const Print& known : prints_)
        if (t == known) return {Kind::older};
    // The newest version theirs holds something of that first appeared in it.
    for (size_t k = prints_.size(); k-- > 1;) {
        bool evident = anyPart(prints_[k], [&](const Part& part) {
            if (!holds(t, part)) return false;
            for (size_t j = 0; j < k; ++j)
                if (holds(prints_[j], part)) return false;
            return true;
        });
        if (evident) return {Kind::descends, &prints_[k]};
    }
    const Print& oldest = prints_.front();
    bool removedNothing = !anyPart(oldest, [&](const Part& part) { return !holds(t, part); });
    if (removedNothing) return {Kind::descends, &oldest};
    bool shares = std::any_of(prints_.begin(), prints_.end(), [&](const Print& known) {
        return anyPart(known, [&](const Part& part) { return holds(t, part); });
    });
    return {shares ? Kind::older : Kind::unrelated};
}

}  // namespace nolby
