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
// finds it busy and changes nothing while that one lives. Nothing may be changed while no one
// holds it (absent): two processes could not tell each other apart.
//
// The holder may leave a note in the lock file (where a later process finds it: the door of
// the running app), written whenever it takes the lock.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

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
    // Why no lock file could be opened, while absent (the system's error).
    std::error_code why() const;
    // The note the lock file holds while this lock holds it: written now when it does, else
    // when a claim takes it. Any thread.
    void setNote(std::string note);
    // The note of the folder's holder, as its lock file holds it now; empty when there is none.
    static std::string note(const std::filesystem::path& folder);
    // Whether this process is the folder's writer: it held the lock when it was taken, or
    // nobody could (a folder where no lock file can be made may become writable). Fixed when
    // taken; a change still needs claim().
    bool owns() const { return writer_; }
    // Any thread, before each change of the folder: the change may go ahead only when held.
    // A writer not holding it tries to take it again (the disk may have become writable, or
    // the process that took it first may have ended): held then, or still absent (no lock
    // file can be made: nothing may change yet), or busy (another process holds it). One
    // never the writer finds it busy.
    State claim();
    const std::filesystem::path& folder() const { return folder_; }

private:
    struct Opened {
        int fd = -1;  // unless held, -1
        State state = State::absent;
        std::error_code why;  // absent: why
    };
    explicit FolderLock(std::filesystem::path folder, Opened opened)
        : folder_(std::move(folder)), fd_(opened.fd), state_(opened.state), why_(opened.why),
          writer_(opened.state != State::busy) {}
    // Opens and locks the lock file.
    static Opened open(const std::filesystem::path& folder);
    // Puts the note in the held lock file (under mutex_).
    void writeNote();

    const std::filesystem::path folder_;
    mutable std::mutex mutex_;  // guards the fields below
    int fd_;
    State state_;
    std::error_code why_;
    std::string note_;
    const bool writer_;
};

}  // namespace nolby
