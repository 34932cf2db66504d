#pragma once
// While the app runs it watches the "Notebooks" folder (inotify: the system tells of each
// change, nothing is polled). A notebook file another program adds, replaces, rewrites in place
// or removes has the store look at the folder soon after (Library::rescan), once for a burst
// of changes, so the shelf and the notebooks shown follow the folder; so has a version a save
// kept aside that a writer goes on writing.
//
// The watch lasts the whole run. The folder removed (or moved away) and made again is watched
// afresh, known by its device and inode: the old folder's watch tells nothing of its end while
// something still holds it open (a terminal sitting in it). When the system's queue of
// changes overflowed, what was lost may have been the folder's end or its making again: both
// watches are set again, and the folder is looked at whole.

#include "library/Library.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class QSocketNotifier;

namespace nolby {

class NotebooksWatch : public QObject {
    Q_OBJECT
public:
    // Milliseconds from the first change of a burst to the store looking: a sync tool's
    // rename, a writer's close and its times set after come together and are looked at once.
    static constexpr int kGatherMs = 100;

    explicit NotebooksWatch(std::shared_ptr<Library> library, QObject* parent = nullptr);
    ~NotebooksWatch() override;

    // Whether the folder itself is watched now.
    bool watching() const { return folderWatch_ >= 0; }

private:
    void readEvents();
    // Watches the folder at the store's path, unless that is the folder watched already; set
    // again whatever it is after `lost` changes.
    void watchFolder(bool lost);
    void watchParent();

    std::shared_ptr<Library> library_;
    int fd_ = -1;
    int folderWatch_ = -1;  // the "Notebooks" folder
    int parentWatch_ = -1;  // the data folder, where the "Notebooks" folder is made again
    // The folder watched, by device and inode.
    std::optional<std::pair<uint64_t, uint64_t>> watched_;
    bool lost_ = false;  // the queue overflowed since the folder was last looked at
    QSocketNotifier* notifier_ = nullptr;
    QTimer gather_;
};

}  // namespace nolby
