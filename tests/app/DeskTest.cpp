// The desk and issue windows: sizes, beginning a notebook with a question (written and
// asked in the notebook begun for it, answered by the local gateway's tutor), the Learn
// hand-off, notebooks that already have a window of their own, and newer copies of shown
// notebooks handed over by another instance.

#include "AppTestSupport.h"
#include "app/DeskWindow.h"
#include "app/IssueWindow.h"
#include "app/OpenIssues.h"
#include "app/Router.h"
#include "library/Library.h"
#include "notebook/DiskVersion.h"
#include "notebook/NotebookFile.h"
#include "platform/Files.h"
#include "ui/library/Newsstand.h"
#include "ui/library/Shelf.h"

#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <sys/stat.h>

#include <algorithm>

using namespace nolby;
using nolby::test::TestApp;

namespace {

// The learner notes and tutor blocks of a notebook, in page order.
std::vector<std::string> notes(const Notebook& notebook) {
    std::vector<std::string> out;
    for (const auto& page : notebook.pages)
        for (const auto& item : page.items)
            if (item.text()) out.push_back(item.text()->text);
    return out;
}
int blocks(const Notebook& notebook) {
    int count = 0;
    for (const auto& page : notebook.pages)
        for (const auto& item : page.items) count += item.block() ? 1 : 0;
    return count;
}

// Counts the show events a widget is sent.
struct ShowsCounted : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++count;
        return false;
    }
};

struct Desk : ::testing::Test {
    TestApp app;
    std::vector<Uuid> windowsOpened;
    std::unique_ptr<DeskWindow> window;
    void SetUp() override {
        Router::shared().learn.set(std::nullopt);
        Router::shared().pendingQuestion.set({});
        window = std::make_unique<DeskWindow>(app.context, [this](const Uuid& id) { windowsOpened.push_back(id); });
    }
    void TearDown() override {
        window.reset();
        Router::shared().pendingQuestion.set({});
    }
    DeskView& desk() { return *window->deskView(); }
};

}  // namespace

// Their sizes as far as the screen has room for them with their frames (the test platform's
// screen is smaller than either; WindowPlaceTest opens them on the screens learners have).
// Shown first, so the frame is known whatever windows this process showed before: a window
// opening later makes room for the frame the last one had.
TEST_F(Desk, WindowsOpenAtTheirSizesAndKeepTheirMinimum) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
    const QMargins frame = window->windowHandle()->frameMargins();
    const QSize room = window->screen()->availableGeometry().size() -
                       QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    EXPECT_EQ(window->size(), QSize(1280, 860).boundedTo(room));
    EXPECT_EQ(window->minimumSize(), QSize(760, 600).boundedTo(room));
    EXPECT_EQ(window->windowTitle(), "Nolby");
    IssueWindow issue(app.context, Uuid::random());
    EXPECT_EQ(issue.size(), QSize(1200, 840).boundedTo(room));
    EXPECT_EQ(issue.minimumSize(), QSize(760, 600).boundedTo(room));
    // A notebook the library does not hold leaves the window on its placeholder.
    EXPECT_EQ(issue.model(), nullptr);
}

TEST_F(Desk, WindowsAreTitledAfterTheNotebookTheyShow) {
    Notebook fractions = app.context->library->create(1600, 600);
    fractions.title = "Fractions";
    fractions.pages[0].items.push_back(TextItem{});  // not empty: closing keeps it
    app.context->library->save(fractions, true);
    desk().show(fractions);
    EXPECT_EQ(window->windowTitle(), "Fractions");
    desk().model()->nb.modify([](Notebook& n) { n.title = "Halves and Quarters"; });
    EXPECT_EQ(window->windowTitle(), "Halves and Quarters");
    desk().close();
    EXPECT_EQ(window->windowTitle(), "Nolby");
    desk().begin("");
    EXPECT_EQ(window->windowTitle(), "New issue");

    IssueWindow own(app.context, fractions.id);
    EXPECT_EQ(own.windowTitle(), "Halves and Quarters");
    own.model()->nb.modify([](Notebook& n) { n.title = "Ratios"; });
    EXPECT_EQ(own.windowTitle(), "Ratios");
}

TEST_F(Desk, AQuestionSentFromTheShelfIsWrittenAskedAndAnswered) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* field = desk().newsstand()->questionField();
    field->setFocus();
    QTest::keyClicks(field, "  What is a fraction?  ");
    QTest::keyClick(field, Qt::Key_Return);
    auto model = desk().model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->nb->pageW, 600);
    EXPECT_EQ(model->nb->pageH, 1600);
    EXPECT_TRUE(model->scroll.get());
    // The question becomes the learner's note on the first page, then the tutor answers.
    const std::vector<std::string> question{"What is a fraction?"};
    (void)QTest::qWaitFor([&] { return notes(model->nb.get()) == question; }, 10000);
    EXPECT_EQ(notes(model->nb.get()), question);
    const Uuid id = model->nb->id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->nb->turns.empty() && blocks(model->nb.get()) > 0; }, 60000));
    // The saved notebook holds the turn.
    app.context->library->flush();
    EXPECT_TRUE(app.context->library->notebook(id) && !app.context->library->notebook(id)->turns.empty());
    Library::make(app.folder.path, app.scheduler, app.context->press, nullptr);
    auto reread = Library::make(app.folder.path, app.scheduler, app.context->press, nullptr)->notebook(id);
    ASSERT_TRUE(reread);
    EXPECT_FALSE(reread->turns.empty());
    EXPECT_EQ(notes(*reread).front(), "What is a fraction?");
}

TEST_F(Desk, TheWaitingQuestionGoesOnlyToTheNotebookBegunForIt) {
    window->show();
    // Begun for a notebook that is not shown yet: another empty notebook does not take it.
    Notebook other = app.context->library->create(1600, 600);
    Notebook begun = app.context->library->create(1600, 600);
    Router::shared().pendingQuestion.set({{begun.id, {"Why is the sky blue?"}}});
    desk().show(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk().issueView()->appeared(); }, 5000));  // its hooks have run
    EXPECT_TRUE(notes(desk().model()->nb.get()).empty());
    ASSERT_EQ(Router::shared().pendingQuestion->count(begun.id), 1u);
    desk().show(begun);
    const std::vector<std::string> question{"Why is the sky blue?"};
    (void)QTest::qWaitFor([&] { return notes(desk().model()->nb.get()) == question; }, 5000);
    EXPECT_EQ(notes(desk().model()->nb.get()), question);
    EXPECT_TRUE(Router::shared().pendingQuestion->empty());
    // An empty question makes the same notebook without a note.
    desk().begin("");
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk().issueView()->appeared(); }, 5000));
    EXPECT_TRUE(desk().model()->isEmptyNotebook());
}

// A lesson begun while the one before is still appearing (two Learn hand-offs at once): the
// first keeps its question as an unsent note rather than being deleted as empty, and asks it
// when it is shown again.
TEST_F(Desk, ALessonBegunRightAfterAnotherKeepsBothQuestions) {
    window->show();
    desk().begin("first");
    const Uuid first = desk().model()->nb->id;
    desk().begin("second");
    const Uuid second = desk().model()->nb->id;
    const std::optional<Notebook> kept = app.context->library->notebook(first);
    ASSERT_TRUE(kept);
    EXPECT_EQ(notes(*kept), std::vector<std::string>{"first"});
    EXPECT_TRUE(kept->turns.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return notes(desk().model()->nb.get()) == std::vector<std::string>{"second"}; },
                                10000));

    desk().show(*kept);
    const auto model = desk().model();
    ASSERT_EQ(model->nb->id, first);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->nb->turns.empty() && blocks(model->nb.get()) > 0; }, 60000));
    EXPECT_EQ(notes(model->nb.get()), std::vector<std::string>{"first"});
    EXPECT_TRUE(app.context->library->notebook(second));
}

TEST_F(Desk, ALearnTopicIsBegunWhenTheDeskIsShownTrimmedAndABlankOneIsDropped) {
    struct Case {
        std::string topic;
        std::optional<std::string> note;
    };
    for (const Case& c : {Case{"  Photosynthesis \n", "Photosynthesis"}, Case{" \t ", std::nullopt}}) {
        SCOPED_TRACE(c.topic);
        auto desk = std::make_unique<DeskWindow>(app.context, [](const Uuid&) {});
        ShowsCounted shelfShows;
        desk->deskView()->newsstand()->installEventFilter(&shelfShows);
        Router::shared().learn.set(c.topic);
        EXPECT_EQ(desk->focusedIssue(), nullptr);  // nothing until the desk is shown
        desk->show();
        EXPECT_FALSE(Router::shared().learn.get());
        auto model = desk->focusedIssue();
        // The shelf shows only when no lesson begins: a desk opening on one never shows it.
        EXPECT_EQ(shelfShows.count, c.note ? 0 : 1);
        EXPECT_EQ(desk->deskView()->newsstand()->isVisible(), !c.note);
        if (!c.note) {
            EXPECT_EQ(model, nullptr);
            continue;
        }
        ASSERT_NE(model, nullptr);
        (void)QTest::qWaitFor([&] { return notes(model->nb.get()) == std::vector<std::string>{*c.note}; }, 5000);
        EXPECT_EQ(notes(model->nb.get()), std::vector<std::string>{*c.note});
        model->session.reset();  // no need to wait for the answer
    }
}

TEST_F(Desk, ANotebookWithAWindowOfItsOwnIsBroughtForward) {
    window->show();
    Notebook notebook = app.context->library->create(1600, 600);
    auto* own = new IssueWindow(app.context, notebook.id);
    own->show();
    ASSERT_NE(own->model(), nullptr);
    EXPECT_EQ(OpenIssues::shared().window(notebook.id), own);
    desk().show(notebook);
    EXPECT_EQ(desk().model(), nullptr);  // the desk stays on the shelf
    own->close();  // deletes itself
    QApplication::processEvents();
    EXPECT_EQ(OpenIssues::shared().window(notebook.id), nullptr);
    desk().show(notebook);
    EXPECT_NE(desk().model(), nullptr);
}

TEST_F(Desk, GoingBackToTheShelfKeepsTheTypedNote) {
    window->show();
    Notebook notebook = app.context->library->create(1600, 600);
    desk().show(notebook);
    auto model = desk().model();
    model->startWriting(Point{28, 118}, false);
    model->editing.modify([](auto& e) { e->text = "half a pie"; });
    desk().newIssue();
    EXPECT_EQ(desk().model(), nullptr);
    EXPECT_EQ(notes(*app.context->library->notebook(notebook.id)), std::vector<std::string>{"half a pie"});
}

// Another instance hands over newer copies of the notebook the desk shows and of the one an
// issue window shows (each made from the file as it is): both take them, and closing them
// writes the newer copies, never the older back over them.
TEST_F(Desk, NewerCopiesTakenInReplaceWhatTheDeskAndAnIssueWindowShow) {
    window->show();
    Library& library = *app.context->library;
    std::vector<Notebook> shown;
    for (const char* note : {"in the desk", "in its window"}) {
        Notebook n = library.create(1600, 600);
        TextItem item;
        item.text = note;
        n.pages[0].items.push_back(item);
        library.save(n, true);
        shown.push_back(n);
    }
    ASSERT_TRUE(library.flush().empty());
    desk().show(shown[0]);
    auto* own = new IssueWindow(app.context, shown[1].id);
    own->show();
    ASSERT_NE(own->model(), nullptr);

    for (const Notebook& n : shown) {
        const std::filesystem::path file = library.dir / NotebookFile::fileName(n.id);
        auto bytes = std::make_shared<const std::string>(*Files::read(file));
        Notebook theirs = *library.notebook(n.id);
        TextItem item;
        item.text = "from elsewhere";
        item.y = 400;
        theirs.pages[0].items.push_back(item);
        EXPECT_EQ(library.takeIn(theirs, DiskVersion::read(*Files::stamp(file), bytes).digest()), n.id);
    }
    EXPECT_EQ(notes(desk().model()->nb.get()), (std::vector<std::string>{"in the desk", "from elsewhere"}));
    EXPECT_EQ(notes(own->model()->nb.get()), (std::vector<std::string>{"in its window", "from elsewhere"}));
    desk().close();
    own->close();  // deletes itself
    QApplication::processEvents();
    ASSERT_TRUE(library.flush().empty());

    auto reread = Library::make(app.folder.path, app.scheduler, app.context->press, nullptr);
    EXPECT_EQ(notes(*reread->notebook(shown[0].id)), (std::vector<std::string>{"in the desk", "from elsewhere"}));
    EXPECT_EQ(notes(*reread->notebook(shown[1].id)), (std::vector<std::string>{"in its window", "from elsewhere"}));
    EXPECT_EQ(reread->notebooks->size(), 2u);
}

// Another program makes the file of the notebook an issue window shows read-only: the
// learner's writing goes on in "Tides (copy)", and the window is the copy's from then on.
// Clicking "Tides" on the shelf opens the notebook as its file holds it; clicking the copy
// brings its window forward rather than showing it twice.
TEST_F(Desk, AWindowWhoseWritingWentOnInACopyIsTheCopysWindow) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Library& library = *app.context->library;
    Notebook tides = library.create(1600, 600);
    tides.title = "Tides";
    TextItem first;
    first.text = "first";
    tides.pages[0].items.push_back(first);
    library.save(tides, true);
    ASSERT_TRUE(library.flush().empty());
    auto* own = new IssueWindow(app.context, tides.id);
    own->show();
    ASSERT_NE(own->model(), nullptr);
    const std::filesystem::path file = library.dir / NotebookFile::fileName(tides.id);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);

    const auto model = own->model();
    model->startWriting(Point{28, 400}, false);
    model->editing.modify([](auto& e) { e->text = "a note"; });
    model->commitEditing();
    model->save(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->nb->id != tides.id; }, 5000));
    const Uuid copy = model->nb->id;
    // Told in the window that goes on in the copy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->notice.get().has_value(); }, 5000));
    EXPECT_EQ(model->notice.get()->text, "Couldn't save \u201CTides\u201D: the file is read-only. Your writing is kept in "
                                         "\u201CTides (copy)\u201D, and saved there from now on");
    EXPECT_EQ(own->id(), copy);
    EXPECT_EQ(OpenIssues::shared().window(copy), own);
    EXPECT_EQ(OpenIssues::shared().window(tides.id), nullptr);

    Shelf* shelf = desk().newsstand()->shelf();
    const auto click = [&](const Uuid& id) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto& shown = shelf->shown();
                return std::any_of(shown.begin(), shown.end(), [&](const NotebookHead& n) { return n.id == id; });
            },
            5000));
        const auto& shown = shelf->shown();
        const size_t index = size_t(std::find_if(shown.begin(), shown.end(), [&](const NotebookHead& n) { return n.id == id; }) -
                                    shown.begin());
        shelf->verticalScrollBar()->setValue(shelf->verticalScrollBar()->maximum());  // past the nameplate
        const QPoint at = shelf->coverInView(index).center().toPoint();
        ASSERT_TRUE(shelf->viewport()->rect().contains(at));
        QTest::mouseClick(shelf->viewport(), Qt::LeftButton, {}, at);
    };
    click(tides.id);
    ASSERT_NE(desk().model(), nullptr);
    EXPECT_EQ(desk().model()->nb->id, tides.id);
    EXPECT_EQ(notes(desk().model()->nb.get()), std::vector<std::string>{"first"});  // as its file holds it
    desk().close();

    click(copy);
    EXPECT_EQ(desk().model(), nullptr);  // its window came forward
    EXPECT_EQ(notes(own->model()->nb.get()), (std::vector<std::string>{"first", "a note"}));
    own->close();  // deletes itself
    QApplication::processEvents();
    EXPECT_EQ(OpenIssues::shared().window(copy), nullptr);
}
