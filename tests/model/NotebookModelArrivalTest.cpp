// Another program's copy of the open notebook arriving in its file (a sync tool, a second
// machine) while the learner writes and the tutor answers: merged in by item, nothing the
// learner or the tutor is doing cut, nothing kept twice unless both changed the same item.
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace nolby;
using namespace nolby::test;

namespace {

using Sample = NotebookModel::Live::Sample;

// A notebook "Tides" of one note, saved, its store's own file; the model open on it as a view
// opens it.
struct Open {
    ModelRig rig;
    Library& lib = *rig.store.library;
    Notebook saved;
    NotebookModel* m = nullptr;

    Open() {
        saved = notebookOf({{note(100, "first")}});
        saved.title = "Tides";
        lib.save(saved, true);
        rig.settle();
        m = &rig.open(*lib.latest(saved.id));
    }
    fs::path file() const { return rig.store.fileOf(saved.id); }
    // The other program's copy: what the file holds now, changed by `change`, renamed into
    // place; the folder's watch then has the store look.
    void arrives(const std::function<void(Notebook&)>& change) {
        Notebook theirs = *rig.store.onDisk(saved.id);
        change(theirs);
        ASSERT_TRUE(AtomicFile::write(file(), NotebookFile::encode(theirs)));
        lib.rescan();
        rig.settle();
    }
    void arrivesWithNote(const std::string& text) {
        arrives([&](Notebook& n) { n.pages[0].items.push_back(PageItem(note(700, text, 40))); });
    }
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

bool holdsNote(const Notebook& n, const std::string& text) {
    const std::vector<std::string> notes = notesOf(n);
    return std::find(notes.begin(), notes.end(), text) != notes.end();
}

size_t strokeSamples(const Notebook& n) {
    size_t samples = 0, strokes = 0;
    for (const Page& p : n.pages)
        for (const PageItem& item : p.items)
            if (const StrokeItem* s = item.stroke()) {
                samples += s->pts.size() / 3;
                ++strokes;
            }
    return strokes == 1 ? samples : 0;
}

}  // namespace

// A copy arriving while the pen is down: the stroke goes on, and every sample drawn before
// and after it is in one stroke, in the notebook and in its file, beside the other's note.
TEST(NotebookModelArrival, AStrokeDrawnAcrossAnArrivalKeepsEverySample) {
    Open o;
    std::vector<Sample> drawn;
    for (int i = 0; i < 82; ++i) drawn.push_back({{60 + 3.0 * i, 300 + 2 * std::sin(i * 0.7)}, 0.5});
    o.m->penDown(0, drawn.front(), NotebookModel::Tool::pen);
    o.m->penMoved(std::vector<Sample>(drawn.begin() + 1, drawn.begin() + 41));
    o.arrivesWithNote("from elsewhere");
    ASSERT_TRUE(o.m->drawing());
    o.rig.scheduler().advance(0.4);  // the pen rests, its button held
    o.m->penMoved(std::vector<Sample>(drawn.begin() + 41, drawn.end()));
    ASSERT_TRUE(o.m->penUp());
    o.rest();

    EXPECT_EQ(strokeSamples(o.m->nb.get()), 82u);
    const Notebook onDisk = *o.rig.store.onDisk(o.saved.id);
    EXPECT_EQ(strokeSamples(onDisk), 82u);
    EXPECT_TRUE(holdsNote(onDisk, "from elsewhere"));
    EXPECT_EQ(o.copies(), std::vector<std::string>{});
}

// A copy arriving while a note is typed: the note stays open with what was typed, and the
// rest typed after it is the same note, one note, whole.
TEST(NotebookModelArrival, ANoteTypedAcrossAnArrivalStaysOneNote) {
    Open o;
    o.m->startWriting({28, 300}, false);
    o.type("The moon pulls the sea towa");
    o.arrivesWithNote("from elsewhere");
    ASSERT_TRUE(o.m->editing.get());
    o.type("rds it twice a day.");
    o.m->commitEditing();
    o.rest();

    const std::vector<std::string> want{"first", "The moon pulls the sea towards it twice a day.", "from elsewhere"};
    std::vector<std::string> shown = notesOf(o.m->nb.get()), onDisk = notesOf(*o.rig.store.onDisk(o.saved.id));
    std::sort(shown.begin(), shown.end());
    std::sort(onDisk.begin(), onDisk.end());
    std::vector<std::string> sorted = want;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shown, sorted);
    EXPECT_EQ(onDisk, sorted);
    EXPECT_EQ(o.copies(), std::vector<std::string>{});
    EXPECT_FALSE(o.m->notice.get());
}

// A second machine changing the notebook every half second for twelve seconds while the
// learner types five sentences: every sentence and every change of the other's ends in the
// notebook and its file, and no copy is made (they never changed the same note).
TEST(NotebookModelArrival, TypingWhileTheFileKeepsChangingLosesNothingAndMakesNoCopy) {
    Open o;
    int sentences = 0, changes = 0;
    double nextSentence = 0.3;
    for (double t = 0.5; t <= 12.0 + 1e-9; t += 0.5) {
        while (nextSentence < t && sentences < 5) {
            o.rig.scheduler().advance(nextSentence - o.rig.scheduler().now());
            o.m->startWriting({28, 140.0 + 60 * sentences}, false);
            o.type("Sentence " + std::to_string(++sentences) + ".");
            o.m->commitEditing();
            nextSentence += 0.6 * 3;  // a sentence typed, then the next begun
        }
        o.rig.scheduler().advance(t - o.rig.scheduler().now());
        o.arrives([&](Notebook& n) {
            n.pages[0].items.push_back(PageItem(note(400 + 10 * changes, "elsewhere " + std::to_string(changes), 40)));
        });
        ++changes;
    }
    o.rest();
    ASSERT_EQ(sentences, 5);
    const Notebook onDisk = *o.rig.store.onDisk(o.saved.id);
    for (const Notebook* n : {&o.m->nb.get(), &onDisk}) {
        for (int s = 1; s <= 5; ++s) EXPECT_TRUE(holdsNote(*n, "Sentence " + std::to_string(s) + ".")) << s;
        for (int c = 0; c < changes; ++c) EXPECT_TRUE(holdsNote(*n, "elsewhere " + std::to_string(c))) << c;
    }
    EXPECT_EQ(o.copies(), std::vector<std::string>{});
}

// Where the learner and the other program change the same note, the learner's copy is kept:
// one copy for a burst of such changes (brought up to date by the later ones), a new one for
// a clash after ten quiet seconds; the notice says where.
TEST(NotebookModelArrival, ClashesOfOneBurstKeepOneCopy) {
    Open o;
    const auto learnerWrites = [&](const std::string& text) {
        o.m->mutate(0, true, [&](std::vector<PageItem>& items) {
            TextItem first = *items[0].text();
            first.text = text;
            items[0] = PageItem(first);
        });
    };
    const auto otherWrites = [&](const std::string& text) {
        o.arrives([&](Notebook& n) {
            TextItem first = *n.pages[0].items[0].text();
            first.text = text;
            n.pages[0].items[0] = PageItem(first);
        });
    };
    learnerWrites("mine 1");
    otherWrites("theirs 1");
    o.rig.scheduler().advance(2);
    learnerWrites("mine 2");
    otherWrites("theirs 2");
    o.rest();
    ASSERT_EQ(o.copies(), std::vector<std::string>{"Tides (copy)"});
    ASSERT_TRUE(o.m->notice.get());
    EXPECT_NE(o.m->notice.get()->text.find("Tides (copy)"), std::string::npos);
    EXPECT_TRUE(holdsNote(*o.rig.store.onDisk(o.copy()), "mine 2"));  // the copy holds the learner's latest

    o.rig.scheduler().advance(NotebookModel::burstSeconds + 1);
    learnerWrites("mine 3");
    otherWrites("theirs 3");
    o.rest();
    EXPECT_EQ(o.copies().size(), 2u);
    EXPECT_TRUE(holdsNote(*o.rig.store.onDisk(o.saved.id), "theirs 3"));
}

// A copy arriving 0.8 s after the learner's question, while the tutor writes its reply: the
// turn is not cut, the tutor's hand goes on writing what it had begun, its later writing and
// its turn land in the notebook beside the question, the other's note is kept, no copy.
TEST(NotebookModelArrival, AQuestionAndItsWholeReplyStayInOneNotebook) {
    Open o;
    NotebookModel& m = *o.m;
    m.startWriting({28, 200}, false);
    o.type("Why are there two tides a day?");
    m.commitEditing();
    m.ask();
    o.rig.tutor->running = true;
    o.rig.tutor->turn = std::make_shared<TurnState>();
    o.rig.tutor->turn->placer = Placer{0, 260};
    const BlockItem first = paragraph(260, "The moon pulls");
    std::vector<InkOpRef> words;
    for (int i = 0; i < 120; ++i) words.push_back(box({24.0 + 26 * (i % 12), 260 + 4.0 * (i / 12), 20, 3}));
    m.cache->prime(PageItem(first), words, m.geo());
    m.mutate(0, false, [&](std::vector<PageItem>& items) { items.push_back(PageItem(first)); });
    auto stage = queueWriting(m, o.rig.scheduler(), PageItem(first), true);
    o.rig.scheduler().advance(0.74);

    o.arrivesWithNote("from elsewhere");
    EXPECT_EQ(o.rig.tutor->cancels, 0);
    EXPECT_TRUE(o.rig.tutor->running);
    // How many of its words the hand has begun (all, once its job is done).
    const auto begun = [&] {
        for (const Scribe::Job& j : m.scribe->jobs())
            if (j.item == first.id) return j.ended;
        return int(words.size());
    };
    const int atArrival = begun();
    ASSERT_LT(atArrival, int(words.size()));  // the hand has more of it to write
    o.rig.scheduler().advance(0.5);
    o.rig.settle();
    EXPECT_GT(begun(), atArrival);  // and goes on writing it

    const BlockItem second = paragraph(320, "the sea towards it");
    m.mutate(0, false, [&](std::vector<PageItem>& items) { items.push_back(PageItem(second)); });
    Turn turn;
    turn.reply = "The moon pulls the sea towards it";
    m.nb.modify([&](Notebook& n) { n.turns.push_back(turn); });
    m.save(false);
    o.rest();

    const Notebook onDisk = *o.rig.store.onDisk(o.saved.id);
    for (const Notebook* n : {&m.nb.get(), &onDisk}) {
        std::set<Uuid> ids;
        for (const PageItem& item : n->pages[0].items) ids.insert(item.id());
        EXPECT_TRUE(ids.count(first.id) && ids.count(second.id));
        EXPECT_TRUE(holdsNote(*n, "Why are there two tides a day?"));
        EXPECT_TRUE(holdsNote(*n, "from elsewhere"));
        ASSERT_EQ(n->turns.size(), 1u);
        EXPECT_EQ(n->turns[0].reply, turn.reply);
    }
    EXPECT_EQ(o.copies(), std::vector<std::string>{});
}

// Another program puts an older copy of the file back over what this run saved (cp, rsync,
// tar of a backup): the file's version is shown, and the note this run saved is kept in a
// copy, the learner told where; nothing saved is lost without a word.
TEST(NotebookModelArrival, AnOlderCopyPutBackOverASaveKeepsTheSavedNoteInACopy) {
    Open o;
    const std::string before = *Files::read(o.file());
    o.m->startWriting({28, 300}, false);
    o.type("saved here");
    o.m->commitEditing();
    o.rest();
    ASSERT_TRUE(holdsNote(*o.rig.store.onDisk(o.saved.id), "saved here"));

    ASSERT_TRUE(AtomicFile::write(o.file(), before));
    o.lib.rescan();
    o.rig.settle();
    o.rest();

    EXPECT_FALSE(holdsNote(o.m->nb.get(), "saved here"));
    ASSERT_EQ(o.copies(), std::vector<std::string>{"Tides (copy)"});
    EXPECT_TRUE(holdsNote(*o.rig.store.onDisk(o.copy()), "saved here"));
    ASSERT_TRUE(o.m->notice.get());
    EXPECT_NE(o.m->notice.get()->text.find("Tides (copy)"), std::string::npos);
}
