#include "ui/FrameMemory.h"

#include "platform/MadeOnce.h"

#include <QThreadPool>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace nolby::FrameMemory {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Frames kept beyond the views that use them: one for the next lesson's sheet, one for a
// dive's or a resized window's.
constexpr size_t kKeptMost = 2;

// One mapping of our own, on a huge page's boundary, a whole number of huge pages long.
struct Block {
    void* base = nullptr;
    size_t length = 0;
};

// A block a worker was asked to make, listed until it is kept or taken up: made by the worker,
// or by whoever needs it before the worker has begun it. Once taken off the list it belongs to
// whoever took it: a worker that makes it then leaves it to them.
struct Ahead {
    explicit Ahead(size_t bytes);
    size_t length = 0;  // the block's length, known before it is made
    MadeOnce<Block> block;
};

// Never destroyed: an image may give its memory back as the process ends.
std::mutex& guard() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<Block>& keptBlocks() {  // oldest first
    static auto* blocks = new std::vector<Block>;
    return *blocks;
}
std::list<std::shared_ptr<Ahead>>& aheadBlocks() {
    static auto* ahead = new std::list<std::shared_ptr<Ahead>>;
    return *ahead;
}
std::function<void()>& madeHook() {
    static auto* hook = new std::function<void()>;
    return *hook;
}

size_t roundUp(size_t n, size_t step) { return (n + step - 1) / step * step; }

Block fresh(size_t bytes) {
    const size_t length = roundUp(bytes, kHugePage);
    // A huge page more than needed, so that the block can start on a huge page's boundary.
    void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return {};
    const auto at = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t start = roundUp(at, kHugePage);
    if (start > at) ::munmap(mapped, start - at);
    if (const size_t tail = at + length + kHugePage - (start + length)) ::munmap(reinterpret_cast<void*>(start + length), tail);
    Block b{reinterpret_cast<void*>(start), length};
    ::madvise(b.base, b.length, MADV_HUGEPAGE);  // where the system has them; else 4 KB pages
    // Every page faulted in by one call rather than one fault at a time as it is drawn.
    if (::madvise(b.base, b.length, MADV_POPULATE_WRITE) != 0) {
        const long page = std::max(::sysconf(_SC_PAGESIZE), 4096L);
        auto* bytesAt = static_cast<volatile unsigned char*>(b.base);
        for (size_t i = 0; i < b.length; i += size_t(page)) bytesAt[i] = 0;
    }
    return b;
}

void release(const Block& b) {
    if (b.base) ::munmap(b.base, b.length);
}

Ahead::Ahead(size_t bytes) : length(bytes), block([bytes] { return fresh(bytes); }) {}

// Whether a kept block may serve `bytes`: it holds them without wasting more than as much again.
bool blockServes(const Block& b, size_t bytes) { return b.length >= bytes && b.length <= 2 * bytes + kHugePage; }

// A kept block for `bytes`: the smallest that may serve them. The guard is held.
Block takeKept(size_t bytes) {
    std::vector<Block>& kept = keptBlocks();
    auto best = kept.end();
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (blockServes(*it, bytes) && (best == kept.end() || it->length < best->length))
            best = it;
    if (best == kept.end()) return {};
    const Block b = *best;
    kept.erase(best);
    return b;
}

// A block asked for ahead that may serve `bytes`, if any. The guard is held.
std::shared_ptr<Ahead> aheadFor(size_t bytes) {
    for (const auto& a : aheadBlocks())
        if (blockServes(Block{nullptr, a->length}, bytes)) return a;
    return nullptr;
}

// A block for `bytes`: a kept one; else one asked for ahead, taken off the list (made here
// unless a worker has begun it, else waited for). A block is never made twice over: faulting
// memory in is the very work this saves. Empty when none of these is to be had (the caller
// makes one of its own).
Block take(size_t bytes) {
    std::shared_ptr<Ahead> taken;
    {
        std::lock_guard lock(guard());
        if (Block b = takeKept(bytes); b.base) return b;
        taken = aheadFor(bytes);
        if (!taken) return {};
        aheadBlocks().remove(taken);
    }
    return taken->block.get();
}

// Keeps `b` for the next image() that fits; the oldest beyond the most kept are handed back to
// be released once the guard is let go. The guard is held.
std::vector<Block> keepHeld(const Block& b) {
    std::vector<Block> dropped;
    if (!b.base) return dropped;
    std::vector<Block>& kept = keptBlocks();
    kept.push_back(b);
    while (kept.size() > kKeptMost) {
        dropped.push_back(kept.front());
        kept.erase(kept.begin());
    }
    return dropped;
}

void keep(const Block& b) {
    std::vector<Block> dropped;
    {
        std::lock_guard lock(guard());
        dropped = keepHeld(b);
    }
    for (const Block& d : dropped) release(d);
}

// Blocks kept or asked for ahead that may serve `bytes`. The guard is held.
int serving(size_t bytes) {
    int n = 0;
    for (const Block& b : keptBlocks())
        if (blockServes(b, bytes)) ++n;
    for (const auto& a : aheadBlocks())
        if (blockServes(Block{nullptr, a->length}, bytes)) ++n;
    return n;
}

// A worker's making of `a`, unless whoever took it up began it first. Made, it is kept while
// still listed, in the same hold of the guard that takes it off the list: an image() asking
// meanwhile finds it on the list, made, and never maps another beside it.
void makeAhead(const std::shared_ptr<Ahead>& a) {
    if (!a->block.make()) return;
    if (const std::function<void()>& hook = madeHook()) hook();
    std::vector<Block> dropped;
    {
        std::lock_guard lock(guard());
        auto& ahead = aheadBlocks();
        const auto listed = std::find(ahead.begin(), ahead.end(), a);
        if (listed == ahead.end()) return;  // taken up while it was made: it is theirs
        ahead.erase(listed);
        dropped = keepHeld(a->block.get());
    }
    for (const Block& d : dropped) release(d);
}

void keepImageMemory(void* info) {
    auto* b = static_cast<Block*>(info);
    keep(*b);
    delete b;
}

}  // namespace

QImage image(int w, int h, QImage::Format format) {
    if (w < 1 || h < 1 || QImage::toPixelFormat(format).bitsPerPixel() != 32) return {};
    const qsizetype line = qsizetype(w) * 4;
    const qsizetype bytes = line * h;
    if (bytes / h != line) return {};
    if (bytes < kLeast) return QImage(w, h, format);
    Block b = take(size_t(bytes));
    if (!b.base) b = fresh(size_t(bytes));
    if (!b.base) return QImage(w, h, format);
    QImage out(static_cast<uchar*>(b.base), w, h, line, format, keepImageMemory, new Block(b));
    if (out.isNull()) keep(b);  // never made: its memory was not handed over
    return out;
}

void prepare(QSize pixels, int frames) {
    if (pixels.isEmpty()) return;
    const qsizetype bytes = qsizetype(pixels.width()) * 4 * pixels.height();
    if (bytes < kLeast) return;
    frames = std::min(frames, int(kKeptMost));
    std::lock_guard lock(guard());
    for (int n = serving(size_t(bytes)); n < frames; ++n) {
        auto a = std::make_shared<Ahead>(roundUp(size_t(bytes), kHugePage));
        aheadBlocks().push_back(a);
        QThreadPool::globalInstance()->start([a] { makeAhead(a); });
    }
}

void faultIn(const void* pixels, qsizetype bytes) {
    if (!pixels || bytes < kLeast) return;
    const auto page = uintptr_t(std::max(::sysconf(_SC_PAGESIZE), 4096L));
    const uintptr_t from = reinterpret_cast<uintptr_t>(pixels) / page * page;
    const uintptr_t to = reinterpret_cast<uintptr_t>(pixels) + uintptr_t(bytes);
    // Faulting in writes nothing: whatever the memory holds, and whoever writes it meanwhile,
    // stays as it is.
    QThreadPool::globalInstance()->start([from, to] { ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE); });
}

void setMadeHook(std::function<void()> hook) { madeHook() = std::move(hook); }

int kept() {
    std::lock_guard lock(guard());
    return int(keptBlocks().size());
}

qsizetype keptBytes() {
    std::lock_guard lock(guard());
    qsizetype sum = 0;
    for (const Block& b : keptBlocks()) sum += qsizetype(b.length);
    return sum;
}

void forget() {
    std::vector<Block> all;
    {
        std::lock_guard lock(guard());
        all.swap(keptBlocks());
    }
    for (const Block& b : all) release(b);
}

}  // namespace nolby::FrameMemory
