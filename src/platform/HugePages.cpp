/*
 * Rounds a buffer inward to whole 2 MB pages and advises huge pages there, before anything touches
 * it.
 */
#include "platform/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace nolby::HugePages {

namespace {

constexpr uintptr_t kHuge = uintptr_t(2) << 20;

}  // namespace

void advise(void* data, size_t bytes) {
    // `begin` rounds up and `end` rounds down: a buffer from 1 MB to 5 MB is advised only on 2 MB
    // to 4 MB.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void reserve(std::string& s, size_t bytes) {
    if (bytes <= s.capacity()) return;
    std::string room;
    room.reserve(bytes);
    advise(room.data(), room.capacity());
    room.append(s);
    s.swap(room);
}

}  // namespace nolby::HugePages
