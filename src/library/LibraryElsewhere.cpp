// Writing kept elsewhere than in its notebook's file: a notebook whose own file refuses writing
// while its folder takes files (another program made the file read-only, or put a pipe or a
// folder in its place) kept at once in a notebook of its own, where the view showing it goes
// on; and, at a quit that asks nobody, what could not be written at all kept in a file for the
// next start to take in.
#include "library/Library.h"

#include "notebook/DiskVersion.h"
#include "notebook/NotebookFile.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"

#include <algorithm>
#include <ostream>

namespace nolby {

namespace {

// Writes `bytes` to a new file in `folder` (made when missing), named as a version of `file`
// kept aside; its path, or none when the folder takes no file.
std::optional<std::filesystem::path> writeKept(const std::filesystem::path& folder, const std::filesystem::path& file,
                                               std::string_view bytes, unsigned mode) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::filesystem::path at = folder / keptName(file, attempt);
        const std::error_code error = AtomicFile::tryCreate(at, bytes, mode);
        if (!error) return at;
        if (error != std::errc::file_exists) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::string Library::keptElsewhereText(const std::string& title, const std::string& reason,
                                       const std::string& copyTitle) {
    return "Couldn't save \u201C" + title + "\u201D: " + reason + ". Your writing is kept in \u201C" + copyTitle +
           "\u201D, and saved there from now on";
}

void Library::keepRefused() {
    // keepElsewhere() may bring more (the copy's own write): each is taken once.
    while (!refused_.empty()) {
        auto first = refused_.begin();
        const Uuid id = first->first;
        const std::string reason = std::move(first->second);
        refused_.erase(first);
        keepElsewhere(id, reason);
    }
}

void Library::keepElsewhere(const Uuid& id, const std::string& reason) {
    if (deleted_.count(id) || !owner() || handedOver_) return;
    const std::filesystem::path file = fileOf(id);
    // Landed since (the file was given its permissions back): nothing waits.
    if (writes_.written(file)) return;
    // The list holds the newest copy asked of the store, a debounced one still waiting included.
    std::optional<Notebook> newest = notebook(id);
    if (!newest) return;
    const std::string title = newest->title.empty() ? "Untitled" : newest->title;
    cancelPending(id);
    writes_.giveUp(file);
    const std::string bytes = NotebookFile::encode(*newest);
    const Uuid copy = keepApart(std::move(*newest), bytes, "could not be saved, its file refusing (" + reason + ")");
    const std::optional<NotebookHead> kept = head(copy);
    if (!kept) return;
    // The notebook is what its file holds, as a fresh start shows it; the copy has the writing.
    showFile(id);
    moved.set(Moved{id, copy});
    moved.set(std::nullopt);
    keptAside.modify([&](std::vector<KeptAside>& list) {
        list.push_back({copy, NotebookFile::fileName(copy), keptElsewhereText(title, reason, kept->title)});
    });
}

void Library::showFile(const Uuid& id) {
    const std::filesystem::path file = fileOf(id);
    const std::string name = file.filename().string();
    Files::Contents contents = Files::read(file, NotebookFile::maxReadBytes);
    std::optional<NotebookFile::Decoded> decoded;
    if (contents.bytes) decoded = NotebookFile::decode(*contents.bytes);
    if (!decoded || !decoded->notebook || decoded->notebook->id != id) {
        // No notebook of its own there (a pipe, a folder, another's bytes): a fresh start lists
        // none, and says why of the file; it is not read again while it stays so.
        if (loaded_ && loaded_->id == id) loaded_.reset();
        notebooks.modify([&](std::vector<NotebookHead>& list) {
            std::erase_if(list, [&](const NotebookHead& n) { return n.id == id; });
        });
        if (std::optional<Files::Stamp> stamp = Files::stamp(file)) seen_[name] = *stamp;
        return;
    }
    auto bytes = std::make_shared<const std::string>(std::move(*contents.bytes));
    NotebookHead head(*decoded->notebook);
    auto body = std::make_shared<NotebookBody>();
    if (decoded->issues.empty()) body->file = bytes;
    else body->whole = std::make_shared<const Notebook>(std::move(*decoded->notebook));
    head.body = std::move(body);
    put(std::move(head));
    DiskVersion version = DiskVersion::read(contents.stamp, std::move(bytes));
    version.revision = decoded->revision;
    versions(id)->setDisk(std::move(version));
    seen_.erase(name);
    sortByRecent();
}

std::filesystem::path Library::unsavedFolder() const { return dir.parent_path() / "Unsaved"; }

std::map<Uuid, std::filesystem::path> Library::keepUnwritten() {
    std::map<Uuid, std::filesystem::path> kept;
    for (const Unwritten& u : unwritten()) {
        const std::string bytes = NotebookFile::encode(u.copy);
        // What the reader would not take back whole is not promised to the next start.
        if (NotebookFile::unreadable(u.copy, bytes.size())) continue;
        const std::filesystem::path file = fileOf(u.copy.id);
        for (const std::filesystem::path& folder : {dir, unsavedFolder()})
            if (std::optional<std::filesystem::path> at = writeKept(folder, file, bytes, modeOf(file) | 0600)) {
                kept.emplace(u.copy.id, std::move(*at));
                break;
            }
    }
    return kept;
}

}  // namespace nolby
