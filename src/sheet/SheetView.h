#pragma once
// The scrolling document that shows one notebook (or one deep dive) as a single column of
// page slices under a head. It keeps the layout current as the model changes (one relayout
// per turn of the main loop however many changes arrive), publishes what the chrome needs
// into its SheetState, moves the sheet (glides on the media clock, the opening position at
// the end of the ink, following the tutor's pen), and draws the visible part in one pass:
// paper, head, the pages near the view, the caret and prompt, the selection multiplied on
// top.
//
// No toolkit here: a SheetHost (the Qt scroll area, or a recorder in tests) supplies the
// viewport, the scroll position, painting, the clipboard and focus, and turns
// its events into calls on this class. Pointer and keyboard input (SheetPointer,
// SheetTextInput) live in the view and reach it through SheetPointerHost. Main thread only; timers and posted work
// hold the view weakly and do nothing once it is gone.
//
//   auto sheet = SheetView::make(model, state, {scheduler, press, displayScale});
//   sheet->setHost(&host);           // the host calls sheet->scrolled() on every scroll
//   sheet->attach(true);             // in a window: pen following, a relayout
//   ... each frame: sheet->paint(cr, scheduler->now());  // viewport coordinates, points
//   ... keep painting frames while sheet->animating(now)

#include "model/NotebookModel.h"
#include "page/PagePainter.h"
#include "platform/Damage.h"
#include "platform/KeptTiles.h"
#include "platform/Scheduler.h"
#include "press/PressSource.h"
#include "sheet/HeadUnderlay.h"
#include "sheet/SheetGlide.h"
#include "sheet/SheetHost.h"
#include "sheet/SheetLayout.h"
#include "sheet/SheetMarks.h"
#include "sheet/SheetPen.h"
#include "sheet/SheetPointer.h"
#include "sheet/SheetState.h"
#include "sheet/SheetTextInput.h"

#include <cairo.h>

#include <compare>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nolby {

class SheetView final : public std::enable_shared_from_this<SheetView>, public SheetPointerHost {
public:
    struct Environment {
        std::shared_ptr<Scheduler> scheduler;  // the main loop and the media clock
        std::shared_ptr<PressSource> press;    // covers for the pages' bands; none: no covers
        double displayScale = 1;               // device pixels per point
    };

    struct Weak {
        std::weak_ptr<SheetView> v;
    };

    // A scroll-wheel or two-finger event as the sheet reads it. Deltas are the content's
    // travel in points (positive y: towards the top of the sheet).
    struct Wheel {
        enum class Phase { none, began, changed, ended, momentum };
        double dx = 0, dy = 0;
        Phase phase = Phase::none;  // none: a wheel that reports no gesture phases
        bool inverted = false;      // natural scrolling: the content follows the fingers
    };

    static std::shared_ptr<SheetView> make(const std::shared_ptr<NotebookModel>& model,
                                           std::shared_ptr<SheetState> state, Environment env);
    ~SheetView();
    SheetView(const SheetView&) = delete;
    SheetView& operator=(const SheetView&) = delete;

    // ---- Registries (main thread)

    // Every sheet view made so far, gone ones dropped at each new one.
    static const std::vector<Weak>& made();
    // The live views of made(), in the order they were made.
    static std::vector<std::shared_ptr<SheetView>> all();
    // The view that most recently took keyboard focus; only another view taking it (or the
    // view going away) clears it.
    static std::shared_ptr<SheetView> current();

    // ---- Hosting

    // The host the sheet lives in; null detaches. Not owned: the host outlives its calls.
    void setHost(SheetHost* host);
    SheetHost* host() const { return host_; }
    // The host was put into a window (true) or taken out (false): following the pen runs
    // only while in a window, and a relayout is asked for.
    void attach(bool inWindow);
    // The head's drawer; none draws no head and reserves no height.
    void setHead(std::shared_ptr<SheetHeadSource> head);
    // Replaced at every update of the pane; a relayout is asked for.
    void setActions(SheetActions actions);
    const std::optional<SheetActions>& actions() const { return actions_; }
    void setDisplayScale(double displayScale);

    // ---- Focus

    // The sheet took keyboard focus: it becomes current(), the model's `focused` is set and
    // the pane is told. Answers true.
    bool becomeFirstResponder();
    // The sheet lost keyboard focus. Answers true.
    bool resignFirstResponder();
    // The window became or stopped being the active one.
    void windowKeyChanged();

    // ---- Layout and scrolling

    void relayout();
    // Keeps a page painter for each slice near the view (nearBand(): once a frame is drawn,
    // the visible part grown by max(its height, 500) up and down) and for the last slice.
    void place();
    // Rebuilds the outline and publishes it when it changed.
    void outline();
    // Every change of the scroll position, from the host.
    void scrolled();
    // Brings the caret of the note being typed into view, 80 below and 60 above it.
    void showCaret();
    bool gliding() const { return glide_.active(); }
    // Where the view's top is heading: where the glide under way lands, else where it lies.
    double heading() const;
    // The learner took the sheet in hand (the scroll bar): a glide under way stops where it
    // is, and what it was heading for is forgotten.
    void stopGlide() { glide_.cancel(); }
    // Where the tutor's pen is on the sheet: the bottom of the next operation to write.
    std::optional<double> penY();
    // Every 0.2 s in a window while the tutor thinks or writes: shows "Writing below" and
    // keeps the pen between 40 % and 72 % of the view while following, except while the
    // learner's own pen is at work (penHolds()).
    void followPen();
    // How long the pointer rests, a tool in hand, before the sheet may move by itself again:
    // longer than the pause between the strokes of a word.
    static constexpr double kPenRest = 1.5;
    // Whether the learner's pen is at work: a stroke or an eraser's drag is down, or the pen
    // was pressed, moved or hovered over the sheet less than kPenRest ago. Meanwhile the
    // sheet holds still under it: following the tutor waits, a glide stops at a press, and
    // relayouts keep the page worked on where it lies in the view and never make the sheet
    // shorter. While the eraser is down the sheet is not laid out at all.
    bool penHolds() const;
    // Starts or stops following the pen as the tutor starts or stops thinking and writing.
    void watchPen();
    // The "Writing below" button: follow again and glide to the pen (else to the end).
    void catchUp();
    // A wheel or swipe event; true when the sheet used it up (a swipe closing a dive), false
    // when the host should scroll by it as usual.
    bool wheel(const Wheel& event);

    // ---- Drawing

    // Draws the visible part of the sheet at `now`: units are points, origin at the top-left
    // corner of the visible part. The surface's pixel density comes from its transform.
    void paint(cairo_t* cr, double now);
    // Whether the picture still changes after `now`.
    bool animating(double now) const;

    // What may look different at `now` from the view at the last call, in viewport points:
    // what each page in view reveals or moves, the caret and the prompt, the selection, the
    // head when it changed; the whole view when it scrolled, changed size or layout, or at
    // the first call. The view at `now` becomes the last.
    Damage damage(double now);
    // Draws as paint() does, but only what meets the context's clip; right after
    // damage(now), with nothing changed since.
    void paintInside(cairo_t* cr, double now);
    // Brings a kept picture of the view up to `now`: `frame` is an ARGB32 image surface of
    // the viewport's size at the display scale; when `kept` its pixels hold the last frame
    // and only the tiles that changed since are drawn again, else all of them. Answers the
    // tiles drawn (device pixels). A tile in which only what lies over the written ink
    // changed (the pen's stroke, the caret) takes the paper and ink from a picture kept of
    // them, pixel for pixel as drawn whole, rather than drawing the page under it again.
    std::vector<PixelBox> drawFrame(cairo_surface_t* frame, double now, bool kept);
    // Draws the whole view at `now` into `frame` tile by tile, as drawFrame() draws it, with
    // paint(): what a frame drawn in part must equal. The damage is left as it was.
    void drawWhole(cairo_surface_t* frame, double now);
    // When the caret's blink is all that changes after `now`: the part of the view its bar
    // covers (points, a little larger than the bar; empty when the caret is out of view) and
    // the seconds until it next looks different. None while anything else moves, or when
    // nothing does: a focused sheet need not be redrawn whole for its caret.
    struct Blink {
        Rect rect;
        double wait = 0;
    };
    std::optional<Blink> blinkOnly(double now) const;
    // Redraws the selection highlight and publishes the selection.
    void drawSelection();

    // ---- Pointer and keyboard input

    // The pointer side (presses, the word selection, word actions), the keyboard side
    // (typing, composing, sending, moves) and what they share of the typing.
    SheetPointer& pointer() { return pointer_; }
    SheetTextInput& input() { return input_; }
    // The learner's pen, highlighter and eraser.
    SheetPen& pen() { return learnerPen_; }
    SheetTyping& typing() { return typing_; }

    // Where the highlight, the selection bar and pen following learn of the word selection:
    // the pointer's selection unless replaced.
    struct SelectionSource {
        std::function<std::vector<Rect>()> lines;  // the selected lines, sheet points
        std::function<std::string()> phrase;      // the selection phrase
        std::function<bool()> dragging;           // a press is selecting
    };
    void setSelectionSource(SelectionSource source);

    // ---- What pointer and keyboard input ask of the view

    std::shared_ptr<NotebookModel> model() override { return model_.lock(); }
    const SheetLayout* layout() override { return layout_ ? &*layout_ : nullptr; }
    // The visible part in sheet points; empty without a host.
    Rect visibleRect() override { return visible(); }
    // The one way the sheet moves itself: clamped to the document, animated over 0.5 s with
    // a cubic ease-in-out when asked and farther than a point; taking over from a glide under
    // way, as SheetGlide says.
    void scrollTo(double y, bool animated) override;
    // Glides from where the view is heading: keys that come quickly, or a held key's
    // repeats, add up as they would one by one, and the glide that takes over carries on at
    // the speed the sheet has (SheetGlide).
    void scrollBy(double dy) override;
    void setFollowing(bool on) override { state_->following.set(on); }
    void penAtWork(bool pressed) override;
    void selectionChanged() override { drawSelection(); }
    // Publishes the selection's first line and phrase, with the ink in view for the bar to
    // keep clear of (none during a drag).
    void publishSelection() override;
    // Queues one relayout on the next turn of the main loop unless one is queued.
    void setNeedsRelayout() override;
    std::optional<std::string> clipboardText() override;
    void setClipboardText(const std::string& text) override;
    void haptic() override;
    void lookUp(const std::string& phrase, Point at, double size) override;
    void dive(const std::string& words, const std::string& passage, int page, const std::vector<Rect>& rects) override;
    void open(const Uuid& dive) override;
    bool close() override;

    // ---- Reading

    SheetState& state() const { return *state_; }
    // The paper behind a view: its size in points and its pixels a point.
    struct PaperKey {
        double width = 0, height = 0, scale = 0;
        bool operator==(const PaperKey&) const = default;
    };
    const Environment& environment() const { return env_; }
    double headHeight() const { return headHeight_; }
    // The head lies at the column's left edge, from the sheet's top to its height.
    bool pressHead(Point at) override;
    // Relayouts run so far, pages with a live painter, and whether the opening position was
    // set (for tests and tools).
    int relayouts() const { return relayouts_; }
    std::vector<int> hostedPages() const;
    // The live painter of a page; null when the page has none now.
    PagePainter* painter(int page) const;
    bool placed() const { return placed_; }
    // The selection's rounded lines as last drawn (sheet points).
    const std::vector<Rect>& highlight() const { return highlight_; }
    // The picture kept of the part under the pen's stroke.
    const KeptTiles& underTiles() const { return under_; }

private:
    SheetView(const std::shared_ptr<NotebookModel>& model, std::shared_ptr<SheetState> state, Environment env);
    void measureHead(double width);
    void watchModel(int generation);
    void placeInitially();
    // Where the view's top opens on a layout: the last written line 62 % down the view.
    static double openingTop(NotebookModel& m, const SheetLayout& l, double viewport);
    // The end of a gesture: true when it was a swipe that closed the dive.
    bool swipeEnded();
    double maxScroll() const;
    // Glides (or jumps) to base + steps, clamped. `base` is where the moves began (re-anchored
    // with the view while guessed bands are made exact), `steps` what the keys added since,
    // in sheet points: so the target moves with the pages it started from, and the keys'
    // moves are measured on the sheet as it is laid out when they land.
    void glideTo(double base, double steps, bool animated);
    void repaint();
    // Publishes the selection of these lines (sheet points): none when there are none.
    void publish(const std::vector<Rect>& lines);
    Rect visible() const;
    std::shared_ptr<NotebookModel> lockModel() const { return model_.lock(); }

    struct PageHost {
        std::unique_ptr<PagePainter> painter;
        double top = 0, height = 0;  // the band shown
        Rect frame;                  // sheet points
        // Where the page's own origin lies on the sheet at `scale`: the band shown starts at
        // the frame's top. paint() draws the page there, and the caret's bar is found there.
        Point origin(double scale) const { return {frame.x, frame.y - top * scale}; }
    };
    // Whether the head or a page in view still changes after `now`: all that moves apart
    // from the caret and the prompt.
    bool contentAnimating(double now) const;
    // The view in two parts, drawn one over the other as paint() draws them: under, the
    // paper, the head and the pages' written ink; over, what the pages draw on top of their
    // ink, the marks and the selection. While the pen draws, the part under is kept
    // (`under_`) and only the part over is drawn again.
    enum class Part { all, under, over };
    void draw(cairo_t* cr, double now, bool inside, Part part);
    struct Damages {
        Damage under, over;
    };
    // damage() told apart by part.
    Damages damages(double now);
    // Whether frames keep the part under between them.
    bool keepsUnder() const;
    KeptTiles under_;
    // The sheet y drawn at the view's top: the scroll position to the nearest device pixel,
    // so that what is drawn moves by whole pixels as the sheet glides (bitmaps kept on the
    // pixel grid stay good, and every frame of a glide looks equally sharp).
    double drawnTop() const;
    // The pane's paper behind the whole view, from a bitmap at the view's own pixels: it
    // covers every pixel of the view (what it cannot cover it clears).
    void paper(cairo_t* cr, double width, double height);
    // Takes the paper bitmap for the key: the one kept for every view of that size, else one
    // made now from its texture. False, the texture asked for in the background, when the
    // texture is not made yet.
    bool keptPaper(const PaperKey& key);
    // The texture asked for has come: the whole view is drawn again.
    void paperArrived();
    PaperKey paperKey_, paperAsked_;
    bool paperCame_ = false;  // the texture asked for was made (or its making ended)
    std::shared_ptr<const Image> paper_;
    // The head, drawn into `area` (sheet points) from a bitmap on the device's pixel grid,
    // made again when the head changed or moved by a fraction of a pixel.
    void drawHead(cairo_t* cr, double now, const Rect& area);
    struct HeadKey {
        int version = 0;
        Rect area;
        double xx = 0, yy = 0, x0 = 0, y0 = 0;  // the device transform, its offset within a pixel
        bool operator==(const HeadKey&) const = default;
    };
    int headVersion_ = 0;  // raised whenever the head changes or is laid out anew
    double headWidth_ = 0, headScale_ = 0;  // what it was last laid out for
    HeadKey headKey_;
    std::shared_ptr<const Image> headBitmap_;
    HeadUnderlay headUnderlay_;
    // The head's underlay drawn in the background has come: the head is drawn again.
    void headUnderlayArrived();

    // What the last damage() saw: what moves the whole view, the marks, the selection.
    struct WholeLook {
        Rect visible;
        bool laid = false;
        double scale = 0, x = 0, width = 0, head = 0;  // the layout's
        double displayScale = 0;
        double headHeight = 0;
        bool operator==(const WholeLook&) const = default;
    };
    std::optional<WholeLook> wholeLook_;
    // Each page shown as last drawn: its slice's frame and where the page's origin lay.
    struct Shown {
        Rect frame;
        Point origin;
    };
    std::map<int, Shown> shown_;
    // What drew anything but paper at the last frame (viewport points), and where the view
    // lay down the sheet then.
    std::vector<Rect> inkShown_;
    double shownTop_ = 0;
    SheetMarks::Look marksLook_;
    Rect marksAt_ = Rect::null();  // viewport points
    std::vector<Rect> highlightShown_;
    Color highlightColor_;
    bool headChanged_ = true;
    double damagedAt_ = 0;

    std::weak_ptr<NotebookModel> model_;
    std::shared_ptr<SheetState> state_;
    Environment env_;
    SheetHost* host_ = nullptr;
    std::optional<SheetActions> actions_;
    std::optional<SheetLayout> layout_;
    SheetTyping typing_;
    SheetPointer pointer_{*this, typing_};
    SheetTextInput input_{*this, typing_, pointer_};
    SheetPen learnerPen_{*this};
    SelectionSource selection_;
    // A press is selecting words, or the pen is down: the sheet does not move by itself.
    bool dragging() const { return (selection_.dragging && selection_.dragging()) || learnerPen_.active(); }
    std::shared_ptr<SheetHeadSource> head_;
    double headHeight_ = 0;
    bool headMeasured_ = false;
    std::map<int, PageHost> hosts_;
    SheetMarks marks_;
    std::vector<Rect> highlight_;

    bool relayoutPending_ = false;
    int tracking_ = 0;
    int relayouts_ = 0;
    std::vector<Subscription> watching_;
    bool inWindow_ = false;
    bool firstResponder_ = false;
    Timer pen_;
    std::vector<Subscription> penWatch_;  // the writer's and the tutor's state, while in a window
    Timer glide_;
    bool placed_ = false;
    double penAt_ = -1;  // when the learner's pen was last at work; < 0: not yet
    Timer penRest_;      // lays the sheet out again once the pen has rested
    void awaitRest(double seconds);

    // The two-finger gesture in progress: the fingers' travel, and when the last wheel event
    // without phases came (120 ms of quiet ends such a gesture).
    Size swipe_;
    double lastWheel_ = -1;
    Timer quiet_;

    // ---- Guessed bands (SheetViewBands.cpp)
    // A large notebook opens with the bands of its far pages guessed (SheetBands): the pages
    // near the view are always exact, and after the first frame the rest are laid out for
    // their bounds in the background, a few jobs at a time, and the sheet laid out again
    // with the view held still.

    // A page point and where it lies down the view.
    struct Anchor {
        int page = 0;
        double pageY = 0;
    };
    // The page point at a sheet y, through the slice holding it; none without slices.
    static std::optional<Anchor> anchorAt(const SheetLayout& l, double y);
    // The sheet y of an anchor in a layout; none when its page has no slice.
    static std::optional<double> anchored(const SheetLayout& l, const Anchor& a);
    // The part of the sheet kept drawn for a view whose top is at sheet y `top`: the view
    // grown by max(its height, 500) up and down; only the view until a frame is drawn, so
    // that the first frame waits for nothing it does not show.
    Rect nearBand(double top) const;
    // The guessed pages whose slices lie near a view whose top is at `top`, or near any
    // view whose top lies from `top` to `to`.
    std::vector<int> guessedNear(const SheetLayout& l, double top, std::optional<double> to = std::nullopt) const;
    // After the first frame: the painters of the view's margin placed (their bands made exact
    // first), and the guessed pages' bounds laid out.
    void framed();
    bool framed_ = false;  // a frame was drawn with a layout
    // Lays out the guessed pages' bounds in the background, unless that runs already or a
    // relayout is on its way (which starts it once it has laid the sheet out).
    void fillBands();
    // Hands out more of the fill while fewer jobs than it may run are out; lays the sheet
    // out again when all have come back.
    void fillMore();
    struct BandFill;
    std::shared_ptr<BandFill> fill_;
    bool relaying_ = false;  // inside relayout(): a scroll it makes does not lay out again
    // The glide under way: held with the view when bands change, its target with where its
    // moves began (glideBase_), the keys' steps since added on.
    SheetGlide glideRun_;
    double glideBase_ = 0, glideSteps_ = 0;
};

}  // namespace nolby
