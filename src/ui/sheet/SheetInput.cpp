/*
 * Turns the Qt events a sheet's widget receives into calls on the sheet's pointer, text input, pen
 * and host. Mouse presses and moves go to selection, or to strokes when the model has a tool in
 * hand; a stylus draws whenever a pen is given; a finger only scrolls; keys become sheet commands
 * or typed text; the input method's preedit and commit go to the text input. Points pass through
 * toSheet_ and fromSheet_, given at construction. drawing_ records which device holds the current
 * stroke so the mouse and stylus never feed one stroke together. While any sheet has a tool in
 * hand or a stroke under way, a count shared by all sheets keeps Qt from merging high-frequency
 * events, and the setting found before is put back when the last sheet lets go.
 */
#include "ui/sheet/SheetInput.h"

#include "model/NotebookModel.h"
#include "sheet/SheetKeys.h"
#include "sheet/SheetMenu.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWidget>

namespace nolby {

namespace {

// Keys not named here come back as other, which keyPress then treats as possible text; Return and
// Enter stay distinct.
SheetKeys::Key keyOf(int key) {
    using K = SheetKeys::Key;
    switch (key) {
        case Qt::Key_Return: return K::returnKey;
        case Qt::Key_Enter: return K::enter;
        case Qt::Key_Escape: return K::escape;
        case Qt::Key_Backspace: return K::backspace;
        case Qt::Key_Delete: return K::del;
        case Qt::Key_Left: return K::left;
        case Qt::Key_Right: return K::right;
        case Qt::Key_Up: return K::up;
        case Qt::Key_Down: return K::down;
        case Qt::Key_PageUp: return K::pageUp;
        case Qt::Key_PageDown: return K::pageDown;
        case Qt::Key_Home: return K::home;
        case Qt::Key_End: return K::end;
        default: return K::other;
    }
}

// Arrow breaks out of the switch, so it and any value outside the enum end at the arrow.
Qt::CursorShape shapeOf(SheetPointer::Cursor c) {
    switch (c) {
        case SheetPointer::Cursor::iBeam: return Qt::IBeamCursor;
        case SheetPointer::Cursor::pointingHand: return Qt::PointingHandCursor;
        case SheetPointer::Cursor::arrow: break;
    }
    return Qt::ArrowCursor;
}

}  // namespace

SheetInput::SheetInput(QWidget& widget, SheetPointerHost& host, SheetPointer& pointer, SheetTextInput& text,
                       std::function<Point(QPointF)> toSheet, std::function<QPointF(Point)> fromSheet, SheetPen* pen)
    : widget_(widget),
      host_(host),
      pointer_(pointer),
      text_(text),
      toSheet_(std::move(toSheet)),
      fromSheet_(std::move(fromSheet)),
      pen_(pen) {
    // Without this attribute Qt sends neither input method events nor queries to the widget.
    widget_.setAttribute(Qt::WA_InputMethodEnabled);
    // Clicks and Tab both give it focus, so keys reach keyPress.
    widget_.setFocusPolicy(Qt::StrongFocus);
    // Moves without a button held still arrive, for hovering and the cursor's shape.
    widget_.setMouseTracking(true);
    // The stylus hovering shows its tool; a finger is the widget's to scroll with.
    widget_.setAttribute(Qt::WA_TabletTracking);
    widget_.setAttribute(Qt::WA_AcceptTouchEvents);
    const QStyleHints* hints = QGuiApplication::styleHints();
    // Qt gives the interval in milliseconds; clicks_ works in seconds, as mousePress divides the
    // event's timestamp by 1000.
    clicks_.setInterval(hints->mouseDoubleClickInterval() / 1000.0);
    clicks_.setDistance(hints->mouseDoubleClickDistance());
    watchTool();
}

// The watch goes first so no tool change calls back into a half-destroyed object; with drawing_
// none and no pen, mouseTool is empty and everySample gives up this sheet's share of the shared
// count.
SheetInput::~SheetInput() {
    toolWatch_.reset();
    drawing_ = Drawing::none;
    pen_ = nullptr;  // no tool in hand any more
    everySample();
}

// ---- The pen

std::optional<NotebookModel::Tool> SheetInput::mouseTool() const {
    // Empty without a pen or a model, so such a sheet never draws with the mouse.
    std::shared_ptr<NotebookModel> model = host_.model();
    return pen_ && model ? model->tool.get() : std::nullopt;
}

// The stylus draws with the pen when the model has no tool in hand.
NotebookModel::Tool SheetInput::stylusTool() const {
    return mouseTool().value_or(Tool::pen);
}

// The callback reshows the cursor at the pointer's current place because no move event comes when
// only the tool changes; the last call catches a tool already in hand.
void SheetInput::watchTool() {
    std::shared_ptr<NotebookModel> model = pen_ ? host_.model() : nullptr;
    if (!model) return;
    toolWatch_ = model->tool.observe([this] {
        everySample();
        if (!widget_.underMouse()) return;
        showCursor(toSheet_(QPointF(widget_.mapFromGlobal(QCursor::pos()))), mouseTool());
    });
    everySample();
}

// The density is read each time, so a window moved to another screen gets cursors drawn for it;
// cursors_ keeps each one made.
void SheetInput::showCursor(Point at, std::optional<Tool> tool) {
    if (!tool || !pen_ || !pen_->onPage(at)) {
        widget_.setCursor(shapeOf(pointer_.cursor(at)));
        return;
    }
    const PenCursors::Density d = PenCursors::densityOf(widget_);
    switch (*tool) {
        case Tool::pen: widget_.setCursor(cursors_.pen(d)); break;
        case Tool::marker: widget_.setCursor(cursors_.marker(d)); break;
        case Tool::eraser: widget_.setCursor(cursors_.eraser(pen_->eraserRadius(), d)); break;
    }
}

namespace {

// The sheets that want every move of the pointer now, and whether the window system merged
// moves before the first of them did.
int sheetsWantingEveryMove = 0;
// Shared by every SheetInput.
bool mergedBeforeThem = false;

}  // namespace

// holding_ makes each sheet count once. With two sheets: the first to want raises the count 0→1,
// records Qt's setting and turns merging off; the second only raises it to 2; whichever lets go
// last brings it to 0 and restores the recorded setting.
void SheetInput::everySample() {
    // The window system merges a burst of moves into its last one unless told not to: with a
    // tool in hand (the press may wait behind moves already come) and while a stroke is
    // drawn, every sample the device gives goes into the stroke.
    const bool want = drawing_ != Drawing::none || mouseTool().has_value();
    if (want == holding_) return;
    holding_ = want;
    if (want && sheetsWantingEveryMove++ == 0) {
        mergedBeforeThem = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    } else if (!want && --sheetsWantingEveryMove == 0) {
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, mergedBeforeThem);
    }
}

bool SheetInput::tablet(QTabletEvent* e) {
    // Returning false without a pen lets the event go on unhandled.
    if (!pen_) return false;
    e->accept();  // nothing is made of it for the mouse
    const Point at = toSheet_(e->position());
    // The stylus's eraser end erases whatever tool is chosen.
    const bool eraserEnd = e->pointerType() == QPointingDevice::PointerType::Eraser;
    const Tool tool = eraserEnd ? Tool::eraser : stylusTool();
    switch (e->type()) {
        case QEvent::TabletPress:
            widget_.setFocus(Qt::MouseFocusReason);
            pointer_.clearSelection();
            drawing_ = Drawing::none;  // a stroke of the mouse still down is stored by the press
            // If the pen declines the press, drawing_ stays none and later moves only hover.
            if (pen_->down({at, e->pressure()}, tool)) drawing_ = Drawing::stylus;
            everySample();
            break;
        case QEvent::TabletMove:
            if (drawing_ == Drawing::stylus) {
                pen_->moved({{at, e->pressure()}});
            } else {
                pen_->hover(at);
                showCursor(at, tool);
            }
            break;
        // The cursor is reshown after release because mouseMove leaves it alone while the stylus
        // draws.
        case QEvent::TabletRelease:
            if (drawing_ == Drawing::stylus) {
                pen_->up();
                drawing_ = Drawing::none;
                everySample();
            }
            showCursor(at, tool);
            break;
        default:
            break;
    }
    return true;
}

bool SheetInput::touch(QTouchEvent* e) {
    // Only the first touch point is followed.
    e->accept();  // a finger never draws: no mouse press is made of it
    if (e->points().isEmpty()) return true;
    const QPointF at = e->points().first().position();
    switch (e->type()) {
        case QEvent::TouchBegin:
            finger_ = at;
            break;
        case QEvent::TouchUpdate:
            // dy is the finger's move down since the last event; the view's top moves up by as
            // much, so a finger moved 10 pixels down scrolls the sheet back 10.
            if (finger_) {
                const double dy = at.y() - finger_->y();
                // The sheet follows the finger; pulled down, it stops following the writing.
                if (dy > 0.5) host_.setFollowing(false);
                host_.scrollTo(host_.visibleRect().minY() - dy, false);
            }
            finger_ = at;
            break;
        default:
            // Ending or cancelling forgets the finger, so a later update without a begin makes no
            // jump.
            finger_.reset();
            break;
    }
    return true;
}

// ---- The mouse

bool SheetInput::mousePress(QMouseEvent* e) {
    // Other buttons return false and are left for the context menu.
    if (e->button() != Qt::LeftButton) return false;
    widget_.setFocus(Qt::MouseFocusReason);
    // A touch screen's finger only scrolls, whatever the window system makes of it.
    if (e->pointingDevice() && e->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen) return true;
    if (const std::optional<Tool> tool = mouseTool()) {
        pointer_.clearSelection();
        // The mouse has no pressure, so a fixed 0.5 is given; while the stylus draws, a mouse
        // press starts no second stroke.
        if (drawing_ == Drawing::none && pen_->down({toSheet_(e->position()), 0.5}, *tool)) drawing_ = Drawing::mouse;
        everySample();
        return true;
    }
    const QPointF at = e->position();
    // The press's count within a run of quick nearby clicks goes to the pointer with Shift.
    const int count = clicks_.press({at.x(), at.y()}, e->timestamp() / 1000.0);
    pointer_.down(toSheet_(at), count, e->modifiers().testFlag(Qt::ShiftModifier));
    return true;
}

bool SheetInput::mouseMove(QMouseEvent* e) {
    // Kept for the look-up key, which may come without a move.
    pointerAt_ = e->position();
    const Point at = toSheet_(e->position());
    if (drawing_ == Drawing::mouse) {
        pen_->moved({{at, 0.5}});
    } else if (mouseTool()) {
        if (drawing_ == Drawing::none) pen_->hover(at);  // between strokes, the hand writing
    } else if (e->buttons().testFlag(Qt::LeftButton)) {
        autoscroll(at);
        pointer_.dragged(toSheet_(e->position()));
    }
    // While the stylus draws, mouse moves do not change the cursor.
    if (drawing_ != Drawing::stylus) showCursor(at, mouseTool());
    return true;
}

// Only while the pointer drags. With the view's top at 100 and its foot at 500, a point at 520
// scrolls the top to 120; a point at 80 scrolls it to 80.
void SheetInput::autoscroll(Point at) {
    if (!pointer_.dragging()) return;
    const Rect v = host_.visibleRect();
    if (at.y < v.minY()) host_.scrollTo(at.y, false);
    else if (at.y > v.maxY()) host_.scrollTo(v.minY() + (at.y - v.maxY()), false);
}

bool SheetInput::mouseRelease(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return false;
    if (drawing_ == Drawing::mouse) {
        pen_->up();
        drawing_ = Drawing::none;
        everySample();
        return true;
    }
    // A release during a stylus stroke is not passed to the pointer.
    if (drawing_ == Drawing::none) pointer_.up();
    return true;
}

// Built afresh each time from the pointer's phrase; items with no action become separators and
// selection-dependent items are disabled without one. The menu is the context of each connection,
// so they go when it is deleted.
QMenu* SheetInput::menu(QWidget* parent) {
    auto* m = new QMenu(parent);
    const bool selected = pointer_.selection().has_value();
    for (const SheetMenu::Item& item : SheetMenu::items(pointer_.phrase())) {
        if (!item.action) {
            m->addSeparator();
            continue;
        }
        QAction* a = m->addAction(QString::fromStdString(item.title));
        a->setEnabled(SheetMenu::enabled(*item.action, selected));
        const SheetMenu::Action which = *item.action;
        if (which == SheetMenu::Action::lookUp) {
            // The key does the same outside the menu: shown here, where the learner finds it.
            a->setShortcut(lookUpKey());
            a->setShortcutVisibleInContextMenu(true);
        }
        QObject::connect(a, &QAction::triggered, m, [this, which] {
            switch (which) {
                case SheetMenu::Action::askAbout: pointer_.askAbout(); break;
                case SheetMenu::Action::explain: pointer_.explain(); break;
                case SheetMenu::Action::goDeeper: pointer_.goDeeper(); break;
                case SheetMenu::Action::copy: pointer_.copy(); break;
                case SheetMenu::Action::lookUp: pointer_.lookUp(); break;
                case SheetMenu::Action::selectAll: pointer_.selectAll(); break;
            }
        });
    }
    return m;
}

bool SheetInput::contextMenu(QContextMenuEvent* e) {
    // The pointer learns the click's place first, so the menu's phrase and items match it.
    pointer_.menuAt(toSheet_(e->pos()));
    QMenu* m = menu(&widget_);
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->popup(e->globalPos());
    return true;
}

// Accepting the override keeps window shortcuts with these keys from taking them, so they come to
// keyPress.
bool SheetInput::shortcutOverride(QKeyEvent* e) {
    if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::SelectAll) ||
        QKeySequence(e->keyCombination()) == lookUpKey()) {
        e->accept();
        return true;
    }
    return false;
}

bool SheetInput::keyPress(QKeyEvent* e) {
    if (e->matches(QKeySequence::Copy)) {
        pointer_.copy();
        return true;
    }
    if (e->matches(QKeySequence::SelectAll)) {
        pointer_.selectAll();
        return true;
    }
    if (e->matches(QKeySequence::Paste)) {
        text_.paste();
        return true;
    }
    if (QKeySequence(e->keyCombination()) == lookUpKey()) {
        // The pointer may rest over the sheet without a move since a window over it went
        // away (the definition panel, as the learner typed): ask where it is.
        std::optional<QPointF> at = pointerAt_;
        auto* area = qobject_cast<QAbstractScrollArea*>(&widget_);
        QWidget* surface = area ? area->viewport() : &widget_;  // where the pointer's events come
        // The widget under the pointer must be the surface itself, so a window covering the sheet
        // gives no place.
        if (!at && QApplication::widgetAt(QCursor::pos()) == surface) at = surface->mapFromGlobal(QPointF(QCursor::pos()));
        pointer_.lookUpAt(at ? std::optional<Point>(toSheet_(*at)) : std::nullopt);
        return true;
    }
    const Qt::KeyboardModifiers m = e->modifiers();
    const SheetKeys::Modifiers mods{m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier),
                                    m.testFlag(Qt::AltModifier), m.testFlag(Qt::MetaModifier)};
    const SheetKeys::Key key = keyOf(e->key());
    if (key != SheetKeys::Key::other) {
        const std::optional<SheetKeys::Command> c = SheetKeys::command(key, mods);
        // A known key with no command for its modifiers returns false and goes on to the parent.
        if (!c) return false;
        SheetKeys::perform(*c, mods.shift, text_);
        return true;
    }
    const QString typed = e->text();
    // Control or Meta with text is left for shortcuts.
    if (typed.isEmpty() || mods.control || mods.meta) return false;
    // Control characters (Tab, and what other keys type) are not text for a note.
    for (QChar ch : typed)
        if (ch.category() == QChar::Other_Control) return false;
    text_.type(typed.toStdString(), mods.shift);
    return true;
}

// The commit is inserted before the preedit is set. Committing after composing: the commit is
// inserted, the preedit is empty but marked text remains, so the mark is set empty and then
// removed.
bool SheetInput::inputMethod(QInputMethodEvent* e) {
    const QString commit = e->commitString();
    const QString preedit = e->preeditString();
    if (!commit.isEmpty()) text_.insertText(commit.toStdString());
    if (!preedit.isEmpty() || text_.hasMarkedText()) text_.setMarkedText(preedit.toStdString());
    if (preedit.isEmpty()) text_.unmarkText();
    return true;
}

QVariant SheetInput::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled: return true;
        case Qt::ImCursorRectangle: {
            const std::optional<Rect> caret = text_.caretRect();
            if (!caret) return QRectF();
            // Only the caret's top-left corner is mapped from the sheet; its width and height are
            // passed on as they are.
            const QPointF top = fromSheet_({caret->minX(), caret->minY()});
            return QRectF(top.x(), top.y(), caret->width(), caret->height());
        }
        case Qt::ImCursorPosition:
        // Both report where the selected range starts; the selection's text is reported empty.
        case Qt::ImAnchorPosition: return QVariant::fromValue<qlonglong>(text_.selectedRange().location);
        case Qt::ImCurrentSelection: return QString();
        case Qt::ImHints: return QVariant::fromValue<int>(Qt::ImhMultiLine);
        default: return {};
    }
}

}  // namespace nolby
