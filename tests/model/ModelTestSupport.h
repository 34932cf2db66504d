#pragma once
// A notebook model on a store in a temporary data folder, with the manual clock and
// scheduler, a haptics recorder and a stand-in tutor the test can stage turns on; and page
// items whose ink is primed with rectangles of exact bounds, so page flow can be tested
// to the half point.

#include "../library/LibraryTestSupport.h"
#include "ink/ops/FillOp.h"
#include "model/NotebookModel.h"
#include "model/TutorLink.h"
#include "platform/Haptics.h"

#include <memory>

namespace nolby::test {

struct ModelRig {
    Store store;
    std::shared_ptr<HapticsRecorder> haptics = std::make_shared<HapticsRecorder>();
    std::shared_ptr<StandInTutor> tutor = std::make_shared<StandInTutor>();
    std::shared_ptr<NotebookModel> model;

    ModelRig() { store.open(); }

    NotebookModel& open(Notebook notebook) {
        NotebookModel::Services s;
        s.library = store.library;
        s.clock = store.scheduler->clock();
        s.scheduler = store.scheduler;
        s.haptics = haptics;
        auto t = tutor;
        s.tutor = [t](std::weak_ptr<NotebookModel>) { return t; };
        model = NotebookModel::make(std::move(notebook), std::move(s));
        return *model;
    }

    ManualScheduler& scheduler() { return *store.scheduler; }
    // Runs background work (file writes) and what it posts back, without moving the clock.
    void settle() { store.scheduler->drain(); }
};

// A notebook "Tides" of `notes` on its first page, saved, its store's own file; the model
// open on it as a view opens it.
struct OpenTides {
    ModelRig rig;
    Library& lib = *rig.store.library;
    Notebook saved;
    NotebookModel* m = nullptr;

    explicit OpenTides(std::vector<PageItem> notes);
    std::filesystem::path file() const { return rig.store.fileOf(saved.id); }
    // Lets every debounced save land.
    void rest() {
        rig.scheduler().advance(Library::debounce + 0.1);
        rig.settle();
    }
    // The titles of the notebooks made as copies.
    std::vector<std::string> copies() const {
        std::vector<std::string> out;
        for (const NotebookHead& head : lib.notebooks.get())
            if (head.id != saved.id) out.push_back(head.title);
        return out;
    }
    // The first copy made.
    Uuid copy() const {
        for (const NotebookHead& head : lib.notebooks.get())
            if (head.id != saved.id) return head.id;
        return saved.id;
    }
    void type(const std::string& text) {
        m->editing.modify([&](std::optional<NotebookModel::Editing>& e) { e->text += text; });
    }
};

// A filled rectangle: an operation whose bounds are exactly the rectangle.
inline InkOpRef box(Rect r) {
    Path p;
    p.addRect(r);
    return std::make_shared<FillOp>(std::move(p), Color::hex(0x1e1e1e));
}

// A tutor paragraph block at y; its ink is primed separately.
inline BlockItem paragraph(double y, std::string text = "words") {
    BlockItem b;
    b.json = R"({"t":"p","text":")" + text + R"("})";
    b.y = y;
    b.seed = 7;
    return b;
}

// The page-turn mark the tutor leaves on a page it turns away from.
inline BlockItem pageTurn(double y) {
    BlockItem b;
    b.json = R"({"t":"pto"})";
    b.y = y;
    b.h = 18;
    return b;
}

// A learner note at (x, y).
inline TextItem note(double y, std::string text = "a note", double x = 28) {
    TextItem t;
    t.x = x;
    t.y = y;
    t.width = 300;
    t.text = std::move(text);
    t.color = "learner";
    t.size = 17;
    return t;
}

// A notebook of the given page size with one page per list of items.
inline Notebook notebookOf(std::vector<std::vector<PageItem>> pages, double pageH = 869, double pageW = 400) {
    Notebook n;
    n.pageW = pageW;
    n.pageH = pageH;
    n.pages.clear();
    for (auto& items : pages) {
        Page p;
        p.items = std::move(items);
        n.pages.push_back(std::move(p));
    }
    return n;
}

// A page stage that shows nothing: enough for the writer to hand its strokes out.
struct BlankStage final : Scribe::Stage {
    void taken(const Uuid&) override {}
    void add(const std::vector<Scribe::Stroke>&) override {}
    void advance(double) override {}
    void finishAll(const std::vector<Scribe::Stroke>&) override {}
    void withdraw(double) override {}
};

// Hands the item's writing to the writer without letting the pen start on it.
inline void queueUnbegun(NotebookModel& m, const PageItem& item, int page = 0) {
    m.scribe->enqueue(m.nb->pages[size_t(page)].id, item.id(), m.entry(item).ops, 0, false);
}

// Has the writer write the item (queued whole, from its ink) on the notebook's page `page`,
// and, when `begin`, lets the pen start on it: its pre-renders back, a stage showing the
// page, and the clock moved past its first stroke's start. The stage is returned: the
// writing stops when it goes.
[[nodiscard]] inline std::shared_ptr<BlankStage> queueWriting(NotebookModel& m, ManualScheduler& scheduler,
                                                              const PageItem& item, bool begin, int page = 0) {
    const Uuid id = m.nb->pages[size_t(page)].id;
    queueUnbegun(m, item, page);
    if (!begin) return nullptr;
    auto stage = std::make_shared<BlankStage>();
    m.scribe->attach(stage, id, 0);
    scheduler.drain();
    scheduler.advance(0.06);  // the first stroke starts 0.05 s after it is handed out
    return stage;
}

// Where the writer will write what is left of the item: the union of its job's operations
// not yet handed out; null when it has no job.
inline Rect writingOf(const NotebookModel& m, const Uuid& item) {
    Rect out = Rect::null();
    for (const Scribe::Job& j : m.scribe->jobs())
        if (j.item == item)
            for (int i = j.next; i < j.count(); ++i) out = out.united(j.ops[size_t(i)]->bounds());
    return out;
}

// Primes a block whose ink covers exactly (x, top, w, bottom − top).
inline void primeInk(NotebookModel& m, const PageItem& item, double top, double bottom, double x = 24, double w = 200) {
    m.cache->prime(item, {box({x, top, w, bottom - top})}, m.geo());
}

inline OpenTides::OpenTides(std::vector<PageItem> notes) {
    saved = notebookOf({std::move(notes)});
    saved.title = "Tides";
    lib.save(saved, true);
    rig.settle();
    m = &rig.open(*lib.latest(saved.id));
}

}  // namespace nolby::test
