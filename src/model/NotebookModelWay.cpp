// The one next step a notebook offers (write the rest, wait while the tutor reads, ask,
// skip the open question, turn the page, go on), what it is decided from, the review list
// and the prompts of the place where the learner types.
#include "model/NotebookModel.h"

#include "ink/J.h"
#include "model/TutorLink.h"
#include "platform/Unicode.h"

#include <algorithm>

namespace nolby {

namespace {

// Without spaces and tabs at either end; line breaks stay.
std::string_view trimSpacesAndTabs(std::string_view s) {
    // The two ends close in from either side and b never passes e, so an all-blank string such as
    // "  \t" ends with b = e = 3 and gives an empty view.
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

}  // namespace

// The checks run in order and the first that holds decides: the scribe still writing, then the
// tutor thinking, then unasked ink, then an unanswered question, then a page to turn, and only
// then the plan's next step.
NotebookModel::Way NotebookModel::way() {
    if (scribe->busy.get()) return Way::of(Way::Kind::writing);
    if (tutor->thinking) {
        // While the tutor thinks, fresh ink keeps the learner on reading, so a turn is offered
        // only when nothing new is written.
        if (hasNewInk()) return Way::of(Way::Kind::reading);
        return Way::of(turnCue() ? Way::Kind::turn : Way::Kind::reading);
    }
    if (hasNewInk()) return Way::of(Way::Kind::ask);
    if (openAsk()) return Way::of(Way::Kind::skip);
    if (turnCue() || laterInk()) return Way::of(Way::Kind::turn);
    return Way::next(nextLabel());
}

void NotebookModel::follow(const Way& w) {
    switch (w.kind) {
        // Every kind returns from its own case; reading does nothing, and ask and next both end in
        // ask().
        case Way::Kind::skip:
            skip();
            haptic();
            return;
        case Way::Kind::turn:
            // A flip or curl plays its own feedback.
            if (std::optional<int> next = nextPageIndex()) go(*next, true, false);
            return;
        case Way::Kind::writing:
            // Only indices in view that still name a page are finished; any out of range are
            // passed over.
            for (int i : inView())
                if (i >= 0 && i < static_cast<int>(nb->pages.size())) scribe->finishPage(nb->pages[i].id);
            haptic();
            return;
        case Way::Kind::reading:
            return;
        case Way::Kind::ask:
        case Way::Kind::next:
            ask();
            haptic();
            return;
    }
}

std::optional<NotebookModel::Ask> NotebookModel::openAsk() {
    const int page = readingPage();
    if (page < 0 || page >= static_cast<int>(nb->pages.size())) return std::nullopt;
    const std::vector<PageItem>& items = nb->pages[page].items;
    // The lowest content block; on equal tops the first in page order.
    const BlockItem* lowest = nullptr;
    std::string lowestKind;
    for (const PageItem& item : items) {
        const BlockItem* block = item.block();
        // A block takes the lowest place only with a strictly greater y, so a tie keeps the
        // earlier one, and overlay kinds are skipped without ever becoming the lowest.
        if (!block || (lowest && !(block->y > lowest->y))) continue;
        std::string k = kind(*block);
        if (overlays().count(k)) continue;
        lowest = block;
        lowestKind = std::move(k);
    }
    // The question is open only when the lowest content block is an ask with an answer room.
    if (!lowest || lowestKind != "ask") return std::nullopt;
    const std::optional<Rect> room = answerRoom(*lowest);
    if (!room) return std::nullopt;
    // Any learner writing in the room, or within 6 points above or below it, answers it.
    const Rect near{room->x, room->y - 6, room->w, room->h + 12};
    for (const PageItem& item : items)
        if ((item.text() || item.stroke()) && bounds(item).intersects(near)) return std::nullopt;
    return Ask{*lowest, *room};
}

bool NotebookModel::missed() const {
    const auto& v = nb->verdict;
    // Only the verdicts "wrong" and "partly" count as missed; no verdict, or any other, does not.
    return v && (*v == "wrong" || *v == "partly");
}

void NotebookModel::skip() {
    if (std::optional<Ask> question = openAsk()) {
        // A block whose json fails to parse, or has no text, adds nothing to the review list.
        const std::string text = J::parse(question->block.json).value_or(J()).str("text", "");
        if (!text.empty()) remember(text);
    }
    // Misses and verdict are cleared before ask(), so the next prompt no longer reads as a retry.
    nb.modify([](Notebook& n) {
        n.misses = 0;
        n.verdict.reset();
    });
    ask();
}

void NotebookModel::remember(const std::string& idea) {
    std::vector<std::string> list = nb->review.value_or(std::vector<std::string>{});
    // Erasing the idea first moves a repeat to the end instead of doubling it; the list then keeps
    // its newest 6, so with 8 entries the first 2 go.
    std::erase(list, idea);
    list.push_back(idea);
    if (list.size() > 6) list.erase(list.begin(), list.end() - 6);
    nb.modify([&](Notebook& n) { n.review = std::move(list); });
    save(false);
}

bool NotebookModel::hasNewInk() const {
    // Text of only spaces and tabs is not ink, but a line break alone is, since trimming keeps
    // line breaks.
    if (const auto& e = editing.get(); e && !trimSpacesAndTabs(e->text).empty()) return true;
    for (const Page& p : nb->pages)
        for (const PageItem& item : p.items) {
            if (const TextItem* t = item.text(); t && !t->turn) return true;
            if (const StrokeItem* s = item.stroke(); s && !s->turn) return true;
        }
    return false;
}

bool NotebookModel::laterInk() const {
    if (turning()) return false;
    const std::vector<int> view = inView();
    // With nothing in view the current page stands in as the last seen, and max(last + 1, 0) keeps
    // a negative index from starting the scan below page 0.
    const int last = view.empty() ? pageIndex.get() : view.back();
    const int count = static_cast<int>(nb->pages.size());
    for (int i = std::max(last + 1, 0); i < count; ++i)
        if (!nb->pages[i].items.empty()) return true;
    return false;
}

bool NotebookModel::turnCue() const {
    if (turning()) return false;
    const int count = static_cast<int>(nb->pages.size());
    if (pageIndex.get() < 0 || pageIndex.get() >= count) return false;
    const std::set<Uuid>& waiting = scribe->waiting.get();
    const std::vector<int> view = inView();
    for (int i : view)
        if (i >= 0 && i < count && waiting.count(nb->pages[i].id)) return false;
    const int last = view.empty() ? pageIndex.get() : view.back();
    for (int i = std::max(last + 1, 0); i < count; ++i)
        if (waiting.count(nb->pages[i].id)) return true;
    return session && session->task() && session->composingPage() > last;
}

std::optional<std::string> NotebookModel::nextLabel() const {
    if (nb->next) {
        const std::string_view label = trimSpacesAndTabs(*nb->next);
        // A nonblank next label wins over the plan.
        if (!label.empty()) return std::string(label);
    }
    if (!nb->plan) return std::nullopt;
    const std::vector<std::string> titles = J::parse(*nb->plan).value_or(J()).strs("steps");
    // `step` counts from 1: as an index from 0 it names the step after the one reached.
    const int64_t step = nb->step;
    // With titles a, b, c and step 1, the label is "b"; a negative step or one past the end gives
    // none.
    if (step < 0 || step >= static_cast<int64_t>(titles.size())) return std::nullopt;
    return unicode::lowercased(titles[static_cast<size_t>(step)]);
}

std::vector<std::string> NotebookModel::fieldPrompts() {
    // The missed verdict turns the open question's prompt into a single retry line.
    if (openAsk()) return missed() ? std::vector<std::string>{"Try again"} : std::vector<std::string>{"Your answer", "Answer"};
    if (isEmptyNotebook()) return {"What do you want to learn?", "Learn anything"};
    return {"Ask about anything", "Ask anything", "Ask"};
}

}  // namespace nolby
