/*
 * Watches the library's kept-aside list. For each entry whose notebook this view speaks for, it
 * marks the entry told and hands a message, with an action that opens the library folder, to the
 * tell callback. It runs on every change to the list and can also be called directly.
 */
#include "ui/library/KeptAsideWatch.h"

#include "ui/library/Newsstand.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace nolby {

KeptAsideWatch::KeptAsideWatch(std::shared_ptr<Library> library, Speaks speaks, Tell tell)
    : library_(library), speaks_(std::move(speaks)), tell_(std::move(tell)) {
    // With no library the watch never subscribes, and check returns at once because the weak
    // pointer is empty.
    if (library) watch_ = library->keptAside.observe([this] { check(); });
}

void KeptAsideWatch::check() {
    std::shared_ptr<Library> library = library_.lock();
    if (!library) return;
    // A copy: telling one changes the list.
    const std::vector<Library::KeptAside> waiting = library->keptAside.get();
    for (const Library::KeptAside& kept : waiting) {
        // Entries for notebooks this view does not speak for stay in the list for another view.
        if (!speaks_(kept.id)) continue;
        library->told(kept);
        const std::optional<NotebookHead> head = library->head(kept.id);
        // A notebook whose head is gone still gets a message under a generic name. An empty kept
        // text falls back to the library's standard text.
        const std::string title = head ? Newsstand::displayTitle(*head) : "A notebook";
        const QString folder = QString::fromStdString(library->dir.string());
        tell_(kept.text.empty() ? Library::keptText(title) : kept.text, [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    }
}

}  // namespace nolby
