#pragma once
// One process at a time changes a data folder: the one holding the lock on the folder's
// "nolby.lock" file (flock), for as long as its FolderLock lives. The system drops the lock
// when the process ends, however it ends, so a crash never leaves a folder locked.
//
// Within one process, each FolderLock is a lock of its own: a second one taken on a folder
// the first still holds is busy, as it would be in another process.
//
// A folder where no lock file can be made (a read-only disk) has no holder at first. Every
// process that found it so may mean to write there once the disk lets it, so each claims
// the lock before each change: the first to get it is the folder's writer, and any other
// finds it busy and changes nothing while that one lives.

#include <filesystem>
#include <memory>
#include <mutex>

namespace nolby {

class FolderLock {
public:
    static constexpr const char* fileName = "nolby.lock";

    enum class State {
        held,    // this process holds the folder
        busy,    // another holds it
        absent,  // no lock file can be opened (a read-only folder): nobody holds it yet
    };

    // Tries once, without waiting.
    static std::shared_ptr<FolderLock> take(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const;
    // Whether this process is the folder's writer: it held the lock when it was taken, or
    // nobody could (a folder where no lock file can be made is one where nothing can be
    // written either, for now). Fixed when taken; a change still needs claim().
    bool owns() const { return writer_; }
    // Any thread, before each change of the folder: whether the change may go ahead. Held:
    // yes. Otherwise a writer tries to take the lock again (the disk may have become
    // writable, or the process that took it first may have ended): held then, or still
    // absent (nothing can be written, so the change fails on its own): yes. Busy (another
    // process holds it, or this one never was the writer): no.
    State claim();
    const std::filesystem::path& folder() const { return folder_; }

private:
    FolderLock(std::filesystem::path folder, int fd, State state)
        : folder_(std::move(folder)), fd_(fd), state_(state), writer_(state != State::busy) {}
    // Opens and locks the lock file: its descriptor (-1 unless held) and the state found.
    static std::pair<int, State> open(const std::filesystem::path& folder);

    const std::filesystem::path folder_;
    mutable std::mutex mutex_;  // guards fd_ and state_
    int fd_;
    State state_;
    const bool writer_;
};

}  // namespace nolby
