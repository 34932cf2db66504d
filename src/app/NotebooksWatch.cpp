#include "app/NotebooksWatch.h"

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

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
        if (folderWatch_ < 0) watchFolder();
        library_->rescan();
    });
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;  // no watching here: a notebook is still read again as it opens
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
    parentWatch_ = ::inotify_add_watch(fd_, library_->dir.parent_path().c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    watchFolder();
    // What changed between the store's load and the watch.
    gather_.start();
}

NotebooksWatch::~NotebooksWatch() {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

void NotebooksWatch::watchFolder() {
    if (fd_ < 0) return;
    folderWatch_ = ::inotify_add_watch(fd_, library_->dir.c_str(),
                                       kNotebookFileChanges | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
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
                changed = true;  // some events were lost: the folder is looked at whole anyway
            } else if (event.wd == folderWatch_ && folderWatch_ >= 0) {
                if (event.mask & IN_MOVE_SELF) {
                    // Moved away: what is watched is no longer the store's folder.
                    ::inotify_rm_watch(fd_, folderWatch_);
                    folderWatch_ = -1;
                    changed = true;
                } else if (event.mask & (IN_IGNORED | IN_DELETE_SELF)) {
                    if (event.mask & IN_IGNORED) folderWatch_ = -1;
                    changed = true;
                } else if (name.ends_with(".json")) {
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
