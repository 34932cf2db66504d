#pragma once
// While the app runs it watches the "Notebooks" folder (inotify: the system tells of each
// change, nothing is polled). A notebook file another program adds, replaces, rewrites in place
// or removes has the store look at the folder soon after (Library::rescan), once for a burst
// of changes, so the shelf and the notebooks shown follow the folder. The folder removed and
// made again is watched afresh.

#include "library/Library.h"

#include <QObject>
#include <QTimer>

#include <memory>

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
    void watchFolder();

    std::shared_ptr<Library> library_;
    int fd_ = -1;
    int folderWatch_ = -1;  // the "Notebooks" folder
    int parentWatch_ = -1;  // the data folder, where the "Notebooks" folder is made again
    QSocketNotifier* notifier_ = nullptr;
    QTimer gather_;
};

}  // namespace nolby
