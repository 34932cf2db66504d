/*
 * Shows the dictionary definition of a phrase in a frameless tool-tip window beside a point of an
 * anchor widget. show() looks the phrase up, and present() rebuilds the DefinitionPanel, places
 * its card on the screen under that point and shows the window. The nested Window paints the panel
 * and handles wheel scrolling, hover and clicks on the search button. While the window shows, the
 * popup filters every event of the application to close it on an outside click, Escape or a typed
 * key, and it also closes when the application stops being active. The counter shown_ goes up on
 * each show and close, so a web search that answers late is ignored.
 */
#include "ui/sheet/DefinitionPopup.h"

#include "platform/Canvas.h"
#include "sheet/DefinitionLines.h"
#include "sheet/DefinitionPanel.h"
#include "ui/CairoImage.h"
#include "ui/sheet/SheetScrollView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace nolby {

namespace {

// Whether a window's transparent pixels show what lies behind it: always under Wayland
// (and offscreen); under X11 only while a compositing manager runs. Without one the
// corners and the shadow would show black, so the card is drawn square, filling its window.
bool translucentWindows() {
    // Any platform other than X11 counts as translucent.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    // Without an application or its X11 interface there is no connection to ask, and the card is
    // drawn square.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    // Under the desktop window-manager conventions, a running compositing manager owns this
    // selection for screen 0; sizeof minus 1 leaves out the terminating zero.
    const char name[] = "_NET_WM_CM_S0";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// Keys that type nothing on their own, so holding one does not close the panel.
bool modifierOnly(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return true;
    default: return false;
    }
}

}  // namespace

// ---- The window ----

class DefinitionPopup::Window final : public QWidget {
public:
    // A tool-tip window that never accepts focus and shows without activating, so the keyboard
    // stays with the sheet while the panel shows.
    Window(DefinitionPopup& owner, QWidget* parent, bool translucent)
        : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                              Qt::NoDropShadowWindowHint),
          owner_(owner),
          translucent_(translucent) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        // Transparent pixels are asked for only when they can show what lies behind.
        setAttribute(Qt::WA_TranslucentBackground, translucent_);
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);
        setObjectName("definitionPanel");
    }

    // Room around the card for its shadow, where the window may be translucent.
    double margin() const { return translucent_ ? 16 : 0; }
    bool translucent() const { return translucent_; }
    double cardHeight() const { return height() - 2 * margin(); }
    // A point of the window in the card's points.
    Point inCard(QPointF p) const { return {p.x() - margin(), p.y() - margin()}; }

    // How far the panel's content is scrolled, in points; present() resets it to 0.
    double scroll = 0;
    bool over = false;  // the pointer is over the search button

protected:
    void paintEvent(QPaintEvent*) override {
        const DefinitionPanel* panel = owner_.panel();
        if (!panel) return;
        const bool dark = owner_.dark();
        paintFrame(*this, frame_, [&](cairo_t* cr) {
            const double m = margin();
            const Rect card{m, m, panel->width(), cardHeight()};
            // The shadow is drawn only in the translucent margin; a square card has no room for
            // it.
            if (translucent_) DefinitionPanel::drawShadow(cr, card, dark);
            draw::translate(cr, m, m);
            // The search button is highlighted while hovered and for as long as a search is under
            // way.
            panel->draw(cr, card.h, scroll, dark, translucent_, over || owner_.searching_);
        });
    }

    void wheelEvent(QWheelEvent* e) override {
        e->accept();  // never passed on to the sheet under the window
        const DefinitionPanel* panel = owner_.panel();
        if (!panel) return;
        // As far as the same wheel scrolls the sheet.
        const double to = std::clamp(scroll - SheetScrollView::wheelPoints(*e).y(), 0.0, panel->mostScroll(cardHeight()));
        // At either end the wheel changes nothing and no repaint happens.
        if (to == scroll) return;
        scroll = to;
        update();
    }

    void mousePressEvent(QMouseEvent* e) override {
        // Every click is accepted, so none passes through to what lies under the window.
        e->accept();
        const DefinitionPanel* panel = owner_.panel();
        if (e->button() != Qt::LeftButton || !panel) return;
        // The search button's frame depends on the scroll, and there is none when the panel has no
        // button.
        if (const std::optional<Rect> search = panel->searchFrame(scroll); search && search->contains(inCard(e->position())))
            owner_.searchWeb();
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        const DefinitionPanel* panel = owner_.panel();
        const std::optional<Rect> search = panel ? panel->searchFrame(scroll) : std::nullopt;
        hover(search && search->contains(inCard(e->position())));
    }

    void leaveEvent(QEvent*) override { hover(false); }

private:
    // Repaints and changes the cursor only when the hover state changes.
    void hover(bool on) {
        if (on == over) return;
        over = on;
        setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }

    DefinitionPopup& owner_;
    bool translucent_;
    QImage frame_;
};

// ---- The popup ----

DefinitionPopup::DefinitionPopup(QWidget* anchor, std::shared_ptr<const Dictionary> dictionary, SearchWeb searchWeb)
    : anchor_(anchor), dictionary_(std::move(dictionary)), searchWeb_(std::move(searchWeb)),
      // Asked now, so that the desktop's answer is in before the first look-up.
      scheme_(new ColorScheme(this)) {
    connect(scheme_, &ColorScheme::changed, this, [this] {
        if (window_) window_->update();
    });
    // Switching to another application puts the panel away.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) close();
    });
}

DefinitionPopup::~DefinitionPopup() {
    // The filter is removed only if still installed and the application still exists.
    if (filtering_ && qApp) qApp->removeEventFilter(this);
    // If Qt has already deleted the window along with its parent, the guarded pointer reads as
    // null and nothing is deleted.
    delete window_.data();
}

void DefinitionPopup::show(const std::string& phrase, Point at, double size) {
    if (!anchor_ || !dictionary_) return;
    DefinitionText text = DefinitionText::of(dictionary_->lookUp(phrase));
    // A phrase with no definition also closes any panel already showing.
    if (text.lines.empty()) {
        close();
        return;
    }
    text_ = std::move(text);
    at_ = at;
    size_ = size;
    // Makes any search answer still pending for the earlier phrase out of date.
    ++shown_;
    searching_ = false;
    present();
}

void DefinitionPopup::searchWeb() {
    // Ignored while a search is under way, when no search function was given, or with no text.
    if (searching_ || !searchWeb_ || text_.lines.empty()) return;
    searching_ = true;
    // The counter and the guarded pointer let the answer tell whether this popup still exists and
    // still shows the same look-up.
    const int asked = shown_;
    QPointer<DefinitionPopup> self(this);
    searchWeb_(text_.lines.front().text, [self, asked](bool opened) {
        // Only while the panel still shows what the search was asked from.
        if (!self || self->shown_ != asked || !self->showing()) return;
        self->searching_ = false;
        if (opened) {
            self->close();
            return;
        }
        // When no browser opened, a message line is added and the search button removed;
        // presenting again also resets the scroll to the top.
        self->text_.lines.push_back({DefinitionLine::Kind::message, DefinitionText::kNoBrowser});
        self->text_.search = false;
        self->present();
    });
}

void DefinitionPopup::present() {
    panel_ = std::make_unique<DefinitionPanel>(text_, size_);
    // The window is made on the first presentation, and compositing is checked only then.
    if (!window_) window_ = new Window(*this, anchor_->window(), translucentWindows());

    const QPointF on = anchor_->mapToGlobal(QPointF(at_.x, at_.y));
    QScreen* screen = QGuiApplication::screenAt(on.toPoint());
    if (!screen) screen = anchor_->screen();
    // With no screen, placing falls back to a 16384-point square room.
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);
    const Rect card = panel_->placed({on.x(), on.y()}, {double(room.x()), double(room.y()), double(room.width()),
                                                         double(room.height())});
    const double m = window_->margin();
    // The window starts one margin above and left of the card, so the card lands at the placed
    // point.
    const int left = int(std::lround(card.x - m)), top = int(std::lround(card.y - m));
    window_->scroll = 0;
    window_->over = false;
    // What a screen reader says of the drawn panel: the phrase, and every line of it.
    std::string said;
    for (const DefinitionLine& line : text_.lines) {
        if (!said.empty()) said += '\n';
        if (line.kind == DefinitionLine::Kind::sense) said += std::to_string(line.number) + ". ";
        said += line.text;
    }
    window_->setAccessibleName(QString::fromStdString("Definition of " + text_.lines.front().text));
    window_->setAccessibleDescription(QString::fromStdString(said));
    window_->setGeometry(left, top, int(std::ceil(card.w + 2 * m)), int(std::lround(card.h + 2 * m)));
    window_->update();
    window_->show();
    window_->raise();
    // The application-wide filter is installed once and stays until close() or destruction.
    if (!filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
}

bool DefinitionPopup::showing() const { return window_ && window_->isVisible(); }

void DefinitionPopup::close() {
    ++shown_;
    searching_ = false;
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
    // Hidden rather than deleted, so the next show reuses the same window.
    if (window_) window_->hide();
}

QWidget* DefinitionPopup::window() const { return window_; }

double DefinitionPopup::scrolled() const { return window_ ? window_->scroll : 0; }

QPointF DefinitionPopup::baselineOnScreen() const {
    if (!window_ || !panel_) return {};
    const Point b = panel_->baseline();
    const double m = window_->margin();
    // The window is top-level, so its position plus the margin and the panel's baseline gives
    // screen coordinates.
    return QPointF(window_->x() + m + b.x, window_->y() + m + b.y);
}

void DefinitionPopup::setScheme(std::optional<ColorScheme::Scheme> scheme) {
    // A forced scheme overrides the desktop's; nullopt goes back to following the desktop.
    forced_ = scheme;
    if (window_) window_->update();
}

bool DefinitionPopup::dark() const { return (forced_ ? *forced_ : scheme_->scheme()) == ColorScheme::Scheme::dark; }

bool DefinitionPopup::eventFilter(QObject* watched, QEvent* event) {
    // Does nothing while the panel is hidden, so events pass untouched.
    if (!showing()) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
        // A click outside the panel puts it away and goes on to what it clicked.
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() != window_) close();
        // Returning false lets the click still reach whatever it was aimed at.
        return false;
    case QEvent::ShortcutOverride:
        // Escape is the panel's while it shows: no shortcut of the window takes it.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Accepting the override stops the window's shortcuts from taking Escape, so it
            // arrives as a KeyPress handled below.
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            close();
            return true;
        }
        // The typing is the sheet's: it goes on there, and the panel steps out of its way.
        if (!modifierOnly(key)) close();
        return false;
    }
    default: return false;
    }
}

}  // namespace nolby
