#include "platform/AtomicFile.h"

#include "platform/ContentDigest.h"
#include "platform/Uuid.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace nolby {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// An error of flushing a folder that only says it cannot be flushed (some network and FUSE
// file systems): the rename stands all the same.
bool unflushable(int error) {
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == EROFS || error == EBADF;
}

AtomicFile::StepHook& stepHook() {
    static AtomicFile::StepHook hook;
    return hook;
}

void step(AtomicFile::Step s, const std::filesystem::path& target) {
    if (stepHook()) stepHook()(s, target);
}

// The fault hook is swapped under a lock and called on a copy, so a test may change it while
// the store's writes run on other threads.
std::mutex faultMutex;
std::shared_ptr<const AtomicFile::FaultHook> faultHook;

// The errno a test's file system gives the call that reaches `s`; 0 to make the call.
int fault(AtomicFile::Step s, const std::filesystem::path& target) {
    std::shared_ptr<const AtomicFile::FaultHook> hook;
    {
        std::lock_guard lock(faultMutex);
        hook = faultHook;
    }
    return hook ? (*hook)(s, target) : 0;
}

// Runs a system call unless the test's file system fails it; errno holds why it failed.
template <class Call>
bool call(AtomicFile::Step s, const std::filesystem::path& target, Call&& run) {
    if (int e = fault(s, target)) {
        errno = e;
        return false;
    }
    return run();
}

// Makes the renames in `folder` durable. A disk that fails to (EIO) fails the write: what was
// renamed may not be there after a crash.
std::error_code syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};  // a folder that may not be opened for reading: nothing to flush by
    int error = fault(AtomicFile::Step::folderSynced, folder);
    if (!error && ::fsync(fd) != 0) error = errno;
    ::close(fd);
    if (!error || unflushable(error)) return {};
    return std::error_code(error, std::system_category());
}

constexpr std::string_view tempSuffix = ".tmp";

constexpr std::string_view replacedSuffix = ".out";
constexpr size_t uuidLength = 36;

// Where the file a guarded replacement traded places with lies until its guard has dealt
// with it: the temporary's name, with the digest of the version known there (when one is)
// and ".out" instead of ".tmp".
std::filesystem::path replacedName(const std::filesystem::path& temp, std::optional<uint64_t> known) {
    std::string name = temp.filename().string();
    name.resize(name.size() - tempSuffix.size());
    if (known) name += "." + ContentDigest::text(*known);
    name += replacedSuffix;
    return temp.parent_path() / name;
}

std::filesystem::path temporaryName(const std::filesystem::path& target) {
    return target.parent_path() /
           ("." + target.filename().string() + "." + Uuid::random().string() + std::string(tempSuffix));
}

// Answers of a file system that has no such rename (an exchange, or one that refuses to
// replace): network and FAT file systems, older kernels.
bool unsupportedRename(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Answers of a file system that has no hard links.
bool noLinks(int error) { return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

bool hardLinkAt(const std::filesystem::path& from, const std::filesystem::path& to) {
    return call(AtomicFile::Step::linked, to, [&] { return ::link(from.c_str(), to.c_str()) == 0; });
}

// renameat2 with `flags`, or EINVAL where the test's file system has none.
bool renameFlagged(const std::filesystem::path& from, const std::filesystem::path& to, unsigned flags) {
    if (int e = fault(AtomicFile::Step::exchanged, to)) {
        errno = e;
        return false;
    }
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0;
}

// Renames `temp` to `target` where no file stands, never over one that appears meanwhile
// (EEXIST then).
bool renameNew(const std::filesystem::path& temp, const std::filesystem::path& target) {
    if (renameFlagged(temp, target, RENAME_NOREPLACE)) return true;
    if (!unsupportedRename(errno)) return false;
    // A link, unlike a rename, refuses to replace a file that is there.
    if (hardLinkAt(temp, target)) {
        ::unlink(temp.c_str());
        return true;
    }
    if (!noLinks(errno) && !unsupportedRename(errno)) return false;
    // Nor hard links (FAT, exFAT): looked at just before the rename.
    struct stat st{};
    if (::lstat(target.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(temp.c_str(), target.c_str()) == 0;
}

// Puts the written temporary in the target's place, handing whatever stood there to the guard
// (AtomicFile::Guard).
std::error_code placeGuarded(const std::filesystem::path& temp, const std::filesystem::path& target,
                             const AtomicFile::Guard& guard, bool& placed) {
    using Step = AtomicFile::Step;
    // The temporary is still the new file, which goes.
    auto failed = [&] {
        const std::error_code error(errno ? errno : EIO, std::system_category());
        ::unlink(temp.c_str());
        return error;
    };
    // A file may come or go between two tries: each looks again.
    for (int round = 0; round < 16; ++round) {
        const bool exchanged =
            call(Step::renamed, target, [&] { return renameFlagged(temp, target, RENAME_EXCHANGE); });
        if (exchanged) {
            struct stat ours{};
            const bool known = ::lstat(target.c_str(), &ours) == 0;
            // Out of the temporary's name at once: a crash from here on leaves it under a name
            // that says what it is and which version was known there, never mistaken for a
            // write that did not finish.
            std::filesystem::path out = replacedName(temp, guard.known);
            if (::rename(temp.c_str(), out.c_str()) != 0) out = temp;
            step(Step::exchanged, target);
            // Made durable before what came out is kept or dropped.
            const std::error_code synced = syncFolder(target.parent_path());
            std::error_code kept = guard.replaced(out);
            placed = !kept;
            if (!kept) return synced;  // flushed again once in place
            // What stood there goes back in place, and the new file goes: nothing is lost (not
            // even a file put in place meanwhile, which then stays where it came out).
            if (::renameat2(AT_FDCWD, out.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
                struct stat back{};
                if (known && ::lstat(out.c_str(), &back) == 0 && back.st_dev == ours.st_dev && back.st_ino == ours.st_ino)
                    ::unlink(out.c_str());
                syncFolder(target.parent_path());
            }
            return kept;
        }
        if (errno == ENOENT) {
            // Nothing there: made so, unless a file has come meanwhile (then traded with it).
            if (renameNew(temp, target)) {
                placed = true;
                return {};
            }
            if (errno == EEXIST) continue;
            return failed();
        }
        if (!unsupportedRename(errno)) return failed();
        // No exchange on this file system: what stands there is kept first, just before the
        // rename; and looked at again if it changed while it was kept (a second version renamed
        // in meanwhile), so only a stat stands between the last look and the rename.
        std::optional<Files::Stamp> judged;
        if (std::error_code kept = guard.beforeRename(target, judged)) {
            ::unlink(temp.c_str());
            return kept;
        }
        // Keeping it (a second name, a rename) changes only its change time.
        if (judged) {
            const std::optional<Files::Stamp> now = Files::entryStamp(target);
            if (!now || !judged->sameFile(*now)) continue;
        }
        if (call(Step::renamed, target, [&] { return ::rename(temp.c_str(), target.c_str()) == 0; })) {
            placed = true;
            return {};
        }
        return failed();
    }
    // Files coming and going faster than it can look: tried again later.
    errno = EBUSY;
    return failed();
}

}  // namespace

std::error_code AtomicFile::renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (renameNew(from, to)) return {};
    return std::error_code(errno ? errno : EIO, std::system_category());
}

void AtomicFile::setStepHook(StepHook hook) { stepHook() = std::move(hook); }

void AtomicFile::setFaultHook(FaultHook hook) {
    auto shared = hook ? std::make_shared<const FaultHook>(std::move(hook)) : nullptr;
    std::lock_guard lock(faultMutex);
    faultHook = std::move(shared);
}

std::error_code AtomicFile::hardLink(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (hardLinkAt(from, to)) return {};
    return std::error_code(errno ? errno : EIO, std::system_category());
}

// "." + the target's name + "." + a UUID + ".tmp", as write() makes them.
bool AtomicFile::isTemporary(std::string_view name) {
    if (name.size() < 1 + 1 + uuidLength + tempSuffix.size() + 1 || name.front() != '.' ||
        !name.ends_with(tempSuffix))
        return false;
    std::string_view rest = name.substr(0, name.size() - tempSuffix.size());
    return rest[rest.size() - uuidLength - 1] == '.' && Uuid::parse(rest.substr(rest.size() - uuidLength)).has_value();
}

namespace {

// A name replacedName() gives: the temporary's name it came from, and the digest it carries.
std::optional<std::pair<std::string, std::optional<uint64_t>>> parseReplaced(std::string_view name) {
    if (!name.ends_with(replacedSuffix)) return std::nullopt;
    name.remove_suffix(replacedSuffix.size());
    std::optional<uint64_t> known;
    uint64_t digest = 0;
    if (name.size() > 17 && name[name.size() - 17] == '.' && ContentDigest::parse(name.substr(name.size() - 16), digest)) {
        known = digest;
        name.remove_suffix(17);
    }
    std::string asTemporary = std::string(name) + std::string(tempSuffix);
    if (!AtomicFile::isTemporary(asTemporary)) return std::nullopt;
    return std::pair{asTemporary.substr(1, asTemporary.size() - tempSuffix.size() - uuidLength - 2), known};
}

}  // namespace

std::string AtomicFile::replacedOf(std::string_view name) {
    auto parsed = parseReplaced(name);
    return parsed ? parsed->first : std::string();
}

std::optional<uint64_t> AtomicFile::replacedDigest(std::string_view name) {
    auto parsed = parseReplaced(name);
    return parsed ? parsed->second : std::nullopt;
}

std::filesystem::path AtomicFile::holdingName(const std::filesystem::path& target, std::optional<uint64_t> known) {
    return replacedName(temporaryName(target), known);
}

bool AtomicFile::write(const std::filesystem::path& target, std::string_view bytes, unsigned mode) {
    return !tryWrite(target, bytes, mode);
}

std::error_code AtomicFile::tryWrite(const std::filesystem::path& target, std::string_view bytes, unsigned mode,
                                     Files::Stamp* written) {
    return put(target, bytes, mode, true, written);
}

std::error_code AtomicFile::tryCreate(const std::filesystem::path& target, std::string_view bytes, unsigned mode) {
    return put(target, bytes, mode, false);
}

std::filesystem::path AtomicFile::resolved(const std::filesystem::path& path) {
    std::filesystem::path at = path;
    // As many links as the system itself follows before it calls it a loop.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, error)) || error) return at;
        const std::filesystem::path to = std::filesystem::read_symlink(at, error);
        if (error) return at;
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return at;
}

std::error_code AtomicFile::refusal(const std::filesystem::path& file) {
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0) return {};
    // A folder (or a pipe, a socket) put where the file was is not replaced, nor kept aside:
    // it is the learner's, and no notebook.
    if (!S_ISREG(st.st_mode)) return Files::notAFile(S_ISDIR(st.st_mode));
    // No write bit at all is read-only to everyone, its owner and the superuser too.
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) return Files::readOnlyFile();
    if (::access(file.c_str(), W_OK) == 0) return {};
    // A read-only disk is said as such; the write itself would fail there the same way.
    return errno == EACCES || errno == EPERM ? Files::readOnlyFile() : std::error_code(errno, std::system_category());
}

std::error_code AtomicFile::tryReplace(const std::filesystem::path& target, std::string_view bytes,
                                       Files::Stamp* written, const Guard* guard) {
    const bool follow = !guard || guard->throughLink;
    const std::filesystem::path file = follow ? resolved(target) : target;
    struct stat st{};
    const bool there = (follow ? ::stat(file.c_str(), &st) : ::lstat(file.c_str(), &st)) == 0;
    // A link not followed is replaced as another program's file is: it comes out whole.
    if (there && S_ISLNK(st.st_mode)) return put(file, bytes, guard->mode, true, written, false, guard);
    if (std::error_code refused = refusal(file)) return refused;
    if (!there || !S_ISREG(st.st_mode)) return put(file, bytes, guard ? guard->mode : 0644, true, written, false, guard);
    return put(file, bytes, st.st_mode & 07777, true, written, true, guard);
}

std::error_code AtomicFile::put(const std::filesystem::path& target, std::string_view bytes, unsigned mode, bool replace,
                                Files::Stamp* written, bool exactMode, const Guard* guard) {
    std::filesystem::path folder = target.parent_path();
    // A unique hidden name per write, so two writes of one file never share a temporary.
    std::filesystem::path temp = temporaryName(target);
    auto failed = [] { return std::error_code(errno ? errno : EIO, std::system_category()); };
    step(Step::begin, target);
    int fd = -1;
    if (!call(Step::opened, target, [&] {
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
            return fd >= 0;
        }))
        return failed();
    step(Step::opened, target);
    std::error_code error;
    // The umask narrowed what open() was given; a file keeping its mode gets all of it where
    // the file system lets it (some drivers refuse any change: the umask's then, never more
    // than the mode asked for).
    if (exactMode) call(Step::moded, target, [&] { return ::fchmod(fd, static_cast<mode_t>(mode)) == 0; });
    if (!error && !call(Step::written, target, [&] { return writeAll(fd, bytes); })) error = failed();
    step(Step::written, target);
    if (!error && !call(Step::synced, target, [&] { return ::fsync(fd) == 0; })) error = failed();
    step(Step::synced, target);
    // The new file's stamp is taken once it is in place (a rename changes its change time),
    // through a second descriptor: closing the first is where a late refusal shows.
    const int held = written && !error ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    // Closing can report a write the disk refused late (a full quota on a network folder).
    // The descriptor is freed whatever close() says, so it is closed exactly once.
    const int closeFault = fault(Step::closed, target);
    const bool closed = ::close(fd) == 0 && !closeFault;
    if (closeFault) errno = closeFault;
    if (!closed && !error) error = failed();
    step(Step::closed, target);
    // A guarded replacement clears the temporary's name itself: after an exchange it may be
    // the replaced file's.
    const bool guarded = replace && guard && !error;
    // In place, even when the folder could not be flushed after: the target holds the bytes.
    bool placed = false;
    if (guarded) {
        error = placeGuarded(temp, target, *guard, placed);
    } else if (!error && !call(Step::renamed, target, [&] {
                   // Of several writers that create one file at once, exactly one succeeds.
                   return replace ? ::rename(temp.c_str(), target.c_str()) == 0 : renameNew(temp, target);
               })) {
        error = failed();
    } else {
        placed = !error;
    }
    if (placed && held >= 0) {
        if (auto stamp = Files::stampOf(held)) {
            *written = *stamp;
            // Taken once the file was in place, so another program may have changed it in
            // between, and its change would carry a time of its own, later than the rename:
            // this stamp is not trusted alone until the file's content has confirmed it once.
            written->seen = written->changed;
        }
    }
    if (held >= 0) ::close(held);
    if (!guarded && (error || !replace)) ::unlink(temp.c_str());
    if (error) return error;
    step(Step::renamed, target);
    error = syncFolder(folder);
    if (error) return error;
    step(Step::finished, target);
    return {};
}

}  // namespace nolby
