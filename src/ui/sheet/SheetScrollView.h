#pragma once
// The sheet on screen: a scroll area whose viewport shows what the sheet view draws (paper,
// head, pages, caret and selection in one cairo pass over a QImage), and which turns Qt's
// events into the sheet's calls: resizes into relayouts, scroll-bar moves into scrolled(),
// wheel and two-finger events into wheel() (scrolling by them unless the sheet used them up),
// showing and hiding into attach(), focus into first-responder changes, window activation
// into the highlight's colour.
//
// Frames follow the screen (FrameClock): while the sheet animates, one a refresh of the
// screen the view is on; while only the caret blinks, one each time it steps to another
// opacity; none while nothing changes. The picture is kept between frames, and a frame draws
// into it only the tiles the sheet reports changed (SheetView::drawFrame) and tells Qt of
// those alone; a paint event copies the kept picture. With FrameDrawing::asBefore (the
// launch argument "-whole-frames", for comparing) it repaints the whole viewport on a fixed
// timer of 120 frames a second while anything animates, as it once did.
//
// The scroll position is kept in points as a real number (glides move by fractions of a
// point); the scroll bar shows it rounded.

#include "platform/Definitions.h"
#include "sheet/SheetView.h"
#include "ui/CairoImage.h"
#include "ui/FrameClock.h"
#include "ui/sheet/SheetInput.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

namespace nolby {

class SheetScrollView : public QAbstractScrollArea, public SheetHost {
public:
    static constexpr int kFrameMs = 8;          // whole frames: 1 / 120 s in whole milliseconds, rounded down
    static constexpr int kBlinkFrameMs = 33;    // the caret's bar is never redrawn more often
    static constexpr double kWheelStep = 48;    // points one notch of a plain wheel scrolls

    // How far a wheel event scrolls, in points: a touchpad's pixels, or a plain wheel's
    // notches of kWheelStep.
    static QPointF wheelPoints(const QWheelEvent& event);

    SheetScrollView(const std::shared_ptr<NotebookModel>& model, std::shared_ptr<SheetState> state,
                    std::shared_ptr<Scheduler> scheduler, std::shared_ptr<PressSource> press = nullptr,
                    QWidget* parent = nullptr);
    ~SheetScrollView() override;

    SheetView& sheet() { return *sheet_; }
    const std::shared_ptr<SheetView>& sharedSheet() const { return sheet_; }
    void setActions(SheetActions actions) { sheet_->setActions(std::move(actions)); }
    // Where Look Up shows a phrase (given viewport points); none: nowhere. It is put away
    // whenever the sheet scrolls, resizes or hides.
    void setDefinitions(std::shared_ptr<Definitions> definitions) { definitions_ = std::move(definitions); }
    const std::shared_ptr<Definitions>& definitions() const { return definitions_; }
    // The last frame painted, in device pixels.
    const QImage& lastFrame() const { return FrameDrawing::asBefore ? image_ : kept_.image(); }
    // Whether frames follow one another (something animates).
    bool ticking() const {
        return FrameDrawing::asBefore ? frames_.isActive() : beat_ == Beat::frames && clock_.pending();
    }
    // Whether the caret's bar alone is due to be repainted, and where (viewport pixels).
    bool blinking() const {
        return FrameDrawing::asBefore ? blink_.isActive() : beat_ == Beat::blink && clock_.pending();
    }
    QRect blinkRect() const { return blinkRect_; }
    // Draws what changed since the last frame into the kept picture now, and has it shown:
    // what a tick of the screen does.
    void frame();
    // Frames a second of the screen the view is on.
    double frameRate() const { return clock_.rate(); }

    // ---- SheetHost
    Size viewportSize() const override;
    double scrollPosition() const override { return position_; }
    void setScrollPosition(double y) override;
    void setDocumentHeight(double height) override;
    void repaint() override;
    bool windowActive() const override;
    void focus() override;
    void setClipboard(const std::string& text) override;
    std::string clipboard() const override;
    Color selectionColor(bool active) const override;
    void lookUp(const std::string& phrase, Point at, double size) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Keys, shortcuts about to fire and the input method reach the sheet's input.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    // Brings the scroll bar's range and value in line with the document and the position.
    void syncBar();
    // Moves to y (clamped) and tells the sheet when the position changed.
    void moveTo(double y);
    // After a frame: whole frames while the sheet animates, the caret's bar alone while only
    // it blinks, nothing while the picture rests.
    void scheduleFrames(double now);
    // Brings the kept picture up to `now`: the changed tiles drawn, and added to `pending_`.
    void drawFrame(double now);
    void paintWhole(QPaintEvent* event);

    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<SheetView> sheet_;
    std::shared_ptr<Definitions> definitions_;
    double position_ = 0;
    double document_ = 0;
    bool syncing_ = false;  // the bar is being set from position_: its moves are not the user's
    QImage image_;   // whole frames
    QTimer frames_;  // whole frames
    QTimer blink_;   // whole frames: single shot, repaints blinkRect_
    QRect blinkRect_;
    FrameClock clock_;
    // What the clock was last set to beat for: every frame, the caret's next step, nothing.
    enum class Beat { rest, frames, blink };
    Beat beat_ = Beat::rest;
    KeptFrame kept_;
    double frameTime_ = 0;    // the media time the kept picture shows
    QRegion pending_;         // drawn into the kept picture, not yet shown
    double work_ = 0;         // milliseconds spent drawing since the last frame shown
    std::unique_ptr<SheetInput> input_;  // the sheet's pointer and keyboard events
};

}  // namespace nolby
