#pragma once
// What this run last saw a notebook file hold, so that a file something else changed since
// (a folder kept in step by a sync tool, a copy from another machine, another program) is
// never replaced unseen: before a write replaces it, it is kept beside it.

#include "notebook/Revision.h"
#include "platform/Files.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace nolby {

struct DiskVersion {
    Files::Stamp stamp;                        // the file as it was read or written
    std::shared_ptr<const std::string> bytes;  // what was read (shared with the store's list)
    uint64_t hash = 0;                         // of what was written, when `bytes` is null
    int64_t size = 0;                          // of what it held
    // Which version of the notebook it held, when the file carried one (every version the app
    // writes does).
    std::optional<Revision> revision;

    static DiskVersion read(const Files::Stamp& stamp, std::shared_ptr<const std::string> bytes);
    static DiskVersion written(const Files::Stamp& stamp, std::string_view bytes);
    // Whether `content` is what this version held.
    bool holds(std::string_view content) const;
    // A hash of what this version held, the same whether it was read or written.
    uint64_t digest() const;
    // Whether a file with this stamp is surely this version, unread: the same stamp, taken
    // when no later change could have kept it (Files::Stamp::settled). Else its content tells.
    bool surely(const Files::Stamp& now) const { return stamp.surely(now); }
    // Whether the file at `file` is this version: surely by its stamp, else by its content.
    bool isAt(const std::filesystem::path& file) const;
    // The digest of a version, when there is one.
    static std::optional<uint64_t> digestOf(const std::optional<DiskVersion>& version);
};

// The name a changed file is kept under beside `target`: "<file name>.changed-" and the time
// in UTC ("20261212T060102Z"), with "-2", "-3", ... when that is taken. Never ".json": the
// store takes such a file in at its next start as a notebook of its own, never as the
// notebook itself.
std::string keptName(const std::filesystem::path& target, int attempt);
// For a name keptName() gives, the name of the file it was kept beside; none for any other.
std::optional<std::string> keptFrom(std::string_view name);
bool isKeptName(std::string_view name);
// Renames the file at `held` to the first free keptName() beside `target`, never over a file
// there; its new name, or empty with `error` saying why.
std::string keepAside(const std::filesystem::path& held, const std::filesystem::path& target, std::error_code& error);

// What keepChanged or keepReplaced did.
struct KeptChange {
    std::string name;       // the file name the changed file is now kept under; empty: none
    std::error_code error;  // it had to be kept and could not be: the target must stay
    // The version found in the target's place when it was not the one known: from now on
    // the one this run has seen there (when it is known without reading it again).
    std::optional<DiskVersion> found;
    Files::Stamp kept;  // the kept file's, once kept
};
// Before `target` is replaced by `next` on a file system that cannot exchange two files: when
// the file there is not the one this run last saw (`known`; none: this run never saw one
// there) and holds something else than that version and than `next` (an empty file, or a
// symbolic link another program put there, included), it is kept beside the target under
// keptName(): as a second name for it, else as a copy (a link as a link, never followed; a
// copy with no more permission bits than the file). A file that is gone needs no keeping.
// `judged`: the target's stamp (Files::entryStamp) when it was looked at, none when gone.
// Any thread.
KeptChange keepChanged(const std::filesystem::path& target, const std::optional<DiskVersion>& known,
                       std::string_view next, std::optional<Files::Stamp>& judged);
// After `target` traded places with the file holding `next` (AtomicFile::Guard): what stood
// there, now at `replaced` beside it, is kept under keptName() unless it is the version known
// or holds `next` (then it is removed): an empty file, or a symbolic link (kept as a link),
// is kept too. Read a piece at a time, never whole. An error when it must be kept and cannot
// be, or is neither a regular file nor a link (it stays at `replaced`). Any thread.
KeptChange keepReplaced(const std::filesystem::path& target, const std::filesystem::path& replaced,
                        const std::optional<DiskVersion>& known, std::string_view next);

}  // namespace nolby
