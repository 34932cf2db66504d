#include "ui/FrameMemory.h"

#include <QThreadPool>

#include <algorithm>
#include <cstdint>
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

// Never destroyed: an image may give its memory back as the process ends.
std::mutex& guard() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<Block>& keptBlocks() {  // oldest first
    static auto* blocks = new std::vector<Block>;
    return *blocks;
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

// A kept block for `bytes`: the smallest that may serve them.
Block take(size_t bytes) {
    std::lock_guard lock(guard());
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

bool fits(size_t bytes) {
    std::lock_guard lock(guard());
    for (const Block& b : keptBlocks())
        if (blockServes(b, bytes)) return true;
    return false;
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

void prepare(QSize pixels) {
    if (pixels.isEmpty()) return;
    const qsizetype bytes = qsizetype(pixels.width()) * 4 * pixels.height();
    if (bytes < kLeast || fits(size_t(bytes))) return;
    QThreadPool::globalInstance()->start([bytes] { keep(fresh(size_t(bytes))); });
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
