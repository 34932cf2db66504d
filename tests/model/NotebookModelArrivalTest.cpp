// Another program's copy of the open notebook arriving in its file (a sync tool, a second
// machine) while the learner writes and the tutor answers: merged in by item, nothing the
// learner or the tutor is doing cut, nothing kept twice unless both changed the same item.
#include "ModelTestSupport.h"
#include "StrokeSamples.h"

#include <gtest/gtest.h>

using namespace nolby;
using namespace nolby::test;

namespace {

using Sample = NotebookModel::Live::Sample;

// "Tides" of one note, open.
struct Open : OpenTides {
    Open() : OpenTides({PageItem(note(100, "first"))}) {}
    // The other program's copy: what the file holds now, changed by `change`, renamed into
    // place; the folder's watch then has the store look.
    void arrives(const std::function<void(Notebook&)>& change) {
        Notebook theirs = *rig.store.onDisk(saved.id);
        change(theirs);
        ASSERT_TRUE(AtomicFile::write(file(), NotebookFile::encode(theirs)));
        lib.rescan();
        rig.settle();
    }
    // The same copy handed to the model as made from the file's version, said outright rather
    // than found by the store: what the model makes of it alone.
    void mergesIn(const std::function<void(Notebook&)>& change) {
        const Notebook base = *rig.store.onDisk(saved.id);
        Notebook theirs = base;
        change(theirs);
        const NotebookPrint print = NotebookPrint::of(base);
        m->takeNewer(theirs, m->nb.get(), VersionTrail::Arrival::Kind::descends, &print);
    }
    void arrivesWithNote(const std::string& text) {
        arrives([&](Notebook& n) { n.pages[0].items.push_back(PageItem(note(700, text, 40))); });
    }
};

bool holdsNote(const Notebook& n, const std::string& text) {
    const std::vector<std::string> notes = notesOf(n);
    return std::find(notes.begin(), notes.end(), text) != notes.end();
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

// Where the learner and the other program change the same note, the learner's side of it is
// kept in a copy: one copy for a burst of such changes, holding the learner's side of every
// clash of the burst (a second version of the same note beside the first, not over it) and
// nothing else; a new copy for a clash after ten quiet seconds. The notice says where, stays
// until the learner dismisses it, and its button opens the copy.
TEST(NotebookModelArrival, ClashesOfOneBurstKeepTheLearnersSideOfEveryOne) {
    Open o;
    o.m->mutate(0, true, [](std::vector<PageItem>& items) { items.push_back(PageItem(note(300, "second"))); });
    o.rest();
    const Uuid x = o.m->nb->pages[0].items[0].id(), y = o.m->nb->pages[0].items[1].id();
    const auto rewrite = [](std::vector<PageItem>& items, const Uuid& id, const std::string& text) {
        for (PageItem& item : items)
            if (item.id() == id) {
                TextItem t = *item.text();
                t.text = text;
                item = PageItem(t);
            }
    };
    const auto clash = [&](const Uuid& id, const std::string& mine, const std::string& theirs) {
        o.m->mutate(0, true, [&](std::vector<PageItem>& items) { rewrite(items, id, mine); });
        o.arrives([&](Notebook& n) { rewrite(n.pages[0].items, id, theirs); });
        o.rest();  // the merged notebook is saved, as the other side's next change will find it
        o.rig.scheduler().advance(1);
    };
    clash(x, "mine, first", "theirs, first");
    clash(y, "mine, second", "theirs, second");
    clash(x, "mine, first again", "theirs, first again");

    ASSERT_EQ(o.copies(), std::vector<std::string>{"Tides (copy)"});
    const Notebook copy = *o.rig.store.onDisk(o.copy());
    std::vector<std::string> kept = notesOf(copy);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"mine, first", "mine, first again", "mine, second"}));
    ASSERT_EQ(copy.pages.size(), 1u);
    // Each version stands clear of the others.
    std::vector<Rect> inks;
    for (const PageItem& item : copy.pages[0].items) inks.push_back(o.m->bounds(item));
    for (size_t i = 0; i < inks.size(); ++i)
        for (size_t j = i + 1; j < inks.size(); ++j) EXPECT_FALSE(inks[i].intersected(inks[j]).h > 0) << i << " " << j;
    const Notebook onDisk = *o.rig.store.onDisk(o.saved.id);
    EXPECT_EQ(notesOf(onDisk), (std::vector<std::string>{"theirs, first again", "theirs, second"}));

    // Told until dismissed, long after a passing notice came and went.
    o.m->notify("Undone", "Redo", [] {});
    o.rig.scheduler().advance(NotebookModel::noticeSeconds * 5);
    ASSERT_TRUE(o.m->notice.get());
    EXPECT_EQ(o.m->notice.get()->text,
              "\u201CTides\u201D was changed elsewhere: your writing here is kept in \u201CTides (copy)\u201D");
    EXPECT_TRUE(o.m->notice.get()->stays);
    EXPECT_EQ(o.m->notice.get()->opens, o.copy());
    o.m->answerNotice(false);
    EXPECT_FALSE(o.m->notice.get());

    const Uuid first = o.copy();
    o.rig.scheduler().advance(NotebookModel::burstSeconds + 1);
    clash(y, "mine, later", "theirs, later");
    ASSERT_EQ(o.copies().size(), 2u);
    EXPECT_TRUE(holdsNote(*o.rig.store.onDisk(o.saved.id), "theirs, later"));
    for (const NotebookHead& head : o.lib.notebooks.get()) {
        if (head.id != o.saved.id && head.id != first) {
            EXPECT_EQ(notesOf(*o.rig.store.onDisk(head.id)), std::vector<std::string>{"mine, later"});
        }
    }
}

// A note the learner has reopened takes part in the merge like any item: changed on both
// sides it is a clash (the other side's version in the notebook and in the box the learner
// types in, the learner's kept and told), never overwritten when the learner leaves it;
// changed only elsewhere, the box shows that version; removed elsewhere and untouched here,
// the note closes and stays removed.
TEST(NotebookModelArrival, AReopenedNoteTakesPartInTheMerge) {
    struct Case {
        const char* name;
        const char* typed;   // added to the reopened note before the arrival; "" for none
        const char* theirs;  // the other side's text of the note; "" when it removes it
        const char* shown;   // the box's text after the arrival; "" when the note is closed
        std::vector<std::string> notes;  // the notebook's notes once the learner leaves the note
        std::vector<std::string> kept;   // the copy's notes; none: no copy, no notice
    };
    const Case cases[] = {
        {"both change it", " and mine", "first and theirs", "first and theirs", {"first and theirs", "elsewhere"},
         {"first and mine"}},
        {"only theirs changes it", "", "first and theirs", "first and theirs", {"first and theirs", "elsewhere"}, {}},
        {"only mine changes it", " and mine", "first", "first and mine", {"first and mine", "elsewhere"}, {}},
        {"theirs removes it untouched", "", "", "", {"elsewhere"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open o;
        const TextItem stored = *o.m->nb->pages[0].items[0].text();
        o.m->click({stored.x + 10, stored.y + 8}, 0);
        ASSERT_TRUE(o.m->editing.get() && !o.m->editing.get()->isNew);
        o.type(c.typed);
        // The other side writes a note of its own too: its copy is one to merge in every case.
        o.mergesIn([&](Notebook& n) {
            if (*c.theirs) {
                TextItem t = *n.pages[0].items[0].text();
                t.text = c.theirs;
                n.pages[0].items[0] = PageItem(t);
            } else {
                n.pages[0].items.clear();
            }
            n.pages[0].items.push_back(PageItem(note(600, "elsewhere")));
        });
        EXPECT_EQ(o.m->editing.get() ? o.m->editing.get()->text : "", c.shown);
        o.m->commitEditing();
        o.m->save(true);  // what the learner left, in the file
        o.rest();
        EXPECT_EQ(notesOf(o.m->nb.get()), c.notes);
        EXPECT_EQ(notesOf(*o.rig.store.onDisk(o.saved.id)), c.notes);
        if (c.kept.empty()) {
            EXPECT_EQ(o.copies(), std::vector<std::string>{});
            EXPECT_FALSE(o.m->notice.get() && o.m->notice.get()->stays);
        } else {
            ASSERT_EQ(o.copies(), std::vector<std::string>{"Tides (copy)"});
            EXPECT_EQ(notesOf(*o.rig.store.onDisk(o.copy())), c.kept);
            ASSERT_TRUE(o.m->notice.get());
            EXPECT_EQ(o.m->notice.get()->opens, o.copy());
        }
    }
}

// Both sides write at the same height of a page, the learner's note stored or still being
// typed: what came in is moved under the learner's writing by the page's flow, never printed
// over it, in the notebook and in its file; the learner's writing stays where it was put.
TEST(NotebookModelArrival, WritingOfBothSidesAtOneHeightIsMovedApart) {
    for (const bool typing : {false, true}) {
        SCOPED_TRACE(typing ? "typing" : "stored");
        Open o;
        o.m->startWriting({28, 300}, false);
        o.type("Mine at this spot, a line long");
        if (!typing) o.m->commitEditing();
        o.arrives([](Notebook& n) { n.pages[0].items.push_back(PageItem(note(300 - 12.24, "Theirs at the same spot"))); });
        const Uuid theirs = [&] {
            for (const PageItem& item : o.m->nb->pages[0].items)
                if (item.text() && item.text()->text == "Theirs at the same spot") return item.id();
            return Uuid();
        }();
        if (typing) {
            const NotebookModel::Editing e = *o.m->editing.get();
            EXPECT_NEAR(e.y, 300 - 12.24, 0.01);
            o.m->commitEditing();
        }
        o.rest();
        for (const Notebook& n : {o.m->nb.get(), *o.rig.store.onDisk(o.saved.id)}) {
            const PageItem* mine = nullptr;
            const PageItem* their = nullptr;
            for (const PageItem& item : n.pages[0].items) {
                if (item.id() == theirs) their = &item;
                if (item.text() && item.text()->text == "Mine at this spot, a line long") mine = &item;
            }
            ASSERT_TRUE(mine && their);
            EXPECT_NEAR(mine->text()->y, 300 - 12.24, 0.01);
            EXPECT_GE(o.m->bounds(*their).minY(), o.m->bounds(*mine).maxY() + 1);
        }
        EXPECT_EQ(o.copies(), std::vector<std::string>{});
    }
}

// Pages come and go before the page a running turn writes on (the other program's own page
// flow, a page it removed): the turn goes on writing on that page, and its question's page
// and the page it composes on follow what they are, not where they stood.
TEST(NotebookModelArrival, ARunningTurnKeepsItsPagesWhenPagesComeAndGoBeforeThem) {
    struct Case {
        const char* name;
        int inserted;      // new pages put before the question's page
        bool removesFirst;  // the other side removes the first page, its note with it
    };
    for (const Case c : {Case{"a page comes in", 1, false}, Case{"the first page goes", 0, true},
                         Case{"two come in and the first goes", 2, true}}) {
        SCOPED_TRACE(c.name);
        Open o;
        NotebookModel& m = *o.m;
        m.nb.modify([](Notebook& n) { n.pages.push_back(Page{Uuid::random(), {PageItem(note(118, "a question"))}, {}}); });
        m.save(true);
        o.rest();
        const Uuid asked = m.nb->pages[1].id;
        StandInTutor& tutor = *o.rig.tutor;
        tutor.running = true;
        tutor.turn = std::make_shared<TurnState>();
        tutor.turn->placer = Placer{1, 300};
        tutor.composing = 1;
        tutor.anchorPage = 1;
        // The reply's first block, written before the copy came.
        m.mutate(1, false, [](std::vector<PageItem>& items) { items.push_back(PageItem(paragraph(200))); });
        o.arrives([&](Notebook& n) {
            for (int i = 0; i < c.inserted; ++i) n.pages.insert(n.pages.begin() + 1, Page{});
            if (c.removesFirst) n.pages.erase(n.pages.begin());
        });
        const int at = [&] {
            for (size_t i = 0; i < m.nb->pages.size(); ++i)
                if (m.nb->pages[i].id == asked) return int(i);
            return -1;
        }();
        ASSERT_EQ(at, c.inserted + (c.removesFirst ? 0 : 1));
        EXPECT_EQ(tutor.turn->placer.page, at);
        EXPECT_EQ(tutor.composing, at);
        EXPECT_EQ(tutor.anchorPage, at);
    }
}

// Each side removed a different page of a two-page notebook (here the trailing empty page,
// as closing drops it; there the first): the notebook keeps a page, the first of the two, as
// the other side's merge keeps it too, and its file says so.
TEST(NotebookModelArrival, EachSideRemovingADifferentPageLeavesTheSameOnePage) {
    Open o;
    NotebookModel& m = *o.m;
    m.nb.modify([](Notebook& n) { n.pages.push_back(Page{}); });
    m.save(true);
    o.rest();
    const Uuid first = m.nb->pages[0].id;
    m.nb.modify([](Notebook& n) { n.pages.pop_back(); });
    o.arrives([](Notebook& n) { n.pages.erase(n.pages.begin()); });
    o.rest();
    for (const Notebook& n : {m.nb.get(), *o.rig.store.onDisk(o.saved.id)}) {
        ASSERT_EQ(n.pages.size(), 1u);
        EXPECT_EQ(n.pages[0].id, first);
        EXPECT_TRUE(n.pages[0].items.empty());
    }
    EXPECT_EQ(m.pageIndex.get(), 0);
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

namespace {

size_t strokesOf(const Notebook& n) {
    size_t count = 0;
    for (const Page& p : n.pages)
        for (const PageItem& item : p.items) count += item.stroke() != nullptr;
    return count;
}

// The note of a page saying `was`, saying `now` instead; none when now is empty.
void rewrite(Notebook& n, const std::string& was, const std::string& now) {
    for (Page& p : n.pages)
        for (auto it = p.items.begin(); it != p.items.end(); ++it)
            if (const TextItem* t = it->text(); t && t->text == was) {
                if (now.empty()) {
                    p.items.erase(it);
                    return;
                }
                TextItem changed = *t;
                changed.text = now;
                *it = PageItem(changed);
                return;
            }
}

}  // namespace

// The learner types a note; a copy arrives with a new note on the same page and an edit of
// another; the learner finishes the note and leaves it. One Undo takes back the learner's note
// alone: the other's note and edit stay, in the notebook and in the file it saves. Redo gives
// the note back beside them.
TEST(NotebookModelArrival, UndoAfterACopyCameInTakesBackOnlyTheLearnersNote) {
    Open o;
    o.m->startWriting({28, 300}, false);
    o.type("The moon pulls");
    o.arrives([](Notebook& n) {
        n.pages[0].items.push_back(PageItem(note(700, "from elsewhere", 40)));
        rewrite(n, "first", "first, edited elsewhere");
    });
    o.type(" the sea.");
    o.m->commitEditing();
    o.rest();

    ASSERT_TRUE(o.m->undo());
    const std::vector<std::string> theirs{"first, edited elsewhere", "from elsewhere"};
    EXPECT_EQ(sortedNotesOf(o.m->nb.get()), theirs);
    EXPECT_FALSE(o.m->heldBack());
    o.rest();
    EXPECT_EQ(sortedNotesOf(*o.rig.store.onDisk(o.saved.id)), theirs);

    ASSERT_TRUE(o.m->redo());
    EXPECT_EQ(sortedNotesOf(o.m->nb.get()),
              (std::vector<std::string>{"The moon pulls the sea.", "first, edited elsewhere", "from elsewhere"}));
}

// A note typed, a stroke drawn or a stroke erased, then a copy with a note of the other's on
// the same page: Undo takes the learner's step back there (a mistaken erase too) and Redo
// gives it back; the other's note stays throughout.
TEST(NotebookModelArrival, AStepOnAPageACopyChangedIsUndoneAndRedoneThere) {
    struct Case {
        const char* name;
        std::function<void(NotebookModel&)> step;
        std::function<bool(const Notebook&)> shows;
    };
    const Case cases[] = {
        {"a note typed",
         [](NotebookModel& m) {
             m.startWriting({28, 300}, false);
             m.editing.modify([](std::optional<NotebookModel::Editing>& e) { e->text = "mine"; });
             m.commitEditing();
         },
         [](const Notebook& n) { return holdsNote(n, "mine") && strokesOf(n) == 1; }},
        {"a stroke drawn",
         [](NotebookModel& m) {
             m.penDown(0, {{60, 300}, 0.5}, NotebookModel::Tool::pen);
             m.penMoved({{{130, 303}, 0.5}, {{200, 306}, 0.5}});
             m.penUp();
         },
         [](const Notebook& n) { return strokesOf(n) == 2; }},
        {"a stroke erased",
         [](NotebookModel& m) {
             m.startErasing();
             m.erase(0, {120, 380}, {120, 430});
             m.stopErasing();
         },
         [](const Notebook& n) { return strokesOf(n) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open o;
        // A stroke of the learner's, drawn before.
        o.m->penDown(0, {{60, 400}, 0.5}, NotebookModel::Tool::pen);
        o.m->penMoved({{{130, 403}, 0.5}, {{200, 406}, 0.5}});
        o.m->penUp();
        c.step(*o.m);
        ASSERT_TRUE(c.shows(o.m->nb.get()));
        o.arrivesWithNote("from elsewhere");

        ASSERT_TRUE(o.m->undo());
        const Notebook& n = o.m->nb.get();
        EXPECT_FALSE(c.shows(n));
        EXPECT_EQ(sortedNotesOf(n), (std::vector<std::string>{"first", "from elsewhere"}));
        EXPECT_EQ(strokesOf(n), 1u);
        ASSERT_TRUE(o.m->redo());
        EXPECT_TRUE(c.shows(o.m->nb.get()));
        EXPECT_TRUE(holdsNote(o.m->nb.get(), "from elsewhere"));
    }
}

// One drag of the eraser takes a stroke, a copy comes in, the same drag takes another: the
// drag is one step, and one Undo brings both strokes back beside the other's note.
TEST(NotebookModelArrival, AnEraserDragAcrossAnArrivalIsUndoneAsOneStep) {
    Open o;
    for (const double y : {400.0, 500.0}) {
        o.m->penDown(0, {{60, y}, 0.5}, NotebookModel::Tool::pen);
        o.m->penMoved({{{130, y + 3}, 0.5}, {{200, y + 6}, 0.5}});
        o.m->penUp();
    }
    o.m->startErasing();
    ASSERT_TRUE(o.m->erase(0, {120, 380}, {120, 430}));
    o.arrivesWithNote("from elsewhere");
    ASSERT_TRUE(o.m->erase(0, {120, 480}, {120, 530}));
    o.m->stopErasing();
    ASSERT_EQ(strokesOf(o.m->nb.get()), 0u);

    ASSERT_TRUE(o.m->undo());
    EXPECT_EQ(strokesOf(o.m->nb.get()), 2u);
    EXPECT_EQ(sortedNotesOf(o.m->nb.get()), (std::vector<std::string>{"first", "from elsewhere"}));
    ASSERT_TRUE(o.m->redo());
    EXPECT_EQ(strokesOf(o.m->nb.get()), 0u);
    EXPECT_TRUE(holdsNote(o.m->nb.get(), "from elsewhere"));
}

// What the learner's step would take back but another program has changed or removed since
// stays as that program left it, and the learner is told; the rest of the step is undone.
TEST(NotebookModelArrival, WhatWasChangedElsewhereSinceIsNotUndoneAndTheLearnerIsTold) {
    struct Case {
        const char* name;
        std::function<void(Open&)> write;  // the learner's step, saved
        std::string was, now;               // the other program's change of a note
        std::vector<std::string> notes;     // after one Undo
        const char* told;
    };
    const BlockItem below = paragraph(150);
    const Case cases[] = {
        {"the learner's note, changed elsewhere",
         [](Open& o) {
             o.m->startWriting({28, 300}, false);
             o.type("mine");
             o.m->commitEditing();
         },
         "mine", "mine, and theirs", {"first", "mine, and theirs"}, NotebookModel::notUndone},
        {"a note the learner changed, removed elsewhere",
         [](Open& o) {
             o.m->startWriting({28, 300}, false);
             o.type("mine");
             o.m->click({60, 108}, 0);
             ASSERT_TRUE(o.m->editing.get());
             o.type(", then more");
             o.m->commitEditing();
         },
         "first, then more", "", {"mine"}, NotebookModel::notUndone},
        {"a note the learner lengthened, changed elsewhere; what the note moved goes back",
         [&](Open& o) {
             primeInk(*o.m, below, 150, 200);
             o.m->mutate(0, false, [&](std::vector<PageItem>& items) { items.push_back(below); });
             o.rest();
             o.m->click({60, 108}, 0);
             ASSERT_TRUE(o.m->editing.get());
             o.type("\nand a second line\nand a third");  // moves the block below down
             o.m->commitEditing();
             ASSERT_GT(o.m->nb->pages[0].items.at(1).block()->y, 150);
         },
         "first\nand a second line\nand a third", "first, theirs", {"first, theirs"}, NotebookModel::partlyUndone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open o;
        c.write(o);
        o.rest();
        o.arrives([&](Notebook& n) { rewrite(n, c.was, c.now); });

        ASSERT_TRUE(o.m->undo());
        EXPECT_EQ(sortedNotesOf(o.m->nb.get()), c.notes);
        EXPECT_TRUE(o.m->heldBack());
        ASSERT_TRUE(o.m->notice.get());
        EXPECT_EQ(o.m->notice.get()->text, c.told);
        for (const PageItem& item : o.m->nb->pages[0].items) {
            if (item.id() == below.id) {
                EXPECT_EQ(item.block()->y, 150);
            }
        }
    }
}
