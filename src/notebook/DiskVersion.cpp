#include "notebook/DiskVersion.h"

#include "notebook/ContentHasher.h"
#include "notebook/NotebookFile.h"
#include "platform/AtomicFile.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <unistd.h>

namespace nolby {

namespace {

uint64_t hashOf(std::string_view bytes) {
    ContentHasher hasher;
    hasher.combine(bytes);
    return hasher.finalize();
}

// A version of `content` as found on the disk with this stamp.
DiskVersion found(const Files::Stamp& stamp, std::string_view content) { return DiskVersion::written(stamp, content); }

// Tries names until one is free; the link (unlike a rename) never replaces a file there.
std::string link(const std::filesystem::path& target, std::error_code& error) {
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string name = keptName(target, attempt);
        if (::link(target.c_str(), (target.parent_path() / name).c_str()) == 0) return name;
        if (errno != EEXIST) {
            error = std::error_code(errno, std::system_category());
            return {};
        }
    }
    error = std::make_error_code(std::errc::file_exists);
    return {};
}

}  // namespace

DiskVersion DiskVersion::read(const Files::Stamp& stamp, std::shared_ptr<const std::string> bytes) {
    DiskVersion v;
    v.stamp = stamp;
    v.bytes = std::move(bytes);
    return v;
}

DiskVersion DiskVersion::written(const Files::Stamp& stamp, std::string_view bytes) {
    DiskVersion v;
    v.stamp = stamp;
    v.hash = hashOf(bytes);
    return v;
}

uint64_t DiskVersion::digest() const { return bytes ? hashOf(*bytes) : hash; }

bool DiskVersion::holds(std::string_view content) const {
    if (bytes) return *bytes == content;
    return hashOf(content) == hash;
}

std::string keptName(const std::filesystem::path& target, int attempt) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    // Only numeric fields: strftime writes them the same under every locale.
    char when[32];
    if (std::strftime(when, sizeof when, "%Y%m%dT%H%M%SZ", &utc) == 0) when[0] = '\0';
    std::string name = target.filename().string() + ".changed-" + when;
    if (attempt > 1) name += "-" + std::to_string(attempt);
    return name;
}

KeptChange keepChanged(const std::filesystem::path& target, const std::optional<DiskVersion>& known,
                       std::string_view next) {
    KeptChange kept;
    const std::optional<Files::Stamp> now = Files::stamp(target);
    if (!now || (known && *now == known->stamp)) return kept;  // gone, or as this run saw it
    // Held under a second name first, so what is compared is exactly what is kept, whatever
    // replaces the target meanwhile.
    std::error_code linkError;
    std::string name = link(target, linkError);
    const std::filesystem::path held = name.empty() ? target : target.parent_path() / name;
    Files::Contents contents = Files::read(held, NotebookFile::maxBytes);
    if (contents.bytes && ((known && known->holds(*contents.bytes)) || *contents.bytes == next)) {
        // The same bytes under a new stamp (copied back, touched): nothing to keep.
        if (!name.empty()) ::unlink((target.parent_path() / name).c_str());
        kept.found = found(contents.stamp, *contents.bytes);
        return kept;
    }
    if (name.empty()) {
        // A file system without hard links: kept as a copy, when it could be read.
        if (!contents.bytes) {
            kept.error = linkError;
            return kept;
        }
        for (int attempt = 1; attempt <= 100 && name.empty(); ++attempt) {
            const std::string candidate = keptName(target, attempt);
            std::error_code e = AtomicFile::tryCreate(target.parent_path() / candidate, *contents.bytes);
            if (!e) name = candidate;
            else if (e != std::errc::file_exists) {
                kept.error = e;
                return kept;
            }
        }
        if (name.empty()) {
            kept.error = std::make_error_code(std::errc::file_exists);
            return kept;
        }
    }
    kept.name = std::move(name);
    // What is too large or unreadable to compare is kept all the same, and known by its stamp.
    kept.found = contents.bytes ? found(contents.stamp, *contents.bytes) : found(*now, {});
    return kept;
}

}  // namespace nolby
