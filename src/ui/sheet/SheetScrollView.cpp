#include "ui/sheet/SheetScrollView.h"

#include "ui/CairoImage.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace nolby {

namespace {

SheetView::Wheel::Phase phaseOf(Qt::ScrollPhase phase) {
    using Phase = SheetView::Wheel::Phase;
    switch (phase) {
    case Qt::ScrollBegin: return Phase::began;
    case Qt::ScrollUpdate: return Phase::changed;
    case Qt::ScrollEnd: return Phase::ended;
    case Qt::ScrollMomentum: return Phase::momentum;
    default: return Phase::none;
    }
}

}  // namespace

SheetScrollView::SheetScrollView(const std::shared_ptr<NotebookModel>& model, std::shared_ptr<SheetState> state,
                                 std::shared_ptr<Scheduler> scheduler, std::shared_ptr<PressSource> press,
                                 QWidget* parent)
    : QAbstractScrollArea(parent), scheduler_(std::move(scheduler)), clock_(viewport(), [this] { frame(); }) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there: a bar that came as the reply made the sheet taller would narrow the view
    // just as the writing begins, moving the page and having the whole view drawn again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    frames_.setTimerType(Qt::PreciseTimer);
    frames_.setInterval(kFrameMs);
    connect(&frames_, &QTimer::timeout, viewport(), [this] { viewport()->update(); });
    blink_.setSingleShot(true);
    blink_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire before the step
    connect(&blink_, &QTimer::timeout, viewport(), [this] { viewport()->update(blinkRect_); });

    sheet_ = SheetView::make(model, std::move(state), {scheduler_, std::move(press), devicePixelRatioF()});
    sheet_->setHost(this);
    input_ = std::make_unique<SheetInput>(
        *this, *sheet_, sheet_->pointer(), sheet_->input(),
        [this](QPointF p) { return Point{p.x(), p.y() + position_}; },
        [this](Point p) { return QPointF(p.x, p.y - position_); }, &sheet_->pen());
    viewport()->setMouseTracking(true);
    // The stylus's and the finger's events come to the viewport under them.
    viewport()->setAttribute(Qt::WA_TabletTracking);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
}

SheetScrollView::~SheetScrollView() {
    frames_.stop();
    blink_.stop();
    clock_.stop();
    sheet_->attach(false);
    sheet_->setHost(nullptr);
}

// ---- SheetHost

Size SheetScrollView::viewportSize() const { return {double(viewport()->width()), double(viewport()->height())}; }

void SheetScrollView::setScrollPosition(double y) { moveTo(y); }

void SheetScrollView::setDocumentHeight(double height) {
    document_ = std::isfinite(height) ? std::max(height, 0.0) : 0;
    moveTo(position_);  // a shorter document pulls the view up
    syncBar();
}

void SheetScrollView::repaint() {
    if (FrameDrawing::asBefore) viewport()->update();
    // While the learner's pen is down each sample shows at once: a frame as soon as half a
    // frame of the screen has passed since the last, not at the screen's next beat.
    else if (sheet_->pen().active()) clock_.soon(clock_.period() / 2);
    else clock_.next();
}

bool SheetScrollView::windowActive() const { return window() && window()->isActiveWindow(); }

void SheetScrollView::focus() { setFocus(Qt::OtherFocusReason); }

void SheetScrollView::setClipboard(const std::string& text) {
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(QString::fromStdString(text));
}

std::string SheetScrollView::clipboard() const {
    QClipboard* c = QGuiApplication::clipboard();
    return c ? c->text().toStdString() : std::string();
}

Color SheetScrollView::selectionColor(bool active) const {
    const QColor q = palette().color(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    if (!q.isValid()) return {0.8, 0.8, 0.8, 1};
    return {q.redF(), q.greenF(), q.blueF(), 1};
}

void SheetScrollView::lookUp(const std::string& phrase, Point at, double size) {
    if (definitions_) definitions_->show(phrase, at, size);
}

// ---- Scrolling

void SheetScrollView::moveTo(double y) {
    const double most = std::max(document_ - viewport()->height(), 0.0);
    const double to = std::clamp(std::isfinite(y) ? y : 0.0, 0.0, most);
    if (to == position_) return;
    // A definition shown at a word does not follow it: it goes when the sheet moves.
    if (definitions_) definitions_->close();
    position_ = to;
    syncBar();
    sheet_->scrolled();
}

void SheetScrollView::syncBar() {
    QScrollBar* bar = verticalScrollBar();
    syncing_ = true;
    const int h = viewport()->height();
    bar->setRange(0, std::max(0, int(std::ceil(document_)) - h));
    bar->setPageStep(std::max(h, 1));
    bar->setSingleStep(int(kWheelStep / 2));
    bar->setValue(int(std::lround(position_)));
    syncing_ = false;
}

void SheetScrollView::scrollContentsBy(int, int) {
    if (syncing_) return;
    // The learner moved the scroll bar: the bar's whole points become the position, and a
    // glide under way gives way to it.
    sheet_->stopGlide();
    moveTo(verticalScrollBar()->value());
}

QPointF SheetScrollView::wheelPoints(const QWheelEvent& event) {
    // Pixel deltas from touchpads; a plain wheel's eighths of a degree as notches.
    const QPointF pixels = event.pixelDelta();
    return pixels.isNull() ? QPointF(event.angleDelta()) / 120.0 * kWheelStep : pixels;
}

void SheetScrollView::wheelEvent(QWheelEvent* event) {
    const QPointF delta = wheelPoints(*event);
    // Qt's deltas already say which way the content goes (positive: towards the top), with
    // the desktop's natural-scrolling setting applied; inverted() says whether it was.
    const SheetView::Wheel wheel{delta.x(), delta.y(), phaseOf(event->phase()), event->inverted()};
    event->accept();
    if (sheet_->wheel(wheel)) return;
    moveTo(position_ - wheel.dy);
}

// ---- Showing, focus and painting

void SheetScrollView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (definitions_) definitions_->close();  // the words move under it
    syncBar();
    sheet_->setNeedsRelayout();
}

bool SheetScrollView::viewportEvent(QEvent* event) {
    // The scroll bar coming or going narrows or widens the viewport: the sheet's width.
    if (event->type() == QEvent::Resize) sheet_->setNeedsRelayout();
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:  // Qt's second press of a double click
            if (input_->mousePress(static_cast<QMouseEvent*>(event))) return true;
            break;
        case QEvent::MouseMove:
            if (input_->mouseMove(static_cast<QMouseEvent*>(event))) return true;
            break;
        case QEvent::MouseButtonRelease:
            if (input_->mouseRelease(static_cast<QMouseEvent*>(event))) return true;
            break;
        case QEvent::ContextMenu:
            if (input_->contextMenu(static_cast<QContextMenuEvent*>(event))) return true;
            break;
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            if (input_->tablet(static_cast<QTabletEvent*>(event))) return true;
            break;
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            if (input_->touch(static_cast<QTouchEvent*>(event))) return true;
            break;
        case QEvent::Leave:
            input_->pointerLeft();
            break;
        default:
            break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void SheetScrollView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    sheet_->setDisplayScale(devicePixelRatioF());
    sheet_->attach(true);
}

void SheetScrollView::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    if (definitions_) definitions_->close();
    sheet_->attach(false);
    frames_.stop();
    blink_.stop();
    clock_.stop();
}

void SheetScrollView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    sheet_->becomeFirstResponder();
}

void SheetScrollView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    sheet_->resignFirstResponder();
}

void SheetScrollView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) sheet_->windowKeyChanged();
}

bool SheetScrollView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && input_->shortcutOverride(static_cast<QKeyEvent*>(event)))
        return true;
    return QAbstractScrollArea::event(event);
}

void SheetScrollView::keyPressEvent(QKeyEvent* event) {
    if (!input_->keyPress(event)) QAbstractScrollArea::keyPressEvent(event);
}

void SheetScrollView::inputMethodEvent(QInputMethodEvent* event) { input_->inputMethod(event); }

QVariant SheetScrollView::inputMethodQuery(Qt::InputMethodQuery query) const { return input_->inputMethodQuery(query); }

// ---- Frames

void SheetScrollView::frame() {
    if (FrameDrawing::asBefore || !isVisible()) return;
    QElapsedTimer spent;
    spent.start();
    const double now = scheduler_->now();
    drawFrame(now);
    if (!pending_.isEmpty()) {
        viewport()->update(pending_);
        pending_ = QRegion();
    }
    scheduleFrames(now);
    work_ += double(spent.nsecsElapsed()) / 1e6;
}

void SheetScrollView::drawFrame(double now) {
    QWidget* port = viewport();
    sheet_->setDisplayScale(port->devicePixelRatioF());
    pending_ += kept_.update(*port, [&](cairo_surface_t* surface, bool kept) {
        return sheet_->drawFrame(surface, now, kept);
    });
    frameTime_ = now;
}

void SheetScrollView::paintEvent(QPaintEvent* event) {
    if (FrameDrawing::asBefore) {
        paintWhole(event);
        return;
    }
    // A paint between two frames (an exposure, the chrome above repainting) shows the last
    // frame's moment with what changed since; after a rest, the present.
    const double now = scheduler_->now();
    const double t = kept_.kept() && now >= frameTime_ && now - frameTime_ < clock_.period() ? frameTime_ : now;
    drawFrame(t);
    kept_.show(*viewport(), event->region(), true);  // the paper covers every pixel
    pending_ -= event->region();
    if (!pending_.isEmpty()) clock_.next();  // drawn, not yet shown: the next frame shows it
    scheduleFrames(t);
    // The frame is shown: what was drawn for it at the tick goes with it.
    if (FrameClock::frameLog) FrameClock::frameLog(work_);
    work_ = 0;
}

void SheetScrollView::paintWhole(QPaintEvent* event) {
    QWidget* port = viewport();
    sheet_->setDisplayScale(port->devicePixelRatioF());
    const double now = scheduler_->now();
    if (!paintFrame(*port, image_, [&](cairo_t* cr) { sheet_->paint(cr, now); }, event->rect())) return;
    scheduleFrames(now);
    if (FrameClock::frameLog) FrameClock::frameLog(0);  // all of it drawn in the paint
}

void SheetScrollView::scheduleFrames(double now) {
    if (!FrameDrawing::asBefore) {
        if (const std::optional<SheetView::Blink> blink = sheet_->blinkOnly(now)) {
            beat_ = Beat::blink;
            if (!pending_.isEmpty()) clock_.next();
            if (blink->rect.isEmpty()) return;  // the caret is out of view
            const Rect& r = blink->rect;
            blinkRect_ = QRectF(r.x, r.y, r.w, r.h).toAlignedRect();
            clock_.after(std::min(blink->wait, 1.0));
        } else if (sheet_->animating(now)) {
            beat_ = Beat::frames;
            clock_.next();
        } else {
            beat_ = Beat::rest;
            if (pending_.isEmpty()) clock_.stop();
        }
        return;
    }
    blink_.stop();
    if (const std::optional<SheetView::Blink> blink = sheet_->blinkOnly(now)) {
        frames_.stop();
        if (blink->rect.isEmpty()) return;  // the caret is out of view
        const Rect& r = blink->rect;
        blinkRect_ = QRectF(r.x, r.y, r.w, r.h).toAlignedRect();
        const double waitMs = std::ceil(std::min(blink->wait, 1.0) * 1000);
        blink_.start(std::max(kBlinkFrameMs, static_cast<int>(waitMs)));
    } else if (sheet_->animating(now)) {
        if (!frames_.isActive()) frames_.start();
    } else {
        frames_.stop();
    }
}

}  // namespace nolby
