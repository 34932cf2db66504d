#pragma once
// Whole-file writes that never leave a half-written file: the bytes go to a temporary file in
// the same folder, are flushed to the disk, and the temporary file is renamed over the target.
// A reader sees either the old content or the new, never a mix.

#include "platform/Files.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

namespace nolby {

struct AtomicFile {
    // True when the target now holds exactly `bytes`. On failure the target keeps its old
    // content and no temporary file is left behind. `mode` is the new file's permission
    // bits (less the umask); a secret is never readable by others, not even for a moment.
    static bool write(const std::filesystem::path& target, std::string_view bytes, unsigned mode = 0644);
    // The same, saying why a write failed (the system's error); an empty code when the
    // target holds `bytes`. `written`, when given, receives the new file's stamp (never
    // settled: see Files::Stamp::settled, and put()) once the file is in place, also when
    // flushing its folder failed after (the target holds `bytes` then, not surely durably).
    // Left as it is when the file did not take the target's place.
    static std::error_code tryWrite(const std::filesystem::path& target, std::string_view bytes, unsigned mode = 0644,
                                    Files::Stamp* written = nullptr);
    // The same for a file that must not exist yet: when the target is there (or appears
    // while the bytes are written, from another process), it is left as it is and the
    // error is EEXIST.
    static std::error_code tryCreate(const std::filesystem::path& target, std::string_view bytes, unsigned mode = 0644);

    // What a replacement does with the file it replaces, for a caller that must not lose one
    // it has not seen (another program may put its own version in place at any moment).
    struct Guard {
        // The new file and the old one trade places in one step (RENAME_EXCHANGE): whatever
        // stood at the target at that moment comes out under a hidden name beside it
        // (replacedOf() tells it), and this is called with that path. It keeps the file (under a
        // name of its own) or removes it; an error undoes the exchange, the old file back in
        // place, and the write fails with that error.
        std::function<std::error_code(const std::filesystem::path& replaced)> replaced;
        // A file system that cannot exchange two files: called with the target just before the
        // new file is renamed over it, to keep what is there first; an error leaves the target
        // as it is, and the write fails with it. It sets `judged` to the stamp of the target it
        // judged (Files::entryStamp): when the target is another file just before the rename,
        // or its content's size or time changed (Stamp::sameFile), it is asked again, so nothing
        // slower than a stat stands between the last look and the rename.
        std::function<std::error_code(const std::filesystem::path& target, std::optional<Files::Stamp>& judged)>
            beforeRename;
        // The digest (ContentDigest) of the version the caller knows at the target: carried
        // by the name of what comes out until the guard has dealt with it, so that what a
        // crash leaves there is known again (replacedDigest()).
        std::optional<uint64_t> known;
        // False: a symbolic link at the target is replaced as any other file is (handed to the
        // guard, as a link), and nothing is written where it leads.
        bool throughLink = true;
        // The permission bits of a file made where none stood (less the umask).
        unsigned mode = 0644;
    };

    // Replacing a file as its user sees it: through a symbolic link, the file the link leads
    // to is replaced (in its own folder, so the link stays a link), and its permission bits
    // are kept (a file system that refuses to set them gives the umask's). A file whose
    // permissions forbid writing it (none of its write bits set, or not writable by this user)
    // is left as it is: Files::readOnlyFile(). Otherwise as tryWrite; a file not there yet is
    // made as tryWrite makes it, never over one that appears meanwhile. With a `guard`, the
    // file replaced is handed to it (see Guard).
    static std::error_code tryReplace(const std::filesystem::path& target, std::string_view bytes,
                                      Files::Stamp* written = nullptr, const Guard* guard = nullptr);
    // Renames a file to a name where none stands, never over one that appears meanwhile
    // (EEXIST then), also where the file system has no such rename.
    static std::error_code renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

    // The file a path leads to: symbolic links of its last part followed (a relative link
    // read from its own folder) until a path that is not one, or is not there; the path
    // itself when it is no link. A loop of links gives the last path reached.
    static std::filesystem::path resolved(const std::filesystem::path& path);
    // Why tryReplace() would leave the file there as it is (Files::readOnlyFile(), or
    // Files::notAFile() for a folder or anything else that is not a regular file), or nothing
    // when it may replace it (or there is no file).
    static std::error_code refusal(const std::filesystem::path& file);

    // Whether a file name is the temporary of a write that never finished (a crash between
    // creating it and the rename); such files are safe to remove once no write runs.
    static bool isTemporary(std::string_view fileName);
    // For the name a guarded replacement gives the file it traded places with, while its guard
    // deals with it (a crash may leave it: it is whatever stood at the target then), the name
    // of that target; empty for any other name.
    static std::string replacedOf(std::string_view fileName);
    // For such a name, the digest of the version the replacement's caller knew there
    // (Guard::known); none when it knew none, or for any other name.
    static std::optional<uint64_t> replacedDigest(std::string_view fileName);
    // A new name of that kind beside `target`, for a file a caller holds while it looks at it.
    static std::filesystem::path holdingName(const std::filesystem::path& target, std::optional<uint64_t> known);
    // A second name for a file (a hard link; a symbolic link itself, never followed), never over
    // one there (EEXIST). A file system without hard links refuses it (EPERM, ENOTSUP).
    static std::error_code hardLink(const std::filesystem::path& from, const std::filesystem::path& to);

    // The steps of a write, for tests that stop one part-way (a crash, a race): before
    // anything, after creating the temporary, after writing it, after flushing it to the
    // disk, after closing it, after the rename, and at the end; and, for a guarded
    // replacement, after the exchange, before its guard looks at what came out (`exchanged`).
    // The steps after `finished` also name, for the fault hook, calls a file system may not
    // have: renameat2's exchange and its rename that refuses to replace (EINVAL where there is
    // none; the exchange is asked about as `renamed` too), hard links (EPERM), setting a file's
    // permission bits (ENOSYS or EPERM from some drivers, which the write takes as no error),
    // and flushing the folder (EIO fails the write; EINVAL, ENOTSUP: a folder that cannot be).
    enum class Step { begin, opened, written, synced, closed, renamed, finished, exchanged, linked, moded, folderSynced };
    using StepHook = std::function<void(Step step, const std::filesystem::path& target)>;
    // Called on the writing thread at every step of every write. Tests only; set it while
    // no write runs.
    static void setStepHook(StepHook hook);

    // A file system that fails, for tests: asked before each system call of a write with
    // the step that call would reach (opened: creating the temporary, written, synced,
    // closed, renamed), it returns 0 to let the call run or an errno (ENOSPC, EROFS, EACCES,
    // ...) to make it fail as the system would. May be set or cleared while writes run.
    using FaultHook = std::function<int(Step step, const std::filesystem::path& target)>;
    static void setFaultHook(FaultHook hook);

private:
    // `exactMode`: the new file gets `mode` as it is, not less the umask.
    static std::error_code put(const std::filesystem::path& target, std::string_view bytes, unsigned mode, bool replace,
                               Files::Stamp* written = nullptr, bool exactMode = false, const Guard* guard = nullptr);
};

}  // namespace nolby
