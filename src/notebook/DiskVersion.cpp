#include "notebook/DiskVersion.h"

#include "notebook/NotebookFile.h"
#include "platform/AtomicFile.h"
#include "platform/ContentDigest.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nolby {

namespace {

uint64_t hashOf(std::string_view bytes) { return ContentDigest::of(bytes); }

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
    v.size = bytes ? int64_t(bytes->size()) : 0;
    v.bytes = std::move(bytes);
    return v;
}

DiskVersion DiskVersion::written(const Files::Stamp& stamp, std::string_view bytes) {
    DiskVersion v;
    v.stamp = stamp;
    v.hash = hashOf(bytes);
    v.size = int64_t(bytes.size());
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

std::optional<std::string> keptFrom(std::string_view name) {
    static constexpr std::string_view mark = ".changed-";
    const size_t at = name.rfind(mark);
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    // "20261212T060102Z", then "-2", "-3", ... when that was taken.
    const std::string_view when = name.substr(at + mark.size());
    if (when.size() < 16 || when[8] != 'T' || when[15] != 'Z') return std::nullopt;
    if (when.size() > 16 && (when[16] != '-' || when.size() == 17)) return std::nullopt;
    for (size_t i = 0; i < when.size(); ++i)
        if (i != 8 && i != 15 && i != 16 && (when[i] < '0' || when[i] > '9')) return std::nullopt;
    return std::string(name.substr(0, at));
}

bool isKeptName(std::string_view name) { return keptFrom(name).has_value(); }

namespace {

// What a file replaced by an exchange holds, against what it may be.
enum class Held { nothing, known, next, other, notAFile };

// Reads `file` a piece at a time (it may be as large as a notebook file gets) and says what it
// holds: nothing, the version known, `next`, or something else (also when it cannot be read
// to its end: what cannot be compared is kept).
Held heldIn(const std::filesystem::path& file, const std::optional<DiskVersion>& known, std::string_view next) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? Held::notAFile : Held::other;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Held::notAFile;
    }
    const int64_t size = int64_t(st.st_size);
    bool isNext = size == int64_t(next.size());
    bool isKnown = known && known->size == size;
    const std::string* knownBytes = known ? known->bytes.get() : nullptr;
    ContentDigest digest{uint64_t(size)};  // of the content, as DiskVersion::digest() takes it
    std::string piece(std::min<int64_t>(std::max<int64_t>(size, 1), int64_t(1) << 20), '\0');
    int64_t done = 0;
    bool whole = true;
    while (isNext || isKnown) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        if (done + n > size) {  // grew while read: neither
            isNext = isKnown = false;
            break;
        }
        const std::string_view got(piece.data(), size_t(n));
        if (isNext) isNext = got == next.substr(size_t(done), size_t(n));
        if (isKnown) {
            if (knownBytes) isKnown = got == std::string_view(*knownBytes).substr(size_t(done), size_t(n));
            else digest.add(got);
        }
        done += n;
    }
    ::close(fd);
    if (!whole || done != size) return size == 0 ? Held::nothing : Held::other;
    if (size == 0) return Held::nothing;
    if (isNext) return Held::next;
    if (isKnown && (knownBytes || digest.finish() == known->hash)) return Held::known;
    return Held::other;
}

}  // namespace

bool DiskVersion::isAt(const std::filesystem::path& file) const {
    const std::optional<Files::Stamp> now = Files::stamp(file);
    if (!now) return false;
    return surely(*now) || heldIn(file, *this, {}) == Held::known;
}

KeptChange keepReplaced(const std::filesystem::path& target, const std::filesystem::path& replaced,
                        const std::optional<DiskVersion>& known, std::string_view next) {
    KeptChange kept;
    switch (heldIn(replaced, known, next)) {
    case Held::notAFile:
        // Not a notebook: put back in place by the caller, and not replaced.
        kept.error = Files::notAFile(std::filesystem::is_directory(replaced));
        return kept;
    case Held::nothing:
    case Held::known:
    case Held::next:
        ::unlink(replaced.c_str());
        return kept;
    case Held::other:
        break;
    }
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string name = keptName(target, attempt);
        const std::filesystem::path to = target.parent_path() / name;
        const std::error_code e = AtomicFile::renameNoReplace(replaced, to);
        if (e == std::errc::file_exists) continue;
        if (e) {
            kept.error = e;
            return kept;
        }
        kept.name = name;
        if (auto stamp = Files::stamp(to)) kept.kept = *stamp;
        return kept;
    }
    kept.error = std::make_error_code(std::errc::file_exists);
    return kept;
}

KeptChange keepChanged(const std::filesystem::path& target, const std::optional<DiskVersion>& known,
                       std::string_view next) {
    KeptChange kept;
    const std::optional<Files::Stamp> now = Files::stamp(target);
    if (!now || (known && known->surely(*now))) return kept;  // gone, or as this run saw it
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
    if (auto stamp = Files::stamp(target.parent_path() / kept.name)) kept.kept = *stamp;
    // What is too large or unreadable to compare is kept all the same, and known by its stamp.
    kept.found = contents.bytes ? found(contents.stamp, *contents.bytes) : found(*now, {});
    return kept;
}

}  // namespace nolby
