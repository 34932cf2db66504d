/*
 * Watches the library's folder and its parent exactly while the library's unsaved set is
 * non-empty. follow() recomputes this at construction, on each change to that set, and after each
 * directory change, which is first passed to the library.
 */
#include "app/UnsavedWatch.h"

namespace nolby {

UnsavedWatch::UnsavedWatch(std::shared_ptr<Library> library, QObject* parent)
    : QObject(parent), library_(std::move(library)) {
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        library_->folderChanged();
        follow();  // a folder removed and made again is watched afresh
    });
    unsavedWatch_ = library_->unsaved.observe([this] { follow(); });
    follow();
}

void UnsavedWatch::follow() {
    const QStringList dirs = {QString::fromStdString(library_->dir.string()),
                              QString::fromStdString(library_->dir.parent_path().string())};
    const bool wanted = !library_->unsaved->empty();
    // Drops both paths when nothing is unsaved, or when the watcher no longer holds the folder
    // (one removed stops being watched), so the add below watches both afresh.
    if (!watcher_.directories().isEmpty() && (!wanted || !watcher_.directories().contains(dirs[0])))
        watcher_.removePaths(watcher_.directories());
    if (wanted && watcher_.directories().isEmpty()) watcher_.addPaths(dirs);
}

}  // namespace nolby
