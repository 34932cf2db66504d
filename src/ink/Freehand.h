#pragma once
// Pen stroke outlines: sampled points with pen pressure turned into the filled outline of
// a pen whose width follows the pressure (or, without pressure, the pen's speed), with
// tapered ends and round caps.

#include "platform/Geometry.h"
#include "platform/Path.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nolby::Freehand {

struct Options {
    double size = 0;        // the pen width in points; the outline's radius is about half
    double thinning = 0;    // how strongly pressure changes the width; 0 keeps it constant
    double streamline = 0;  // input smoothing: 0 follows every sample, towards 1 lags behind
    double taperStart = 0;  // length over which the stroke narrows towards its start; 0 none
    double taperEnd = 0;    // length over which it narrows towards its end; 0 none
    double taperFloor = 0;  // the smallest factor a taper may apply
    bool simulatePressure = false;  // take the pressure from the pen's speed

    bool operator==(const Options&) const = default;
};

// A point in page points with its pen pressure, 0...1; 0.5 is what a device without
// pressure reports.
struct Sample {
    Point point;
    double pressure = 0.5;

    bool operator==(const Sample&) const = default;
};

// The closed outline of the stroke, filled with the non-zero rule: a dot for a single
// sample or one that never leaves its start, and an empty path for no samples.
Path outline(const std::vector<Sample>& samples, const Options& options);

// A Catmull-Rom curve through the samples, about `spacing` apart; fewer than 3 samples are
// returned unchanged. Every input sample lies on the result.
std::vector<Sample> resample(const std::vector<Sample>& samples, double spacing);

// Appends a round cap of eight segments from `from` half-way round `center`, bulging in
// the direction of `outward`; nothing when `from` is (almost) the centre.
void cap(Path& path, Point center, Point from, Point outward);

// The outline of a stroke still being drawn, kept up to date sample by sample. A new sample
// can change only the end of the outline (the last stretch of the curve through the
// samples, the end taper and the end cap): the trail works that part out again and keeps
// the rest, so a sample costs as much at the end of a long stroke as at its start. Its
// outline is outline() of the same samples and options, element for element (outline() is
// a trail fed every sample at once).
//
// The outline can also be taken in pieces: a closed quadrilateral between each two
// neighbouring points of its sides, and the two caps. The pieces' winding numbers add up
// to the outline's (the sides two pieces share run both ways and cancel), and a piece winds
// nowhere outside its own box; so the pieces whose boxes meet a region, filled together
// with the non-zero rule, cover that region exactly as the whole outline does.
class Trail {
public:
    explicit Trail(const Options& options = Options{});

    // Empties the trail for a stroke with other options; its buffers are kept.
    void reset(const Options& options);
    // Lets go of the buffers of a huge stroke.
    void trim();

    // Adds the pen's next samples. A sample whose point is not a number is dropped; the rest
    // are kept within the page's reach.
    void add(const Sample& sample);
    void add(const std::vector<Sample>& samples);

    const Options& options() const { return o_; }
    // How many samples it has taken (those dropped not counted).
    size_t count() const { return count_; }
    bool empty() const { return count_ == 0; }

    // The whole outline.
    Path path() const;
    // Every point of the outline (its control box); null while there are no samples.
    Rect bounds() const;
    // Raised by every sample that changed the outline.
    uint64_t revision() const { return revision_; }
    // Where the outline changed after `revision` (a box covering every piece that came,
    // went or moved); null when nothing did. After a very long run of samples the oldest
    // changes are forgotten, and a revision from then gives the whole bounds.
    Rect changedSince(uint64_t revision) const;
    // Appends to `out` each piece whose box meets `region`, as its own closed sub-path.
    void pieces(const Rect& region, Path& out) const;

private:
    // A buffer whose elements stay allocated when it shrinks or is cleared: a trail reused
    // stroke after stroke neither allocates nor clears memory it already has.
    template <class T>
    struct Buffer {
        std::vector<T> v;
        size_t n = 0;
        size_t size() const { return n; }
        size_t capacity() const { return v.size(); }
        T* data() { return v.data(); }
        const T* data() const { return v.data(); }
        T& operator[](size_t i) { return v[i]; }
        const T& operator[](size_t i) const { return v[i]; }
        const T& back() const { return v[n - 1]; }
        void clear() { n = 0; }
        void resize(size_t m) {
            reserve(m);
            n = m;
        }
        void reserve(size_t m) {
            if (m > v.size()) v.resize(std::max(m, 2 * v.size()));
        }
        void push_back(const T& x) {
            if (n == v.size()) v.resize(std::max<size_t>(64, 2 * v.size()));
            v[n++] = x;
        }
        void letGo(size_t keep) {
            if (v.capacity() > keep) std::vector<T>().swap(v), n = 0;
        }
    };

    typedef double Lanes __attribute__((vector_size(16)));  // x and y, worked on at once
    struct Before;
    struct Walk;
    void add(const Sample* samples, size_t count);
    // Smooths the pen's next samples, those that cannot be mended dropped, and makes the curve
    // of each pair of smoothed samples that settles on the way.
    void take(const Sample* samples, size_t count);
    // Works out the rest of the outline again from where the samples taken since `before` can
    // have changed it.
    void update(const Before& before);
    // The curve from its settled end on: kept = the curve points from before that are still good.
    void updateCurve(size_t kept);
    void updateSides(size_t kept);
    // A walk laying the curve down from its settled end on (the end after it is dropped).
    Walk settledWalk();
    // Lays down the curve of one pair of smoothed samples, e to f with their pressures (b the
    // point before them, c the point after).
    void walkPair(Walk& walk, Lanes b, Lanes e, double eP, Lanes f, double fP, Lanes c);
    // The same for the smoothed samples j and j + 1 of at(0) … at(last).
    template <class At>
    void walkPairOf(Walk& walk, size_t j, size_t last, const At& at);
    Rect quadBox(size_t i) const;
    // The box of the quads from `fromQuad` on and the end cap, with the start cap when asked.
    Rect tailBox(size_t fromQuad, bool withStartCap) const;
    // The box of the pieces a later sample may still change.
    Rect tailBox() const;
    // The smoothed samples with the pen's last sample after them when it has moved on.
    size_t smoothCount() const { return smooth_.size() + (withLast_ ? 1 : 0); }
    const Sample& smoothAt(size_t i) const { return i < smooth_.size() ? smooth_[i] : last_; }
    void addQuad(size_t i, Path& out) const;

    Options o_;
    size_t count_ = 0;            // samples taken
    Sample first_, last_;         // the first and the latest of them
    bool still_ = true;           // every sample lies within 0.6 of the first
    Buffer<Sample> smooth_;       // the smoothed samples, each for good once made
    bool withLast_ = false;       // the pen's last sample follows them
    bool dot_ = false;            // the outline is a dot

    // A point of the curve through the smoothed samples, with what the outline takes from it.
    struct Spot {
        Lanes p;
        Lanes across;          // from the point before it to the point after
        double acrossLength = 0;
        double walked = 0;     // the curve's length up to it
        double pressure = 0;   // the pen's pressure there
    };
    Buffer<Spot> pts_;            // the curve through the smoothed samples
    bool resampled_ = false;      // pts_ is the curve (else the smoothed samples as they are)
    size_t pairsDone_ = 0;        // pairs of smoothed samples whose curve is in pts_ for good
    size_t settledPts_ = 0;       // leading pts_ that no later sample changes
    Buffer<Point> a_, b_;         // the outline's two sides
    size_t settledSides_ = 0;     // leading side points that no later sample changes
    Point endCap_[8], startCap_[8];
    int endCapCount_ = 0, startCapCount_ = 0;

    // Boxes of the pieces, worked out when first asked for (an outline made whole never is).
    static constexpr size_t kChunk = 32;  // quads a box of chunks_ covers
    mutable std::vector<Rect> chunks_;
    mutable size_t chunksDone_ = 0;   // leading chunks_ that are up to date
    mutable Rect settledBox_ = Rect::null();  // the pieces no later sample changes
    mutable size_t settledQuads_ = 0;         // quads counted in settledBox_
    mutable bool startCapCounted_ = false;    // the start cap is in settledBox_
    void boxes() const;
    bool startCapSettled() const { return settledSides_ >= 1 && settledPts_ >= 3; }
    size_t settledQuadCount() const { return settledSides_ > 0 ? settledSides_ - 1 : 0; }

    uint64_t revision_ = 0;
    // What each revision changed, oldest first.
    struct Change {
        uint64_t revision = 0;
        Rect box;
        bool all = false;  // everything: the bounds when asked
    };
    std::vector<Change> changes_;
    uint64_t forgotten_ = 0;  // revisions up to this one are no longer in changes_
};

}  // namespace nolby::Freehand
