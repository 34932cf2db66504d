#pragma once
// Two machines writing one notebook through a sync tool, driven by a stream of choices. Each
// side edits its copy (adds, changes, moves and removes notes, moves them between pages,
// adds and removes pages, adds turns), on a clock of its own (one may run far behind),
// writes it (a run of writes, of which the sync tool may bring any one across), and takes in
// what the other wrote: its base found by what the side knows of the file (KnownVersions),
// merged as the open notebook merges (NotebookMerge), the learner's copy kept where they
// clash or the arrival is taken whole.
//
// Every edit is recorded with what its side had seen, so after every arrival the outcome is
// checked against the two sides' histories together: nothing either side added and neither
// removed is missing (from the notebook, or from a copy kept on either side); no turn is held
// twice (a page added or removed before it moves it, it does not change it); and nothing a
// side removed is back unless the other side changed it meanwhile (then a clash keeps both).
// The last holds with revisions (every side the app), and every arrival is then found made
// from a version its side knew; without (the files pass through an older build, which drops
// them), inference may bring a removal back, never lose writing.
//
// No test framework here: the fuzz target runs the same machines.

#include "notebook/KnownVersions.h"
#include "notebook/NotebookFile.h"
#include "notebook/NotebookMerge.h"
#include "notebook/NotebookPrint.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace nolby::test {

class TwoMachines {
public:
    // A number below `n` (n > 0).
    using Choose = std::function<size_t(size_t n)>;
    struct Options {
        bool revisions = true;
        int steps = 60;
    };

    TwoMachines(Choose choose, Options options) : choose_(std::move(choose)), options_(options) {
        Notebook start;
        start.title = "Tides";
        start.updated = dateFromReference(1000);
        start.pages = {Page{}, Page{}};
        const Revision first{Uuid::random(), {}};
        for (int s = 0; s < 2; ++s) {
            Machine& m = machines_[s];
            m.side = s;
            m.working = start;
            m.known = KnownVersions::make();
            DiskVersion read = DiskVersion::written(Files::Stamp{}, "");
            read.revision = first;
            m.known->setDisk(read);
            m.known->begin(start);
        }
        // One may run far behind the other, or ahead.
        machines_[1].clock = double(choose_(3)) * 1e6;
    }

    // Runs every step; the first broken promise, or empty.
    std::string run() {
        for (int step = 0; step < options_.steps && failure_.empty(); ++step) {
            Machine& m = machines_[choose_(2)];
            switch (choose_(8)) {
            case 0: case 1: case 2: case 3: edit(m); break;
            case 4: case 5: write(m); break;
            default: deliver(m, machines_[1 - m.side]); break;
            }
        }
        // Both take what the other wrote last.
        for (Machine& m : machines_) write(m);
        for (Machine& m : machines_)
            if (failure_.empty()) deliver(m, machines_[1 - m.side], true);
        return failure_;
    }

    int arrivals() const { return arrivals_; }

private:
    struct Event {
        enum Kind { add, change, remove, turn } kind;
        Uuid item;
        Date at;
        std::set<int> seen;  // for a removal: the events its side had then
    };
    struct Version {
        Notebook nb;
        Revision revision;
        std::set<int> history;
    };
    struct Machine {
        int side = 0;
        double clock = 0;
        Notebook working;
        std::set<int> history;
        std::shared_ptr<KnownVersions> known;
        std::vector<Version> written;   // not yet taken by the other side
        std::vector<Notebook> copies;   // the learner's writing kept as copies
        int made = 0;
    };

    Choose choose_;
    Options options_;
    Machine machines_[2];
    std::vector<Event> events_;
    std::set<Uuid> clashed_;  // items a merge on either side found changed on both
    std::string failure_;
    int arrivals_ = 0;
    std::string story_;  // what happened, told with a failure

    static std::string describe(const Notebook& nb) {
        std::string out;
        for (size_t p = 0; p < nb.pages.size(); ++p) {
            out += p ? " | " : "";
            for (const PageItem& item : nb.pages[p].items)
                if (const TextItem* t = item.text()) out += t->text + " ";
        }
        for (const Turn& t : nb.turns) out += " t" + std::to_string(int64_t(referenceSeconds(t.at)) % 1000) + "p" + std::to_string(t.page);
        return out;
    }
    // A base, by the texts its notes had when written.
    std::string describe(const NotebookPrint& base) {
        std::string out = "[";
        for (const NotebookPrint::ItemPrint& item : base.items)
            out += (names_.count(item.id) ? names_[item.id] : "?") + "@" + std::to_string(item.page) + " ";
        return out + "]";
    }
    std::map<Uuid, std::string> names_;
    void tell(const Machine& m, const std::string& what) {
        for (const Page& p : m.working.pages)
            for (const PageItem& item : p.items)
                if (const TextItem* t = item.text()) names_[t->id] = t->text;
        story_ += "  " + std::to_string(m.side) + ": " + what + "  => " + describe(m.working) + "\n";
    }

    int record(Machine& m, Event e) {
        events_.push_back(std::move(e));
        m.history.insert(int(events_.size()) - 1);
        return int(events_.size()) - 1;
    }

    // Every (page, item) of the notebook.
    static std::vector<std::pair<size_t, size_t>> items(const Notebook& nb) {
        std::vector<std::pair<size_t, size_t>> out;
        for (size_t p = 0; p < nb.pages.size(); ++p)
            for (size_t i = 0; i < nb.pages[p].items.size(); ++i) out.emplace_back(p, i);
        return out;
    }

    void edit(Machine& m) {
        Notebook& nb = m.working;
        m.clock += 1 + double(choose_(5));
        nb.updated = dateFromReference(1000 + m.clock);
        const std::vector<std::pair<size_t, size_t>> all = items(nb);
        const auto textOf = [&](size_t p, size_t i) -> TextItem& {
            return std::get<TextItem>(nb.pages[p].items[i].value);
        };
        switch (all.empty() ? 0 : choose_(8)) {
        case 0:
        case 1: {  // a note of its own
            TextItem t;
            t.x = 20;
            t.y = 40 + 30 * double(choose_(20));
            t.width = 300;
            t.text = "m" + std::to_string(m.side) + "n" + std::to_string(m.made++);
            t.color = "ink";
            t.size = 17;
            Page& page = nb.pages[choose_(nb.pages.size())];
            page.items.insert(page.items.begin() + std::ptrdiff_t(choose_(page.items.size() + 1)), PageItem(t));
            record(m, {Event::add, t.id, {}, {}});
            tell(m, "adds " + t.text);
            return;
        }
        case 2: {  // a note rewritten
            auto [p, i] = all[choose_(all.size())];
            textOf(p, i).text += "'";
            record(m, {Event::change, textOf(p, i).id, {}, {}});
            tell(m, "rewrites " + textOf(p, i).text);
            return;
        }
        case 3: {  // moved down its page, as the page's flow moves it
            auto [p, i] = all[choose_(all.size())];
            textOf(p, i).y += 30;
            record(m, {Event::change, textOf(p, i).id, {}, {}});
            tell(m, "moves down " + textOf(p, i).text);
            return;
        }
        case 4: {  // moved to another page
            auto [p, i] = all[choose_(all.size())];
            PageItem item = nb.pages[p].items[i];
            nb.pages[p].items.erase(nb.pages[p].items.begin() + std::ptrdiff_t(i));
            Page& to = nb.pages[choose_(nb.pages.size())];
            to.items.insert(to.items.begin() + std::ptrdiff_t(choose_(to.items.size() + 1)), item);
            record(m, {Event::change, item.id(), {}, {}});
            tell(m, "moves to another page " + item.text()->text);
            return;
        }
        case 5: {  // erased
            auto [p, i] = all[choose_(all.size())];
            const Uuid id = nb.pages[p].items[i].id();
            const std::string text = nb.pages[p].items[i].text()->text;
            nb.pages[p].items.erase(nb.pages[p].items.begin() + std::ptrdiff_t(i));
            record(m, {Event::remove, id, {}, m.history});
            tell(m, "erases " + text);
            return;
        }
        case 6: {  // a page added, or one removed with what it holds
            if (choose_(2) == 0 || nb.pages.size() < 2) {
                nb.pages.insert(nb.pages.begin() + std::ptrdiff_t(choose_(nb.pages.size() + 1)), Page{});
                tell(m, "adds a page");
                return;
            }
            const size_t p = choose_(nb.pages.size());
            for (const PageItem& item : nb.pages[p].items) record(m, {Event::remove, item.id(), {}, m.history});
            nb.pages.erase(nb.pages.begin() + std::ptrdiff_t(p));
            tell(m, "removes page " + std::to_string(p));
            return;
        }
        default: {  // a tutor's turn
            Turn turn;
            turn.at = dateFromReference(1e8 * (m.side + 1) + m.made++);
            turn.reply = "turn";
            nb.turns.push_back(turn);
            record(m, {Event::turn, {}, turn.at, {}});
            tell(m, "a turn");
            return;
        }
        }
    }

    void write(Machine& m) {
        Revision revision = m.known->writing(std::make_shared<const Notebook>(m.working));
        m.written.push_back({m.working, std::move(revision), m.history});
        tell(m, "writes w" + std::to_string(m.written.size() - 1));
    }

    // The sync tool brings one of the versions `from` wrote (the last, with `last`) to `to`.
    void deliver(Machine& from, Machine& to, bool last = false) {
        if (from.written.empty()) return;
        const size_t i = last ? from.written.size() - 1 : choose_(from.written.size());
        Version v = from.written[i];
        from.written.erase(from.written.begin(), from.written.begin() + std::ptrdiff_t(i) + 1);
        take(to, v);
    }

    // As the open notebook takes a copy its file brought (NotebookModel::takeNewer).
    void take(Machine& m, const Version& theirs) {
        ++arrivals_;
        using Kind = VersionTrail::Arrival::Kind;
        const std::string bytes = NotebookFile::encode(theirs.nb);
        const VersionTrail::Arrival a = m.known->arrived(
            theirs.nb, options_.revisions ? std::optional(theirs.revision) : std::nullopt, bytes, true);
        const NotebookPrint mine = NotebookPrint::contentOf(m.working);
        if (a.kind == Kind::descends) {
            if (mine == *a.base) {
                m.working = theirs.nb;
            } else {
                NotebookMerge merge = NotebookMerge::of(*a.base, theirs.nb, m.working);
                if (merge.clashed()) m.copies.push_back(m.working);
                clashed_.insert(merge.clashes.begin(), merge.clashes.end());
                m.working = std::move(merge.merged);
            }
        } else {
            if (options_.revisions) return fail("a copy made from a version this side wrote or read was not known");
            if (mine != NotebookPrint::contentOf(theirs.nb)) m.copies.push_back(m.working);
            m.working = theirs.nb;
        }
        if (m.working.pages.empty()) m.working.pages.push_back(Page{});
        tell(m, "takes " + describe(theirs.nb) +
                    (a.kind == Kind::descends ? " on " + describe(*a.base) : " (not made from a version known)"));
        m.history.insert(theirs.history.begin(), theirs.history.end());
        check(m);
    }

    static bool holds(const Notebook& nb, const Uuid& item) {
        for (const Page& p : nb.pages)
            for (const PageItem& i : p.items)
                if (i.id() == item) return true;
        return false;
    }

    void check(const Machine& m) {
        std::set<Date> turnsHeld;
        for (const Turn& t : m.working.turns)
            if (!turnsHeld.insert(t.at).second) return fail("a turn is held twice");
        std::map<Uuid, std::vector<int>> byItem;
        for (int e : m.history) byItem[events_[size_t(e)].item].push_back(e);
        for (const auto& entry : byItem) {
            const Uuid& item = entry.first;  // named, not bound: clang's lambdas take no binding
            const std::vector<int>& list = entry.second;
            const auto has = [&](Event::Kind k) {
                return std::any_of(list.begin(), list.end(), [&](int e) { return events_[size_t(e)].kind == k; });
            };
            if (has(Event::turn)) continue;
            if (!has(Event::remove)) {
                const bool kept = holds(m.working, item) || inCopies([&](const Notebook& c) { return holds(c, item); });
                if (has(Event::add) && !kept) return fail("a note one side wrote, that neither removed, is lost");
                continue;
            }
            if (!options_.revisions) continue;
            // Removed: back only when the other side changed it without seeing the removal, or
            // a merge told of a clash over it (and kept both sides' writing).
            bool changedMeanwhile = clashed_.count(item) > 0;
            for (int r : list)
                if (events_[size_t(r)].kind == Event::remove)
                    for (int c : list)
                        if (events_[size_t(c)].kind == Event::change && !events_[size_t(r)].seen.count(c))
                            changedMeanwhile = true;
            if (!changedMeanwhile && holds(m.working, item)) return fail("a note one side removed came back");
        }
        for (int e : m.history) {
            const Event& ev = events_[size_t(e)];
            if (ev.kind != Event::turn) continue;
            const auto holdsTurn = [&](const Notebook& n) {
                return std::any_of(n.turns.begin(), n.turns.end(), [&](const Turn& t) { return t.at == ev.at; });
            };
            const bool kept = holdsTurn(m.working) || inCopies(holdsTurn);
            if (!kept) return fail("a turn one side had is lost");
        }
    }

    // Whether a copy kept on either side (a notebook of its own, synced as any) holds it.
    template <class Holds>
    bool inCopies(Holds holds) const {
        for (const Machine& m : machines_)
            if (std::any_of(m.copies.begin(), m.copies.end(), holds)) return true;
        return false;
    }

    void fail(std::string why) {
        if (failure_.empty()) failure_ = std::move(why) + ", after:\n" + story_;
    }
};

}  // namespace nolby::test
