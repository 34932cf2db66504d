// The learner and another program changed the same note: the notice at the foot of the
// notebook's view, through the real widgets and real clicks. It stays until the learner
// dismisses it (a passing notice only covers it for its time), its button opens the copy in
// a window of its own, and the copy holds just the learner's side of what clashed. Pictures
// of both are written to screenshots/ for a person to look at.
#include "AppTestSupport.h"
#include "app/DeskWindow.h"
#include "app/IssueViewRig.h"
#include "app/IssueWindow.h"
#include "app/OpenIssues.h"
#include "app/Router.h"
#include "library/LibraryTestSupport.h"
#include "notebook/NotebookFile.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "support/Screenshots.h"
#include "ui/pills/Pills.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace nolby::test {
namespace {

const std::string kTold = "\u201CTides\u201D was changed elsewhere: your writing here is kept in \u201CTides (copy)\u201D";

// "Tides", one note on its first page, saved and shown by `model`.
Notebook tides(Library& library) {
    Notebook n = library.create(1600, 600);
    n.title = "Tides";
    TextItem moon;
    moon.x = 40;
    moon.y = 140;
    moon.width = 400;
    moon.text = "The moon pulls the sea";
    moon.color = "learner";
    moon.size = 17;
    n.pages[0].items.push_back(PageItem(moon));
    library.save(n, true);
    library.flush();
    return n;
}

// The learner rewrites the note while the other program, from the file as it is, rewrites it
// too and puts its copy in the file's place; the store reads the file again.
void clash(Library& library, NotebookModel& model, const std::string& mine, const std::string& theirs) {
    model.mutate(0, true, [&](std::vector<PageItem>& items) {
        TextItem t = *items[0].text();
        t.text = mine;
        items[0] = PageItem(t);
    });
    const std::filesystem::path file = library.dir / NotebookFile::fileName(model.nb->id);
    Notebook other = *NotebookFile::decode(*Files::read(file)).notebook;
    TextItem t = *other.pages[0].items[0].text();
    t.text = theirs;
    other.pages[0].items[0] = PageItem(t);
    ASSERT_TRUE(AtomicFile::write(file, NotebookFile::encode(other)));
    library.rescan();
}

QPoint centre(const Rect& r) {
    return QPoint(qRound(PillWidget::kMargin + r.x + r.w / 2), qRound(PillWidget::kMargin + r.y + r.h / 2));
}

}  // namespace

TEST(ClashNotice, StaysUntilTheLearnerDismissesIt) {
    IssueViewRig rig;
    const Notebook n = tides(*rig.library);
    std::vector<Uuid> opened;
    IssueServices services = rig.services;
    services.show = [&](const Uuid& id) { opened.push_back(id); };
    rig.view->closeModels();
    rig.view.reset(IssueView::open(services, n.id, [] {}));
    rig.show();
    NotebookModel& m = rig.model();
    clash(*rig.library, m, "The moon pulls the sea twice a day", "The moon pulls the sea once");
    rig.scheduler->drain();
    rig.rest();
    NoticePill* pill = rig.view->pills()->notice();
    rig.view->pills()->settle();
    ASSERT_TRUE(pill->shown());
    ASSERT_TRUE(m.notice.get());
    EXPECT_EQ(m.notice.get()->text, kTold);
    EXPECT_FALSE(pill->art().text.lines.at(0).truncated);  // read whole
    EXPECT_TRUE(pill->art().closes);

    // Long after a notice's usual time, and after a passing notice covered it, it is there.
    m.notify("Undone", "Redo", [] {});
    rig.rest();
    rig.scheduler->advance(NotebookModel::noticeSeconds * 5);
    rig.rest();
    rig.view->pills()->settle();
    ASSERT_TRUE(pill->shown());
    ASSERT_TRUE(m.notice.get());
    EXPECT_EQ(m.notice.get()->text, kTold);

    QTest::mouseClick(pill, Qt::LeftButton, {}, centre(pill->art().closeRect));
    rig.rest();
    EXPECT_TRUE(pill->leaving() || pill->isHidden());
    EXPECT_FALSE(m.notice.get());
    EXPECT_TRUE(opened.empty());
}

// The real desk and the application's own services: the notice's button opens the copy in a
// window of its own, which shows just the learner's side of the note that clashed.
TEST(ClashNotice, ItsButtonOpensTheCopyOfWhatClashed) {
    TestApp app;
    Router::shared().pendingQuestion.set({});
    DeskWindow window(app.context, [](const Uuid&) {});
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Library& library = *app.context->library;
    const Notebook n = tides(library);
    window.deskView()->show(n.id);
    IssueView* view = window.deskView()->issueView();
    ASSERT_NE(view, nullptr);
    view->settle();
    QApplication::processEvents();
    NotebookModel& m = *window.deskView()->model();

    clash(library, m, "The moon pulls the sea twice a day", "The moon pulls the sea once");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.notice.get().has_value(); }));
    view->settle();
    view->pills()->settle();
    NoticePill* pill = view->pills()->notice();
    ASSERT_TRUE(pill->shown() && m.notice.get());
    EXPECT_EQ(m.notice.get()->text, kTold);
    EXPECT_EQ(pill->art().closes, true);
    EXPECT_EQ(notesOf(m.nb.get()), std::vector<std::string>{"The moon pulls the sea once"});
    const std::optional<Uuid> copy = m.notice.get()->opens;
    ASSERT_TRUE(copy);
    EXPECT_TRUE(saveScreenshot(window, "clash-notice"));

    QTest::mouseClick(pill, Qt::LeftButton, {}, centre(pill->art().actionRect));
    QApplication::processEvents();
    auto* opened = dynamic_cast<IssueWindow*>(OpenIssues::shared().window(*copy));
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened->model(), nullptr);
    EXPECT_EQ(opened->windowTitle(), "Tides (copy)");
    EXPECT_EQ(notesOf(opened->model()->nb.get()), std::vector<std::string>{"The moon pulls the sea twice a day"});
    EXPECT_FALSE(m.notice.get());
    opened->resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opened));
    opened->issueView()->settle();
    QApplication::processEvents();
    EXPECT_TRUE(saveScreenshot(*opened, "clash-copy"));
    opened->close();  // deletes itself
    QApplication::processEvents();
    window.deskView()->close();
    library.flush();
}

}  // namespace nolby::test
