// The store following its folder while it runs: notebook files another program added,
// replaced, rewrote or removed, found by their stamps and taken as a load takes them.
#include "library/Library.h"

#include "library/LibraryLoadFiles.h"
#include "notebook/NotebookFile.h"
#include "platform/Files.h"

#include <algorithm>
#include <iterator>
#include <ostream>
#include <utility>

namespace nolby {

Subscription Library::hold(const Uuid& id) {
    // Lets go of the notebook when the view does; a store already gone has nothing to forget.
    struct Holding {
        std::weak_ptr<Library> library;
        Uuid id;
        ~Holding() {
            if (std::shared_ptr<Library> store = library.lock())
                if (auto it = store->held_.find(id); it != store->held_.end() && --it->second <= 0)
                    store->held_.erase(it);
        }
    };
    ++held_[id];
    return Subscription(std::shared_ptr<Holding>(new Holding{weak_from_this(), id}));
}

std::optional<Notebook> Library::takeFile(const Uuid& id, bool overWaiting) {
    const bool waiting = pending(id);
    if (waiting && !overWaiting) return std::nullopt;
    const std::filesystem::path file = fileOf(id);
    // What the file held as this run last knew it, the version any writing of this run began
    // from: a view finds what the learner wrote there by comparing with it.
    const std::shared_ptr<KnownVersions> known = versions(id);
    std::shared_ptr<const NotebookBody> base;
    if (waiting) base = known->began;
    else if (std::optional<NotebookHead> before = head(id)) base = before->body;
    std::optional<Notebook> taken;
    std::optional<Revision> revision;
    std::shared_ptr<const std::string> read;
    const bool took = writes_.reread(file, [&](const std::shared_ptr<const std::string>& bytes) {
        NotebookFile::Decoded decoded = NotebookFile::decode(*bytes);
        // Another notebook in its place, or no notebook at all: not this one's newer copy.
        if (!decoded.notebook || decoded.notebook->id != id) return false;
        NotebookHead head(*decoded.notebook);
        auto body = std::make_shared<NotebookBody>();
        if (decoded.issues.empty()) {
            body->file = bytes;
        } else {
            body->whole = std::make_shared<const Notebook>(*decoded.notebook);
            if (owner()) writes_.keepOriginal(file, bytes);
        }
        head.body = std::move(body);
        put(std::move(head));
        taken = std::move(decoded.notebook);
        revision = std::move(decoded.revision);
        read = bytes;
        return true;
    });
    if (!took) return std::nullopt;
    // Where a fresh start would show it: by its date, as the file now has it.
    sortByRecent();
    // The copy a waiting save was to write: given up for the file's, its writing kept below.
    std::shared_ptr<const Notebook> ours;
    if (waiting) {
        ours = pending_[id].copy;
        cancelPending(id);
    }
    // This run's writing is merged with it: a view's, a waiting save's, or what this run wrote
    // or opened since the version it was made from (a sync tool may bring a copy made from an
    // earlier write of a run of them). A notebook this run never touched just takes it.
    const bool merged = held(id) || ours || known->begun();
    const VersionTrail::Version* latest = known->trail().latest();
    const std::shared_ptr<const NotebookPrint> newest = latest ? latest->print : nullptr;
    known->readAs(revision);
    Arrival arrival = known->arrived(*taken, std::move(revision), *read, merged);
    if (!merged) return taken;
    // Made from the newest version this run knew, with nothing of this run waiting: all there is.
    if (!held(id) && !ours && arrival.kind == Arrival::Kind::descends && newest && arrival.base == newest)
        return taken;
    std::optional<Notebook> was = base ? whole(*base) : std::nullopt;
    if (held(id)) {
        // The view merges its writing in, or keeps what its notebook holds beyond `was`
        // (nothing known: all of it).
        tellReplaced(id, std::make_shared<const Notebook>(*taken), was ? std::move(was) : std::optional(Notebook{}),
                     std::move(arrival));
    } else if (ours || was) {
        keepWaiting(*taken, ours ? *ours : *was, was, arrival);
    }
    return taken;
}

bool Library::takeKept(const Uuid& id, const NotebookWrites::Kept& kept) {
    if (!held(id) || deleted_.count(id) || !head(id)) return false;
    // Only over what this run wrote: a file changed again since holds a newer version, taken
    // as any change of the file is (recheck), this one left kept aside.
    const std::filesystem::path file = fileOf(id);
    const std::shared_ptr<KnownVersions> known = versions(id);
    const std::optional<DiskVersion> onDisk = known->disk();
    if (!writes_.written(file) || !onDisk || !onDisk->isAt(file)) return false;
    const std::filesystem::path at = dir / kept.file;  // a whole path stays whole
    // Never through a link: one another program put in the file's place is kept as it is (and
    // its stamp, the link's own, is never that of what it leads to).
    Files::Contents contents = Files::read(at, NotebookFile::maxReadBytes);
    if (!contents.bytes || !kept.stamp.sameFile(contents.stamp) || kept.stamp.isLink()) return false;
    NotebookFile::Decoded decoded = NotebookFile::decode(*contents.bytes);
    if (!decoded.notebook || decoded.notebook->id != id) return false;
    // The view holds this run's newest writing, a save still waiting included: it keeps it
    // apart, all of it, since the file never held the version it began from.
    cancelPending(id);
    std::shared_ptr<const Notebook> theirs = put(*decoded.notebook);
    // Made from a version this run knew, it is merged with that writing.
    Arrival arrival = known->arrived(*theirs, std::move(decoded.revision), *contents.bytes, true);
    write(theirs);
    tellReplaced(id, theirs, Notebook{}, std::move(arrival));
    if (log_) *log_ << "nolby: the version kept as " << kept.file << " is shown and saved as its notebook" << '\n';
    // Its notes are in the notebook's file then: nothing is left to take in at a start.
    whenOnDisk(id, [this, id, at, kept] {
        if (std::optional<Files::Stamp> now = Files::stamp(at); now && kept.stamp.sameFile(*now)) {
            std::error_code ignored;
            std::filesystem::remove(at, ignored);
        }
        if (auto it = strays_.find(id); it != strays_.end())
            std::erase_if(it->second, [&](const Stray& s) { return s.file == kept.file; });
    });
    return true;
}

namespace {

// What a version a save kept aside holds now: the id of the notebook in it (none when it holds
// none), and the stamp it was read with (`was` when it cannot be read).
std::pair<std::optional<Uuid>, Files::Stamp> readKept(const std::filesystem::path& at, const Files::Stamp& was) {
    const Files::Contents contents = Files::read(at, NotebookFile::maxReadBytes);
    if (!contents.bytes) return {std::nullopt, was};
    std::optional<Notebook> notebook = NotebookFile::decode(*contents.bytes).notebook;
    return {notebook ? std::optional(notebook->id) : std::nullopt, contents.stamp};
}

}  // namespace

void Library::lookAtKept(const Uuid& id, const NotebookWrites::Kept& kept, bool again) {
    // A link another program put in the file's place is kept as it is, never read through:
    // what it leads to is no version of this notebook's file.
    if (kept.stamp.isLink()) {
        keptAside.modify([&](std::vector<KeptAside>& list) { list.push_back({id, kept.file}); });
        return;
    }
    const std::filesystem::path at = dir / kept.file;  // a whole path stays whole
    // Read off the main thread, as it may be as large as a notebook file; but here at a quit,
    // whose main loop never comes back.
    if (flushing_) {
        const auto [holds, stamp] = readKept(at, kept.stamp);
        keptRead(id, {kept.file, stamp}, holds, again);
        return;
    }
    std::weak_ptr<Library> weak = weak_from_this();
    // Held weakly: a task still queued when the app ends must not keep its queue alive.
    std::weak_ptr<Scheduler> weakScheduler = scheduler_;
    scheduler_->background([weak, weakScheduler, id, kept, at, again] {
        std::shared_ptr<Scheduler> scheduler = weakScheduler.lock();
        if (!scheduler) return;
        auto [holds, stamp] = readKept(at, kept.stamp);
        scheduler->post([weak, id, read = NotebookWrites::Kept{kept.file, stamp}, holds = std::move(holds), again] {
            if (std::shared_ptr<Library> self = weak.lock()) self->keptRead(id, read, holds, again);
        });
    });
}

void Library::keptRead(const Uuid& id, const NotebookWrites::Kept& kept, const std::optional<Uuid>& holds, bool again) {
    if (deleted_.count(id)) return;
    if (!holds) {
        // A writer that cut the file short to write it again (a slow copy, a shell's `>`) may
        // still be writing it: looked at again whenever it changes while this runs.
        keptNoNotebook_[kept.file] = {id, kept.stamp};
        if (again) return;  // told already
        const std::optional<NotebookHead> n = head(id);
        const std::string title = n && !n->title.empty() ? n->title : "Untitled";
        keptAside.modify([&](std::vector<KeptAside>& list) { list.push_back({id, kept.file, noNotebookText(title)}); });
        return;
    }
    // Finished as a version of the notebook: it goes with it, should that be deleted.
    if (again && *holds == id)
        for (Stray& stray : strays_[id])
            if (stray.file == kept.file) stray.stamp = kept.stamp;
    if (!held(id)) {
        keptAside.modify([&](std::vector<KeptAside>& list) { list.push_back({id, kept.file}); });
        return;
    }
    // A notebook shown takes it as it takes its file's newer copy, once the write's report is
    // done with; at a quit the main loop never comes back to it, and the next start takes the
    // kept file in.
    std::weak_ptr<Library> weak = weak_from_this();
    scheduler_->post([weak, id, kept] {
        std::shared_ptr<Library> self = weak.lock();
        if (!self || self->takeKept(id, kept)) return;
        self->keptAside.modify([&](std::vector<KeptAside>& list) { list.push_back({id, kept.file}); });
    });
}

void Library::lookAgainAtKept() {
    for (auto it = keptNoNotebook_.begin(); it != keptNoNotebook_.end();) {
        const std::optional<Files::Stamp> now = Files::stamp(dir / it->first);
        if (now && *now == it->second.stamp) {
            ++it;
            continue;
        }
        const NotebookWrites::Kept kept{it->first, it->second.stamp};
        const Uuid id = it->second.id;
        it = keptNoNotebook_.erase(it);
        if (now && !deleted_.count(id)) lookAtKept(id, kept, true);
    }
}

void Library::rescan() {
    // A store handed over, or whose folder another writes, waits for that to settle.
    if (handedOver_ || folder.get() != Folder::ours) return;
    std::error_code unlisted;
    std::set<std::string> names;
    for (std::string& name : Files::names(dir, &unlisted))
        if (std::filesystem::path(name).extension() == ".json") names.insert(std::move(name));
    // What cannot be listed (a folder gone, refused, a hiccup of a network disk) tells
    // nothing of what was removed.
    if (unlisted) return;
    lookAgainAtKept();

    // The notebooks' own files: read again where changed, let go where removed.
    std::vector<Uuid> ids;
    ids.reserve(notebooks->size());
    for (const NotebookHead& n : notebooks.get()) ids.push_back(n.id);
    for (const Uuid& id : ids) {
        if (deleted_.count(id)) continue;
        if (names.count(fileOf(id).filename().string())) recheck(id);
        else fileGone(id);
    }

    // Every other file: read only when new, or changed since this run last read it.
    std::set<std::string> own;
    for (const NotebookHead& n : notebooks.get()) own.insert(fileOf(n.id).filename().string());
    std::erase_if(seen_, [&](const auto& entry) { return !names.count(entry.first); });
    std::vector<std::string> fresh;
    std::vector<std::filesystem::path> files;
    for (const std::string& name : names) {
        if (own.count(name)) continue;
        const std::optional<Files::Stamp> stamp = Files::stamp(dir / name);
        if (!stamp) continue;
        if (auto seen = seen_.find(name); seen != seen_.end() && seen->second == *stamp) continue;
        fresh.push_back(name);
        files.push_back(dir / name);
    }
    if (fresh.empty()) return;
    std::vector<LoadNote> notes;
    std::vector<Read> read = reads(loadFiles(files, *scheduler_), fresh, files, files.size(), notes);
    std::vector<NotebookHead> list = notebooks.get();
    const size_t before = list.size();
    std::vector<std::shared_ptr<const Notebook>> copies = admit(read, list, notes);
    for (const LoadNote& note : notes) report(note);
    if (list.size() > before) {
        notebooks.modify([&](std::vector<NotebookHead>& now) {
            now.insert(now.begin(), std::make_move_iterator(list.begin() + ptrdiff_t(before)),
                       std::make_move_iterator(list.end()));
        });
        // Where a fresh start would show them: by their dates.
        sortByRecent();
    }
    if (!owner()) return;
    numberIssues();
    for (const auto& copy : copies)
        if (copy->parent || copy->issue) save(*copy, true);
}

bool Library::recheck(const Uuid& id) {
    const std::filesystem::path file = fileOf(id);
    const std::optional<Files::Stamp> now = Files::stamp(file);
    if (!now) return false;
    missing_.erase(id);
    const std::shared_ptr<KnownVersions> known = versions(id);
    // Its content tells when the stamp cannot (a change within one step of a coarse clock).
    if (!known->disk() || known->judge(*now) == KnownVersions::Seen::known) return false;
    if (!writes_.written(file)) {
        // This run's write is under way: whatever the file holds once it ends is looked at
        // then. (A write that keeps failing meets the changed file itself when it lands.)
        if (!unsaved->count(id)) afterWrite_.insert(id);
        return false;
    }
    if (takeFile(id, true)) return true;
    // The same notes under a new stamp (the version known takes it), or no newer copy of this
    // notebook (another's, or damaged): not read again while it stays so.
    known->noNewer(*now);
    return false;
}

void Library::fileGone(const Uuid& id) {
    follow(id);  // renamed: its saves go to the new name, and what it holds there is looked at
    const std::filesystem::path file = fileOf(id);
    const std::string name = file.filename().string();
    if (Files::stamp(file)) {
        recheck(id);
        return;
    }
    // Never on the disk as this run knows it (a new notebook, its first write still to come).
    if (!versions(id)->disk()) return;
    // Shown in a view, or with a copy of this run still to be written: the learner's notebook
    // does not vanish under them; its next save writes the file again.
    if (held(id) || pending(id) || !writes_.written(file)) {
        if (missing_.insert(id).second && log_)
            *log_ << "nolby: notebook file " << name << " was removed while the notebook was open; it is written again at its next save" << '\n';
        return;
    }
    if (loaded_ && loaded_->id == id) loaded_.reset();
    notebooks.modify([&](std::vector<NotebookHead>& list) {
        std::erase_if(list, [&](const NotebookHead& n) { return n.id == id; });
    });
    files_.erase(id);
    missing_.erase(id);
    if (log_) *log_ << "nolby: notebook file " << name << " was removed; its notebook is no longer listed" << '\n';
}

}  // namespace nolby
