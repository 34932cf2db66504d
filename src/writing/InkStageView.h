#pragma once
// The page stage: the ink of one notebook page as a tree of layers, and the surface on which
// the writer reveals new ink.
//
// Every page item but the note being typed gets one container layer. A finished item shows
// one bitmap of its whole ink from the raster cache. An item the writer is busy with is
// "taken up": its container shows the bitmap of the operations already written, and the
// reveal layers of the strokes still to come are added to it one by one, each timed on the
// media clock by its stroke's start. When page flow moves an item, its container slides
// there on a spring instead of being redrawn; when an item's content changes, it is redrawn.
//
// A host (the page view) makes a stage through InkStage, places it over its paper and, on
// every frame, renders `layer()` at the media time; it keeps drawing frames while
// `animating(t)` is true. The stage registers itself with the notebook's writer for the page
// it shows, and the writer drives its reveals (Scribe::Stage). Main thread only.
//
// The implementation is split by concern:
//   InkStageView.cpp        placing, showing a page, syncing containers with the page's items
//   InkStageReveal.cpp      strokes turned into reveal layers, settled when done
//   InkStagePaint.cpp       wet-paint placeholders with their drops, and paintings in stages

#include "platform/Scheduler.h"
#include "platform/layers/Layer.h"
#include "platform/layers/LayerDamage.h"
#include "writing/Scribe.h"
#include "writing/StageModel.h"

#include <cairo.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace nolby {

class InkStageView final : public Scribe::Stage, public std::enable_shared_from_this<InkStageView> {
public:
    // What one item's container shows.
    struct Entry {
        LayerRef layer;
        // The item's content key at `pixels`; 0 for a container made for a stroke before its
        // item reached the page.
        uint64_t key = 0;
        // Built stroke by stroke for the writer: sync() only slides it.
        bool live = false;
        // The item's content hash when it was taken up; 0 otherwise.
        uint64_t item = 0;
        // The writer job the container serves, when known.
        std::optional<int> job;
        // The item's shape hash; 0 for a container made before its item reached the page.
        uint64_t shape = 0;
        // The item's top when its content was drawn into the container; NaN when not known.
        double drawnTop = std::numeric_limits<double>::quiet_NaN();
        // The raster scale its bitmaps were made at: a container drawn at another scale is
        // drawn again rather than slid, or a zoom would leave it blurred.
        double pixels = 0;
    };

    // A stroke whose reveal layer is built, and the media time its reveal ends.
    struct Reveal {
        Scribe::Stroke stroke;
        LayerRef layer;
        double until = 0;
    };

    // Every animation of the stage asks for this many frames a second.
    static constexpr FrameRateRange rate{60, 120, 120};

    // A stage for the model's notebook. The scheduler gives the media clock and runs the
    // stage's own settling of reveals that end after the writer has stopped.
    static std::shared_ptr<InkStageView> make(std::weak_ptr<StageModel> model, std::shared_ptr<Scheduler> scheduler);
    ~InkStageView() override;
    InkStageView(const InkStageView&) = delete;
    InkStageView& operator=(const InkStageView&) = delete;

    // ---- For the host ----

    // The view's own layer, in view points; its one sublayer holds the page's ink.
    const LayerRef& layer() const { return root_; }
    // Draws the stage as it shows at media time t into a context whose units are view points.
    void render(cairo_t* cr, double t) const;
    // Where the stage at t may look different from the stage at the last call, in view
    // points: strokes built, revealed or settled, containers taken up, slid, redrawn or
    // dropped, paintings blooming. The stage at t becomes the last.
    //
    // Only what the stage changed or animates since the last call is looked at: a page of
    // thousands of still items costs next to nothing a frame, whatever moves beside them.
    Damage damage(double t);
    // Draws as render() does, but only the layers that meet the context's clip; right after
    // damage(t), with nothing changed since (otherwise everything is drawn).
    void renderInside(cairo_t* cr, double t) const { damage_.render(cr, *root_, t); }
    // Where the stage could draw at the last damage() (view points); none before it.
    const Footprint* footprint() const { return damage_.footprint(); }
    // Whether the picture still changes after t, and at what frame rate it wants to.
    bool animating(double t) const;
    FrameRateRange frameRate(double t) const;

    // Positions and scales the page in the view and sets the raster scale: view `scale`
    // points per page point, the page's top-left corner at `origin`, `displayScale` device
    // pixels per view point.
    void place(double scale, Point origin, double displayScale);
    // Switches to a page, or to none: detaches from the writer, clears, syncs, attaches.
    void show(std::optional<Uuid> newPage);
    // Reconciles the containers with the page's items.
    void sync();
    // The part of the page the host shows or soon will (page points); none: all of it.
    // sync() draws only the new items whose ink meets it; the others wait until it comes to
    // meet them (this call syncs then), so a long page's first frame rasterises only what it
    // shows, and an item is drawn before the host shows it.
    void setShown(std::optional<Rect> area);
    const std::optional<Rect>& shown() const { return shown_; }
    // An item not drawn yet: where its bitmap would lie (page points), for its content hash.
    struct Waiting {
        Rect area;
        uint64_t hash = 0;
    };
    const std::map<Uuid, Waiting>& waiting() const { return waiting_; }

    // ---- Scribe::Stage ----

    void taken(const Uuid& item) override;
    void add(const std::vector<Scribe::Stroke>& strokes) override;
    void advance(double now) override;
    void finishAll(const std::vector<Scribe::Stroke>& strokes) override;
    void withdraw(double after) override;

    // The container that receives a stroke's reveal layer.
    LayerRef container(const Scribe::Stroke& stroke);

    // ---- State ----

    int order = 0;  // the stage's rank with the writer; the host sets it
    const std::optional<Uuid>& page() const { return page_; }
    const LayerRef& ink() const { return ink_; }
    const std::map<Uuid, Entry>& items() const { return items_; }
    const std::vector<Scribe::Stroke>& upcoming() const { return upcoming_; }
    const std::vector<Reveal>& revealing() const { return revealing_; }
    // Bitmap pixels per page point of every bitmap the stage makes; 0 until first placed.
    double pixels() const { return pixels_; }

    // ---- Keys of an item ----

    // The item hashed with a hasher seeded 0 (the raster cache's key of the item).
    static uint64_t contentHash(const PageItem& item);
    // The content hash of the item moved to top 0: equal for items that differ only by a
    // vertical move.
    static uint64_t shapeHash(const PageItem& item);
    // What a container drawn at `pixels` shows: the item's content and the raster scale.
    static uint64_t contentKey(const PageItem& item, double pixels);
    // The same from the item's content hash.
    static uint64_t contentKey(uint64_t contentHash, double pixels);

    // The raster scale for a view scale and display scale: up to the next half pixel.
    static double rasterScale(double scale, double displayScale);

private:
    InkStageView(std::weak_ptr<StageModel> model, std::shared_ptr<Scheduler> scheduler);

    double now() const { return scheduler_->now(); }
    void clear();
    std::optional<size_t> pageIndex(const StageModel& model) const;
    // The item's content hash as the model keeps it.
    uint64_t hashOf(const PageItem& item) const;
    LayerRef newContainer(const Uuid& id);
    // The item's ink as one bitmap (the one sync() made ahead, when it did), or its first
    // `upTo` operations; `hash` is the item's content hash.
    LayerRef picture(const PageItem& item, uint64_t hash, std::optional<int> upTo);
    LayerRef takeUp(const PageItem& item, std::optional<int> job);
    // The container of a stroke's item, made when there is none.
    LayerRef holder(const Scribe::Stroke& stroke);
    void slide(Layer& layer, double dy);
    // `hash` is the item's content hash when the pass has asked for it already.
    void syncItem(const PageItem& item, std::optional<uint64_t> hash, const Scribe& scribe);

    // Settles what the reveal has finished with, and keeps a timer for the next one.
    void settleDue(double now);
    void armSettle(double now);

    // What damage() need look at. Every change the stage makes to its layers counts; the
    // item containers it changed (or added to) are noted, and when each one's animations
    // end: a container not noted since the last damage() and with nothing of it animating
    // since then draws as it did.
    void changed() { ++changes_; }
    void touch(const Layer* container);
    // Notes the container that holds a layer of the stage (the layer itself or one above it).
    void touchHolder(const Layer& layer);
    void forget(const Layer* container);
    // When the animations of a container and all in it end: the last shown end (for
    // animating()), and the last end of any (one with no end known counts as never ending).
    struct Ends {
        double shown = -std::numeric_limits<double>::infinity();
        double any = -std::numeric_limits<double>::infinity();
    };
    // Raises `ends` to those of the layer's own animations and its mask's, and with `deep`
    // those of all its sublayers too.
    static void endsOf(const Layer& layer, Ends& ends, bool deep = true);
    // Brings the ends of the noted containers up to date.
    void refreshEnds() const;

    std::weak_ptr<StageModel> model_;
    std::shared_ptr<Scheduler> scheduler_;
    std::optional<Uuid> page_;
    const LayerRef root_;
    const LayerRef ink_;
    std::map<Uuid, Entry> items_;
    std::vector<Scribe::Stroke> upcoming_;
    std::vector<Reveal> revealing_;
    double pixels_ = 0;
    Timer settleTimer_;
    double settleAt_ = 0;
    LayerDamage damage_;

    std::optional<Rect> shown_;
    std::map<Uuid, Waiting> waiting_;

    // Bitmaps made ahead for the items a sync is about to draw.
    std::map<Uuid, std::optional<InkRaster::Raster>> prepared_;

    uint64_t changes_ = 0, changesTaken_ = 0;
    double taken_ = -std::numeric_limits<double>::infinity();  // the time of the last damage()
    std::unordered_set<const Layer*> containers_;
    std::unordered_set<const Layer*> touched_;  // since the last damage()
    mutable std::unordered_set<const Layer*> stale_;  // whose ends are not known yet
    mutable std::unordered_map<const Layer*, Ends> ends_;  // containers with animations
    mutable Ends end_;  // over the whole stage, when known
    mutable bool endKnown_ = false;
};

}  // namespace nolby
