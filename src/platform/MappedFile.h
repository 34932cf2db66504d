#pragma once
// A regular file mapped read-only into memory: reading it costs only the pages touched, so a
// large sorted file can be searched in place without being read whole. Mapped for reading
// here and there (no read-ahead around each page touched). Move-only; unmapped when the
// last owner goes.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace nolby {

class MappedFile {
public:
    // The file's bytes; none when it is missing, not a regular file, larger than `maxBytes`
    // or cannot be read. An empty file maps to no bytes.
    static std::optional<MappedFile> open(const std::filesystem::path& file, size_t maxBytes);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }
    // Asks for the pages under a part of a mapped file's bytes to be read in, without
    // waiting: several parts asked for at once are read together, not one after another.
    static void prefetch(std::string_view part);

private:
    MappedFile(void* data, size_t size) : data_(data), size_(size) {}
    void release();

    void* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace nolby
