#include "platform/Files.h"

#include "platform/HugePages.h"

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace nolby::Files {

namespace {

constexpr int64_t kNanos = 1000000000;

int64_t nanos(const struct timespec& t) { return int64_t(t.tv_sec) * kNanos + int64_t(t.tv_nsec); }

// The clock the system stamps files with (a file's times are its coarse real time), read
// before the stat it goes with.
int64_t clockNow() {
    struct timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return nanos(now);
}

Stamp fromStat(const struct stat& st, int64_t seen) {
    Stamp s;
    s.device = uint64_t(st.st_dev);
    s.inode = uint64_t(st.st_ino);
    s.size = int64_t(st.st_size);
    s.modified = nanos(st.st_mtim);
    s.changed = nanos(st.st_ctim);
    s.seen = seen;
    s.mode = uint32_t(st.st_mode);
    return s;
}

Contents failed(Contents::Fault fault) {
    Contents out;
    out.fault = fault;
    return out;
}

}  // namespace

int64_t Stamp::clockStep() const {
    // A whole second: a disk that keeps no finer times, and may keep only every other one.
    if (changed % kNanos == 0) return 2 * kNanos;
    // Otherwise the largest power of ten the time is a whole number of, up to 10 ms: a time
    // cut down to its disk's step is always one, so the cut is less than the step.
    int64_t step = 1;
    while (step < kNanos / 100 && changed % (step * 10) == 0) step *= 10;
    return step;
}

bool Stamp::settled() const { return seen >= changed + clockStep(); }

bool Stamp::isLink() const { return S_ISLNK(mode); }

std::optional<Stamp> stamp(const std::filesystem::path& file) {
    const int64_t seen = clockNow();
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return fromStat(st, seen);
}

std::optional<Stamp> entryStamp(const std::filesystem::path& file) {
    const int64_t seen = clockNow();
    struct stat st{};
    if (::lstat(file.c_str(), &st) != 0) return std::nullopt;
    return fromStat(st, seen);
}

std::optional<Stamp> stampOf(int fd) {
    const int64_t seen = clockNow();
    struct stat st{};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return fromStat(st, seen);
}

namespace {

// Reads an opened regular file (its fstat in `st`) to its end, at most `maxBytes`; closes it.
Contents readOpened(int fd, const struct stat& st, int64_t seen, size_t maxBytes) {
    using Fault = Contents::Fault;
    Contents out;
    out.stamp = fromStat(st, seen);
    // One byte more than fstat's size, so the read that finds the end needs no larger buffer:
    // a file that kept its size costs one allocation, never a doubled and copied one.
    std::string bytes;
    HugePages::reserve(bytes, size_t(st.st_size) + 1);
    bytes.resize(size_t(st.st_size) + 1);
    size_t done = 0;
    for (;;) {
        // The file may have grown since fstat: read until the end, but never past the limit.
        if (done == bytes.size()) {
            if (done > maxBytes) {
                ::close(fd);
                return failed(Fault::tooLarge);
            }
            const size_t most = maxBytes == SIZE_MAX ? SIZE_MAX : maxBytes + 1;  // one more tells "too large"
            bytes.resize(std::min(std::max<size_t>(bytes.size() * 2, 4096), most));
        }
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return failed(Fault::unreadable);
        }
        if (n == 0) break;
        done += size_t(n);
    }
    ::close(fd);
    if (done > maxBytes) return failed(Fault::tooLarge);
    bytes.resize(done);
    out.bytes = std::move(bytes);
    return out;
}

Contents::Fault kindOf(const struct stat& st, size_t maxBytes) {
    if (!S_ISREG(st.st_mode)) return Contents::Fault::notRegular;
    return uint64_t(st.st_size) > maxBytes ? Contents::Fault::tooLarge : Contents::Fault::none;
}

}  // namespace

Contents read(const std::filesystem::path& file, size_t maxBytes) {
    using Fault = Contents::Fault;
    // Looked at before it is opened: opening a named pipe for reading waits for a writer, and
    // opening some devices does something.
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0)
        return failed(errno == ENOENT || errno == ENOTDIR ? Fault::missing : Fault::unreadable);
    if (Fault fault = kindOf(st, maxBytes); fault != Fault::none) return failed(fault);
    // Without waiting, in case a pipe took the file's place since.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failed(errno == ENOENT ? Fault::missing : Fault::unreadable);
    const int64_t seen = clockNow();
    const Fault fault = ::fstat(fd, &st) != 0 ? Fault::unreadable : kindOf(st, maxBytes);
    if (fault != Fault::none) {
        ::close(fd);
        return failed(fault);
    }
    return readOpened(fd, st, seen, maxBytes);
}

Contents readPrivate(const std::filesystem::path& file, size_t maxBytes) {
    using Fault = Contents::Fault;
    // Opened as it is, never through a link, and without waiting on a pipe; then judged by
    // what was opened, so nothing can be swapped in between.
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return failed(Fault::missing);
        return failed(errno == ELOOP ? Fault::notRegular : Fault::unreadable);
    }
    const int64_t seen = clockNow();
    struct stat st{};
    Fault fault = ::fstat(fd, &st) != 0 ? Fault::unreadable : kindOf(st, maxBytes);
    if (fault == Fault::none && (st.st_uid != ::geteuid() || st.st_nlink != 1 || (st.st_mode & 077) != 0))
        fault = Fault::unreadable;
    if (fault != Fault::none) {
        ::close(fd);
        return failed(fault);
    }
    return readOpened(fd, st, seen, maxBytes);
}

std::optional<std::string> read(const std::filesystem::path& file) { return read(file, SIZE_MAX).bytes; }

std::string problem(Contents::Fault fault, size_t maxBytes) {
    switch (fault) {
    case Contents::Fault::none:
        return "";
    case Contents::Fault::notRegular:
        return "not a regular file";
    case Contents::Fault::tooLarge:
        return "file too large (more than " + std::to_string(maxBytes >> 20) + " MB)";
    case Contents::Fault::missing:
    case Contents::Fault::unreadable:
        break;
    }
    return "cannot be read";
}

std::vector<std::string> names(const std::filesystem::path& folder, std::error_code* error) {
    std::vector<std::string> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) out.push_back(it->path().filename().string());
    if (error) *error = ec;
    std::sort(out.begin(), out.end());
    return out;
}

FolderState folderState(const std::filesystem::path& folder) {
    FolderState state;
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0) return state;
    state.exists = true;
    state.mode = st.st_mode;
    state.owner = st.st_uid;
    state.group = st.st_gid;
    struct statvfs vfs{};
    if (::statvfs(folder.c_str(), &vfs) == 0) {
        state.readOnly = (vfs.f_flag & ST_RDONLY) != 0;
        state.freeBytes = uint64_t(vfs.f_bavail) * vfs.f_frsize;
        state.freeFiles = vfs.f_favail;
    }
    return state;
}

namespace {

// Errors of our own, besides the system's.
class FilesErrors final : public std::error_category {
public:
    enum Code { readOnly = 1, folder, notAFile };
    const char* name() const noexcept override { return "nolby-files"; }
    std::string message(int code) const override {
        switch (code) {
        case folder:
            return "a folder stands where its file was";
        case notAFile:
            return "something that is not a file stands where its file was";
        default:
            return "the file is read-only";
        }
    }
};

const FilesErrors& filesErrors() {
    static const FilesErrors category;
    return category;
}

}  // namespace

std::error_code readOnlyFile() { return {FilesErrors::readOnly, filesErrors()}; }

std::error_code notAFile(bool folder) {
    return {folder ? FilesErrors::folder : FilesErrors::notAFile, filesErrors()};
}

bool refusedByFile(const std::error_code& error) { return error.category() == filesErrors(); }

std::string problem(const std::error_code& error) {
    if (error.category() == filesErrors()) return error.message();
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        switch (error.value()) {
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EROFS:
            return "the disk is read-only";
        case EACCES:
        case EPERM:
            return "its folder may not be written to";
        case ENOENT:
        case ENOTDIR:
            return "its folder is missing";
        case EIO:
            return "the disk reported an error";
        case EFBIG:
            return "the file is too large for the disk";
        default:
            // The system's own description, which (unlike strerror) never follows the locale.
            if (const char* text = ::strerrordesc_np(error.value())) {
                std::string s = text;
                if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z' && !(s.size() > 1 && s[1] >= 'A' && s[1] <= 'Z'))
                    s[0] = char(s[0] - 'A' + 'a');
                return s;
            }
        }
    }
    return "error " + std::to_string(error.value());
}

}  // namespace nolby::Files
