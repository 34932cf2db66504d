#include "notebook/VersionTrail.h"

#include <algorithm>
#include <optional>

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

const NotebookPrint& VersionTrail::Version::printed() const {
    if (!print) {
        print = std::make_shared<const NotebookPrint>(NotebookPrint::of(*unprinted));
        unprinted.reset();
    }
    return *print;
}

void VersionTrail::add(std::shared_ptr<const NotebookPrint> print, Revision revision) {
    if (!versions_.empty()) {
        const Version& last = versions_.back();
        const bool samePrint = last.printed() == *print;
        if (samePrint && last.revision.id == revision.id) return;
        if (samePrint) print = last.print;  // one print for both
    }
    ever_.insert(revision.id);
    versions_.push_back({std::move(revision), std::move(print), nullptr});
    bound();
}

void VersionTrail::add(std::shared_ptr<const Notebook> unprinted, Revision revision) {
    ever_.insert(revision.id);
    versions_.push_back({std::move(revision), nullptr, std::move(unprinted)});
    bound();
}

void VersionTrail::printed(const Uuid& revision, std::shared_ptr<const NotebookPrint> print) {
    for (Version& v : versions_)
        if (v.revision.id == revision && !v.print) {
            v.print = std::move(print);
            v.unprinted.reset();
            return;
        }
}

void VersionTrail::bound() {
    // A print takes some fifty bytes an item: of a notebook of many thousands, fewer are held.
    const auto weight = [](const Version& v) {
        if (v.print) return v.print->items.size();
        size_t items = 0;
        for (const Page& page : v.unprinted->pages) items += page.items.size();
        return items;
    };
    size_t held = 0;
    for (const Version& v : versions_) held += weight(v);
    while (versions_.size() > kept_ || (versions_.size() > keptOfLarge && held > heldItems)) {
        held -= weight(versions_.front());
        versions_.pop_front();
    }
}

const VersionTrail::Version* VersionTrail::latest() const { return versions_.empty() ? nullptr : &versions_.back(); }

VersionTrail::Arrival VersionTrail::madeFrom(size_t k) const {
    print(k);
    return {Arrival::Kind::descends, versions_[k].print};
}

VersionTrail::Arrival VersionTrail::arrival(const NotebookPrint& theirs, const Revision& revision) const {
    if (versions_.empty() || theirs.id != print(versions_.size() - 1).id) return {Arrival::Kind::unrelated};
    if (std::optional<Arrival> known = byRevision(theirs, revision)) return *known;
    return byContent(theirs);
}

std::optional<VersionTrail::Arrival> VersionTrail::byRevision(const NotebookPrint& t, const Revision& r) const {
    using Kind = Arrival::Kind;
    const size_t n = versions_.size();
    // Its own revision known: that version (as this run knew it: the latest, or put back),
    // or that version changed by a program that kept the revision.
    std::optional<size_t> own;
    for (size_t k = n; k-- > 0;) {
        if (versions_[k].revision.id != r.id) continue;
        if (print(k) == t) return k == n - 1 ? madeFrom(k) : Arrival{Kind::older};
        if (!own) own = k;
    }
    if (own) return madeFrom(*own);
    // A version from before any this run still holds: one it knew once, or one a version it
    // holds was made from.
    if (ever_.count(r.id)) return Arrival{Kind::older};
    for (const Version& v : versions_)
        if (v.revision.descendsFrom(r.id)) return Arrival{Kind::older};
    // The newest known versions it was made from: of two, one made from the other, the later.
    std::vector<size_t> heads;
    for (size_t k = n; k-- > 0;) {
        if (!r.descendsFrom(versions_[k].revision.id)) continue;
        const auto later = [&](size_t h) { return versions_[h].revision.descendsFrom(versions_[k].revision.id); };
        if (std::none_of(heads.begin(), heads.end(), later)) heads.push_back(k);
    }
    std::erase_if(heads, [&](size_t h) {
        return std::any_of(heads.begin(), heads.end(),
                           [&](size_t o) { return versions_[o].revision.descendsFrom(versions_[h].revision.id); });
    });
    if (heads.size() == 1) return madeFrom(heads.front());
    if (heads.size() > 1) return mergedBase(heads);
    if (std::any_of(r.ancestors.begin(), r.ancestors.end(), [&](const Uuid& a) { return ever_.count(a) > 0; }))
        return Arrival{Kind::older};
    return std::nullopt;
}

// Made from several known versions made apart (a merge of both sides, on either machine):
// no one of them is what both sides share, each lacks what the others added or removed.
// The base is what they hold together, as a merge of them against the newest version they
// were all made from would hold it.
VersionTrail::Arrival VersionTrail::mergedBase(const std::vector<size_t>& heads) const {
    std::optional<size_t> common;
    for (size_t k = versions_.size(); k-- > 0 && !common;)
        if (std::all_of(heads.begin(), heads.end(),
                        [&](size_t h) { return versions_[h].revision.descendsFrom(versions_[k].revision.id); }))
            common = k;
    std::vector<const NotebookPrint*> prints;
    for (size_t h : heads) prints.push_back(&print(h));
    return {Arrival::Kind::descends, std::make_shared<const NotebookPrint>(
                                         NotebookPrint::together(prints, common ? &print(*common) : nullptr))};
}

VersionTrail::Arrival VersionTrail::byContent(const NotebookPrint& t) const {
    using Kind = Arrival::Kind;
    if (t == print(versions_.size() - 1)) return madeFrom(versions_.size() - 1);
    for (const Version& known : versions_)
        if (t == known.printed()) return {Kind::older};
    for (size_t k = versions_.size(); k-- > 0;)
        if (cameFrom(t, k)) return madeFrom(k);
    const bool shares = std::any_of(versions_.begin(), versions_.end(), [&](const Version& known) {
        return anyPart(known.printed(), [&](const Part& part) { return holds(t, part); });
    });
    if (!shares) return {Kind::unrelated};
    // It removed something (or lacks a removal this run made): its date says which version it
    // was made from, the newest saved no later than it, of those whose writing it holds all
    // (what the version added since the oldest known, and what it changed as it changed it:
    // a file that lacks either was not made from it, or changed it again, and then only an
    // older base keeps both sides' change). Wrong only where the file's clock runs ahead:
    // then what this run removed since may come back, but nothing is lost.
    for (size_t k = versions_.size(); k-- > 0;)
        if (print(k).updated <= t.updated && holdsAdditionsUpTo(t, k) && (k == 0 || holdsChangesOf(t, print(0), print(k))))
            return madeFrom(k);
    return {Kind::older};
}

// Whether `t` holds every part version k holds that the oldest known did not: what this run
// added and kept, up to that version.
bool VersionTrail::holdsAdditionsUpTo(const NotebookPrint& t, size_t k) const {
    return !anyPart(print(k), [&](const Part& part) { return !holds(t, part) && !holds(print(0), part); });
}

// Whether any part of version k held by `t` is in none of the older known versions.
bool VersionTrail::holdsFirstOf(const NotebookPrint& t, size_t k) const {
    return anyPart(print(k), [&](const Part& part) {
        if (!holds(t, part)) return false;
        for (size_t j = 0; j < k; ++j)
            if (holds(print(j), part)) return false;
        return true;
    });
}

// Whether `t` holds all of version k, none that it dropped of an older one, what it changed
// of the one before as it changed it, and is no older. A version that only retitled the
// notebook or rewrote a note adds no part, so without the last check a file made from the
// version before it would pass for one made from it, and the merge would take that change
// back as if the file had made it.
bool VersionTrail::holdsAllOf(const NotebookPrint& t, size_t k) const {
    const Print& v = print(k);
    if (t.updated < v.updated) return false;
    if (anyPart(v, [&](const Part& part) { return !holds(t, part); })) return false;
    for (size_t j = 0; j < k; ++j)
        if (anyPart(print(j), [&](const Part& part) { return !holds(v, part) && holds(t, part); })) return false;
    return k == 0 || holdsChangesOf(t, print(k - 1), v);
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

}  // namespace nolby
