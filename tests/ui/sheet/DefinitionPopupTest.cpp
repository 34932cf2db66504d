// Look Up on the sheet under real Qt events: the context menu's Look Up and the look-up key
// show the dictionary's entry in a panel at the word, its phrase on the word's baseline;
// the panel leaves the keyboard to the sheet and goes on Escape, a click elsewhere, typing
// and a scroll of the sheet; a long entry scrolls inside it; a phrase without an entry
// offers the web; it follows the dark appearance. On a real X server (Xvfb, at 1x and 2x):
// at the screen's foot it flips above the word, and the key finds the word under a pointer
// that has not moved since the panel over it went away. Screenshots of it at a word go to
// screenshots/ in the build tree.
#include "../../app/DisplayServers.h"
#include "../../sheet/SheetTestSupport.h"
#include "../../support/WindowEvents.h"

#include "ink/Faces.h"
#include "ink/Mag.h"
#include "sheet/DefinitionPanel.h"
#include "ui/library/ColorScheme.h"
#include "ui/sheet/DefinitionPopup.h"
#include "ui/sheet/SheetInput.h"
#include "ui/sheet/SheetScrollView.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace nolby;
using namespace nolby::test;

namespace {

BlockItem paragraphOf(double y, const std::string& text) {
    BlockItem b;
    b.json = R"({"t":"p","text":")" + text + R"("})";
    b.y = y;
    b.seed = 11;
    return b;
}

struct LookUpRig {
    ModelRig rig;
    std::unique_ptr<SheetScrollView> view;
    std::shared_ptr<DefinitionPopup> popup;
    std::vector<std::string> searched;
    std::function<void(bool)> searchDone;  // the browser's answer to the last search

    LookUpRig() {
        Faces::registerFrom();
        Mag::registerFrom();
        // Writing far down the page, so that the sheet scrolls.
        Notebook n = notebookOf({{paragraphOf(104, "Three mice ran past the ice cream stall, running xylophonically."),
                                  paragraphOf(1400, "They came back for more.")}},
                                1600, 600);
        rig.open(n);
        view = std::make_unique<SheetScrollView>(rig.model, std::make_shared<SheetState>(), rig.store.scheduler);
        popup = std::make_shared<DefinitionPopup>(view->viewport(),
                                                  std::make_shared<Dictionary>(Dictionary::kStandardFolder),
                                                  [this](const std::string& phrase, std::function<void(bool)> done) {
                                                      searched.push_back(phrase);
                                                      searchDone = std::move(done);
                                                  });
        view->setDefinitions(popup);
        view->resize(900, 640);
        view->show();
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        // The sheet opens at the end of the writing (once a window system has given it its
        // size): back to the top, where the words are.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            settle();
            return view->sheet().placed();
        }));
        view->sheet().scrollTo(0, false);
        settle();
        view->setFocus();
    }
    ~LookUpRig() { QApplication::setPalette(ColorScheme::palette(ColorScheme::Scheme::light)); }

    void settle() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            rig.scheduler().runPosted();
            rig.scheduler().drain();
        }
        rig.scheduler().advance(5);  // the writing settles
        QCoreApplication::processEvents();
    }
    // The first word of the page whose text starts with `text`, in viewport points.
    QRectF word(const std::string& text) {
        for (const NotebookModel::Word& w : view->sheet().pointer().words().words(*rig.model, 0)) {
            if (w.text.rfind(text, 0) != 0) continue;
            const Rect s = *view->sheet().layout()->view(w.rect, 0);
            return QRectF(s.x, s.y - view->scrollPosition(), s.w, s.h);
        }
        ADD_FAILURE() << "no word " << text;
        return {};
    }
    QPoint middleOf(const std::string& text) { return word(text).center().toPoint(); }
    // Moves the pointer over a point of the viewport, as the window system reports it (by
    // way of a neighbouring pixel: Qt passes over a move to where the pointer already is).
    void pointTo(QPoint inViewport) {
        QWindow* window = view->windowHandle();
        const QPoint at = view->viewport()->mapTo(view.get(), inViewport);
        for (const QPoint p : {at + QPoint(1, 0), at})
            qt_handleMouseEvent(window, p, window->mapToGlobal(p), Qt::NoButton, Qt::NoButton, QEvent::MouseMove,
                                Qt::NoModifier, ++moves);
        QCoreApplication::processEvents();
    }
    void pointTo(const std::string& text) { pointTo(middleOf(text)); }
    int moves = 2000000;
    // Presses the look-up key on the sheet, as the keyboard does.
    void lookUpKey() { QTest::keyClick(view.get(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier); }
    // The lines of the panel of one kind.
    std::vector<std::string> lines(DefinitionLine::Kind kind) const {
        std::vector<std::string> out;
        for (const DefinitionLine& l : popup->text().lines)
            if (l.kind == kind) out.push_back(l.text);
        return out;
    }
    std::string phrase() const { return popup->text().lines.empty() ? "" : popup->text().lines.front().text; }
    std::optional<SheetWords::Selection> selection() { return view->sheet().pointer().selection(); }
    // The sheet and the panel over it as a reader sees them, in device pixels.
    QImage shot() {
        const QImage sheet = view->grab().toImage();
        const double ratio = sheet.devicePixelRatio();
        const QRect panel = popup->window()->geometry().translated(-view->mapToGlobal(QPoint(0, 0)));
        const QRect all = QRect(QPoint(0, 0), view->size()).united(panel);
        QImage out((all.size() * ratio), QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(ratio);
        out.fill(Qt::white);
        QPainter p(&out);
        p.drawImage(-all.topLeft(), sheet);
        p.drawPixmap(panel.topLeft() - all.topLeft(), popup->window()->grab());
        return out;
    }
};

}  // namespace

TEST(DefinitionPopup, TheMenusLookUpShowsTheEntryOnTheWordsBaseline) {
    LookUpRig g;
    const QRectF mice = g.word("mice");
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, g.middleOf("mice"),
                                g.view->viewport()->mapToGlobal(g.middleOf("mice")));
    QCoreApplication::sendEvent(g.view->viewport(), &menuEvent);
    QCoreApplication::processEvents();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QAction* lookUp = nullptr;
    for (QAction* a : menu->actions())
        if (a->text().startsWith("Look Up")) lookUp = a;
    ASSERT_TRUE(lookUp);
    EXPECT_EQ(lookUp->text(), QString::fromUtf8("Look Up \u201Cmice\u201D"));
    EXPECT_EQ(lookUp->shortcut(), SheetInput::lookUpKey());  // the menu tells the key
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(lookUp).center());
    QCoreApplication::processEvents();

    ASSERT_TRUE(g.popup->showing());
    EXPECT_EQ(g.phrase(), "mice");
    EXPECT_EQ(g.lines(DefinitionLine::Kind::headword), (std::vector<std::string>{"mouse"}));
    EXPECT_EQ(g.lines(DefinitionLine::Kind::part), (std::vector<std::string>{"noun"}));
    // Its phrase, set at 17 points times the sheet's scale, on the word's baseline.
    const double size = 17 * g.view->sheet().layout()->scale;
    const QPointF baseline = g.view->viewport()->mapToGlobal(QPointF(mice.left(), mice.bottom() - 0.2 * size));
    EXPECT_NEAR(g.popup->baselineOnScreen().x(), baseline.x(), 1);
    EXPECT_NEAR(g.popup->baselineOnScreen().y(), baseline.y(), 1);
    // The keyboard stays with the sheet.
    EXPECT_EQ(QApplication::focusWidget(), g.view.get());
    EXPECT_FALSE(g.popup->window()->isActiveWindow());

    // Escape puts the panel away, and only the panel: the selection stays.
    QTest::keyClick(g.view.get(), Qt::Key_Escape);
    EXPECT_FALSE(g.popup->showing());
    EXPECT_TRUE(g.selection());
}

TEST(DefinitionPopup, TheKeyLooksUpTheWordUnderThePointerElseTheSelection) {
    LookUpRig g;
    // Nothing selected and nothing under the pointer: nothing to look up.
    g.lookUpKey();
    EXPECT_FALSE(g.popup->showing());

    g.pointTo("running");
    g.lookUpKey();
    ASSERT_TRUE(g.popup->showing());
    EXPECT_EQ(g.phrase(), "running");
    EXPECT_EQ(g.lines(DefinitionLine::Kind::headword), (std::vector<std::string>{"run"}));
    ASSERT_TRUE(g.selection());
    EXPECT_EQ(g.selection()->lo(), g.selection()->hi());  // the word alone became the selection

    // Off the words, the key looks up the selection.
    g.pointTo(QPoint(5, 600));
    g.lookUpKey();
    ASSERT_TRUE(g.popup->showing());
    EXPECT_EQ(g.phrase(), "running");
    // Onto another word: that one.
    g.pointTo("ice");
    g.lookUpKey();
    EXPECT_EQ(g.phrase(), "ice");
}

TEST(DefinitionPopup, TypingClicksAndScrollsOfTheSheetPutItAwayWhileItsOwnWheelScrollsIt) {
    LookUpRig g;
    const auto showAt = [&](const char* word) {
        g.pointTo(word);
        g.lookUpKey();
        ASSERT_TRUE(g.popup->showing()) << word;
    };
    // Typing reaches the sheet (a note about the selected word) and the panel steps aside.
    showAt("mice");
    QTest::keyClicks(g.view.get(), "why");
    EXPECT_FALSE(g.popup->showing());
    ASSERT_TRUE(g.rig.model->editing.get());
    EXPECT_EQ(g.rig.model->editing.get()->text, "why");
    QTest::keyClick(g.view.get(), Qt::Key_Escape);
    g.settle();

    // A click elsewhere.
    showAt("mice");
    windowClick(g.view->windowHandle(), g.view->viewport()->mapTo(g.view.get(), QPoint(5, 600)), 1000000);
    EXPECT_FALSE(g.popup->showing());

    // "ran" leads to "run", whose long entry scrolls inside the panel: the sheet stays put.
    showAt("ran");
    const DefinitionPanel* panel = g.popup->panel();
    ASSERT_GT(panel->contentHeight(), g.popup->window()->height());
    const double sheetAt = g.view->scrollPosition();
    const QPointF inside(g.popup->window()->width() / 2.0, g.popup->window()->height() / 2.0);
    QWheelEvent down(inside, g.popup->window()->mapToGlobal(inside), QPoint(0, -60), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(g.popup->window(), &down);
    EXPECT_EQ(g.popup->scrolled(), 60);
    EXPECT_TRUE(g.popup->showing());
    EXPECT_EQ(g.view->scrollPosition(), sheetAt);

    // The wheel over the sheet scrolls it, and the panel goes.
    const QPointF over(300, 300);
    QWheelEvent sheetDown(over, g.view->viewport()->mapToGlobal(over), QPoint(0, -60), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(g.view->viewport(), &sheetDown);
    EXPECT_GT(g.view->scrollPosition(), sheetAt);
    EXPECT_FALSE(g.popup->showing());
}

TEST(DefinitionPopup, APhraseWithoutAnEntryOffersTheWebAndSaysWhenNoBrowserTakesIt) {
    LookUpRig g;
    const auto clickSearch = [&] {
        const std::optional<Rect> button = g.popup->panel()->searchFrame(0);
        ASSERT_TRUE(button);
        const int margin = int(std::lround((g.popup->window()->width() - g.popup->panel()->width()) / 2));
        QTest::mouseClick(g.popup->window(), Qt::LeftButton, {},
                          QPoint(margin + int(button->midX()), margin + int(button->midY())));
    };
    g.pointTo("xylophonically");
    g.lookUpKey();
    ASSERT_TRUE(g.popup->showing());
    EXPECT_EQ(g.phrase(), "xylophonically");
    EXPECT_EQ(g.lines(DefinitionLine::Kind::message), (std::vector<std::string>{DefinitionText::kNoEntry}));
    EXPECT_TRUE(g.searched.empty());  // nothing is sent anywhere unasked
    clickSearch();
    EXPECT_EQ(g.searched, (std::vector<std::string>{"xylophonically"}));
    // No browser takes it: the panel says so in place of the button.
    EXPECT_TRUE(g.popup->showing());
    g.searchDone(false);
    ASSERT_TRUE(g.popup->showing());
    EXPECT_EQ(g.lines(DefinitionLine::Kind::message),
              (std::vector<std::string>{DefinitionText::kNoEntry, DefinitionText::kNoBrowser}));
    EXPECT_FALSE(g.popup->panel()->searchFrame(0));
    EXPECT_GE(g.popup->window()->height(), g.popup->panel()->contentHeight());

    // A browser takes it: the panel goes.
    g.lookUpKey();
    clickSearch();
    ASSERT_EQ(g.searched.size(), 2u);
    g.searchDone(true);
    EXPECT_FALSE(g.popup->showing());
    // An answer that comes once the panel has gone, or shows another phrase, is let be.
    g.lookUpKey();
    clickSearch();
    QTest::keyClick(g.view.get(), Qt::Key_Escape);
    g.searchDone(false);
    EXPECT_FALSE(g.popup->showing());
    g.lookUpKey();
    clickSearch();
    g.pointTo("mice");
    g.lookUpKey();
    g.searchDone(false);
    EXPECT_EQ(g.phrase(), "mice");
    EXPECT_TRUE(g.lines(DefinitionLine::Kind::message).empty());
}

TEST(DefinitionPopup, ScreenshotsFollowingTheAppearance) {
    LookUpRig g;
    const QString dir = QCoreApplication::applicationDirPath() + "/../screenshots";
    QDir().mkpath(dir);
    for (const ColorScheme::Scheme scheme : {ColorScheme::Scheme::light, ColorScheme::Scheme::dark}) {
        const bool dark = scheme == ColorScheme::Scheme::dark;
        // The desktop's appearance, as the application's palette says it.
        QApplication::setPalette(ColorScheme::palette(scheme));
        QCoreApplication::processEvents();
        g.pointTo("mice");
        g.lookUpKey();
        ASSERT_TRUE(g.popup->showing());
        EXPECT_EQ(g.popup->dark(), dark);
        const QImage panel = g.popup->window()->grab().toImage();
        const double r = panel.devicePixelRatio();
        const int margin = int(std::lround((g.popup->window()->width() - g.popup->panel()->width()) / 2));
        // The card's paper, inside its edge below the head.
        const QColor paper = panel.pixelColor(int((margin + 6) * r), int((margin + g.popup->panel()->headHeight() + 4) * r));
        EXPECT_EQ(paper.lightness() < 80, dark) << paper.name().toStdString();
        EXPECT_TRUE(g.shot().save(dir + (dark ? "/definition-panel-dark.png" : "/definition-panel.png")));
        // On a real screen, what its windows show there.
        if (QGuiApplication::platformName() == "xcb") {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(g.popup->window()));
            g.view->viewport()->repaint();  // drawn now, on the server before the grab
            g.popup->window()->repaint();
            const QRect around = g.view->geometry().united(g.popup->window()->geometry());
            EXPECT_TRUE(g.view->screen()
                            ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
                            .save(dir + (dark ? "/definition-panel-screen-dark.png" : "/definition-panel-screen.png")));
        }
        QTest::keyClick(g.view.get(), Qt::Key_Escape);
    }
}

// ---- On a real X server: the X server places the windows and owns the pointer. These run
// in a process of their own on an Xvfb that DefinitionPopup.OnAnXServer starts.

namespace {

bool onX() { return QGuiApplication::platformName() == "xcb"; }

// Puts the X server's pointer over a point of the viewport and waits for the sheet to see it.
void pointerTo(LookUpRig& g, QPointF inViewport) {
    QCursor::setPos(g.view->viewport()->mapToGlobal(inViewport.toPoint()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return g.view->viewport()->underMouse(); }));
    QTest::qWait(50);  // the motion that follows the crossing
}

// The card of the panel (its window without the room for a shadow), on the screen.
QRect cardOnScreen(const LookUpRig& g) {
    const QRect window = g.popup->window()->geometry();
    const int margin = int(std::lround((window.width() - g.popup->panel()->width()) / 2));
    return window.adjusted(margin, margin, -margin, -margin);
}

}  // namespace

TEST(DefinitionPopupOnX, AtTheScreensFootItFlipsAboveTheWord) {
    if (!onX()) GTEST_SKIP() << "runs on an X server, under DefinitionPopup.OnAnXServer";
    LookUpRig g;
    const QRect screen = g.view->screen()->availableGeometry();
    // The window moved down until "mice" stands 30 points above the screen's foot.
    const auto wordOnScreen = [&] {
        const QRectF w = g.word("mice");
        return QRectF(g.view->viewport()->mapToGlobal(w.topLeft()), w.size());
    };
    const double lift = screen.bottom() - 30 - wordOnScreen().bottom();
    g.view->move(g.view->pos() + QPoint(0, int(std::lround(lift))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(wordOnScreen().bottom() - (screen.bottom() - 30)) <= 1; }));
    const QRectF word = wordOnScreen();
    pointerTo(g, g.word("mice").center());
    g.lookUpKey();
    ASSERT_TRUE(g.popup->showing());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g.popup->window()));
    EXPECT_EQ(g.phrase(), "mice");

    const QRect card = cardOnScreen(g);
    // Above the word, clear of it, on the screen; its phrase starts where the word does.
    EXPECT_LE(card.bottom() + 1, word.top()) << "card bottom " << card.bottom() << ", word top " << word.top();
    EXPECT_TRUE(screen.contains(card)) << card.x() << "," << card.y() << " " << card.width() << "x" << card.height();
    EXPECT_NEAR(card.x() + g.popup->panel()->baseline().x, word.left(), 1.5);
    EXPECT_GT(card.height(), 100);  // a useful height, not squeezed into the foot

    // What the learner sees, for a person to look at.
    const QString dir = QCoreApplication::applicationDirPath() + "/../screenshots";
    QDir().mkpath(dir);
    g.view->viewport()->repaint();
    g.popup->window()->repaint();
    QTest::qWait(100);
    const QRect around = card.united(word.toAlignedRect()).adjusted(-40, -40, 40, 40).intersected(screen);
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
    EXPECT_TRUE(g.view->screen()
                    ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
                    .save(dir + "/definition-panel-at-the-foot-" + scale + "x.png"));
}

TEST(DefinitionPopupOnX, TheKeyRightAfterTypingLooksUpTheWordUnderThePointer) {
    if (!onX()) GTEST_SKIP() << "runs on an X server, under DefinitionPopup.OnAnXServer";
    LookUpRig g;
    pointerTo(g, g.word("mice").center());
    g.lookUpKey();
    ASSERT_TRUE(g.popup->showing());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g.popup->window()));
    // The panel's phrase lies over the word, under the pointer: the sheet no longer has it.
    ASSERT_TRUE(g.popup->window()->geometry().contains(QCursor::pos()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !g.view->viewport()->underMouse(); }));

    // Typing goes to the sheet and puts the panel away; the pointer has not moved.
    QTest::keyClicks(g.view.get(), "why");
    EXPECT_FALSE(g.popup->showing());
    QTest::keyClick(g.view.get(), Qt::Key_Escape);
    g.settle();
    QTest::qWait(100);
    ASSERT_FALSE(g.selection());
    ASSERT_TRUE(g.word("mice").contains(g.view->viewport()->mapFromGlobal(QCursor::pos())));
    g.lookUpKey();
    ASSERT_TRUE(g.popup->showing());
    EXPECT_EQ(g.phrase(), "mice");
}

TEST(DefinitionPopup, OnAnXServer) {
    if (onX()) GTEST_SKIP() << "already on X: DefinitionPopupOnX runs in this process";
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        test::XServer x("1280x800x24");
        if (!x.running()) GTEST_SKIP() << "no X server: " << x.why();
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : x.variables()) env.insert(name, value);
        env.insert("QT_SCALE_FACTOR", scale);
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DefinitionPopupOnX.*"});
        ASSERT_TRUE(run.waitForFinished(180000));
        const std::string out = run.readAll().toStdString();
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << out;
        EXPECT_EQ(run.exitCode(), 0) << out;
        EXPECT_NE(out.find("[  PASSED  ] 2 tests."), std::string::npos) << out;
    }
}
