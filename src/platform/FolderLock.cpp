#include "platform/FolderLock.h"

#include "platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace nolby {

FolderLock::Opened FolderLock::open(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / fileName;
    // Read-only is enough to lock: a lock file already in a folder that has since become
    // read-only still guards it.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    const int made = fd < 0 ? errno : 0;
    if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {-1, State::absent, std::error_code(made, std::system_category())};
    int r;
    do r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r == 0) return {fd, State::held, {}};
    const int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return {-1, State::busy, {}};
    return {-1, State::absent, std::error_code(e, std::system_category())};
}

std::shared_ptr<FolderLock> FolderLock::take(const std::filesystem::path& folder) {
    return std::shared_ptr<FolderLock>(new FolderLock(folder, open(folder)));
}

FolderLock::State FolderLock::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::error_code FolderLock::why() const {
    std::lock_guard lock(mutex_);
    return why_;
}

FolderLock::State FolderLock::claim() {
    std::lock_guard lock(mutex_);
    // A lock found busy at the start stays a reader's; one once held is kept. A writer that
    // has not got it yet tries again, also after another process took it first: that one
    // may have ended since.
    if (!writer_) return State::busy;
    if (state_ == State::held) return state_;
    const Opened opened = open(folder_);
    fd_ = opened.fd;
    state_ = opened.state;
    why_ = opened.why;
    if (state_ == State::held) writeNote();
    return state_;
}

void FolderLock::setNote(std::string note) {
    std::lock_guard lock(mutex_);
    note_ = std::move(note);
    if (state_ == State::held) writeNote();
}

void FolderLock::writeNote() {
    // A lock file opened read-only keeps no note; one that takes none is no harm: the note
    // only helps a later process find the holder.
    if (::ftruncate(fd_, 0) != 0) return;
    size_t done = 0;
    while (done < note_.size()) {
        const ssize_t n = ::pwrite(fd_, note_.data() + done, note_.size() - done, off_t(done));
        if (n <= 0) return;
        done += size_t(n);
    }
}

std::string FolderLock::note(const std::filesystem::path& folder) {
    // A note is a line; a lock file holding more is no note of ours.
    constexpr size_t kMost = 4096;
    Files::Contents contents = Files::read(folder / fileName, kMost);
    return contents.bytes ? *contents.bytes : std::string();
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the lock
}

}  // namespace nolby
