#include "ui/FrameMemory.h"

#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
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

// A block a worker was asked to make: taken up by the worker, or by whoever needs it first.
struct Making {
    size_t length = 0;     // the block's length, known before it is made
    bool started = false;  // someone is making it
};

// Never destroyed: an image may give its memory back as the process ends.
std::mutex& guard() {
    static auto* m = new std::mutex;
    return *m;
}
std::condition_variable& madeOne() {  // a block being made has been kept
    static auto* c = new std::condition_variable;
    return *c;
}
std::vector<Block>& keptBlocks() {  // oldest first
    static auto* blocks = new std::vector<Block>;
    return *blocks;
}
std::list<std::shared_ptr<Making>>& makingBlocks() {
    static auto* making = new std::list<std::shared_ptr<Making>>;
    return *making;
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

// A block being made that may serve `bytes`, if any. The guard is held.
std::shared_ptr<Making> makingFor(size_t bytes) {
    for (const auto& m : makingBlocks())
        if (blockServes(Block{nullptr, m->length}, bytes)) return m;
    return nullptr;
}

// A block for `bytes`: a kept one; else one a worker is making, waited for; else one a worker
// was asked for and has not begun, made here as it was asked for (the worker then leaves
// it). A block is never made twice over: faulting memory in is the very work this saves.
// Empty when none of these is to be had (the caller makes one of its own).
Block take(size_t bytes) {
    std::unique_lock lock(guard());
    for (;;) {
        if (Block b = takeKept(bytes); b.base) return b;
        const std::shared_ptr<Making> m = makingFor(bytes);
        if (!m) return {};
        if (m->started) {
            madeOne().wait(lock);
            continue;
        }
        makingBlocks().remove(m);
        lock.unlock();
        return fresh(m->length);
    }
}

void keep(const Block& b) {
    if (!b.base) return;
    std::vector<Block> dropped;
    {
        std::lock_guard lock(guard());
        std::vector<Block>& kept = keptBlocks();
        kept.push_back(b);
        while (kept.size() > kKeptMost) {
            dropped.push_back(kept.front());
            kept.erase(kept.begin());
        }
    }
    for (const Block& d : dropped) release(d);
}

// Blocks kept or being made that may serve `bytes`. The guard is held.
int serving(size_t bytes) {
    int n = 0;
    for (const Block& b : keptBlocks())
        if (blockServes(b, bytes)) ++n;
    for (const auto& m : makingBlocks())
        if (blockServes(Block{nullptr, m->length}, bytes)) ++n;
    return n;
}

// A worker's making of `m`, unless someone took it up first.
void makeAhead(const std::shared_ptr<Making>& m) {
    {
        std::lock_guard lock(guard());
        const auto& making = makingBlocks();
        if (std::find(making.begin(), making.end(), m) == making.end()) return;  // taken up
        m->started = true;
    }
    const Block b = fresh(m->length);
    {
        std::lock_guard lock(guard());
        makingBlocks().remove(m);
    }
    keep(b);
    madeOne().notify_all();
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
        auto m = std::make_shared<Making>();
        m->length = roundUp(size_t(bytes), kHugePage);
        makingBlocks().push_back(m);
        QThreadPool::globalInstance()->start([m] { makeAhead(m); });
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
