// A window going away (at quit, or closed) is never read by the menu commands: while its
// widgets go, focus leaves them one by one, and the window system (X11's focus events come
// later than the unmapping) may still report it the active window.

#include "AppTestSupport.h"
#include "app/DeskWindow.h"
#include "app/IssuePane.h"
#include "app/IssueWindow.h"
#include "app/Router.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <functional>

using namespace nolby;
using nolby::test::TestApp;

namespace {

// Goes with the window's widgets; as it goes, the window system still reports the window
// active, focus moves and a key is about to be matched against the shortcuts: every hook of
// the commands runs while the window is half gone.
class LateFocus final : public QObject {
public:
    LateFocus(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}
    ~LateFocus() override {
        QApplication::setActiveWindow(window_);
        emit qApp->focusChanged(nullptr, nullptr);
        QKeyEvent key(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
        QCoreApplication::sendEvent(qApp, &key);
        reached = true;
    }
    static inline bool reached = false;

private:
    QWidget* window_;
};

}  // namespace

TEST(WindowGoing, NoCommandReadsAWindowWhileItGoes) {
    struct Case {
        const char* name;
        std::function<AppWindow*(TestApp&, const Notebook&)> open;
    };
    const std::vector<Case> cases = {
        {"the desk, a notebook open in it",
         [](TestApp& app, const Notebook& n) {
             auto* desk = new DeskWindow(app.context, [](const Uuid&) {});
             desk->deskView()->show(n);
             return desk;
         }},
        {"an issue window",
         [](TestApp& app, const Notebook& n) { return new IssueWindow(app.context, n.id); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Router::shared().pendingQuestion.set({});
        TestApp app;
        const Notebook n = app.context->library->create(1600, 600);
        AppWindow* window = c.open(app, n);
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_NE(window->focusedIssue(), nullptr);
        // The sheet has the keyboard, as after writing in it.
        QWidget* sheet = static_cast<IssuePane*>(window->findChild<IssueView*>()->pane(0))->scroll();
        sheet->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->hasFocus(); }, 5000));
        LateFocus::reached = false;
        new LateFocus(window, sheet);
        delete window;
        EXPECT_TRUE(LateFocus::reached);
        QApplication::setActiveWindow(nullptr);
    }
}
