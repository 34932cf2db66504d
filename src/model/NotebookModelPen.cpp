// The learner's pen: the tool the pointer holds, a stroke of the pen or the highlighter drawn
// sample by sample and stored when the pen lifts, and the eraser.
#include "model/NotebookModel.h"

#include "ink/ops/InkStrokeOp.h"
#include "model/InkCache.h"

#include <algorithm>
#include <cmath>

namespace nolby {

namespace {

// A number as the file keeps it, a 32-bit float.
double asStoredNumber(double v) { return double(float(v)); }

// A sample as the file keeps it: the point and the pressure as 32-bit numbers, the pressure
// within 0...1. The stroke drawn is then the stroke stored, to the last bit.
NotebookModel::Live::Sample asStored(NotebookModel::Live::Sample s) {
    const double p = std::isfinite(s.pressure) ? std::clamp(s.pressure, 0.0, 1.0) : 0.5;
    return {{asStoredNumber(s.point.x), asStoredNumber(s.point.y)}, asStoredNumber(p)};
}

bool hasPressure(const NotebookModel::Live::Sample& s) { return InkStrokeOp::isPressure(s.pressure); }

// The distance between the segments a–b and c–d.
double segmentGap(Point a, Point b, Point c, Point d) {
    auto toSegment = [](Point p, Point s, Point e) {
        const Point d = e - s;
        const double q = d.x * d.x + d.y * d.y;
        const double t = q > 0 ? std::clamp(((p.x - s.x) * d.x + (p.y - s.y) * d.y) / q, 0.0, 1.0) : 0;
        return length(p - Point{s.x + t * d.x, s.y + t * d.y});
    };
    // Segments that cross are no distance apart.
    auto side = [](Point p, Point q, Point r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
    const double d1 = side(a, b, c), d2 = side(a, b, d), d3 = side(c, d, a), d4 = side(c, d, b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0;
    return std::min({toSegment(a, c, d), toSegment(b, c, d), toSegment(c, a, b), toSegment(d, a, b)});
}

// Whether the eraser moving from `from` to `to` comes within `reach` of the ink: of an edge
// of its outline (curves by their control polygons, which hold them). The eraser reaches
// farther than half the widest stroke, so one inside a stroke is near an edge too.
bool touches(const Path& outline, Point from, Point to, double reach) {
    Point start, last;
    for (const Path::Element& e : outline.elements()) {
        if (e.verb == Path::Verb::move) {
            start = last = e.pts[0];
            continue;
        }
        const Point end = e.verb == Path::Verb::close ? start : e.pts[e.count() - 1];
        Point a = last;
        for (int i = 0; i < (e.verb == Path::Verb::close ? 0 : e.count()); ++i) {
            if (segmentGap(a, e.pts[i], from, to) <= reach) return true;
            a = e.pts[i];
        }
        if (segmentGap(a, end, from, to) <= reach) return true;
        last = end;
    }
    return false;
}

}  // namespace

double NotebookModel::strokeWidth(Tool tool) { return tool == Tool::marker ? 11 : 2.5; }

void NotebookModel::chooseTool(Tool chosen) {
    tool.set(tool.get() == chosen ? std::nullopt : std::optional<Tool>(chosen));
}

// ---- A stroke

void NotebookModel::penDown(int page, Live::Sample at, Tool with) {
    if (with == Tool::eraser || turning() || page < 0 || page >= static_cast<int>(nb->pages.size())) return;
    if (drawing()) penUp();
    // Storing the last stroke may have moved pages along: the page is found again by its id.
    const Uuid id = nb->pages[std::min(page, static_cast<int>(nb->pages.size()) - 1)].id;
    const int now = pageIndexOf(id);
    if (now < 0) return;
    if (now != pageIndex.get()) pageIndex.set(now);
    Live l;
    l.samples.push_back(asStored(at));
    l.tool = with;
    l.page = id;
    trail_.reset();
    penWrites([&](Live& now) { now = std::move(l); });
}

void NotebookModel::penMoved(const std::vector<Live::Sample>& samples) {
    if (!drawing() || samples.empty()) return;
    penWrites([&](Live& l) {
        for (const Live::Sample& s : samples) l.samples.push_back(asStored(s));
    });
}

StrokeItem NotebookModel::liveStroke() const {
    const Live& l = live.get();
    StrokeItem s;
    s.pts.reserve(3 * l.samples.size());
    for (const Live::Sample& p : l.samples) {
        s.pts.push_back(float(p.point.x));
        s.pts.push_back(float(p.point.y));
        s.pts.push_back(float(p.pressure));
    }
    s.color = pen.get();
    s.width = strokeWidth(l.tool);
    s.tool = std::string(rawValue(l.tool));
    return s;
}

namespace {

// The samples of a stroke that lie on the page, as runs: a stroke that leaves the page is cut
// where it crosses the edge (the sample there found along the way, its pressure too), and
// goes on as a run of its own where it comes back. Ink off the page is never shown, so it is
// not kept: what the learner sees and what the tutor is shown stay the same ink.
std::vector<std::vector<NotebookModel::Live::Sample>> onPage(const std::vector<NotebookModel::Live::Sample>& samples,
                                                            const Rect& page) {
    using Sample = NotebookModel::Live::Sample;
    std::vector<std::vector<Sample>> runs;
    auto mix = [](const Sample& a, const Sample& b, double t) {
        return asStored({{a.point.x + (b.point.x - a.point.x) * t, a.point.y + (b.point.y - a.point.y) * t},
                         a.pressure + (b.pressure - a.pressure) * t});
    };
    auto inside = [&](const Sample& s) {
        return s.point.x >= page.minX() && s.point.x <= page.maxX() && s.point.y >= page.minY() && s.point.y <= page.maxY();
    };
    if (!samples.empty() && inside(samples[0])) runs.push_back({samples[0]});
    for (size_t i = 1; i < samples.size(); ++i) {
        const Sample& a = samples[i - 1];
        const Sample& b = samples[i];
        // The part of the segment a-b within the page, as fractions of the way (Liang-Barsky).
        double t0 = 0, t1 = 1;
        const double dx = b.point.x - a.point.x, dy = b.point.y - a.point.y;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.point.x - page.minX(), page.maxX() - a.point.x, a.point.y - page.minY(),
                             page.maxY() - a.point.y};
        for (int k = 0; k < 4 && t0 <= t1; ++k) {
            if (p[k] == 0) {
                if (q[k] < 0) t1 = -1;  // parallel to this edge, beyond it
            } else if (const double t = q[k] / p[k]; p[k] < 0) {
                t0 = std::max(t0, t);
            } else {
                t1 = std::min(t1, t);
            }
        }
        if (t0 > t1) continue;  // wholly off the page
        if (!inside(a)) runs.push_back({mix(a, b, t0)});  // comes onto the page
        runs.back().push_back(inside(b) ? b : mix(a, b, t1));
    }
    return runs;
}

}  // namespace

std::optional<Uuid> NotebookModel::penUp() {
    if (!drawing()) return std::nullopt;
    const StrokeItem drawn = liveStroke();
    const std::vector<Live::Sample> samples = live->samples;
    const std::optional<int> page = livePage();
    std::shared_ptr<const Freehand::Trail> trail = liveTrail();
    penCancel();
    if (!page) return std::nullopt;
    const std::vector<std::vector<Live::Sample>> runs = onPage(samples, {0, 0, nb->pageW, nb->pageH});
    if (runs.empty()) return std::nullopt;
    const bool whole = runs.size() == 1 && runs[0].size() == samples.size();
    std::vector<StrokeItem> strokes;
    for (const std::vector<Live::Sample>& run : runs) {
        StrokeItem s = drawn;
        if (!whole) {
            s.id = Uuid::random();
            s.pts.clear();
            for (const Live::Sample& p : run) s.pts.insert(s.pts.end(), {float(p.point.x), float(p.point.y), float(p.pressure)});
        }
        s.created = ReferenceClock::now();
        strokes.push_back(std::move(s));
    }
    // What the pen drew is the stored stroke's picture only when nothing of it was cut.
    if (whole) lifted_ = Lifted{std::move(trail), strokes[0].id};
    std::vector<Uuid> ids;
    for (const StrokeItem& s : strokes) ids.push_back(s.id);
    mutate(*page, true, [&](std::vector<PageItem>& items) {
        for (StrokeItem& s : strokes) items.emplace_back(std::move(s));
    });
    makeWay(*page, ids);
    return ids.front();
}

void NotebookModel::penCancel() {
    if (!drawing()) return;
    trail_.reset();
    trailTaken_ = 0;
    penWrites([](Live& l) { l = Live{}; });
}

void NotebookModel::penWrites(const std::function<void(Live&)>& change) {
    penWriting_ = true;
    live.modify(change);
    penWriting_ = false;
    liveVersion.set(liveVersion.get() + 1);
}

std::optional<int> NotebookModel::livePage() const {
    const Live& l = live.get();
    if (l.samples.empty()) return std::nullopt;
    if (!l.page) return pageIndex.get() >= 0 && pageIndex.get() < static_cast<int>(nb->pages.size())
                            ? std::optional<int>(pageIndex.get())
                            : std::nullopt;
    const int at = pageIndexOf(*l.page);
    return at >= 0 ? std::optional<int>(at) : std::nullopt;
}

// ---- Its outline, colour and blend

PenStroke NotebookModel::penOf(Tool with) const { return {{}, pen.get(), strokeWidth(with), rawValue(with)}; }

void NotebookModel::syncTrail() const {
    const Live& l = live.get();
    if (l.samples.empty()) {
        trail_.reset();
        trailTaken_ = 0;
        return;
    }
    const size_t taken = std::min(trailTaken_, l.samples.size());
    const bool pressed = std::any_of(l.samples.begin() + long(taken), l.samples.end(), hasPressure);
    // A new stroke, one written from outside, or the first sample with a pressure (which
    // turns the speed's pressure off for all of it): the trail starts again.
    if (!trail_ || trailStale_ || trailTaken_ > l.samples.size() || l.tool != trailTool_ || (trailSimulates_ && pressed)) {
        trailSimulates_ = std::none_of(l.samples.begin(), l.samples.end(), hasPressure);
        trailTool_ = l.tool;
        trail_ = std::make_shared<Freehand::Trail>(InkStrokeOp::outlineOptions(penOf(l.tool), trailSimulates_));
        trailTaken_ = 0;
        trailStale_ = false;
    }
    if (trailTaken_ == l.samples.size()) return;
    std::vector<Freehand::Sample> more;
    more.reserve(l.samples.size() - trailTaken_);
    for (size_t i = trailTaken_; i < l.samples.size(); ++i) more.push_back({l.samples[i].point, l.samples[i].pressure});
    trail_->add(more);
    trailTaken_ = l.samples.size();
}

std::shared_ptr<const Freehand::Trail> NotebookModel::liveTrail() const {
    syncTrail();
    return trail_;
}

std::optional<Path> NotebookModel::liveOutline() const {
    const std::shared_ptr<const Freehand::Trail> trail = liveTrail();
    if (!trail) return std::nullopt;
    return trail->path();
}

Rect NotebookModel::liveBounds() const {
    const std::shared_ptr<const Freehand::Trail> trail = liveTrail();
    return trail ? trail->bounds() : Rect::null();
}

Color NotebookModel::liveColor() const {
    return InkStrokeOp::fillColor(penOf(live->tool), InkCache::learnerColor(pen.get()));
}

BlendMode NotebookModel::liveBlend() const { return InkStrokeOp::blendOf(penOf(live->tool)); }

// ---- The eraser

namespace {

// Where a stroke's first sample lies: a stroke that page flow moves keeps its shape, so this
// tells whether it has moved.
std::pair<float, float> firstSample(const StrokeItem& s) {
    return s.pts.size() >= 2 ? std::pair<float, float>(s.pts[0], s.pts[1]) : std::pair<float, float>(0, 0);
}

}  // namespace

void NotebookModel::startErasing() {
    erasing_.emplace();
    for (const Page& p : nb->pages)
        for (const PageItem& item : p.items)
            if (const StrokeItem* s = item.stroke()) erasing_->under.emplace(s->id, firstSample(*s));
}

bool NotebookModel::erase(int page, Point from, Point to) {
    if (page < 0 || page >= static_cast<int>(nb->pages.size())) return false;
    const Rect swept = Rect{from.x, from.y, 0, 0}.united(Rect{to.x, to.y, 0, 0}).insetBy(-eraserReach, -eraserReach);
    std::set<Uuid> gone;
    for (const PageItem& item : nb->pages[page].items) {
        const StrokeItem* stroke = item.stroke();
        if (!stroke) continue;
        if (erasing_) {
            // Only the ink that lay under the eraser: not a stroke moved or drawn since.
            auto was = erasing_->under.find(stroke->id);
            if (was == erasing_->under.end() || was->second != firstSample(*stroke)) continue;
        }
        const InkCache::Entry& ink = entry(item);
        if (ink.bounds.isNull() || !ink.bounds.intersects(swept)) continue;
        for (const InkOpRef& op : ink.ops)
            if (const auto* outline = dynamic_cast<const InkStrokeOp*>(op.get());
                outline && touches(outline->path, from, to, eraserReach)) {
                gone.insert(item.id());
                break;
            }
    }
    if (gone.empty()) return false;
    const Uuid id = nb->pages[page].id;
    // The first stroke a drag takes from a page keeps the page as it was for undo; the pages
    // after the first join the drag's one step, and so does a page taken from again after
    // another program's change came in.
    const bool first = !erasing_ || !erasing_->pages.count(id);
    if (first) beginStep(page, erasing_ && !erasing_->taken.empty());
    if (erasing_) {
        erasing_->pages.insert(id);
        erasing_->taken.insert(id);
    }
    mutate(page, false, [&](std::vector<PageItem>& items) {
        std::erase_if(items, [&](const PageItem& item) { return gone.count(item.id()) > 0; });
    });
    return true;
}

void NotebookModel::stopErasing() { erasing_.reset(); }

}  // namespace nolby
