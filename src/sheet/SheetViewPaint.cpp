// Drawing the visible part of the sheet in one pass into one surface: the paper behind the
// whole view, the head, each page slice in view through its page painter (ink multiplied
// onto the paper needs the paper beneath it in the same surface), the caret and prompt, and
// the selection multiplied on top like a marker.
#include "sheet/SheetView.h"

#include "ink/Ink.h"
#include "page/PaperTexture.h"
#include "platform/Canvas.h"
#include "platform/Path.h"

#include <algorithm>
#include <cmath>
#include <list>

namespace nolby {

namespace {

// The pane's paper behind the whole view; it does not scroll. The texture is drawn for the
// view's size taken up to a multiple of 64 points at 2 pixels a point: shown at its own
// scale and cut to the view (rather than stretched by a few per cent), a frame at 2 pixels a
// point copies its pixels instead of resampling them.
void paintPaper(cairo_t* cr, double width, double height, const Image& paper) {
    if (paper.width() < 1 || paper.height() < 1) return;
    draw::Saved saved(cr);
    draw::clipRect(cr, {0, 0, width, height});
    if (!draw::scale(cr, 0.5, 0.5)) return;
    cairo_set_source_surface(cr, paper.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Opaque, and the first thing drawn: copied rather than blended.
    if (!FrameDrawing::asBefore) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
}

// The view's paper as it is drawn now, its texture made on this thread if need be.
void paintPaper(cairo_t* cr, double width, double height) {
    const double w = std::floor(width), h = std::floor(height);
    if (!(w >= 1) || !(h >= 1)) return;
    if (auto paper = PaperTexture::shared().image(static_cast<int>(w), static_cast<int>(h)))
        paintPaper(cr, width, height, *paper);
}

// Until its texture is made: the paper's own colour, the speckles and the edge's shade to
// come. What the paper leaves uncovered stays clear, as in a frame drawn from nothing.
void paintPlainPaper(cairo_t* cr, double width, double height) {
    draw::Saved saved(cr);
    // Cleared only where the paper does not cover what is drawn: a whole frame is written once.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    if (!(x1 >= 0 && y1 >= 0 && x2 <= width && y2 <= height)) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    draw::clipRect(cr, {0, 0, width, height});
    draw::setColor(cr, Ink::paper);
    cairo_paint(cr);
}

// The bitmaps of the views' paper, by size and pixel scale: every sheet of the same size
// (the next lesson's, a dive's as wide as the last) shows the same one, made once.
struct ViewPaper {
    SheetView::PaperKey key;
    std::shared_ptr<const Image> bitmap;
};
std::list<ViewPaper>& viewPapers() {
    static std::list<ViewPaper> kept;  // most recent first; main thread only
    return kept;
}
constexpr size_t kViewPapersKept = 2;

// A transparent bitmap for the head, drawn in its top-left w × h pixels: the last one's own
// memory when it is as wide and has the rows (not many more), and nothing else holds it (fresh
// memory costs a page fault every 4 KB written, more than drawing the head), else a new one
// with rows to spare for a head that grows by a line.
class HeadCanvas {
public:
    static constexpr int kSpareRows = 256;

    HeadCanvas(std::shared_ptr<const Image>& last, int w, int h) {
        const bool fits = last && last.use_count() == 1 && last->width() == w && last->height() >= h &&
                          last->height() < h + 2 * kSpareRows && cairo_surface_get_reference_count(last->surface()) == 1;
        if (fits) {
            bitmap_ = std::move(last);
        } else {
            const int rows = std::min(16384, (h + kSpareRows - 1) / kSpareRows * kSpareRows);
            bitmap_ = Image::adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, rows));
        }
        cr_ = bitmap_ ? cairo_create(bitmap_->surface()) : cairo_create(nullptr);
        cairo_rectangle(cr_, 0, 0, w, h);
        cairo_clip(cr_);
        if (fits) {
            draw::Saved saved(cr_);
            cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr_);
        }
    }
    ~HeadCanvas() { cairo_destroy(cr_); }
    HeadCanvas(const HeadCanvas&) = delete;
    HeadCanvas& operator=(const HeadCanvas&) = delete;
    cairo_t* cr() const { return cr_; }
    // The bitmap drawn, once drawing is done.
    std::shared_ptr<const Image> bitmap() {
        if (bitmap_) cairo_surface_flush(bitmap_->surface());
        return bitmap_;
    }

private:
    std::shared_ptr<const Image> bitmap_;
    cairo_t* cr_ = nullptr;
};

}  // namespace

void SheetView::paint(cairo_t* cr, double now) { draw(cr, now, false, Part::all); }

void SheetView::paintInside(cairo_t* cr, double now) { draw(cr, now, true, Part::all); }

void SheetView::draw(cairo_t* cr, double now, bool inside, Part part) {
    if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return;
    auto m = model();
    const Rect v = visible();
    const bool under = part != Part::over, over = part != Part::under;
    if (under) paper(cr, v.width(), v.height());
    if (!m || !layout_) return;
    const SheetLayout& l = *layout_;
    // Once the first frame is drawn: the painters of the view's margin, and the guessed bands
    // laid out behind it. Later layouts start the fill where they are made.
    if (!framed_) {
        framed_ = true;
        std::weak_ptr<SheetView> weak = weak_from_this();
        env_.scheduler->post([weak] {
            if (auto self = weak.lock()) self->framed();
        });
    }

    draw::Saved saved(cr);
    const Rect shown{v.x, drawnTop(), v.w, v.h};  // the part of the sheet drawn
    if (!draw::translate(cr, 0, -shown.minY())) return;
    // What the frame redraws, on the sheet: a caret's blink redraws only its bar, and what
    // lies elsewhere is not drawn at all.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    const Rect dirty{x1, y1, x2 - x1, y2 - y1};

    if (under && head_ && headHeight_ > 0 && shown.minY() < headHeight_ &&
        dirty.intersects({l.x, 0, l.columnWidth(), headHeight_}))
        drawHead(cr, now, {l.x, 0, l.columnWidth(), headHeight_});

    const bool active = host_ && host_->windowActive();
    if (!inside) marks_.sync(*m, now);  // damage() has synced them for a paint inside
    for (auto& [page, h] : hosts_) {
        if (!h.frame.intersects(shown) || !h.frame.intersects(dirty)) continue;
        draw::Saved inSlice(cr);
        draw::clipRect(cr, h.frame);
        const Point origin = h.origin(l.scale);
        if (!draw::translate(cr, origin.x, origin.y)) continue;
        if (part == Part::under) h.painter->paintUnder(cr, now);
        else if (part == Part::over) h.painter->paintOver(cr, now);
        else if (inside) h.painter->paintInside(cr, now);
        else h.painter->paint(cr, now);
        if (over) marks_.paint(cr, *m, page, h.painter->view().geometry(), active, now);
    }

    if (over && !highlight_.empty()) {
        Path path;
        for (const Rect& r : highlight_) path.addRoundedRect(r, 3, 3);
        // The key window's focused sheet shows the active selection colour.
        const Color color = host_ ? host_->selectionColor(active && firstResponder_) : Color{0.8, 0.8, 0.8, 1};
        draw::fillPath(cr, path, color, CAIRO_OPERATOR_MULTIPLY);
    }
}

void SheetView::paper(cairo_t* cr, double width, double height) {
    if (FrameDrawing::asBefore) return paintPaper(cr, width, height);
    // At the view's own pixels: a bitmap of the paper made once for the view's size and
    // density, then copied pixel for pixel into every frame (and every tile of one).
    const double k = draw::pixelScale(cr);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const bool plain = m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0;
    const double pw = std::ceil(width * k), ph = std::ceil(height * k);
    if (!plain || !(pw >= 1 && ph >= 1 && pw <= 16384 && ph <= 16384)) {
        {
            // Whatever the paper leaves uncovered is clear, as in a frame drawn from nothing.
            draw::Saved saved(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
        }
        paintPaper(cr, width, height);
        return;
    }
    const PaperKey key{width, height, k};
    if (!paper_ || !(paperKey_ == key)) {
        if (!keptPaper(key)) {
            paintPlainPaper(cr, width, height);
            return;
        }
    }
    draw::Saved saved(cr);
    if (!paper_ || paper_->width() < pw || paper_->height() < ph) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        if (!paper_) return;
    }
    // The view's top-left corner lies on a whole device pixel: the bitmap lands on the grid.
    // (At two pixels a point the bitmap is the texture itself, larger than the view.)
    double x = 0, y = 0;
    cairo_user_to_device(cr, &x, &y);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, std::round(x), std::round(y), std::min<double>(paper_->width(), pw),
                    std::min<double>(paper_->height(), ph));
    cairo_clip(cr);
    cairo_set_source_surface(cr, paper_->surface(), std::round(x), std::round(y));
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
}

bool SheetView::keptPaper(const PaperKey& key) {
    std::list<ViewPaper>& kept = viewPapers();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (!(it->key == key)) continue;
        kept.splice(kept.begin(), kept, it);
        paper_ = kept.front().bitmap;
        paperKey_ = key;
        return true;
    }
    const int w = static_cast<int>(std::floor(key.width)), h = static_cast<int>(std::floor(key.height));
    std::shared_ptr<const Image> texture = PaperTexture::shared().kept(w, h);
    if (!texture && PaperTexture::quantised(w, h)) {
        // Drawing a texture takes a tenth of a second or more: never in a frame. It is made
        // in the background, and the whole view is drawn again once it is there.
        if (!(paperAsked_ == key)) {
            paperAsked_ = key;
            paperCame_ = false;
            std::weak_ptr<SheetView> weak = weak_from_this();
            PaperTexture::prepare(env_.scheduler, w, h, [weak] {
                if (auto self = weak.lock()) self->paperArrived();
            });
            return false;
        }
        if (!paperCame_) return false;  // still being made
        // Made in the background and still not there (memory ran short): made here.
        texture = PaperTexture::shared().image(w, h);
    }
    if (texture && key.scale == 2) {
        // The texture is drawn at two pixels a point: at that density the view's paper is its
        // top-left corner, copied as it is.
        paper_ = texture;
    } else {
        Canvas canvas(key.width, key.height, key.scale);
        if (texture) paintPaper(canvas.cr(), key.width, key.height, *texture);
        paper_ = Image::adopt(cairo_surface_reference(canvas.surface()));
    }
    paperKey_ = key;
    if (paper_) {
        kept.push_front({key, paper_});
        while (kept.size() > kViewPapersKept) kept.pop_back();
    }
    return true;
}

void SheetView::paperArrived() {
    paperCame_ = true;
    wholeLook_.reset();  // every pixel of the view shows paper
    if (host_) host_->repaint();
}

void SheetView::headUnderlayArrived() {
    headChanged_ = true;
    ++headVersion_;
    repaint();
}

void SheetView::drawHead(cairo_t* cr, double now, const Rect& area) {
    const auto direct = [&] {
        draw::Saved inHead(cr);
        draw::clipRect(cr, area);
        if (draw::translate(cr, area.x, 0)) head_->paint(cr, now);
    };
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (FrameDrawing::asBefore || head_->animating(now) || m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0))
        return direct();
    // The head is drawn once into a bitmap on the device's pixel grid, then copied: a frame
    // drawn tile by tile would set its type and resample its cover once a tile.
    double x0 = area.minX(), y0 = area.minY(), x1 = area.maxX(), y1 = area.maxY();
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    const double left = std::floor(x0), top = std::floor(y0);
    const double w = std::ceil(x1) - left, h = std::ceil(y1) - top;
    if (!(w >= 1 && h >= 1 && w <= 16384 && h <= 16384)) return direct();
    const HeadKey key{headVersion_, area, m.xx, m.yy, m.x0 - left, m.y0 - top};
    if (!headBitmap_ || !(headKey_ == key)) {
        const HeadUnderlay::Grid grid{int(w), int(h), {m.xx, 0, 0, m.yy, m.x0 - left, m.y0 - top}, area};
        HeadCanvas canvas(headBitmap_, int(w), int(h));
        // The underlay (the cover) is drawn once and copied: a head that changes its words
        // or grows does not resample its cover again, and a new cover is drawn off this thread.
        HeadUnderlay::Got under;
        const std::optional<SheetHeadSource::Underlay> underlay = head_->underlay();
        if (underlay) {
            std::weak_ptr<SheetView> weak = weak_from_this();
            under = headUnderlay_.get(*underlay, grid, env_.scheduler, [weak] {
                if (auto self = weak.lock()) self->headUnderlayArrived();
            });
        }
        if (under.image) {
            cairo_set_source_surface(canvas.cr(), under.image->surface(), 0, 0);
            cairo_set_operator(canvas.cr(), CAIRO_OPERATOR_SOURCE);
            cairo_paint(canvas.cr());
            cairo_set_operator(canvas.cr(), CAIRO_OPERATOR_OVER);
        }
        if (HeadUnderlay::setUp(canvas.cr(), grid)) {
            if (underlay && !under.image && !under.later) {
                draw::Saved saved(canvas.cr());
                underlay->draw(canvas.cr());
            }
            head_->paintOver(canvas.cr(), now);
        }
        headBitmap_ = canvas.bitmap();
        headKey_ = key;
    }
    if (!headBitmap_) return direct();
    draw::Saved saved(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, left, top, w, h);  // the bitmap may have rows to spare
    cairo_clip(cr);
    cairo_set_source_surface(cr, headBitmap_->surface(), left, top);
    cairo_paint(cr);
}

double SheetView::drawnTop() const {
    const double y = visible().minY(), k = env_.displayScale;
    if (FrameDrawing::asBefore) return y;
    const double snapped = std::round(y * k) / k;
    return std::isfinite(snapped) ? snapped : y;
}

bool SheetView::contentAnimating(double now) const {
    if (head_ && head_->animating(now)) return true;
    const Rect v = visible();
    for (const auto& [page, h] : hosts_)
        if (h.frame.intersects(v) && h.painter->animating(now)) return true;
    return false;
}

bool SheetView::animating(double now) const {
    auto m = lockModel();
    if (!m) return false;
    return contentAnimating(now) || marks_.animating(*m, host_ && host_->windowActive(), now);
}

std::optional<SheetView::Blink> SheetView::blinkOnly(double now) const {
    auto m = lockModel();
    if (!m || !layout_ || contentAnimating(now) || marks_.promptMoving(now)) return std::nullopt;
    const Rect v = visible();
    const std::optional<SheetMarks::Blink> blink = marks_.blink(*m, host_ && host_->windowActive(), now);
    if (!blink) return std::nullopt;
    const auto shown = hosts_.find(blink->page);
    if (shown == hosts_.end() || !shown->second.frame.intersects(v)) return Blink{Rect{}, blink->wait};
    // Placed as paint() places the page.
    const PageHost& h = shown->second;
    const Point origin = h.origin(layout_->scale);
    const Rect bar = SheetMarks::bar(blink->caret, h.painter->view().geometry());
    const double top = drawnTop();
    const Rect inView{origin.x + bar.x, origin.y + bar.y - top, bar.w, bar.h};
    // The bar's edges are antialiased, and the slice clips it.
    const Rect slice{h.frame.x, h.frame.y - top, h.frame.w, h.frame.h};
    const Rect covered = inView.insetBy(-2, -2).intersected(slice);
    return Blink{covered.isNull() ? Rect{} : covered, blink->wait};
}

}  // namespace nolby
