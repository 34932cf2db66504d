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
    walked_.clear();
    pressure_.clear();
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
    walked_.letGo(kKeepCapacity);
    pressure_.letGo(kKeepCapacity);
    a_.letGo(kKeepCapacity);
    b_.letGo(kKeepCapacity);
    letGo(chunks_);
    letGo(changes_);
}

void Trail::add(const Sample& sample) {
    Sample s = sample;
    if (!steps::mend(s)) return;
    const size_t before = count_;
    take(s);
    update(before);
}

void Trail::add(const std::vector<Sample>& samples) {
    const size_t before = count_;
    for (Sample s : samples)
        if (steps::mend(s)) take(s);
    if (count_ > before) update(before);
}

void Trail::take(const Sample& s) {
    last_ = s;
    if (count_++ == 0) {
        first_ = s;
        smooth_.push_back(s);
        return;
    }
    if (still_ && !(steps::distanceOf(first_.point, s.point) < 0.6)) still_ = false;
    const Point last = smooth_.back().point;
    const Point candidate = steps::smoothedToward(last, s.point, o_.streamline);
    if (steps::fartherThan(last, candidate, 0.25)) smooth_.push_back({candidate, s.pressure});
}

// ---- Working it out

void Trail::update(size_t before) {
    // What may change, as it stood before the new samples (their smoothing aside, which does
    // not move the outline by itself).
    const bool wasCurve = before > 0 && !dot_ && pts_.size() >= 2;
    const size_t quadsBefore = settledQuadCount();
    const bool startBefore = startCapSettled();
    const Rect was = before == 0 ? Rect::null() : wasCurve ? tailBox() : bounds();

    withLast_ = steps::fartherThan(smooth_.back().point, last_.point, 0.25);
    dot_ = count_ == 1 || still_;
    if (!dot_) {
        updateCurve();
        dot_ = pts_.size() < 2;
    }

    Change change{++revision_, was, false};
    if (dot_) {
        change.box = was.united(bounds());
    } else if (!wasCurve || settledQuadCount() < quadsBefore) {
        change.all = true;  // a new outline: all of it
    } else {
        // The pieces from the first that was not settled before, and the caps.
        change.box = was.united(tailBox(quadsBefore, !startBefore));
    }
    if (changes_.size() >= kKeptChanges) {
        const size_t drop = changes_.size() / 2;
        forgotten_ = changes_[drop - 1].revision;
        changes_.erase(changes_.begin(), changes_.begin() + static_cast<ptrdiff_t>(drop));
    }
    changes_.push_back(change);
}

void Trail::updateCurve() {
    const size_t n = smoothCount();
    // The curve points still good: those that were settled, while the curve is one.
    size_t kept = resampled_ ? settledPts_ : 0;
    if (n < 3) {
        // Too few to bend a curve through: the smoothed samples as they are.
        pts_.clear();
        for (size_t i = 0; i < n; ++i) pts_.push_back(smoothAt(i));
        resampled_ = false;
        pairsDone_ = settledPts_ = 0;
        kept = 0;
    } else {
        if (!resampled_) {
            pts_.clear();
            pts_.push_back(smoothAt(0));
            pairsDone_ = 0;
            settledPts_ = 1;
            resampled_ = true;
        }
        pts_.resize(settledPts_);
        auto emit = [&](size_t j) {
            const Sample& e = smoothAt(j);
            const Sample& f = smoothAt(j + 1);
            const int steps = steps::stepsBetween(e.point, f.point, pts_.size());
            steps::curveSteps(smoothAt(j == 0 ? 0 : j - 1), e, f, smoothAt(std::min(j + 2, n - 1)), steps,
                              [&](const Sample& p) { pts_.push_back(p); });
        };
        // A pair's curve is settled once the smoothed sample after it is: its last stretch no
        // longer bends towards the pen.
        const size_t settledPairs = smooth_.size() >= 3 ? smooth_.size() - 2 : 0;
        for (; pairsDone_ < settledPairs; ++pairsDone_) emit(pairsDone_);
        settledPts_ = pts_.size();
        for (size_t j = pairsDone_; j + 1 < n; ++j) emit(j);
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
    const size_t m = pts_.size();
    walked_.resize(m);
    pressure_.resize(m);
    const double perSpeed = 1 / (1.6 * o_.size);
    if (kept == 0) {
        walked_[0] = 0;
        pressure_[0] = steps::pressureAt(o_, perSpeed, 0.5, 0, pts_[0].pressure, true);
    }
    // The running length and pressure are kept out of memory: they are the loop's critical path.
    const size_t start = std::max<size_t>(kept, 1);
    double walked = walked_[start - 1], pressure = pressure_[start - 1];
    for (size_t j = start; j < m; ++j) {
        const double step = steps::distanceOf(pts_[j - 1].point, pts_[j].point);
        walked += step;
        walked_[j] = walked;
        pressure = steps::pressureAt(o_, perSpeed, pressure, step, pts_[j].pressure, false);
        pressure_[j] = pressure;
    }

    // Radii and sides from the first side point not settled; the end taper may reach back.
    const size_t from = std::min(settledSides_, kept);
    const double total = walked_.back();
    a_.resize(m);
    b_.resize(m);
    for (size_t j = from; j < m; ++j) {
        const double r = steps::radiusAt(o_, pressure_[j], walked_[j], total);
        const Point nrm = steps::normalAt(pts_.data(), m, j);
        const Point p = pts_[j].point;
        a_[j] = {p.x + r * nrm.x, p.y + r * nrm.y};
        b_[j] = {p.x - r * nrm.x, p.y - r * nrm.y};
    }

    // A side point is settled when its curve point and the next are, and no later sample
    // can bring the end taper back to it.
    if (resampled_ && settledPts_ >= 2) {
        const double settledEnd = walked_[settledPts_ - 1];
        while (settledSides_ + 1 < settledPts_ &&
               (o_.taperEnd <= 0 || settledEnd - walked_[settledSides_] >= o_.taperEnd))
            ++settledSides_;
    }

    const size_t last = m - 1;
    endCapCount_ = steps::capPoints(pts_[last].point, a_[last], pts_[last].point - pts_[m >= 3 ? last - 2 : 0].point, endCap_);
    startCapCount_ = steps::capPoints(pts_[0].point, b_[0], pts_[0].point - pts_[m >= 3 ? 2 : last].point, startCap_);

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
    for (int k = 0; k < endCapCount_; ++k) path.lineTo(endCap_[k]);
    path.linesTo(m, [&](size_t i) { return b_[last - i]; });
    for (int k = 0; k < startCapCount_; ++k) path.lineTo(startCap_[k]);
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
