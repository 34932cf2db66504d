#include "platform/FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace nolby {

std::pair<int, FolderLock::State> FolderLock::open(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / fileName;
    // Read-only is enough to lock: a lock file already in a folder that has since become
    // read-only still guards it.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {-1, State::absent};
    int r;
    do r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r == 0) return {fd, State::held};
    const State state = errno == EWOULDBLOCK ? State::busy : State::absent;
    ::close(fd);
    return {-1, state};
}

std::shared_ptr<FolderLock> FolderLock::take(const std::filesystem::path& folder) {
    auto [fd, state] = open(folder);
    return std::shared_ptr<FolderLock>(new FolderLock(folder, fd, state));
}

FolderLock::State FolderLock::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

FolderLock::State FolderLock::claim() {
    std::lock_guard lock(mutex_);
    // A lock found busy at the start stays a reader's; one once held is kept. A writer that
    // has not got it yet tries again, also after another process took it first: that one
    // may have ended since.
    if (!writer_) return State::busy;
    if (state_ == State::held) return state_;
    auto [fd, state] = open(folder_);
    fd_ = fd;
    state_ = state;
    return state_;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the lock
}

}  // namespace nolby
