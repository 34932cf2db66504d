#include "app/AppWindow.h"

#include "app/IssueView.h"
#include "app/WindowPlace.h"
#include "ui/FrameMemory.h"

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <vector>

namespace nolby {

namespace {

// How far a window steps aside from one of its kind already at its place: the other's title
// bar stays in sight.
constexpr int kStepAside = 32;

// Where the frame's margins are kept for the next run.
constexpr const char* kMarginsKey = "window-frame-margins";

// The margins of the last framed window of this run.
std::optional<QMargins>& lastMargins() {
    static std::optional<QMargins> margins;
    return margins;
}

// The screen a new window opens on: the one the learner works on (the active window's, so
// a notebook opened in a window of its own comes up beside the desk), else the primary.
QScreen* opensOn(const QWidget* window) {
    const AppWindow* active = AppWindow::active();
    if (active && active != window && active->screen()) return active->screen();
    return QGuiApplication::primaryScreen();
}

QRect availableAt(const QRect& frame, const QRect& fallback, const QMargins& margins) {
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    return screen ? WindowPlace::room(screen->availableGeometry(), margins) : fallback;
}

}  // namespace

void AppWindow::openAt(std::shared_ptr<Defaults> defaults, std::string key, QSize preferred) {
    defaults_ = std::move(defaults);
    frameKey_ = std::move(key);
    const QSize least(minimumWidth, minimumHeight);
    const QScreen* screen = opensOn(this);
    // The frame around the window counts: its title bar too must be on the screen.
    const QMargins margins = frameMargins();
    const QRect home = screen ? WindowPlace::room(screen->availableGeometry(), margins) : QRect(QPoint(0, 0), preferred);
    std::optional<QRect> remembered;
    if (defaults_)
        if (std::optional<std::string> text = defaults_->string(frameKey_)) remembered = WindowPlace::parse(*text);
    std::vector<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens()) screens.push_back(WindowPlace::room(s->availableGeometry(), margins));
    QRect frame = remembered ? WindowPlace::restored(*remembered, screens, home, least)
                             : WindowPlace::fresh(preferred, home);

    // Windows of a kind open where the last one was; one still open there would hide the new
    // one exactly, so it steps down and right (as far as the screen has room).
    for (int step = 0; step < 16 && placeTaken(frame.topLeft()); ++step) {
        const QRect next =
            WindowPlace::within(frame.translated(kStepAside, kStepAside), availableAt(frame, home, margins));
        if (next.topLeft() == frame.topLeft()) break;  // in the screen's corner
        frame = next;
    }
    resize(frame.size());
    move(frame.topLeft());  // a top-level window's position is its frame's, title bar included
    fitMinimum();
    // The memory of the frames its views keep (a sheet as large as the window, at most) is
    // made ready while the window is shown for the first time.
    if (screen) FrameMemory::prepare(frame.size() * screen->devicePixelRatio());
    readyOwnPixels();
    fitting_ = true;
    // Quitting closes no window: each keeps its frame as the app goes.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppWindow::rememberFrame, Qt::UniqueConnection);
}

void AppWindow::readyOwnPixels() {
    // On X the window's own pixels are one image in memory shared with the server: Qt makes it
    // as it paints the first frame, and that frame then writes it page by page, each page a
    // fault. It is made now instead, at the size the window opens at, and faulted in by a
    // worker while the window is put together. (A Wayland compositor takes buffers only once
    // it has configured the window: there Qt makes them as it shows it.)
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    winId();
    QBackingStore* store = backingStore();
    if (!store) return;
    store->resize(size());
    if (const auto* pixels = dynamic_cast<const QImage*>(store->paintDevice()))
        FrameMemory::faultIn(pixels->constBits(), pixels->sizeInBytes());
}

bool AppWindow::placeTaken(QPoint at) const {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const auto* other = qobject_cast<const AppWindow*>(widget);
        if (other && other != this && other->isVisible() && other->frameKey_ == frameKey_ && other->pos() == at)
            return true;
    }
    return false;
}

QMargins AppWindow::frameMargins() const {
    if (const QWindow* window = windowHandle(); window && !window->frameMargins().isNull())
        return window->frameMargins();
    if (lastMargins()) return *lastMargins();
    if (defaults_)
        if (std::optional<std::string> text = defaults_->string(kMarginsKey))
            if (std::optional<QMargins> kept = WindowPlace::parseMargins(*text)) return *kept;
    return {};
}

void AppWindow::fitMinimum() {
    const QSize least(minimumWidth, minimumHeight);
    const QScreen* on = screen();
    setMinimumSize(on ? WindowPlace::minimumOn(least, WindowPlace::room(on->availableGeometry(), frameMargins())) : least);
}

void AppWindow::fitFrame() {
    const QWindow* window = windowHandle();
    if (!fitting_ || !window || !window->isExposed()) return;
    fitting_ = false;
    const QMargins margins = window->frameMargins();
    // A window shown with no frame (no window manager) has nothing to fit.
    if (margins.isNull()) return;
    lastMargins() = margins;
    if (defaults_ && defaults_->string(kMarginsKey) != WindowPlace::marginsText(margins))
        defaults_->set(kMarginsKey, WindowPlace::marginsText(margins));
    fitMinimum();
    if (isMaximized() || isFullScreen() || !screen()) return;
    const QRect fitted = WindowPlace::within(QRect(pos(), size()), WindowPlace::room(screen()->availableGeometry(), margins));
    if (fitted.size() != size()) resize(fitted.size());
    if (fitted.topLeft() != pos()) move(fitted.topLeft());
}

bool AppWindow::eventFilter(QObject* watched, QEvent* event) {
    // The first time the window system shows the window it is framed: the frame is known.
    if (fitting_ && watched == windowHandle() && event->type() == QEvent::Expose)
        QMetaObject::invokeMethod(this, &AppWindow::fitFrame, Qt::QueuedConnection);
    return QMainWindow::eventFilter(watched, event);
}

void AppWindow::rememberFrame() {
    if (!defaults_ || frameKey_.empty() || !isVisible()) return;
    // A maximised or full-screen window comes back at the size it had before.
    const QRect frame = isMaximized() || isFullScreen() ? normalGeometry() : QRect(pos(), size());
    if (!frame.isValid()) return;
    const std::string text = WindowPlace::text(frame);
    if (defaults_->string(frameKey_) != text) defaults_->set(frameKey_, text);
}

void AppWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (fitting_ && windowHandle()) windowHandle()->installEventFilter(this);
    // Moved to another screen, the window may get as small as that screen asks.
    if (!screenWatch_ && windowHandle())
        screenWatch_ = connect(windowHandle(), &QWindow::screenChanged, this, [this] { fitMinimum(); });
}

void AppWindow::closeEvent(QCloseEvent* event) {
    rememberFrame();
    shut();
    QMainWindow::closeEvent(event);
}

AppWindow* AppWindow::active() {
    auto* window = qobject_cast<AppWindow*>(QApplication::activeWindow());
    return window && !window->retired() ? window : nullptr;
}

void AppWindow::retire() {
    if (retired_) return;
    retired_ = true;
    emit retiring();
}

Dives diveStack(IssueView* view) {
    QPointer<IssueView> held = view;
    return Dives{int(view->dives().size()), [held] {
                     if (held && !held->dives().empty()) held->closeDive(int(held->dives().size()));
                 }};
}

}  // namespace nolby
