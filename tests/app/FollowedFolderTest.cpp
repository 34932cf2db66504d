// Notebook files another program changes while the app runs (a sync tool renaming its copy
// into place, a program writing over the file, a file removed): the notebooks shown in the
// desk, in a window of their own and as a deep dive there take the newer copy, merged with
// what the learner is writing there (a note being typed, a stroke being drawn, going on as
// it arrives); the shelf follows the folder; and a later
// `-open` of a notebook shown reads its file again. Real files, the app's folder watch and
// its door, and real Qt events.

#include "AppTestSupport.h"
#include "app/DeskWindow.h"
#include "app/IssuePane.h"
#include "app/IssueWindow.h"
#include "app/LearnShortcut.h"
#include "app/NotebooksWatch.h"
#include "app/Router.h"
#include "library/Library.h"
#include "library/LibraryTestSupport.h"
#include "notebook/NotebookFile.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"

#include <QApplication>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

using namespace nolby;
using nolby::test::TestApp;

namespace {

namespace fs = std::filesystem;

// How another program puts its copy of a notebook in place.
enum class CopyLanding { renamed, writtenOver, writtenOverTimesKept };

void landCopy(const fs::path& file, const Notebook& copy, CopyLanding way) {
    const std::string bytes = NotebookFile::encode(copy);
    if (way == CopyLanding::renamed) {
        ASSERT_TRUE(AtomicFile::write(file, bytes));
        return;
    }
    const fs::file_time_type was = fs::last_write_time(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    if (way == CopyLanding::writtenOverTimesKept) fs::last_write_time(file, was);
}

// Waits (generously, running the event loop) until `holds` does.
bool seenSoon(const std::function<bool()>& holds) { return QTest::qWaitFor(holds, 20000); }

struct FollowedDesk {
    TestApp app;
    std::unique_ptr<DeskWindow> desk;

    FollowedDesk() {
        Router::shared().pendingQuestion.set({});
        desk = std::make_unique<DeskWindow>(app.context, [](const Uuid&) {});
        desk->show();
    }
    ~FollowedDesk() {
        desk.reset();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<IssueWindow*>(widget)) widget->close();
        QApplication::processEvents();
    }
    Library& library() { return *app.context->library; }
    DeskView& deskView() { return *desk->deskView(); }
    fs::path fileOf(const Uuid& id) { return library().dir / NotebookFile::fileName(id); }
    // A notebook of one note, on the disk.
    Notebook stored(const std::string& title, const std::string& note, std::optional<Uuid> parent = std::nullopt) {
        Notebook n = parent ? Notebook{} : library().create(1600, 600);
        n.title = title;
        n.parent = parent;
        n = test::withNote(n, note);
        library().save(n, true);
        EXPECT_TRUE(library().flush().empty());
        return n;
    }
    void activate(QWidget* window) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Shows the notebook in the desk, the desk the active window: the pane that shows it.
    IssuePane* showInDesk(const Notebook& n) {
        deskView().show(n.id);
        EXPECT_NE(deskView().model(), nullptr);
        activate(desk.get());
        return static_cast<IssuePane*>(deskView().issueView()->pane(0));
    }
    // Where a point of the first page stands in the pane's viewport.
    static QPoint onFirstPage(IssuePane* pane, double x, double y) {
        SheetScrollView* sheet = pane->scroll();
        sheet->sheet().relayout();
        const SheetLayout* layout = sheet->sheet().layout();
        if (!layout || layout->slices.empty()) {
            ADD_FAILURE() << "the sheet shows no page";
            return {};
        }
        return QPoint(int(layout->x + x), int(layout->slices.front().y + y - sheet->scrollPosition()));
    }
};

}  // namespace

TEST(FollowedFolder, ANotebookShownTakesItsFilesNewerCopyAndKeepsWhatWasTypedThere) {
    for (const CopyLanding way : {CopyLanding::renamed, CopyLanding::writtenOver, CopyLanding::writtenOverTimesKept}) {
        SCOPED_TRACE(way == CopyLanding::renamed ? "renamed into place" : way == CopyLanding::writtenOver ? "written over" : "written over, its time kept");
        FollowedDesk f;
        const Notebook inDesk = f.stored("Tides", "in the desk");
        const Notebook inWindow = f.stored("Moons", "in its window");
        const Notebook dive = f.stored("", "in the dive", inWindow.id);
        auto* own = new IssueWindow(f.app.context, inWindow.id);
        own->show();
        ASSERT_NE(own->issueView(), nullptr);
        own->issueView()->open(*f.library().notebook(dive.id), 0);
        ASSERT_EQ(own->issueView()->dives().size(), 1u);
        f.deskView().show(inDesk.id);
        ASSERT_NE(f.deskView().model(), nullptr);
        NotebooksWatch watch(f.app.context->library);

        // The learner types a note in the desk, with real keys, and has not sent it.
        f.activate(f.desk.get());
        auto* pane = static_cast<IssuePane*>(f.deskView().issueView()->pane(0));
        pane->scroll()->setFocus();
        QTest::keyClicks(pane->scroll()->viewport(), "typed here");
        ASSERT_TRUE(f.deskView().model()->editing.get());

        // Another program's copies, each with one more note, land on all three files.
        for (const Notebook& n : {inDesk, inWindow, dive}) landCopy(f.fileOf(n.id), test::withNote(n, "from elsewhere"), way);

        auto shows = [](const std::shared_ptr<NotebookModel>& m, const std::string& first) {
            return test::notesOf(m->nb.get()) == std::vector<std::string>{first, "from elsewhere"};
        };
        EXPECT_TRUE(seenSoon([&] { return shows(f.deskView().model(), "in the desk"); }))
            << ::testing::PrintToString(test::notesOf(f.deskView().model()->nb.get()));
        EXPECT_TRUE(seenSoon([&] { return shows(own->model(), "in its window"); }));
        EXPECT_TRUE(seenSoon([&] { return shows(own->issueView()->dives()[0], "in the dive"); }));
        // The note typed here is still being typed, in the notebook: nothing to tell.
        EXPECT_TRUE(f.deskView().model()->editing.get());
        EXPECT_FALSE(f.deskView().model()->notice.get());

        f.deskView().close();
        own->close();
        QApplication::processEvents();
        ASSERT_TRUE(f.library().flush().empty());
        auto reread = Library::make(f.app.folder.path, f.app.scheduler, f.app.context->press, nullptr);
        std::vector<std::string> desk = test::notesOf(*reread->notebook(inDesk.id));
        std::sort(desk.begin(), desk.end());
        EXPECT_EQ(desk, (std::vector<std::string>{"from elsewhere", "in the desk", "typed here"}));
        EXPECT_EQ(test::notesOf(*reread->notebook(inWindow.id)), (std::vector<std::string>{"in its window", "from elsewhere"}));
        EXPECT_EQ(test::notesOf(*reread->notebook(dive.id)), (std::vector<std::string>{"in the dive", "from elsewhere"}));
        std::vector<std::vector<std::string>> copies;
        for (const NotebookHead& head : reread->notebooks.get())
            if (head.title == "Tides (copy)") copies.push_back(test::notesOf(*reread->notebook(head.id)));
        EXPECT_EQ(copies, (std::vector<std::vector<std::string>>{}));
        // Nothing is only beside a file, out of the shelf's sight.
        for (const std::string& name : Files::names(f.library().dir)) EXPECT_EQ(name.find(".changed-"), std::string::npos) << name;
    }
}

// A later `nolby -open ID` of a notebook the app shows (in the desk, or in a window of its
// own) reads its file again, through the app's door: the window shows the copy another program
// put there.
TEST(FollowedFolder, ALaterOpenOfANotebookShownReadsItsFileAgain) {
    FollowedDesk f;
    const Notebook inDesk = f.stored("Tides", "in the desk");
    const Notebook inWindow = f.stored("Moons", "in its window");
    auto* own = new IssueWindow(f.app.context, inWindow.id);
    own->show();
    f.deskView().show(inDesk.id);
    const QString path = QString::fromStdString((f.app.folder.path / "door").string());
    LearnShortcut door(path);
    ASSERT_TRUE(door.listen());
    door.onOpen = [&](const std::string& named) { f.deskView().showNamed(named); };

    for (const Notebook& n : {inDesk, inWindow}) landCopy(f.fileOf(n.id), test::withNote(n, "from elsewhere"), CopyLanding::renamed);
    for (const Notebook& n : {inDesk, inWindow}) {
        auto sent = std::async(std::launch::async, [&] {
            return LearnShortcut::handOff({LearnLine::Request::Kind::open, n.id.string()}, path);
        });
        ASSERT_TRUE(seenSoon([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        ASSERT_EQ(sent.get(), LearnShortcut::HandOff::taken);
    }
    EXPECT_TRUE(seenSoon([&] {
        return test::notesOf(f.deskView().model()->nb.get()) == std::vector<std::string>{"in the desk", "from elsewhere"};
    }));
    EXPECT_TRUE(seenSoon([&] {
        return test::notesOf(own->model()->nb.get()) == std::vector<std::string>{"in its window", "from elsewhere"};
    }));
    EXPECT_EQ(f.deskView().model()->nb->id, inDesk.id);  // the desk still shows its notebook
}

// The shelf follows notebook files another program adds, replaces and removes while it shows,
// and takes a conflicted copy in once as a notebook of its own.
TEST(FollowedFolder, TheShelfFollowsFilesAddedReplacedAndRemoved) {
    FollowedDesk f;
    const Notebook a = f.stored("Atoms", "a"), b = f.stored("Bees", "b"), c = f.stored("Comets", "c");
    NotebooksWatch watch(f.app.context->library);
    Shelf& shelf = *f.deskView().newsstand()->shelf();
    auto onShelf = [&] {
        std::vector<std::string> titles;
        for (const NotebookHead& head : shelf.shown()) titles.push_back(head.title);
        std::sort(titles.begin(), titles.end());
        return titles;
    };
    ASSERT_TRUE(seenSoon([&] { return onShelf() == std::vector<std::string>{"Atoms", "Bees", "Comets"}; }));

    Notebook d = test::withNote(Notebook{}, "d");
    d.title = "Dunes";
    d.issue = 9;
    ASSERT_TRUE(AtomicFile::write(f.library().dir / NotebookFile::fileName(d.id), NotebookFile::encode(d)));
    fs::remove(f.fileOf(b.id));
    Notebook renamed = c;
    renamed.title = "Comets, again";
    landCopy(f.fileOf(c.id), renamed, CopyLanding::writtenOver);
    ASSERT_TRUE(AtomicFile::write(f.library().dir / (a.id.string() + " (conflicted copy).json"),
                                  NotebookFile::encode(test::withNote(a, "theirs"))));
    const std::vector<std::string> now = {"Atoms", "Atoms (copy)", "Comets, again", "Dunes"};
    EXPECT_TRUE(seenSoon([&] { return onShelf() == now; })) << ::testing::PrintToString(onShelf());
    EXPECT_EQ(shelf.texts().count, "4");

    // Another change of the folder takes nothing in twice.
    fs::remove(f.fileOf(d.id));
    EXPECT_TRUE(seenSoon([&] { return onShelf() == std::vector<std::string>{"Atoms", "Atoms (copy)", "Comets, again"}; }))
        << ::testing::PrintToString(onShelf());
}

// The folder's watch lasts the whole run: a "Notebooks" folder removed and made again while
// something still holds the old one open (a terminal sitting in it), or while the system's
// queue of changes overflowed (its end and its making again lost), is watched afresh, and a
// notebook file that then appears in it comes onto the shelf.
TEST(FollowedFolder, TheFolderMadeAgainIsFollowedWhatHeldItOrWhatWasLost) {
    enum class Made { whileHeldOpen, whileChangesWereLost };
    for (const Made how : {Made::whileHeldOpen, Made::whileChangesWereLost}) {
        SCOPED_TRACE(how == Made::whileHeldOpen ? "while held open" : "while changes were lost");
        TestApp app;
        Library& library = *app.context->library;
        const fs::path dir = library.dir;
        Notebook gone = test::withNote(Notebook{}, "in the old folder");
        library.save(gone, true);
        ASSERT_TRUE(library.flush().empty());
        NotebooksWatch watch(app.context->library);
        ASSERT_TRUE(watch.watching());

        int held = -1;
        if (how == Made::whileHeldOpen) {
            held = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(held, 0);
        } else {
            // More changes than the system queues: each touch of one of two files in turn.
            int queued = 16384;
            std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
            ASSERT_LE(queued, 1 << 20);
            const fs::path files[] = {dir / NotebookFile::fileName(gone.id), dir / "touched"};
            std::ofstream(files[1]) << "";
            for (int i = 0; i <= queued; ++i) ASSERT_EQ(::utimensat(AT_FDCWD, files[i % 2].c_str(), nullptr, 0), 0);
        }
        fs::remove_all(dir);
        fs::create_directory(dir);
        // The folder is looked at again: the old folder's notebook has left the shelf.
        ASSERT_TRUE(seenSoon([&] { return !library.head(gone.id); }));
        // Nothing else left to look at: the new file is seen only through a watch on the new folder.
        QTest::qWait(2 * NotebooksWatch::kGatherMs);

        Notebook arrived = test::withNote(Notebook{}, "in the new folder");
        ASSERT_TRUE(AtomicFile::write(dir / NotebookFile::fileName(arrived.id), NotebookFile::encode(arrived)));
        EXPECT_TRUE(seenSoon([&] { return library.head(arrived.id).has_value(); }));
        if (held >= 0) ::close(held);
    }
}

// A pen stroke drawn in the desk with the mouse while a sync tool renames the notebook's
// newer copy into place: the folder's watch has the store look, the copy is merged in while
// the button is held, and the stroke goes on: one stroke holding every sample, drawn before
// and after, in the notebook and in its file beside the other program's note.
TEST(FollowedFolder, AStrokeDrawnWhileTheFileIsReplacedKeepsEverySample) {
    FollowedDesk f;
    const Notebook inDesk = f.stored("Tides", "in the desk");
    IssuePane* pane = f.showInDesk(inDesk);
    NotebooksWatch watch(f.app.context->library);
    QWidget* port = pane->scroll()->viewport();
    QTest::keyClick(port, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    const QPoint from = FollowedDesk::onFirstPage(pane, 60, 400);
    const std::shared_ptr<NotebookModel> model = f.deskView().model();

    QTest::mousePress(port, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 40; ++i) QTest::mouseMove(port, from + QPoint(4 * i, (i % 3) * 3));
    ASSERT_TRUE(model->drawing());
    const size_t before = model->live->samples.size();
    landCopy(f.fileOf(inDesk.id), test::withNote(inDesk, "from elsewhere"), CopyLanding::renamed);
    ASSERT_TRUE(seenSoon([&] { return test::notesOf(model->nb.get()).size() == 2; }));
    ASSERT_TRUE(model->drawing());
    for (int i = 41; i <= 80; ++i) QTest::mouseMove(port, from + QPoint(4 * i, (i % 3) * 3));
    const size_t drawn = model->live->samples.size();
    EXPECT_GE(drawn, before + 40);
    QTest::mouseRelease(port, Qt::LeftButton, {}, from + QPoint(320, 0));
    QApplication::processEvents();

    const auto strokes = [](const Notebook& n) {
        std::vector<StrokeItem> out;
        for (const Page& p : n.pages)
            for (const PageItem& item : p.items)
                if (item.stroke()) out.push_back(*item.stroke());
        return out;
    };
    const std::vector<StrokeItem> shown = strokes(model->nb.get());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_GE(shown[0].pts.size() / 3, drawn);
    f.deskView().close();
    QApplication::processEvents();
    ASSERT_TRUE(f.library().flush().empty());
    auto reread = Library::make(f.app.folder.path, f.app.scheduler, f.app.context->press, nullptr);
    const Notebook onDisk = *reread->notebook(inDesk.id);
    ASSERT_EQ(strokes(onDisk).size(), 1u);
    EXPECT_EQ(strokes(onDisk)[0].pts, shown[0].pts);
    EXPECT_EQ(test::notesOf(onDisk), (std::vector<std::string>{"in the desk", "from elsewhere"}));
    EXPECT_EQ(reread->notebooks->size(), 1u);  // no copy
}

// The learner types a note with real keys; another program's copy lands with a note of its
// own and the desk's note edited; the learner clicks away from the note and presses Ctrl+Z:
// only the typed note goes, the other's note and edit stay, and Ctrl+Shift+Z brings the note
// back. The file ends with all of it.
TEST(FollowedFolder, CtrlZAfterACopyLandedTakesBackOnlyTheNoteTypedHere) {
    FollowedDesk f;
    const Notebook inDesk = f.stored("Tides", "in the desk");
    IssuePane* pane = f.showInDesk(inDesk);
    NotebooksWatch watch(f.app.context->library);
    QWidget* port = pane->scroll()->viewport();
    pane->scroll()->setFocus();
    const std::shared_ptr<NotebookModel> model = f.deskView().model();
    QTest::keyClicks(port, "typed here");
    ASSERT_TRUE(model->editing.get());

    Notebook theirs = test::withNote(inDesk, "from elsewhere");
    TextItem edited = *theirs.pages[0].items[0].text();
    edited.text = "in the desk, edited elsewhere";
    theirs.pages[0].items[0] = PageItem(edited);
    landCopy(f.fileOf(inDesk.id), theirs, CopyLanding::renamed);
    ASSERT_TRUE(seenSoon([&] { return test::notesOf(model->nb.get()).size() == 2; }));
    QTest::keyClicks(port, " and more");

    QTest::mouseClick(port, Qt::LeftButton, {}, FollowedDesk::onFirstPage(pane, 60, 400));  // away from the note
    ASSERT_EQ(test::sortedNotesOf(model->nb.get()),
              (std::vector<std::string>{"from elsewhere", "in the desk, edited elsewhere", "typed here and more"}));

    QTest::keyClick(port, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(test::sortedNotesOf(model->nb.get()), (std::vector<std::string>{"from elsewhere", "in the desk, edited elsewhere"}));
    ASSERT_TRUE(model->notice.get());
    EXPECT_EQ(model->notice.get()->text, "Undone");
    QTest::keyClick(port, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    const std::vector<std::string> all{"from elsewhere", "in the desk, edited elsewhere", "typed here and more"};
    EXPECT_EQ(test::sortedNotesOf(model->nb.get()), all);

    f.deskView().close();
    QApplication::processEvents();
    ASSERT_TRUE(f.library().flush().empty());
    auto reread = Library::make(f.app.folder.path, f.app.scheduler, f.app.context->press, nullptr);
    EXPECT_EQ(test::sortedNotesOf(*reread->notebook(inDesk.id)), all);
    EXPECT_EQ(reread->notebooks->size(), 1u);  // no copy
}

// A slow writer cut the shown notebook's file short to write it again (a copy over it, a
// shell's `>`): the learner's save meets it unfinished, keeps it beside the file and says it
// holds no notebook. The writer finishes while the app runs: the folder's watch has the store
// look at it again, and the desk takes the finished notebook in beside the learner's note, in
// the notebook and in its file, with nothing left beside it.
TEST(FollowedFolder, AVersionItsWriterFinishesBesideTheShownNotebookIsTakenIn) {
    FollowedDesk f;
    const Notebook inDesk = f.stored("Tides", "in the desk");
    IssuePane* pane = f.showInDesk(inDesk);
    const std::shared_ptr<NotebookModel> model = f.deskView().model();
    NotebooksWatch watch(f.app.context->library);
    Notebook theirs = test::withNote(inDesk, "from elsewhere");
    theirs.updated = inDesk.updated + std::chrono::seconds(60);
    const std::string bytes = NotebookFile::encode(theirs);
    const int writer = ::open(f.fileOf(inDesk.id).c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, bytes.data(), bytes.size() / 2), ssize_t(bytes.size() / 2));

    pane->scroll()->setFocus();
    QTest::keyClicks(pane->scroll()->viewport(), "typed here");
    ASSERT_TRUE(model->editing.get());
    model->commitEditing();
    model->save(true);
    ASSERT_TRUE(seenSoon([&] { return model->notice.get().has_value(); }));
    EXPECT_EQ(model->notice.get()->text, Library::noNotebookText("Tides"));

    const std::string rest = bytes.substr(bytes.size() / 2);
    ASSERT_EQ(::write(writer, rest.data(), rest.size()), ssize_t(rest.size()));
    ::close(writer);
    const std::vector<std::string> all = {"from elsewhere", "in the desk", "typed here"};
    EXPECT_TRUE(seenSoon([&] { return test::sortedNotesOf(model->nb.get()) == all; }))
        << ::testing::PrintToString(test::notesOf(model->nb.get()));

    f.deskView().close();
    QApplication::processEvents();
    ASSERT_TRUE(f.library().flush().empty());
    auto reread = Library::make(f.app.folder.path, f.app.scheduler, f.app.context->press, nullptr);
    EXPECT_EQ(test::sortedNotesOf(*reread->notebook(inDesk.id)), all);
    EXPECT_EQ(reread->notebooks->size(), 1u);  // no copy
    EXPECT_EQ(Files::names(f.library().dir), std::vector<std::string>{NotebookFile::fileName(inDesk.id)});
}
