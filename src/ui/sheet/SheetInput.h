#pragma once
// Qt's side of the sheet's pointer and keyboard input: turns the events of the widget that
// shows the sheet into calls on the sheet's pointer, pen and text input, and answers the
// input method. Presses count their own clicks (Qt reports double clicks, not triple ones); a
// drag past the visible part scrolls the sheet along; the cursor follows what lies under the
// pointer; the context menu offers the word actions; Copy and Select All also work on their
// standard keys; the look-up key (Ctrl+Shift+D: the desktops' own shortcuts leave it free)
// looks up the word under the pointer, or the selection; input-method preedit is the note's
// composing text and a commit its typed text. The widget forwards its events here and its
// input-method queries.
//
// With a tool in the model's hand the mouse's left button draws with it. A tablet's stylus
// always draws (with the highlighter or the eraser when that is in hand, else the pen), its
// eraser end erases, each sample with the device's pressure and sub-pixel position; none is
// lost to the window system's merging of moves while a stroke is drawn. A finger on a touch
// screen scrolls the sheet and never draws.

#include "sheet/SheetClicks.h"
#include "sheet/SheetPen.h"
#include "sheet/SheetPointer.h"
#include "sheet/SheetTextInput.h"
#include "ui/sheet/PenCursors.h"

#include <QKeySequence>
#include <QPointF>
#include <QVariant>

#include <functional>
#include <optional>

class QContextMenuEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMenu;
class QMouseEvent;
class QTabletEvent;
class QTouchEvent;
class QWidget;

namespace nolby {

class SheetInput {
public:
    // Looks up the word under the pointer, or the selection.
    static QKeySequence lookUpKey() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D); }

    // `widget` receives the events and shows the cursor; `pointer`, `text` and `pen` are the
    // sheet's own input (without a pen nothing draws); `toSheet` maps the widget's points to
    // sheet points, `fromSheet` the other way.
    SheetInput(QWidget& widget, SheetPointerHost& host, SheetPointer& pointer, SheetTextInput& text,
               std::function<Point(QPointF)> toSheet, std::function<QPointF(Point)> fromSheet,
               SheetPen* pen = nullptr);
    ~SheetInput();

    // Each answers whether it took the event.
    bool mousePress(QMouseEvent* e);  // presses and Qt's double clicks alike
    bool mouseMove(QMouseEvent* e);
    bool mouseRelease(QMouseEvent* e);
    // The pointer left the widget: no word is under it.
    void pointerLeft() { pointerAt_.reset(); }
    bool contextMenu(QContextMenuEvent* e);
    bool keyPress(QKeyEvent* e);
    // A shortcut about to fire: Copy and Select All are the sheet's while it has focus.
    bool shortcutOverride(QKeyEvent* e);
    bool inputMethod(QInputMethodEvent* e);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const;
    // A tablet's stylus: presses, moves (drawing, or hovering) and releases.
    bool tablet(QTabletEvent* e);
    // A touch screen: the sheet follows the first finger.
    bool touch(QTouchEvent* e);

    // The context menu for the current selection, its actions wired to the sheet; the caller
    // owns it.
    QMenu* menu(QWidget* parent);

    SheetPointer& pointer() { return pointer_; }
    SheetTextInput& text() { return text_; }

private:
    using Tool = NotebookModel::Tool;
    // Scrolls the sheet by how far a drag went past the visible part.
    void autoscroll(Point at);
    // The tool the mouse holds, and what the stylus's point draws with.
    std::optional<Tool> mouseTool() const;
    Tool stylusTool() const;
    // The cursor at a sheet point with a tool in hand (none: the pointer's own).
    void showCursor(Point at, std::optional<Tool> tool);
    // With a tool in hand and while a stroke is drawn the window system passes on every
    // move of the pointer.
    void everySample();
    // The model's tool changed: the cursor shows it at once.
    void watchTool();

    QWidget& widget_;
    SheetPointerHost& host_;
    SheetPointer& pointer_;
    SheetTextInput& text_;
    std::function<Point(QPointF)> toSheet_;
    std::function<QPointF(Point)> fromSheet_;
    SheetClicks clicks_;
    std::optional<QPointF> pointerAt_;  // the pointer over the widget, in its points
    SheetPen* pen_;
    enum class Drawing { none, mouse, stylus };
    Drawing drawing_ = Drawing::none;
    bool holding_ = false;  // this sheet wants every move
    std::optional<QPointF> finger_;  // where the finger scrolling the sheet is
    PenCursors cursors_;
    Subscription toolWatch_;
};

}  // namespace nolby
