#include "app/NotebooksWatch.h"

#include "notebook/DiskVersion.h"

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <utility>

namespace nolby {

namespace {

// A file of the folder written and closed, renamed in or out, made, removed, or its times
// or permissions changed (a copy that keeps its times sets them after writing).
constexpr uint32_t kNotebookFileChanges = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;

}  // namespace

NotebooksWatch::NotebooksWatch(std::shared_ptr<Library> library, QObject* parent)
    : QObject(parent), library_(std::move(library)) {
    gather_.setSingleShot(true);
    gather_.setInterval(kGatherMs);
    connect(&gather_, &QTimer::timeout, this, [this] {
        if (lost_) watchParent();
        watchFolder(std::exchange(lost_, false));
        library_->rescan();
    });
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;  // no watching here: a notebook is still read again as it opens
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
    watchParent();
    watchFolder(false);
    // What changed between the store's load and the watch.
    gather_.start();
}

NotebooksWatch::~NotebooksWatch() {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

void NotebooksWatch::watchParent() {
    if (fd_ < 0) return;
    const int was = parentWatch_;
    parentWatch_ = ::inotify_add_watch(fd_, library_->dir.parent_path().c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    // The same folder keeps its watch; another's (the data folder made again) goes.
    if (was >= 0 && was != parentWatch_) ::inotify_rm_watch(fd_, was);
}

void NotebooksWatch::watchFolder(bool lost) {
    if (fd_ < 0) return;
    // Which folder is at the path is known before the watch is set: one made again in between
    // is then another than the one recorded, and watched at the next look.
    struct stat st{};
    std::optional<std::pair<uint64_t, uint64_t>> there;
    if (::stat(library_->dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) there.emplace(uint64_t(st.st_dev), uint64_t(st.st_ino));
    if (!lost && folderWatch_ >= 0 && there && there == watched_) return;
    if (folderWatch_ >= 0) ::inotify_rm_watch(fd_, folderWatch_);
    folderWatch_ = -1;
    watched_.reset();
    if (!there) return;  // none now: the data folder's watch tells when it is made again
    folderWatch_ = ::inotify_add_watch(fd_, library_->dir.c_str(),
                                       kNotebookFileChanges | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    if (folderWatch_ >= 0) watched_ = there;
}

void NotebooksWatch::readEvents() {
    const std::string folderName = library_->dir.filename().string();
    bool changed = false;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0) break;  // all read (EAGAIN), or nothing more to read
        for (const char* at = buffer; at < buffer + got;) {
            inotify_event event;
            std::memcpy(&event, at, sizeof event);
            const std::string_view name = event.len ? std::string_view(at + sizeof event) : std::string_view();
            at += sizeof event + event.len;
            if (event.mask & IN_Q_OVERFLOW) {
                // Some were lost, perhaps the folder's end or its making again: the watches
                // are set again before the folder is looked at whole.
                lost_ = true;
                changed = true;
            } else if (event.wd == folderWatch_ && folderWatch_ >= 0) {
                if (event.mask & IN_MOVE_SELF) {
                    // Moved away: what is watched is no longer the store's folder.
                    ::inotify_rm_watch(fd_, folderWatch_);
                    folderWatch_ = -1;
                    watched_.reset();
                    changed = true;
                } else if (event.mask & (IN_IGNORED | IN_DELETE_SELF)) {
                    if (event.mask & IN_IGNORED) {
                        folderWatch_ = -1;
                        watched_.reset();
                    }
                    changed = true;
                } else if (name.ends_with(".json") || isKeptName(name)) {
                    // A version kept aside too: a writer still writing it may finish a notebook.
                    changed = true;
                }
            } else if (event.wd == parentWatch_ && name == folderName) {
                changed = true;  // made again, or moved in: watched afresh when looked at
            }
        }
    }
    if (changed && !gather_.isActive()) gather_.start();
}

}  // namespace nolby
