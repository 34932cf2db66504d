// The learner types while the tutor's reply is still being placed. Whatever the order of
// keystrokes and arriving blocks, and wherever the note opens (at the typing spot, by a
// click, about a word of the reply, under a question answered in the middle of a page), no
// block is put on the note being typed, and a note that moves with the page lands on nothing;
// nor does anything overlap once the note is sent and answered, undone, redone, and read
// back from its file.
#include "TutorTestSupport.h"
#include "../sheet/SheetPointerTestSupport.h"

#include "support/InkOverlaps.h"
#include "support/ReplyAndQuestion.h"

namespace nolby::test {
namespace {

const std::vector<std::string>& kReply = kMixedReply;
const std::vector<std::string>& kTyped = kTypedMeanwhile;

// Where the learner's question stands when the turn starts.
enum class Setup {
    top,     // alone at the top of an empty page: the reply goes below it
    middle,  // under earlier teaching with more below it: the reply goes in just under it
};

struct Case {
    const char* name;
    Setup setup;
    // One step a letter: b the next reply block arrives; t the learner types the next piece
    // (opening a note at the typing spot when none is open); c a click on the page at `click`;
    // w the learner selects the last word of the reply's first paragraph and starts a note
    // about it. What is left of the reply arrives after the last step.
    const char* order;
    Point click{};
    bool fromInk = false;  // the click's y counts from the page's lowest ink
    bool sent = true;      // Return; otherwise the note is erased and Escape drops it
};

const Case kCases[] = {
    {"typed under the first block, the rest arrives", Setup::top, "btbbtbbbt"},
    {"typed before any block arrives", Setup::top, "tbbtbbbb"},
    {"typed between every block", Setup::top, "btbtbtbbb"},
    {"clicked just under the ink", Setup::top, "bbctbbbtb", {60, 36}, true},
    {"about a word of the reply", Setup::top, "bbwtbbtbb"},
    {"dropped empty", Setup::top, "btbbtbbb", {}, false, false},
    {"typed at the foot while the answer goes in above", Setup::middle, "btbtbbbb"},
    {"clicked just under the question before the answer", Setup::middle, "ctbtbbbbb", {60, 226}},
};

Notebook setupNotebook(Setup setup) {
    if (setup == Setup::top) return notebookOf({{note(118, "Tell me about fractions")}});
    BlockItem first = paragraph(120, "Fractions are numbers that name parts of a whole.");
    BlockItem later = paragraph(300, "Next we will compare fractions with different bottoms.");
    first.turn = later.turn = 0;
    Notebook n = notebookOf({{first, note(180, "Why equal parts?"), later}});
    n.turns.push_back(Turn{});
    return n;
}

struct Learner {
    HostRecorder host;
    SheetTyping typing;
    SheetPointer pointer{host, typing};
    SheetTextInput input{host, typing, pointer};

    explicit Learner(const std::shared_ptr<NotebookModel>& m) {
        host.shown = m;
        host.laid = handLayout({{0, 0, m->nb->pageH}}, m->nb->pageW);
    }
    // Key by key, as the sheet hands typed characters over.
    void type(const std::string& text) {
        for (char c : text) input.type(std::string(1, c));
    }
    void key(SheetKeys::Key k) {
        if (auto c = SheetKeys::command(k, {})) SheetKeys::perform(*c, false, input);
    }
};

// The ids of every block on every page.
std::set<Uuid> blockIds(const Notebook& n) {
    std::set<Uuid> out;
    for (const Page& p : n.pages)
        for (const PageItem& item : p.items)
            if (item.block()) out.insert(item.id());
    return out;
}

// Plays one case through: the turn with the learner's steps, then the note's end, undo and
// redo, and the notebook read back from its file.
void play(const Case& c) {
    TutorRig rig;
    NotebookModel& m = rig.open(setupNotebook(c.setup));
    Learner learner(rig.model);
    bool clear = true;  // while the turn runs, only the first overlap is told
    const auto expectClear = [&](const std::string& step) {
        if (!clear) return;
        EXPECT_EQ(rectOverlaps(m), std::vector<std::string>{}) << step;
        EXPECT_EQ(writtenElsewhere(m), std::vector<std::string>{}) << step;
        clear = rectOverlaps(m).empty() && writtenElsewhere(m).empty();
    };

    rig.ask();
    ASSERT_TRUE(rig.script.open());
    size_t block = 0, piece = 0;
    int whileOpen = 0;  // blocks placed while the note was open
    const auto arrive = [&] {
        const size_t before = blockIds(m.nb.get()).size();
        rig.script.send(kReply[block++] + "\n");
        rig.settle();
        if (m.editing.get()) whileOpen += static_cast<int>(blockIds(m.nb.get()).size() - before);
    };
    std::string step;
    for (const char* s = c.order; *s; ++s) {
        step += *s;
        switch (*s) {
        case 'b':
            ASSERT_LT(block, kReply.size());
            arrive();
            break;
        case 't':
            ASSERT_LT(piece, kTyped.size());
            learner.type(kTyped[piece++]);
            break;
        case 'c':
            learner.pointer.down({100 + c.click.x, 40 + c.click.y + (c.fromInk ? m.lowestInk(0) : 0)}, 1, false);
            learner.pointer.up();
            ASSERT_TRUE(m.editing.get()) << step;
            break;
        case 'w': {
            const std::vector<NotebookModel::Word> words = m.words(0);
            const std::vector<BlockItem> blocks = rig.blocks(0, "p");
            ASSERT_FALSE(blocks.empty());
            std::optional<int> last;
            for (size_t i = 0; i < words.size(); ++i)
                if (words[i].block == blocks.front().id) last = static_cast<int>(i);
            ASSERT_TRUE(last);
            learner.pointer.setSelection(SheetWords::Selection{{0, *last}, {0, *last}});
            ASSERT_TRUE(learner.pointer.startNote());
            break;
        }
        }
        rig.settle();
        expectClear("after " + step);
    }
    while (block < kReply.size()) {
        arrive();
        expectClear("the rest of the reply");
    }
    rig.script.end();
    rig.settle();
    expectClear("the reply over, the note still open");
    clear = true;
    ASSERT_TRUE(m.editing.get());
    EXPECT_GE(whileOpen, 3) << "blocks arrived while the note was open";

    if (c.sent) {
        learner.key(SheetKeys::Key::returnKey);
        rig.settle();
        ASSERT_FALSE(m.editing.get());
        expectClear("sent");
        clear = true;
        rig.reply({R"({"t":"p","text":"Yes: a half of a half is a quarter, and a third of a third is a ninth."})"});
        expectClear("answered");
    } else {
        learner.input.erase([](std::string_view) { return std::string(); });
        learner.key(SheetKeys::Key::escape);
        rig.settle();
        ASSERT_FALSE(m.editing.get());
        expectClear("dropped");
    }
    if (m.undo()) {
        rig.settle();
        expectClear("undone");
        clear = true;
        ASSERT_TRUE(m.redo());
        rig.settle();
        expectClear("redone");
    }

    // Closed (saved at once), and opened again from its file.
    m.close();
    const std::optional<Notebook> disk = rig.onDisk();
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->pages, m.nb->pages);
    TutorRig again;
    NotebookModel& read = again.open(*disk);
    EXPECT_EQ(rectOverlaps(read), std::vector<std::string>{}) << "read back from its file";
}

}  // namespace

TEST(TypingWhileTheTutorWrites, NoBlockLandsOnTheNoteBeingTypedNorAnythingAfterward) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        play(c);
    }
}

}  // namespace nolby::test
