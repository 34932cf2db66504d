#pragma once
// Reading whole files and listing folders, with failures as empty results rather than
// exceptions: the callers skip what they cannot read and carry on.

#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace nolby::Files {

// One version of a file on the disk: which file it is (device and inode), its size, the last
// change of its content and the last change of the file at all. A file renamed over it, or
// written in place, has another stamp, even when the writer set the content's time back (as
// `cp -p`, `rsync -t` do): the change time is the system's own, and no program sets it.
// Renaming the file, or changing its permissions, changes the stamp too; what it holds then
// tells whether it is another version.
struct Stamp {
    uint64_t device = 0, inode = 0;
    int64_t size = 0;
    int64_t modified = 0;  // nanoseconds since the epoch
    int64_t changed = 0;   // the inode's change time, nanoseconds since the epoch
    // When the stamp was taken (the system's coarse real-time clock, read just before, in
    // nanoseconds since the epoch): not part of the version.
    int64_t seen = 0;
    // The file's type and permission bits (st_mode): not part of the version (a change of them
    // changes `changed`).
    uint32_t mode = 0;
    bool operator==(const Stamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified == o.modified &&
               changed == o.changed;
    }
    // The step of the disk's clock this stamp's change time was kept in: what the time itself
    // shows (a time kept in steps of 10 ms, as exFAT and vfat keep it, ends in seven zeros; a
    // whole second, as FAT or older ext4 keep it, is taken to step by two seconds, FAT's own).
    // A time that happens to end in zeros on a finer disk only makes the step look coarser.
    int64_t clockStep() const;
    // Whether every later change of the file shows in its stamp. A change within the same
    // step of the disk's clock as the last one may carry the same times: a stamp taken while
    // that step lasted cannot tell, and the file's content must.
    bool settled() const;
    // Whether a file stamped `now` is surely the version this stamp was taken of, unread: the
    // same stamp, taken when no later change could have kept it. Else its content tells. The one
    // comparison of a file's versions by their stamps.
    bool surely(const Stamp& now) const { return now == *this && settled(); }
    // Whether `now` is this very file with its content as it was, whatever else happened to it
    // (renamed, given or rid of a second name, its permissions changed: its change time only):
    // the same file (device, inode) and its content's size and time. A new file that only took
    // up a removed one's inode differs in the rest. How a file this run kept or set aside is
    // known again; a notebook's own file, by its version (surely()).
    bool sameFile(const Stamp& now) const {
        return now.device == device && now.inode == inode && now.size == size && now.modified == modified;
    }
    bool isLink() const;
};
// The stamp of the file at `file` (a link followed); none when nothing is there.
std::optional<Stamp> stamp(const std::filesystem::path& file);
// The stamp of the entry at `file` itself: a symbolic link is not followed.
std::optional<Stamp> entryStamp(const std::filesystem::path& file);
// The stamp of an open file's descriptor (fstat); none when it cannot be had.
std::optional<Stamp> stampOf(int fd);

// What reading a file found.
struct Contents {
    enum class Fault {
        none,
        missing,     // nothing at the path
        notRegular,  // a folder, a named pipe, a socket, a device: never read
        tooLarge,    // more bytes than the reader takes: refused by its size, unread
        unreadable,  // refused by the system, or an error part-way
    };
    std::optional<std::string> bytes;  // all of them, when there is no fault
    Fault fault = Fault::none;
    Stamp stamp;  // of the file read
};
// The whole content of a regular file of at most `maxBytes`. Never waits on the file: a named
// pipe or a device is not even opened, and a file larger than `maxBytes` is refused by its
// size before any of it is read (one that grows past it while being read is refused too).
Contents read(const std::filesystem::path& file, size_t maxBytes);
// The whole content of a regular file; nothing when it is missing, not a regular file or
// cannot be read to the end.
std::optional<std::string> read(const std::filesystem::path& file);
// The same for a file only this user may have made: a regular file of this user's with one
// name, reached without following a symbolic link, that no other user may read or write.
// Anything else is refused unread (notRegular, or unreadable for another's file).
Contents readPrivate(const std::filesystem::path& file, size_t maxBytes);
// Why a file could not be read, for a report: "not a regular file", "file too large (more
// than 64 MB)" (for that `maxBytes`), ...
std::string problem(Contents::Fault fault, size_t maxBytes);

// The names of the folder's entries (hidden ones included, no recursion), sorted by their
// bytes, so every run and every machine sees them in one order. Empty when the folder
// cannot be listed; `error`, when given, says why a listing failed or was cut short.
std::vector<std::string> names(const std::filesystem::path& folder, std::error_code* error = nullptr);

// What decides whether files can be written into a folder: the room left on its disk,
// whether the disk is mounted read-only, and the folder's owner and permissions. Two states
// differ when something that may let a failed write succeed has changed.
struct FolderState {
    bool exists = false;
    bool readOnly = false;
    uint64_t freeBytes = 0, freeFiles = 0;
    uint32_t mode = 0, owner = 0, group = 0;
    bool operator==(const FolderState&) const = default;
};
FolderState folderState(const std::filesystem::path& folder);

// Why a file could not be written, for the learner: "the disk is full", "the folder is
// read-only", ... Plain English whatever the locale.
std::string problem(const std::error_code& error);
// The error of a file whose own permissions forbid writing it: "the file is read-only".
std::error_code readOnlyFile();
// The error of a folder standing where a file is to be written: "a folder stands where the
// file was"; of anything else that is not a regular file there (a named pipe, a socket, a
// device): "something that is not a file stands where the file was".
std::error_code notAFile(bool folder);
// Whether a write failed because of the file in its place (readOnlyFile(), notAFile()), not
// its folder or its disk.
bool refusedByFile(const std::error_code& error);

}  // namespace nolby::Files
