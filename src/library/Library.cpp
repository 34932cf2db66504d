// The store's list and its changes: lookups, create, save with its debounce, delete, sort.
#include "library/Library.h"

#include "ink/Ink.h"
#include "notebook/NotebookFile.h"
#include "platform/ContentDigest.h"
#include "platform/DataFolder.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <random>
#include <stdexcept>
#include <system_error>

namespace nolby {

namespace {

std::shared_ptr<Scheduler>& sharedScheduler() {
    static std::shared_ptr<Scheduler> scheduler;
    return scheduler;
}

std::shared_ptr<FolderLock>& sharedLock() {
    static std::shared_ptr<FolderLock> lock;
    return lock;
}

std::optional<Uuid>& sharedOpening() {
    static std::optional<Uuid> opening;
    return opening;
}

}  // namespace

Library::Library(const std::filesystem::path& dataFolder, std::shared_ptr<Scheduler> scheduler,
                 std::shared_ptr<Press> press, std::ostream* log, std::shared_ptr<FolderLock> lock)
    : dir(dataFolder / "Notebooks"),
      sketches(dataFolder / "Sketches"),
      scheduler_(std::move(scheduler)),
      lock_(std::move(lock)),
      press_(press ? std::move(press) : Press::make(dataFolder, scheduler_, nullptr)),
      log_(log),
      writes_(scheduler_, lock_) {
    writes_.onTrouble = [this](const Uuid& id, const std::optional<NotebookWrites::Trouble>& trouble) {
        using Held = NotebookWrites::Trouble::Folder;
        if (trouble && trouble->folder != Held::ours && folder.get() != Folder::returned)
            folder.set(trouble->folder == Held::elsewhere ? Folder::elsewhere : Folder::returned);
        // A file that refuses while its folder takes files: the writing is kept elsewhere at
        // once (keepElsewhere), and so is not unsaved.
        if (trouble && trouble->fileRefuses && trouble->folder == Held::ours && !deleted_.count(id)) {
            refused_[id] = trouble->reason;
            std::weak_ptr<Library> weak = weak_from_this();
            scheduler_->post([weak] {
                if (std::shared_ptr<Library> self = weak.lock()) self->keepRefused();
            });
            return;
        }
        auto now = unsaved.get();
        if (trouble)
            now[id] = trouble->reason;
        else
            now.erase(id);
        unsaved.set(std::move(now));
    };
    // A changed file met while this run was writing it is looked at once the write ends.
    writes_.onSettled = [this](const Uuid& id) {
        if (!afterWrite_.erase(id)) return;
        std::weak_ptr<Library> weak = weak_from_this();
        scheduler_->post([weak, id] {
            if (std::shared_ptr<Library> self = weak.lock(); self && self->head(id) && !self->deleted_.count(id))
                self->recheck(id);
        });
    };
    writes_.onKept = [this](const Uuid& id, const NotebookWrites::Kept& kept) {
        // Named here, whether or not a window is left to tell the learner (a save at quit).
        if (log_)
            *log_ << "nolby: notebook file " << fileOf(id).filename().string()
                  << " had changed on the disk; that version is kept as " << kept.file
                  << ": the next start takes it in as a notebook of its own, or moves it to the Kept folder "
                     "if it holds no notebook"
                  << '\n';
        // Until then it goes with the notebook, should that be deleted: it holds a version of
        // it, and must not bring it back.
        strays_[id].push_back({kept.file, kept.stamp});
        lookAtKept(id, kept, false);
    };
    writes_.onWritten = [this](const Uuid& id) { landed(id); };
    // A file found holding another version under the very stamp this run saw there (another
    // program wrote it within a step of the disk's clock): read again as any change is.
    writes_.onDoubted = [this](const std::filesystem::path&) { rescan(); };
    // The first observer: counts every telling of a change, so a save in place is told as
    // one only to the observers of its own telling (a change made while they are called
    // is told as any other, to them and to those called after).
    toldWatch_ = notebooks.observe([this] { ++told_; });
}

std::shared_ptr<Library> Library::make(const std::filesystem::path& dataFolder, std::shared_ptr<Scheduler> scheduler,
                                       std::shared_ptr<Press> press, std::ostream* log,
                                       std::shared_ptr<FolderLock> lock, std::optional<Uuid> opening) {
    std::error_code ignored;
    std::filesystem::create_directories(dataFolder / "Notebooks", ignored);
    std::filesystem::create_directories(dataFolder / "Sketches", ignored);
    if (!lock) lock = FolderLock::take(dataFolder);
    std::shared_ptr<Library> library(
        new Library(dataFolder, std::move(scheduler), std::move(press), log, std::move(lock)));
    if (library->owner()) library->clearTemporaries(dataFolder);
    library->load(opening);
    return library;
}

void Library::configure(std::shared_ptr<Scheduler> scheduler, std::shared_ptr<FolderLock> lock,
                        std::optional<Uuid> opening) {
    sharedScheduler() = std::move(scheduler);
    sharedLock() = std::move(lock);
    sharedOpening() = opening;
}

const std::shared_ptr<Library>& Library::shared() {
    static const std::shared_ptr<Library> library = [] {
        if (!sharedScheduler()) throw std::logic_error("Library::shared() needs Library::configure() first");
        return make(Platform::support(), sharedScheduler(), Press::shared(), defaultLog(), sharedLock(),
                    sharedOpening());
    }();
    return library;
}

std::string Library::unsavedText(const std::string& title, const std::string& reason, size_t others) {
    std::string what = "\u201C" + title + "\u201D";
    if (others) what += " and " + std::to_string(others) + (others == 1 ? " other notebook" : " other notebooks");
    return "Couldn't save " + what + ": " + reason + ". Your writing is kept open; saving again\u2026";
}

void Library::retrySaves() { writes_.retry(); }

void Library::told(const KeptAside& kept) {
    if (std::find(keptAside->begin(), keptAside->end(), kept) == keptAside->end()) return;
    keptAside.modify([&](std::vector<KeptAside>& list) { std::erase(list, kept); });
}

std::string Library::keptText(const std::string& title) {
    return "\u201C" + title + "\u201D had changed on the disk: that copy is kept beside it";
}

std::string Library::noNotebookText(const std::string& title) {
    return "\u201C" + title + "\u201D had been replaced on the disk by a file that holds no notebook: it is kept "
           "beside it, and moved to the Kept folder at the next start if it holds none by then";
}

void Library::folderChanged() { writes_.folderChanged(); }

void Library::write(std::shared_ptr<const Notebook> copy) {
    // Another process holds the folder (this store only reads it), or has been handed it.
    if (!owner() || handedOver_) return;
    const Uuid id = copy->id;
    follow(id);
    const std::shared_ptr<KnownVersions>& known = versions(id);
    // Known from now on, whichever of a run of writes a sync tool takes from the file.
    Revision revision = known->writing(copy);
    writes_.track(fileOf(id), known);
    auto mode = copyModes_.find(id);
    writes_.write(std::move(copy), std::move(revision), fileOf(id), mode == copyModes_.end() ? 0644 : mode->second);
}

void Library::follow(const Uuid& id) {
    const std::filesystem::path file = fileOf(id);
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::not_found) return;
    const std::optional<DiskVersion> seen = versions(id)->disk();
    if (!seen) return;  // never read or written here: a new notebook's file
    for (const std::string& name : Files::names(dir)) {
        if (std::filesystem::path(name).extension() != ".json") continue;
        const std::optional<Files::Stamp> stamp = Files::stamp(dir / name);
        if (!stamp || !seen->stamp.sameFile(*stamp)) continue;
        if (!writes_.moved(file, dir / name)) return;
        files_[id] = name;
        if (log_)
            *log_ << "nolby: notebook file " << file.filename().string() << " was renamed " << name
                  << "; it is saved there" << '\n';
        return;
    }
}

std::ostream* Library::defaultLog() { return &std::cerr; }

std::filesystem::path Library::fileOf(const Uuid& id) const {
    auto named = files_.find(id);
    return dir / (named == files_.end() ? NotebookFile::fileName(id) : named->second);
}

std::optional<Notebook> Library::notebook(const Uuid& id) const {
    for (const NotebookHead& n : notebooks.get())
        if (n.id == id) return whole(n);
    return std::nullopt;
}

std::optional<Notebook> Library::whole(const NotebookHead& head) {
    if (!head.body) return std::nullopt;
    return whole(*head.body);
}

std::optional<Notebook> Library::whole(const NotebookBody& body) {
    if (body.whole) return *body.whole;
    if (!body.file) return std::nullopt;
    // A clean file (kept only when it decoded without repairs) decodes to the same notebook
    // every time.
    return NotebookFile::decode(*body.file).notebook;
}

std::optional<NotebookHead> Library::head(const Uuid& id) const {
    for (const NotebookHead& n : notebooks.get())
        if (n.id == id) return n;
    return std::nullopt;
}

std::vector<NotebookHead> Library::issues() const {
    std::vector<NotebookHead> out;
    for (const NotebookHead& n : notebooks.get())
        if (!n.parent) out.push_back(n);
    return out;
}

size_t Library::issueCount() const {
    return size_t(std::count_if(notebooks->begin(), notebooks->end(), [](const NotebookHead& n) { return !n.parent; }));
}

std::vector<NotebookHead> Library::dives(const Uuid& from) const {
    std::vector<NotebookHead> out;
    for (const NotebookHead& n : notebooks.get())
        if (n.parent == from) out.push_back(n);
    return out;
}

int64_t Library::nextIssue() const {
    int64_t highest = 0;
    for (const NotebookHead& n : notebooks.get())
        if (n.issue) highest = std::max(highest, *n.issue);
    // A file claiming the largest number must not make the next one overflow.
    return highest == std::numeric_limits<int64_t>::max() ? highest : highest + 1;
}

Notebook Library::create(double pageH, double pageW) {
    Notebook n;
    n.pageH = pageH;
    n.pageW = pageW;
    const auto& names = Ink::names();
    std::random_device random;
    n.color = names[std::uniform_int_distribution<size_t>(0, names.size() - 1)(random)];
    n.issue = nextIssue();
    save(n, true);  // not in the list yet: goes first
    return n;
}

std::shared_ptr<const Notebook> Library::put(const Notebook& notebook) {
    auto whole = std::make_shared<const Notebook>(notebook);
    NotebookHead head(*whole);
    head.body = std::make_shared<const NotebookBody>(NotebookBody{whole, nullptr});
    put(std::move(head));
    return whole;
}

void Library::put(NotebookHead head) {
    const Uuid id = head.id;
    if (loaded_ && loaded_->id == id) loaded_.reset();  // its bytes are no longer the list's
    notebooks.modify([&](std::vector<NotebookHead>& list) {
        auto it = std::find_if(list.begin(), list.end(), [&](const NotebookHead& n) { return n.id == id; });
        if (it != list.end()) {
            // Told to the observers as a save in place while they are called (a change of
            // its parent or number changes counts, so it is told as any other change).
            if (it->parent == head.parent && it->issue == head.issue)
                savedInPlace_ = SavedInPlace{id, size_t(it - list.begin()), told_ + 1};
            *it = std::move(head);
        } else {
            list.insert(list.begin(), std::move(head));
        }
    });
    savedInPlace_.reset();
}

std::optional<Notebook> Library::latest(const Uuid& id) {
    if (pending(id) || deleted_.count(id) || !head(id)) return notebook(id);
    follow(id);
    std::optional<Notebook> opened = takeFile(id, false);
    if (!opened) opened = takeLoaded(id);
    if (opened) versions(id)->begin(*opened);
    return opened;
}

std::optional<Notebook> Library::takeLoaded(const Uuid& id) {
    if (!loaded_ || loaded_->id != id) return notebook(id);
    Loaded kept = std::move(*loaded_);
    loaded_.reset();
    for (const NotebookHead& n : notebooks.get()) {
        if (n.id != id) continue;
        // Decoded from the very bytes the list holds, and clean: what decoding them gives.
        if (n.body && !n.body->whole && n.body->file == kept.file) return std::move(kept.notebook);
        break;
    }
    return notebook(id);
}

void Library::tellReplaced(const Uuid& id, std::shared_ptr<const Notebook> now, std::optional<Notebook> was,
                           Arrival arrival) {
    if (!was) return;
    replaced.set(Replaced{id, std::move(now), std::make_shared<const Notebook>(std::move(*was)), arrival.kind,
                          std::move(arrival.base)});
    replaced.set(std::nullopt);  // the copies go with the telling
}

void Library::cancelPending(const Uuid& id) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    it->second.timer.cancel();
    it->second.copy.reset();
    if (auto known = versions_.find(id); known != versions_.end()) known->second->began.reset();
}

void Library::save(const Notebook& notebook, bool now) {
    const Uuid id = notebook.id;
    if (deleted_.count(id)) return;  // a late save must not bring a deleted notebook back
    // A view saving its notebook (leaving it, closing it) over a file another program has
    // just changed takes that file's copy instead, keeping its own writing apart.
    if (now && held(id) && recheck(id)) return;
    // The version this run of saves begins from is one the file held (or was written with).
    const std::shared_ptr<KnownVersions>& known = versions(id);
    if (!known->begun())
        if (std::optional<Notebook> before = this->notebook(id)) known->begin(*before);
    // What its file holds (or is being written with) when a run of debounced saves begins.
    if (!now && !pending(id))
        if (std::optional<NotebookHead> before = head(id)) known->began = before->body;
    // The list and the write share one copy: it never changes once made.
    std::shared_ptr<const Notebook> copy = put(notebook);
    if (now) {
        cancelPending(id);
        write(std::move(copy));
        return;
    }
    Pending& p = pending_[id];
    p.timer.cancel();
    p.copy = std::move(copy);
    p.ticket = ++tickets_;
    // The timer holds no copy: a cancelled one, however long the scheduler keeps it, keeps
    // no notebook alive.
    std::weak_ptr<Library> weak = weak_from_this();
    p.timer = scheduler_->after(debounce, [weak, id, ticket = p.ticket] {
        if (auto self = weak.lock()) self->debounced(id, ticket);
    });
}

void Library::debounced(const Uuid& id, uint64_t ticket) {
    auto it = pending_.find(id);
    if (it == pending_.end() || it->second.ticket != ticket || !it->second.copy) return;  // replaced or cancelled
    if (recheck(id)) return;  // the file's copy taken, this one kept apart (takeFile)
    writePending(it->second);
}

void Library::writePending(Pending& p) {
    p.timer.cancel();
    if (p.copy)
        if (auto known = versions_.find(p.copy->id); known != versions_.end()) known->second->began.reset();
    write(std::move(p.copy));
    p.copy.reset();
}

void Library::remove(const Uuid& id) {
    std::set<Uuid> visiting;
    removeChain(id, visiting);
}

void Library::removeChain(const Uuid& id, std::set<Uuid>& visiting) {
    // A damaged file can make a notebook its own ancestor; each id is deleted once.
    if (!visiting.insert(id).second) return;
    std::vector<Uuid> children;
    for (const NotebookHead& n : notebooks.get())
        if (n.parent == id) children.push_back(n.id);
    for (const Uuid& child : children) removeChain(child, visiting);

    deleted_.insert(id);
    cancelPending(id);
    versions_.erase(id);
    landed(id);
    if (loaded_ && loaded_->id == id) loaded_.reset();
    notebooks.modify([&](std::vector<NotebookHead>& list) {
        std::erase_if(list, [&](const NotebookHead& n) { return n.id == id; });
    });
    if (!owner()) return;
    follow(id);
    writes_.remove(fileOf(id));
    // A stray holding its notes would bring it back at the next start; one changed since is
    // something else now, and stays.
    for (const Stray& stray : strays_[id])
        if (const auto now = Files::stamp(dir / stray.file); now && stray.stamp.sameFile(*now)) writes_.remove(dir / stray.file);
    strays_.erase(id);
    files_.erase(id);
    press_->forget(id);
}

void Library::sortByRecent() {
    notebooks.modify([](std::vector<NotebookHead>& list) {
        std::stable_sort(list.begin(), list.end(),
                         [](const NotebookHead& a, const NotebookHead& b) { return a.updated > b.updated; });
    });
}

void Library::dropWrites() {
    for (auto& [id, p] : pending_) p.timer.cancel();
    pending_.clear();
    writes_.restart();
    unsaved.set({});
}

void Library::handedOver() {
    handedOver_ = true;
    dropWrites();
}

Uuid Library::keepApart(Notebook copy) {
    const std::string bytes = NotebookFile::encode(copy);
    return keepApart(std::move(copy), bytes);
}

Uuid Library::keepApart(Notebook copy, std::string_view bytes, const std::string& why) {
    // Named by what it holds, as a copy taken in at a start is: the same copy kept apart again
    // (handed over a second time, or again at a later start, its first write having failed)
    // is the one kept before, never a second.
    const Uuid id = copyIdOf(copy.id, bytes);
    if (head(id) || deleted_.count(id)) return id;
    const std::string was = copy.title.empty() ? "Untitled" : copy.title;
    // Others get no more than the notebook's file allows them; the learner may always write it
    // (it may be kept because that file refused).
    copyModes_[id] = modeOf(fileOf(copy.id)) | 0600;
    copy.id = id;
    copy.title = copyTitle(copy.title);
    if (!copy.parent) copy.issue = nextIssue();
    if (log_)
        *log_ << "nolby: \u201C" << was << "\u201D " << (why.empty() ? "was changed in two places" : why)
              << ": one copy is kept as a notebook of its own, \u201C" << copy.title << "\u201D, "
              << NotebookFile::fileName(copy.id) << '\n';
    save(copy, true);
    return copy.id;
}

unsigned Library::modeOf(const std::filesystem::path& file) {
    const std::optional<Files::Stamp> stamp = Files::stamp(file);
    return stamp ? stamp->mode & 0666 : 0644;
}

std::string Library::copyTitle(const std::string& title) {
    static constexpr std::string_view mark = " (copy)";
    const std::string named = title.empty() ? "Untitled" : title;
    // A copy of a copy is still "a copy": the mark once.
    return named.ends_with(mark) ? named : named + std::string(mark);
}

bool Library::onDisk(const Uuid& id) const {
    if (deleted_.count(id)) return true;  // nothing of it is to be written any more
    return owner() && !handedOver_ && head(id) && !notOnDisk().count(id);
}

void Library::whenOnDisk(const Uuid& id, std::function<void()> then) {
    if (onDisk(id)) {
        then();
        return;
    }
    onDisk_.emplace(id, std::move(then));
}

void Library::landed(const Uuid& id) {
    if (!onDisk_.count(id) || !onDisk(id)) return;
    auto [from, to] = onDisk_.equal_range(id);
    std::vector<std::function<void()>> due;
    for (auto it = from; it != to; ++it) due.push_back(std::move(it->second));
    onDisk_.erase(from, to);
    for (auto& then : due) then();
}

bool Library::pending(const Uuid& id) const {
    auto it = pending_.find(id);
    return it != pending_.end() && it->second.copy;
}

std::map<Uuid, std::string> Library::notOnDisk() const {
    std::map<Uuid, std::string> out = unsaved.get();
    const std::string waiting = "it was not written yet";
    for (const auto& [id, p] : pending_)
        if (p.copy) out.emplace(id, waiting);
    for (const Uuid& id : writes_.waiting()) out.emplace(id, waiting);
    return out;
}

std::map<Uuid, std::string> Library::flush() {
    flushing_ = true;
    for (auto& [id, p] : pending_)
        if (p.copy && !recheck(id)) writePending(p);
    std::map<Uuid, std::string> failing;
    // A file that refused is kept elsewhere, and that copy written in turn (once: a copy's own
    // file is new, and refuses nothing that another round could mend).
    for (int round = 0; round < 2; ++round) {
        failing.clear();
        for (const auto& [id, trouble] : writes_.flush())
            if (!refused_.count(id)) failing[id] = trouble.reason;
        if (refused_.empty()) break;
        keepRefused();
    }
    flushing_ = false;
    return failing;
}

}  // namespace nolby
