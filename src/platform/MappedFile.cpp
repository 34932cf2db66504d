#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace nolby {

std::optional<MappedFile> MappedFile::open(const std::filesystem::path& file, size_t maxBytes) {
    // O_NONBLOCK: a named pipe put in the file's place is never waited on (and refused below).
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<MappedFile> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && size_t(st.st_size) <= maxBytes) {
        const size_t size = size_t(st.st_size);
        if (size == 0) {
            out = MappedFile(nullptr, 0);
        } else if (void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0); data != MAP_FAILED) {
            // Searches jump about the file: reading ahead of each page touched would read
            // many pages for every one wanted while the file is not yet in memory.
            ::madvise(data, size, MADV_RANDOM);
            out = MappedFile(data, size);
        }
    }
    ::close(fd);
    return out;
}

void MappedFile::prefetch(std::string_view part) {
    if (part.empty()) return;
    static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(part.data()) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(part.data()) + part.size();
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_WILLNEED);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::release() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace nolby
