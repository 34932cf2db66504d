// The outline of a stroke being drawn, grown one sample at a time: the steps of the outline
// (FreehandSteps.h) run again only over what a new sample can change.
//
// What stays put: a smoothed sample, once made; the curve between two smoothed samples once
// the one after them exists (the curve's last stretch bends towards the next sample); the
// walked length and the pressure of a curve point that stays put; a side point whose curve
// point and the one after stay put and that lies farther from the settled end than the end
// taper reaches. Everything after the last side point that stays put is the tail, worked out
// again for every sample.
#include "ink/Freehand.h"

#include "ink/FreehandSteps.h"

#include <algorithm>

namespace nolby::Freehand {

namespace {

// The changes remembered for changedSince(); older ones are forgotten in halves.
constexpr size_t kKeptChanges = 4096;
// Buffers above this many elements are let go by trim().
constexpr size_t kKeepCapacity = 16384;

// The box of points, gathered without a rectangle per point.
struct Extent {
    double x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    void add(Point p) {
        if (x1 < x0) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            return;
        }
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    void add(const Point* p, size_t n) {
        for (size_t i = 0; i < n; ++i) add(p[i]);
    }
    // The quad between side points i and i + 1 of sides a and b.
    void addQuad(const Point* a, const Point* b, size_t i) {
        add(a[i]);
        add(a[i + 1]);
        add(b[i + 1]);
        add(b[i]);
    }
    // A cap and the two side points it joins.
    void addCap(const Point* cap, int n, Point a, Point b) {
        add(cap, size_t(n));
        add(a);
        add(b);
    }
    Rect rect() const { return x1 < x0 ? Rect::null() : Rect{x0, y0, x1 - x0, y1 - y0}; }
};

template <class T>
void letGo(std::vector<T>& v) {
    if (v.capacity() > kKeepCapacity) std::vector<T>().swap(v);
}

}  // namespace

Trail::Trail(const Options& options) { reset(options); }

void Trail::reset(const Options& options) {
    o_ = steps::sane(options);
    count_ = 0;
    still_ = true;
    smooth_.clear();
    withLast_ = false;
    dot_ = false;
    pts_.clear();
    resampled_ = false;
    pairsDone_ = settledPts_ = settledSides_ = 0;
    a_.clear();
    b_.clear();
    endCapCount_ = startCapCount_ = 0;
    chunks_.clear();
    chunksDone_ = 0;
    settledBox_ = Rect::null();
    settledQuads_ = 0;
    startCapCounted_ = false;
    // Revisions keep counting: one taken before the reset asks for everything.
    changes_.clear();
    forgotten_ = revision_;
}

void Trail::trim() {
    smooth_.letGo(kKeepCapacity);
    pts_.letGo(kKeepCapacity);
    a_.letGo(kKeepCapacity);
    b_.letGo(kKeepCapacity);
    letGo(chunks_);
    letGo(changes_);
}

// What new samples may change, as the outline stands before them (their smoothing aside,
// which does not move the outline by itself).
struct Trail::Before {
    size_t count;      // samples taken
    size_t kept;       // curve points that stay good: those settled, while the curve is one
    bool wasCurve;     // the outline was a curve, not a dot
    size_t quads;      // settled quads
    bool startCap;     // the start cap settled
    Rect box;          // what may change
};

// Lays curve points down one after another from index `i` on, each with its length along the
// curve and the pen's pressure there, and gives the point before it the span across it, from
// its neighbour before to this one, with the span's length (its normal, worked out with the
// sides, needs them). The two roots a point needs, its step and the span, are taken together.
struct Trail::Walk {
    Spot* pts;
    size_t i;
    bool simulate;
    double perSpeed, walked, pressure;
    Lanes prev, prev2;  // the points at i − 1 and i − 2 (the first point for either, past the start)
    Lanes step{};       // the last step, and its length
    double stepLength = 0;

    // From index `from` on; from the start, start() lays the first point down.
    Walk(Spot* pts, size_t from, const Options& o)
        : pts(pts), i(from), simulate(o.simulatePressure), perSpeed(1 / (1.6 * o.size)),
          walked(from > 0 ? pts[from - 1].walked : 0), pressure(from > 0 ? pts[from - 1].pressure : 0.5),
          prev(from > 0 ? pts[from - 1].p : Lanes{}), prev2(from > 1 ? pts[from - 2].p : prev) {}

    void start(Lanes p, double sample) {
        Spot& s = pts[0];
        s.p = p;
        s.walked = 0;
        s.pressure = pressure = steps::pressureAt(simulate, perSpeed, 0.5, 0, sample, true);
        prev = prev2 = p;
        i = 1;
    }

    [[gnu::always_inline]] void put(Lanes p, double sample) {
        Spot& s = pts[i];
        s.p = p;
        step = p - prev;
        const Lanes across = p - prev2;
        // |step|² and |across|², x² + y² each, side by side; then both roots at once.
        const Lanes stepSquared = step * step, acrossSquared = across * across;
        const Lanes lengths = steps::roots(steps::firsts(stepSquared, acrossSquared) + steps::seconds(stepSquared, acrossSquared));
        stepLength = lengths[0];
        walked += stepLength;
        pressure = steps::pressureAt(simulate, perSpeed, pressure, stepLength, sample, false);
        s.walked = walked;
        s.pressure = pressure;
        pts[i - 1].across = across;
        pts[i - 1].acrossLength = lengths[1];
        prev2 = prev;
        prev = p;
        ++i;
    }

    // The last point's neighbours are the point before and itself: its span is its last step.
    void end() {
        pts[i - 1].across = step;
        pts[i - 1].acrossLength = stepLength;
    }
};

void Trail::add(const Sample& sample) { add(&sample, 1); }

void Trail::add(const std::vector<Sample>& samples) { add(samples.data(), samples.size()); }

void Trail::add(const Sample* samples, size_t count) {
    const bool wasCurve = count_ > 0 && !dot_ && pts_.size() >= 2;
    const Before before{count_,           resampled_ ? settledPts_ : 0,
                        wasCurve,         settledQuadCount(),
                        startCapSettled(), count_ == 0 ? Rect::null() : wasCurve ? tailBox() : bounds()};
    take(samples, count);
    if (count_ > before.count) update(before);
}

Trail::Walk Trail::settledWalk() {
    if (!resampled_) {
        resampled_ = true;
        pairsDone_ = settledPts_ = 0;
    }
    pts_.reserve(settledPts_ + 1);
    Walk walk(pts_.data(), settledPts_, o_);
    if (settledPts_ == 0) walk.start(steps::lanesOf(smooth_[0].point), smooth_[0].pressure);
    return walk;
}

[[gnu::always_inline]] inline void Trail::walkPair(Walk& walk, Lanes b, Lanes e, double eP, Lanes f, double fP, Lanes c) {
    const int n = steps::stepsBetween(e, f, walk.i);
    if (walk.i + size_t(n) > pts_.capacity()) {
        pts_.reserve(walk.i + size_t(n));
        walk.pts = pts_.data();
    }
    steps::curveSteps(b, e, eP, f, fP, c, n, [&](Lanes p, double pressure) __attribute__((always_inline)) { walk.put(p, pressure); });
}

template <class At>
[[gnu::always_inline]] inline void Trail::walkPairOf(Walk& walk, size_t j, size_t last, const At& at) {
    walkPair(walk, steps::lanesOf(at(j == 0 ? 0 : j - 1).point), steps::lanesOf(at(j).point), at(j).pressure,
             steps::lanesOf(at(j + 1).point), at(j + 1).pressure, steps::lanesOf(at(std::min(j + 2, last)).point));
}

void Trail::take(const Sample* samples, size_t count) {
    smooth_.reserve(smooth_.size() + count);
    Sample* smooth = smooth_.data();
    size_t made = smooth_.size(), taken = count_;
    bool still = still_;
    const double keep = 1 - o_.streamline;
    // The last three smoothed samples stay in registers (w2 the last): each candidate follows
    // from the last, and the pair a new one settles is read from them.
    Lanes w0{}, w1{}, w2{};
    double w1P = 0, w2P = 0;
    if (made >= 1) w2 = steps::lanesOf(smooth[made - 1].point), w2P = smooth[made - 1].pressure;
    if (made >= 2) w1 = steps::lanesOf(smooth[made - 2].point), w1P = smooth[made - 2].pressure;
    if (made >= 3) w0 = steps::lanesOf(smooth[made - 3].point);
    // The curve of a pair of smoothed samples is settled once the smoothed sample after them is
    // made: it is laid down then, in the same loop, while the smoothing waits on itself. (The
    // walk and the count of pairs stay in registers.)
    Walk walk(nullptr, 0, o_);
    bool walking = false;
    size_t pairsDone = pairsDone_;
    for (size_t i = 0; i < count; ++i) {
        Sample s = samples[i];
        if (!steps::mend(s)) continue;
        last_ = s;
        Lanes next;
        if (taken++ == 0) {
            first_ = s;
            next = steps::lanesOf(s.point);
        } else {
            if (still && !(steps::distanceOf(first_.point, s.point) < 0.6)) still = false;
            next = steps::smoothedToward(w2, steps::lanesOf(s.point), keep);
            if (!steps::fartherThan(w2, next, 0.25)) continue;
        }
        steps::store(smooth[made].point, next);
        smooth[made++].pressure = s.pressure;
        if (made >= 3 && !still) {
            if (!walking) {
                walk = settledWalk();
                walking = true;
                pairsDone = pairsDone_;
            }
            // Pairs settled before, while the stroke was a dot; then the pair this sample settles.
            for (; pairsDone + 3 < made; ++pairsDone)
                walkPairOf(walk, pairsDone, made - 1, [&](size_t k) -> const Sample& { return smooth[k]; });
            walkPair(walk, made == 3 ? w1 : w0, w1, w1P, w2, w2P, next);
            ++pairsDone;
        }
        w0 = w1;
        w1 = w2, w1P = w2P;
        w2 = next, w2P = s.pressure;
    }
    smooth_.resize(made);
    count_ = taken;
    still_ = still;
    if (walking) {
        pairsDone_ = pairsDone;
        settledPts_ = walk.i;
        pts_.resize(settledPts_);
    }
}

// ---- Working it out

void Trail::update(const Before& before) {
    withLast_ = steps::fartherThan(smooth_.back().point, last_.point, 0.25);
    dot_ = count_ == 1 || still_;
    if (!dot_) {
        updateCurve(before.kept);
        dot_ = pts_.size() < 2;
    }

    Change change{++revision_, before.box, false};
    if (dot_) {
        change.box = before.box.united(bounds());
    } else if (!before.wasCurve || settledQuadCount() < before.quads) {
        change.all = true;  // a new outline: all of it
    } else {
        // The pieces from the first that was not settled before, and the caps.
        change.box = before.box.united(tailBox(before.quads, !before.startCap));
    }
    if (changes_.size() >= kKeptChanges) {
        const size_t drop = changes_.size() / 2;
        forgotten_ = changes_[drop - 1].revision;
        changes_.erase(changes_.begin(), changes_.begin() + static_cast<ptrdiff_t>(drop));
    }
    changes_.push_back(change);
}

void Trail::updateCurve(size_t kept) {
    const size_t n = smoothCount();
    if (n < 3) {
        // Too few to bend a curve through: the smoothed samples as they are.
        resampled_ = false;
        pairsDone_ = settledPts_ = 0;
        kept = 0;
        pts_.resize(n);
        Walk walk(pts_.data(), 0, o_);
        if (n >= 1) walk.start(steps::lanesOf(smoothAt(0).point), smoothAt(0).pressure);
        for (size_t i = 1; i < n; ++i) walk.put(steps::lanesOf(smoothAt(i).point), smoothAt(i).pressure);
        if (n >= 2) walk.end();
    } else {
        Walk walk = settledWalk();
        // Pairs settled while the stroke was a dot (taking the samples lays down the others).
        const size_t settledPairs = smooth_.size() >= 3 ? smooth_.size() - 2 : 0;
        for (; pairsDone_ < settledPairs; ++pairsDone_) {
            const size_t j = pairsDone_;
            walkPairOf(walk, j, j + 2, [&](size_t k) -> const Sample& { return smooth_[k]; });
        }
        settledPts_ = walk.i;
        // The end, which the next samples may still bend towards the pen.
        for (size_t j = pairsDone_; j + 1 < n; ++j)
            walkPairOf(walk, j, n - 1, [&](size_t k) -> const Sample& { return smoothAt(k); });
        pts_.resize(walk.i);
        walk.end();
    }
    if (kept == 0) {
        settledSides_ = 0;
        chunksDone_ = 0;
        settledBox_ = Rect::null();
        settledQuads_ = 0;
        startCapCounted_ = false;
    }
    if (pts_.size() < 2) return;
    updateSides(kept);
}

void Trail::updateSides(size_t kept) {
    // Radii and sides from the first side point not settled; the end taper may reach back.
    const size_t m = pts_.size();
    const size_t from = std::min(settledSides_, kept);
    const double total = pts_[m - 1].walked;
    a_.resize(m);
    b_.resize(m);
    const Options o = o_;
    const Spot* const pts = pts_.data();
    Point* const a = a_.data();
    Point* const b = b_.data();
    auto side = [&](size_t j, double r, double inv) __attribute__((always_inline)) {
        const Spot& s = pts[j];
        const Lanes off = steps::normalOf(s.across, s.acrossLength, inv) * r;
        steps::store(a[j], s.p + off);
        steps::store(b[j], s.p - off);
    };
    auto tapered = [&](size_t j) __attribute__((always_inline)) {
        side(j, steps::radiusAt(o, pts[j].pressure, pts[j].walked, total), 1 / pts[j].acrossLength);
    };
    // The tapers narrow a leading and a trailing stretch of the curve only (the walked lengths
    // only grow). Between them the radius is the pen's own, and two points are worked at once,
    // their normals' divisions too.
    const Spot* const past = pts + m;
    const Spot* const plainFrom =
        o.taperStart > 0 ? std::partition_point(pts + from, past, [&](const Spot& s) { return s.walked < o.taperStart; }) : pts + from;
    const Spot* const plainTo =
        o.taperEnd > 0 ? std::partition_point(plainFrom, past, [&](const Spot& s) { return !(total - s.walked < o.taperEnd); }) : past;
    size_t j = from;
    for (; j < size_t(plainFrom - pts); ++j) tapered(j);
    for (; j + 1 < size_t(plainTo - pts); j += 2) {
        const Lanes inv = 1.0 / Lanes{pts[j].acrossLength, pts[j + 1].acrossLength};
        const Lanes r = steps::penRadius(o, Lanes{pts[j].pressure, pts[j + 1].pressure});
        side(j, r[0], inv[0]);
        side(j + 1, r[1], inv[1]);
    }
    for (; j < m; ++j) tapered(j);

    // A side point is settled when its curve point and the next are, and no later sample
    // can bring the end taper back to it (the walked lengths only grow, so the first side
    // point the taper may reach is found by halving).
    if (resampled_ && settledSides_ + 1 < settledPts_) {
        const double settledEnd = pts_[settledPts_ - 1].walked;
        const Spot* const first = pts_.data();
        settledSides_ = static_cast<size_t>(
            std::partition_point(first + settledSides_, first + settledPts_ - 1,
                                 [&](const Spot& s) { return o_.taperEnd <= 0 || settledEnd - s.walked >= o_.taperEnd; }) -
            first);
    }

    const size_t last = m - 1;
    const Point end = steps::pointOf(pts_[last].p), start = steps::pointOf(pts_[0].p);
    endCapCount_ = steps::capPoints(end, a_[last], end - steps::pointOf(pts_[m >= 3 ? last - 2 : 0].p), endCap_);
    startCapCount_ = steps::capPoints(start, b_[0], start - steps::pointOf(pts_[m >= 3 ? 2 : last].p), startCap_);

    // The boxes of the quads whose side points moved are out of date.
    chunksDone_ = std::min(chunksDone_, (from > 0 ? from - 1 : 0) / kChunk);
}

// ---- Reading it

void Trail::boxes() const {
    if (dot_ || pts_.size() < 2) return;
    const size_t quads = pts_.size() - 1;
    chunks_.resize((quads + kChunk - 1) / kChunk);
    for (; chunksDone_ < chunks_.size(); ++chunksDone_) {
        Extent e;
        for (size_t i = chunksDone_ * kChunk; i < std::min(quads, (chunksDone_ + 1) * kChunk); ++i)
            e.addQuad(a_.data(), b_.data(), i);
        chunks_[chunksDone_] = e.rect();
    }
    // The last chunk may still be growing: worked out again next time.
    if (chunksDone_ > 0) --chunksDone_;
    Extent settled;
    for (; settledQuads_ < settledQuadCount(); ++settledQuads_) settled.addQuad(a_.data(), b_.data(), settledQuads_);
    if (!startCapCounted_ && startCapSettled()) {
        startCapCounted_ = true;
        settled.addCap(startCap_, startCapCount_, a_[0], b_[0]);
    }
    settledBox_ = settledBox_.united(settled.rect());
}

Rect Trail::quadBox(size_t i) const {
    Extent e;
    e.addQuad(a_.data(), b_.data(), i);
    return e.rect();
}

Rect Trail::tailBox(size_t fromQuad, bool withStartCap) const {
    if (dot_ || pts_.size() < 2) return steps::dot(first_.point, o_.size).controlBox();
    Extent e;
    const size_t quads = pts_.size() - 1, last = pts_.size() - 1;
    for (size_t i = fromQuad; i < quads; ++i) e.addQuad(a_.data(), b_.data(), i);
    e.addCap(endCap_, endCapCount_, a_[last], b_[last]);
    if (withStartCap) e.addCap(startCap_, startCapCount_, a_[0], b_[0]);
    return e.rect();
}

Rect Trail::tailBox() const { return tailBox(settledQuadCount(), !startCapSettled()); }

Rect Trail::bounds() const {
    if (count_ == 0) return Rect::null();
    if (dot_ || pts_.size() < 2) return steps::dot(first_.point, o_.size).controlBox();
    boxes();
    return settledBox_.united(tailBox());
}

Rect Trail::changedSince(uint64_t revision) const {
    if (revision >= revision_) return Rect::null();
    if (revision < forgotten_) return bounds();
    Rect box = Rect::null();
    bool all = false;
    for (auto it = changes_.rbegin(); it != changes_.rend() && it->revision > revision; ++it) {
        all = all || it->all;
        box = box.united(it->box);
    }
    return all ? box.united(bounds()) : box;
}

Path Trail::path() const {
    if (count_ == 0) return Path();
    if (dot_) return steps::dot(first_.point, o_.size);
    const size_t m = pts_.size(), last = m - 1;
    Path path;
    path.reserve(2 * m + 18);
    path.moveTo(a_[0]);
    path.linesTo(last, [&](size_t i) { return a_[i + 1]; });
    path.linesTo(size_t(endCapCount_), [&](size_t k) { return endCap_[k]; });
    path.linesTo(m, [&](size_t i) { return b_[last - i]; });
    path.linesTo(size_t(startCapCount_), [&](size_t k) { return startCap_[k]; });
    path.close();
    return path;
}

void Trail::addQuad(size_t i, Path& out) const {
    out.moveTo(a_[i]);
    out.lineTo(a_[i + 1]);
    out.lineTo(b_[i + 1]);
    out.lineTo(b_[i]);
    out.close();
}

void Trail::pieces(const Rect& region, Path& out) const {
    if (count_ == 0 || region.isNull()) return;
    if (dot_) {
        if (bounds().intersects(region)) out.addPath(steps::dot(first_.point, o_.size));
        return;
    }
    boxes();
    const size_t quads = pts_.size() - 1, last = pts_.size() - 1;
    for (size_t c = 0; c < chunks_.size(); ++c) {
        if (!chunks_[c].intersects(region)) continue;
        for (size_t i = c * kChunk; i < std::min(quads, (c + 1) * kChunk); ++i)
            if (quadBox(i).intersects(region)) addQuad(i, out);
    }
    // The end cap closes from the last side A point round to the last side B point; the
    // start cap from the first B point round to the first A point.
    Extent end;
    end.addCap(endCap_, endCapCount_, a_[last], b_[last]);
    if (end.rect().intersects(region)) {
        out.moveTo(a_[last]);
        for (int k = 0; k < endCapCount_; ++k) out.lineTo(endCap_[k]);
        out.lineTo(b_[last]);
        out.close();
    }
    Extent start;
    start.addCap(startCap_, startCapCount_, a_[0], b_[0]);
    if (start.rect().intersects(region)) {
        out.moveTo(b_[0]);
        for (int k = 0; k < startCapCount_; ++k) out.lineTo(startCap_[k]);
        out.lineTo(a_[0]);
        out.close();
    }
}

}  // namespace nolby::Freehand
