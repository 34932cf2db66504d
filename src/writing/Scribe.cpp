// The writer's jobs: queueing, the background pre-render, and the end of finished jobs.
#include "writing/Scribe.h"

#include "writing/ScribeKinds.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace nolby {

Scribe::Scribe(std::shared_ptr<const Clock> clock, std::shared_ptr<Scheduler> scheduler)
    : clock_(std::move(clock)), scheduler_(std::move(scheduler)) {}

// Stops the timer so no tick arrives for a writer that is being destroyed.
Scribe::~Scribe() { timer_.cancel(); }

Scribe::Job* Scribe::job(int id) {
    for (Job& j : jobs_)
        if (j.id == id) return &j;
    return nullptr;
}

const Scribe::Job* Scribe::job(const Uuid& item) const {
    for (const Job& j : jobs_)
        if (j.item == item) return &j;
    return nullptr;
}

// Shares the const lookup. The job it returns belongs to this non-const writer, so dropping const
// is allowed.
Scribe::Job* Scribe::job(const Uuid& item) { return const_cast<Job*>(std::as_const(*this).job(item)); }

void Scribe::report(const Uuid& item) {
    // A copy: the callback may replace itself.
    if (auto f = finished) f(item);
}

// The actions are moved out and their entry erased before any runs. An action that calls
// whenWritten or enqueue for the same item then starts a new list, not the one being iterated.
void Scribe::runAfter(const Uuid& item) {
    auto it = after_.find(item);
    if (it == after_.end()) return;
    auto actions = std::move(it->second);
    after_.erase(it);
    for (auto& action : actions) action();
}

void Scribe::enqueue(const Uuid& page, const Uuid& item, std::vector<InkOpRef> ops, int from, bool alongside) {
    // The queued call holds the writer weakly, so a writer that is gone by then drops it.
    if (hasJob(item)) {
        // One job per item: this one becomes a job when the running one ends.
        std::weak_ptr<Scribe> weak = weak_from_this();
        whenWritten(item, [weak, page, item, ops = std::move(ops), from, alongside] {
            if (auto self = weak.lock()) self->enqueue(page, item, ops, from, alongside);
        });
        return;
    }
    // With 3 operations and from 5, nothing is left: the item is reported finished and no job is
    // made.
    from = std::max(from, 0);
    const int count = int(ops.size());
    if (from >= count) {
        report(item);
        return;
    }
    Job j;
    j.id = ++jobCount_;
    j.page = page;
    j.item = item;
    // Operations before `from` count as written, so next, ended and start all begin there.
    j.next = j.ended = j.start = from;
    j.sprites.resize(size_t(count));
    j.blooms.resize(size_t(count));
    j.drawnPic.assign(size_t(count), false);
    // Operations before `from` are never pre-rendered, so they are marked as returned and pump
    // never waits on them.
    std::fill(j.drawnPic.begin(), j.drawnPic.begin() + from, true);
    j.alongside = alongside;
    // The tail is copied out before `ops` moves into the job.
    std::vector<InkOpRef> rest(ops.begin() + from, ops.end());
    j.ops = std::move(ops);
    const int id = j.id;
    jobs_.push_back(std::move(j));
    waiting.modify([&](std::set<Uuid>& pages) { pages.insert(page); });
    bump();
    // The stage is told before the pre-render starts. Strokes can only follow once pictured() has
    // stored bitmaps and pumped.
    if (auto s = stage(page)) s->taken(item);
    draw(id, 0, std::move(rest), from);
}

bool Scribe::untouched(const Uuid& item) const {
    const Job* j = job(item);
    // A job whose written count has passed its start has begun, and so has one with a stroke whose
    // start is at or before now.
    if (!j || j->ended != j->start) return false;
    const double now = clock_->now();
    return std::none_of(timeline_.begin(), timeline_.end(),
                        [&](const Stroke& s) { return s.job == j->id && s.start <= now; });
}

bool Scribe::shift(const Uuid& item, double dy) {
    // A non-finite move is refused; a zero move changes nothing but still succeeds.
    if (!untouched(item) || !std::isfinite(dy)) return false;
    if (dy == 0) return true;
    const Uuid page = job(item)->page;
    // Withdrawing first pulls `next` back to the first waiting stroke, so the loop below moves
    // exactly the operations still to hand out. The job is looked up again because withdraw calls
    // into the stage.
    withdraw(page);
    Job* j = job(item);
    for (int i = j->next; i < j->count(); ++i) {
        j->ops[size_t(i)] = j->ops[size_t(i)]->offset(0, dy);
        j->sprites[size_t(i)].reset();
        j->blooms[size_t(i)].reset();
        // Cleared caches and false flags make pump wait for the new pre-render.
        j->drawnPic[size_t(i)] = false;
    }
    // Pre-renders already in flight carry the old number, and pictured() drops them.
    ++j->drawing;
    const int id = j->id, drawing = j->drawing, at = j->next;
    std::vector<InkOpRef> rest(j->ops.begin() + at, j->ops.end());
    bump();  // observers may touch the jobs: `j` is not used after this
    draw(id, drawing, std::move(rest), at);
    pump();
    return true;
}

void Scribe::draw(int jobId, int drawing, std::vector<InkOpRef> ops, int at) {
    std::weak_ptr<Scribe> weak = weak_from_this();
    std::weak_ptr<Scheduler> sched = scheduler_;
    // The scale is read now, so a later change to `pixels` does not affect this batch.
    const double scale = pixels;
    scheduler_->background([weak, sched, jobId, drawing, ops = std::move(ops), at, scale] {
        std::vector<std::optional<InkRaster::Raster>> sprites(ops.size());
        std::vector<std::shared_ptr<const Bloom>> blooms(ops.size());
        // A painting blooms the same way every time its job has this id.
        const uint64_t seed = uint64_t(int64_t(jobId)) * 7919u;
        for (size_t i = 0; i < ops.size(); ++i) {
            const InkOp& base = scribe::innermost(*ops[i]);
            // Paths are animated by the stage itself; everything else is revealed as a bitmap
            // of the whole operation, its wrappers included.
            if (scribe::isPath(base)) continue;
            sprites[i] = InkRaster::render({ops[i]}, scale);
            if (sprites[i] && scribe::isImage(base))
                if (auto b = Bloom::make(*sprites[i]->image, seed)) blooms[i] = std::make_shared<const Bloom>(std::move(*b));
        }
        // Results go back to the main thread. If the scheduler is gone they are dropped.
        if (auto s = sched.lock())
            s->post([weak, jobId, drawing, at, sprites = std::move(sprites), blooms = std::move(blooms)]() mutable {
                if (auto self = weak.lock()) self->pictured(jobId, drawing, at, std::move(sprites), std::move(blooms));
            });
    });
}

void Scribe::pictured(int jobId, int drawing, int at, std::vector<std::optional<InkRaster::Raster>> sprites,
                      std::vector<std::shared_ptr<const Bloom>> blooms) {
    Job* j = job(jobId);
    if (!j || j->drawing != drawing) return;  // ended, dropped or moved meanwhile
    for (size_t i = 0; i < sprites.size(); ++i) {
        // Results are indexed from `at`: with at 4, the first result belongs to operation 4.
        // Indices outside the job are skipped.
        const int p = at + int(i);
        if (p < 0 || p >= j->count()) continue;
        j->sprites[size_t(p)] = std::move(sprites[i]);
        j->blooms[size_t(p)] = std::move(blooms[i]);
        j->drawnPic[size_t(p)] = true;
    }
    // Newly ready operations can now be handed out as strokes.
    pump();
}

void Scribe::whenWritten(const Uuid& item, std::function<void()> action) {
    if (hasJob(item)) after_[item].push_back(std::move(action));
    else action();
}

std::optional<int> Scribe::drawn(const Uuid& item) const {
    // The count of leading operations written, starting from the job's start, not 0.
    if (const Job* j = job(item)) return j->ended;
    return std::nullopt;
}

void Scribe::settle() {
    std::vector<Uuid> ended;
    // Finished jobs are removed before anyone is told, so callbacks see no job for their item and
    // a new enqueue is queued at once.
    std::erase_if(jobs_, [&](const Job& j) {
        if (!j.finished()) return false;
        ended.push_back(j.item);
        return true;
    });
    if (ended.empty()) return;
    std::set<Uuid> pages;
    for (const Job& j : jobs_) pages.insert(j.page);
    // `waiting` is rebuilt from the jobs that remain.
    waiting.set(std::move(pages));
    bump();
    for (const Uuid& item : ended) {
        report(item);
        runAfter(item);
    }
}

void Scribe::composing(bool flag) {
    streaming_ = flag;
    if (flag) {
        // A page with no work left starts the next reply as neither begun nor complete.
        std::set<Uuid> pages;
        for (const Job& j : jobs_) pages.insert(j.page);
        std::erase_if(complete, [&](const Uuid& p) { return !pages.count(p); });
        std::erase_if(begun_, [&](const Uuid& p) { return !pages.count(p); });
    } else {
        // When streaming ends, every page that still has jobs is marked complete.
        for (const Job& j : jobs_) complete.insert(j.page);
    }
    pump();
}

}  // namespace nolby
