/*
 * Applies the launch hooks to a notebook model once per process, delivers a question waiting for
 * the notebook it was begun with, and turns "-open" values into notebook heads. apply tries
 * delivery first and returns when it delivers, so the hooks are left for a later call. Otherwise
 * it sets spent and runs applyHooks, which parses the arguments and applies page, speed, stall,
 * replay, write, ask, leaf and curl in that order. Arguments come from the list given to
 * setArguments, else from /proc/self/cmdline. spent, staller, openedForTesting and the given list
 * are shared across calls, and reset clears all of them.
 */
#include "app/DebugHooks.h"

#include "app/LaunchArguments.h"
#include "app/Router.h"
#include "platform/Unicode.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

namespace nolby::DebugHooks {

namespace {

// A function-local static, so the list exists before first use and setArguments or reset can
// replace it; nullopt means read the process's own arguments.
std::optional<std::vector<std::string>>& given() {
    static std::optional<std::vector<std::string>> args;
    return args;
}

// Spins instead of sleeping, so the calling thread stays busy for the whole span.
void busyWait(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
    }
}

// Writes the text as a typed note opened by `open` and commits it.
void writeNote(NotebookModel& model, const std::string& text, const std::function<void()>& open) {
    open();
    // Set only when the opener began an editing note; commitEditing runs either way.
    if (model.editing.get())
        model.editing.modify([&](std::optional<NotebookModel::Editing>& e) { e->text = text; });
    model.commitEditing();
}

void askLater(const std::shared_ptr<NotebookModel>& model, Scheduler& scheduler, double seconds) {
    // Holds the model weakly: a notebook closed before the delay ends is neither asked nor kept
    // alive by the timer.
    scheduler.after(seconds, [weak = std::weak_ptr<NotebookModel>(model)] {
        if (auto m = weak.lock()) m->ask();
    });
}

// The question as the learner would have typed it: a note at the top of the first page.
void writeQuestion(NotebookModel& m, const std::string& question) {
    writeNote(m, question, [&] { m.startWriting({28, m.firstLine()}, false); });
}

// The question begun for this very notebook, taken and delivered: written while the notebook
// is still empty (unless its closing wrote it already), and asked half a second later.
bool deliverQuestion(const std::shared_ptr<NotebookModel>& model, Scheduler& scheduler) {
    auto& pending = Router::shared().pendingQuestion;
    const auto found = pending->find(model->nb->id);
    if (found == pending->end()) return false;
    const Router::Pending waiting = found->second;
    // An unwritten question waits while the notebook has content; one that keepQuestion already
    // wrote is delivered regardless.
    if (!waiting.written && !model->isEmptyNotebook()) return false;
    // Erased before writing, so a later apply for the same notebook finds nothing and goes on to
    // the once-per-process hooks.
    pending.modify([&](std::map<Uuid, Router::Pending>& questions) { questions.erase(model->nb->id); });
    if (!waiting.written) writeQuestion(*model, waiting.question);
    askLater(model, scheduler, 0.5);
    return true;
}

void replay(NotebookModel& m) {
    const int index = m.pageIndex.get();
    // An index outside the pages, such as -1 on an empty notebook, replays nothing.
    if (index < 0 || index >= static_cast<int>(m.nb->pages.size())) return;
    const Page page = m.nb->pages[static_cast<size_t>(index)];
    for (const PageItem& item : page.items)
        if (item.block()) m.scribe->enqueue(page.id, item.id(), m.entry(item).ops, 0, false);
    // The whole reply is there: the writer need not wait for more of it.
    m.scribe->complete.insert(page.id);
    m.scribe->pump();
}

void write(NotebookModel& m, const std::string& text, const std::optional<std::string>& writeAtText,
           const std::optional<std::string>& about) {
    Point at{28, m.firstLine()};
    const int index = m.pageIndex.get();
    const bool onPage = index >= 0 && index < static_cast<int>(m.nb->pages.size());
    if (writeAtText) {
        // An unparsable "-writeAt" keeps the default point.
        if (auto p = LaunchArguments::parseWriteAt(*writeAtText)) at = *p;
    } else if (onPage && !m.nb->pages[static_cast<size_t>(index)].items.empty()) {
        // 30 points below the lowest ink on the shown page, e.g. ink ending at 410 puts the note
        // at 440.
        at.y = m.lowestInk(index) + 30;
    }
    std::optional<Point> word;
    if (about) word = m.point(*about);
    writeNote(m, text, [&] {
        if (word) m.beginNote(*word, false);
        else m.startWriting(at, false);
    });
}

void leaf(NotebookModel& m, double p) {
    if (!m.spread.get()) return;
    auto next = m.nextPageIndex();
    if (!next) return;
    int from = m.pageIndex.get(), to = *next;
    // An even index is moved to the odd one before it, e.g. pages 4 to 6 become 3 to 5.
    if (from % 2 == 0) --from;
    if (to % 2 == 0) --to;
    m.leaf.set(NotebookModel::Leaf{true, from, to, p});
}

void curl(NotebookModel& m, double p) {
    const Size view = m.viewSize.get();
    // Written as a negation so a NaN width returns as well.
    if (!(view.width > 0)) return;
    auto next = m.nextPageIndex();
    if (!next) return;
    const double w = view.width, h = view.height;
    // At p = 0 the finger is at (w, h). At p = 0.5 it is at (-0.175w, 0.8h), where the sine term
    // lifts it most. At p = 1 it is at (-1.35w, 0.96h).
    const Point finger{w - 2.35 * p * w, h - 0.04 * p * h - 0.18 * h * std::sin(std::numbers::pi * p)};
    m.curl.set(NotebookModel::Curl{true, m.pageIndex.get(), *next, {w, h}, finger});
}

void applyHooks(const std::shared_ptr<NotebookModel>& model, Scheduler& scheduler) {
    const auto args = LaunchArguments::parse(arguments());
    NotebookModel& m = *model;
    // "-page" counts from 1, so 0 or a number past the last page is skipped.
    if (args.page && *args.page >= 1 && *args.page <= static_cast<int>(m.nb->pages.size()))
        m.pageIndex.set(*args.page - 1);
    if (args.speed) m.scribe->speed.set(*args.speed);
    // At most one stall timer per process; "-stall 250" blocks for 0.25 s every half second.
    if (args.stall && !staller.active()) {
        const double seconds = *args.stall / 1000;
        staller = scheduler.every(0.5, [seconds] {
            // stallFor is read at each tick, so a recorder that tests put in later is the one
            // called.
            if (stallFor) stallFor(seconds);
        });
    }
    if (args.replay) replay(m);
    if (args.write) write(m, *args.write, value("-writeAt"), args.about);
    if (args.ask) askLater(model, scheduler, 0.6);
    if (args.leaf) leaf(m, *args.leaf);
    if (args.curl) curl(m, *args.curl);
}

}  // namespace

bool spent = false;
Timer staller;
bool openedForTesting = false;
std::function<void(double)> stallFor = busyWait;

std::vector<std::string> arguments() {
    if (given()) return *given();
    // NUL-separated, as the kernel holds them.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    while (start < all.size()) {
        // A last argument without a trailing NUL still ends at the end of the text, and an empty
        // file gives an empty list.
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.emplace_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

void setArguments(std::optional<std::vector<std::string>> args) { given() = std::move(args); }

std::optional<std::string> value(std::string_view key) { return LaunchArguments::value(arguments(), key); }

void apply(const std::shared_ptr<NotebookModel>& model, const std::shared_ptr<Scheduler>& scheduler) {
    // Nothing happens on a null model or scheduler, and spent stays unset.
    if (!model || !scheduler) return;
    if (deliverQuestion(model, *scheduler)) return;
    if (spent) return;
    spent = true;
    applyHooks(model, *scheduler);
}

void keepQuestion(NotebookModel& model) {
    auto& pending = Router::shared().pendingQuestion;
    const auto found = pending->find(model.nb->id);
    // Leaves the notebook alone when no question waits for it, it was written already, or the
    // notebook has content.
    if (found == pending->end() || found->second.written || !model.isEmptyNotebook()) return;
    const std::string question = found->second.question;
    writeQuestion(model, question);
    pending.modify([&](std::map<Uuid, Router::Pending>& questions) { questions[model.nb->id].written = true; });
}

std::optional<NotebookHead> autoOpenForTesting(Library& library) {
    // Set before "-open" is looked up, so the hook runs at most once even when "-open" is absent.
    if (openedForTesting) return std::nullopt;
    openedForTesting = true;
    const auto open = value("-open");
    if (!open) return std::nullopt;
    return named(library, *open);
}

std::optional<NotebookHead> named(Library& library, const std::string& open) {
    if (open == "new") return library.head(library.create(1600, 600).id);
    if (open == "newest") {
        // The first notebook without a parent, in the order the library's list holds.
        for (const NotebookHead& n : library.notebooks.get())
            if (!n.parent) return n;
        return std::nullopt;
    }
    if (open.starts_with("title:")) {
        // Both sides are lowercased, so the match is a case-insensitive substring; 6 skips the
        // "title:" prefix.
        const std::string query = unicode::lowercased(std::string_view(open).substr(6));
        if (query.empty()) return std::nullopt;  // an empty query is contained in nothing
        for (const NotebookHead& n : library.notebooks.get())
            if (!n.parent && unicode::lowercased(n.title).find(query) != std::string::npos) return n;
        return std::nullopt;
    }
    // Any other form is read as a notebook id, and the library may still have no head for it.
    if (auto id = Uuid::parse(open)) return library.head(*id);
    return std::nullopt;
}

void reset() {
    spent = false;
    // Cancelled before being replaced, so the old repeating timer stops firing.
    staller.cancel();
    staller = Timer();
    openedForTesting = false;
    setArguments(std::nullopt);
}

}  // namespace nolby::DebugHooks
