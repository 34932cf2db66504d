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

namespace {

constexpr std::string_view keptMark = ".changed-";

}  // namespace

std::string keptName(const std::filesystem::path& target, int attempt) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    // Only numeric fields: strftime writes them the same under every locale.
    char when[32];
    if (std::strftime(when, sizeof when, "%Y%m%dT%H%M%SZ", &utc) == 0) when[0] = '\0';
    std::string name = target.filename().string() + std::string(keptMark) + when;
    if (attempt > 1) name += "-" + std::to_string(attempt);
    return name;
}

std::optional<std::string> keptFrom(std::string_view name) {
    const size_t at = name.rfind(keptMark);
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    // "20261212T060102Z", then "-2", "-3", ... when that was taken.
    const std::string_view when = name.substr(at + keptMark.size());
    if (when.size() < 16 || when[8] != 'T' || when[15] != 'Z') return std::nullopt;
    if (when.size() > 16 && (when[16] != '-' || when.size() == 17)) return std::nullopt;
    for (size_t i = 0; i < when.size(); ++i)
        if (i != 8 && i != 15 && i != 16 && (when[i] < '0' || when[i] > '9')) return std::nullopt;
    return std::string(name.substr(0, at));
}

bool isKeptName(std::string_view name) { return keptFrom(name).has_value(); }

std::string keepAside(const std::filesystem::path& held, const std::filesystem::path& target, std::error_code& error) {
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string name = keptName(target, attempt);
        const std::error_code e = AtomicFile::renameNoReplace(held, target.parent_path() / name);
        if (e == std::errc::file_exists) continue;
        error = e;
        return e ? std::string() : name;
    }
    error = std::make_error_code(std::errc::file_exists);
    return {};
}

namespace {

// What a file replaced by an exchange holds, against what it may be.
enum class Held { known, next, other, link, notAFile };

// Reads `file` a piece at a time (it may be as large as a notebook file gets) and says what it
// holds: the version known, `next`, or something else (also when it cannot be read to its
// end, or is empty: what cannot be compared is kept, and an empty file may be one a writer cut
// short to write it again a moment later). A link is never followed.
Held heldIn(const std::filesystem::path& file, const std::optional<DiskVersion>& known, std::string_view next) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? Held::link : Held::other;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Held::notAFile;
    }
    const int64_t size = int64_t(st.st_size);
    bool isNext = size == int64_t(next.size()) && size > 0;
    bool isKnown = known && known->size == size && size > 0;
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
    if (!whole || done != size) return Held::other;
    if (isNext) return Held::next;
    if (isKnown && (knownBytes || digest.finish() == known->hash)) return Held::known;
    return Held::other;
}

// What is held at `held` (beside `target`, under a hidden name) kept under keptName(); when
// it cannot be, `held` stays, or goes when it is only a second name or a copy (`second`).
KeptChange keptAs(const std::filesystem::path& target, const std::filesystem::path& held, bool second = false) {
    KeptChange kept;
    kept.name = keepAside(held, target, kept.error);
    if (kept.error && second) ::unlink(held.c_str());
    if (!kept.name.empty())
        if (auto stamp = Files::entryStamp(target.parent_path() / kept.name)) kept.kept = *stamp;
    return kept;
}

}  // namespace

bool DiskVersion::isAt(const std::filesystem::path& file) const {
    const std::optional<Files::Stamp> now = Files::stamp(file);
    if (!now) return false;
    return surely(*now) || heldIn(file, *this, {}) == Held::known;
}

std::optional<uint64_t> DiskVersion::digestOf(const std::optional<DiskVersion>& version) {
    return version ? std::optional(version->digest()) : std::nullopt;
}

KeptChange keepReplaced(const std::filesystem::path& target, const std::filesystem::path& replaced,
                        const std::optional<DiskVersion>& known, std::string_view next) {
    switch (heldIn(replaced, known, next)) {
    case Held::notAFile: {
        // Not a notebook: put back in place by the caller, and not replaced.
        KeptChange kept;
        kept.error = Files::notAFile(std::filesystem::is_directory(replaced));
        return kept;
    }
    case Held::known:
    case Held::next:
        ::unlink(replaced.c_str());
        return {};
    case Held::link:   // another program's link: kept as it is, never followed
    case Held::other:
        break;
    }
    return keptAs(target, replaced);
}

KeptChange keepChanged(const std::filesystem::path& target, const std::optional<DiskVersion>& known,
                       std::string_view next, std::optional<Files::Stamp>& judged) {
    KeptChange kept;
    const std::optional<Files::Stamp> now = Files::entryStamp(target);
    judged = now;
    if (!now || (known && !now->isLink() && known->surely(*now))) return kept;  // gone, or as this run saw it
    // Held under a second name first, so what is compared is exactly what is kept, whatever
    // replaces the target meanwhile; a hidden one carrying the known version's digest, so a
    // crash before it is dealt with leaves nothing the next start takes for another version.
    const std::filesystem::path held = AtomicFile::holdingName(target, DiskVersion::digestOf(known));
    const std::error_code linkError = AtomicFile::hardLink(target, held);
    if (!linkError) {
        switch (heldIn(held, known, next)) {
        case Held::known:
            // The same bytes under a new stamp (copied back, touched): nothing to keep.
            ::unlink(held.c_str());
            if (std::optional<Files::Stamp> after = Files::entryStamp(target)) {
                kept.found = *known;
                kept.found->stamp = *after;
            }
            return kept;
        case Held::next:
            ::unlink(held.c_str());
            if (std::optional<Files::Stamp> after = Files::entryStamp(target)) kept.found = DiskVersion::written(*after, next);
            return kept;
        case Held::notAFile:
            ::unlink(held.c_str());
            kept.error = Files::notAFile(std::filesystem::is_directory(target));
            return kept;
        case Held::link:
        case Held::other:
            break;
        }
        kept = keptAs(target, held, true);
        return kept;
    }
    // A file system without hard links: kept as a copy (a link as a link, never followed).
    if (now->isLink()) {
        std::error_code error;
        const std::filesystem::path to = std::filesystem::read_symlink(target, error);
        if (!error) std::filesystem::create_symlink(to, held, error);
        if (error) {
            kept.error = error;
            return kept;
        }
        kept = keptAs(target, held, true);
        return kept;
    }
    Files::Contents contents = Files::read(target, NotebookFile::maxReadBytes);
    if (contents.fault == Files::Contents::Fault::notRegular) {
        kept.error = Files::notAFile(std::filesystem::is_directory(target));
        return kept;
    }
    if (!contents.bytes) {
        kept.error = linkError;
        return kept;
    }
    if ((known && known->holds(*contents.bytes) && !contents.bytes->empty()) ||
        (*contents.bytes == next && !next.empty())) {
        kept.found = found(contents.stamp, *contents.bytes);
        return kept;
    }
    // No more permission bits than the file copied.
    if (std::error_code e = AtomicFile::tryCreate(held, *contents.bytes, now->mode & 0666)) {
        kept.error = e;
        return kept;
    }
    kept = keptAs(target, held, true);
    kept.found = found(contents.stamp, *contents.bytes);
    return kept;
}

}  // namespace nolby
