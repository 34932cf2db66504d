// Loading the store: leftovers of interrupted writes removed, every notebook file read and
// decoded, damaged files reported, unnumbered issues numbered.
#include "library/Library.h"

#include "library/LibraryLoadFiles.h"
#include "notebook/DiskVersion.h"
#include "notebook/NotebookFile.h"
#include "platform/AtomicFile.h"
#include "platform/ContentDigest.h"
#include "platform/Files.h"

#include <algorithm>
#include <map>
#include <set>
#include <limits>
#include <numeric>
#include <ostream>
#include <system_error>
#include <utility>

namespace nolby {

// The same for the same file's bytes on every start, so a copy taken in once is known again,
// never taken in twice.
Uuid Library::copyIdOf(const Uuid& of, std::string_view bytes) {
    Uuid id;
    const std::string_view ofBytes(reinterpret_cast<const char*>(of.bytes.data()), of.bytes.size());
    for (uint64_t half = 0; half < 2; ++half) {
        ContentDigest digest(ofBytes.size() + bytes.size(), half + 1);
        digest.add(ofBytes);
        digest.add(bytes);
        const uint64_t bits = digest.finish();
        for (int i = 0; i < 8; ++i) id.bytes[size_t(half * 8 + i)] = uint8_t(bits >> (8 * i));
    }
    id.bytes[6] = uint8_t((id.bytes[6] & 0x0F) | 0x80);  // a version 8 (made, not drawn) UUID
    id.bytes[8] = uint8_t((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

namespace {

// The versions saves kept aside beside the files the links among `files` lead to, when those
// lie in another folder than `dir`; each once.
std::vector<std::filesystem::path> keptBesideLinks(const std::filesystem::path& dir,
                                                   const std::vector<std::filesystem::path>& files) {
    std::set<std::filesystem::path> out;
    for (const std::filesystem::path& file : files) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, error))) continue;
        const std::filesystem::path to = AtomicFile::resolved(file);
        const std::filesystem::path folder = to.parent_path();
        if (std::filesystem::equivalent(folder, dir, error)) continue;  // listed with the folder
        for (const std::string& name : Files::names(folder))
            if (keptFrom(name) == to.filename().string()) out.insert(folder / name);
    }
    return {out.begin(), out.end()};
}

// The learner's words for a file that could not be read.
std::string unreadReason(Files::Contents::Fault fault) {
    using Fault = Files::Contents::Fault;
    switch (fault) {
    case Fault::notRegular:
        return "it is not a file";
    case Fault::tooLarge:
        return "it is larger than a notebook file may be (" + std::to_string(NotebookFile::maxReadBytes >> 20) + " MB)";
    default:
        return "it may not be read";
    }
}

}  // namespace

void Library::load(std::optional<Uuid> keep) {
    loadNotes_.clear();
    files_.clear();
    strays_.clear();
    seen_.clear();
    missing_.clear();
    afterWrite_.clear();
    keptTakenIn_.clear();
    keptNoNotebook_.clear();
    loaded_.reset();
    std::vector<std::string> names;
    std::vector<std::filesystem::path> files;
    std::vector<std::string> keptNames;
    std::vector<std::filesystem::path> keptFiles;
    // A version kept aside, named by `name`.
    const auto addKept = [&](std::filesystem::path file, std::string name) {
        // A link another program had put in a notebook's place: never followed.
        if (std::optional<Files::Stamp> entry = Files::entryStamp(file); entry && entry->isLink()) {
            setAside(file, "is a link, kept as another program left it");
            return;
        }
        keptFiles.push_back(std::move(file));
        keptNames.push_back(std::move(name));
    };
    for (std::string& name : Files::names(dir, &unlisted_)) {
        std::filesystem::path file = dir / name;
        if (isKeptName(name)) {
            addKept(std::move(file), std::move(name));
            continue;
        }
        if (file.extension() != ".json") continue;
        files.push_back(std::move(file));
        names.push_back(std::move(name));
    }
    // What a save kept aside beside a file a link leads to lies in that file's folder, and what
    // a quit could not write anywhere in "Notebooks" in the "Unsaved" folder (keepUnwritten):
    // named by their whole paths.
    for (const std::filesystem::path& path : keptBesideLinks(dir, files)) {
        keptNames.push_back(path.string());
        keptFiles.push_back(path);
    }
    for (const std::string& name : Files::names(unsavedFolder()))
        if (isKeptName(name)) addKept(unsavedFolder() / name, (unsavedFolder() / name).string());
    // Read with the notebook files; never the holder of a notebook, only ever taken in as a copy.
    const size_t notebookFiles = files.size();
    files.insert(files.end(), keptFiles.begin(), keptFiles.end());
    names.insert(names.end(), keptNames.begin(), keptNames.end());
    std::vector<Read> read = reads(loadFiles(files, *scheduler_, keep), names, files, notebookFiles, loadNotes_);
    // A kept version that holds no notebook is told of once, then set aside.
    const std::set<std::string> kept(names.begin() + ptrdiff_t(notebookFiles), names.end());
    for (LoadNote& note : loadNotes_)
        if (note.kind == LoadNote::Kind::unread && kept.count(note.file)) note.setAside = setAside(dir / note.file, {});
    std::vector<NotebookHead> list;
    list.reserve(read.size());
    std::vector<std::shared_ptr<const Notebook>> copies = admit(read, list, loadNotes_);
    std::stable_sort(loadNotes_.begin(), loadNotes_.end(),
                     [](const LoadNote& a, const LoadNote& b) { return a.file < b.file; });
    if (unlisted_ && log_)
        *log_ << "nolby: cannot read the notebooks folder " << dir.string() << ": " << unlisted_.message() << '\n';
    for (const LoadNote& note : loadNotes_) report(note);

    std::stable_sort(list.begin(), list.end(),
                     [](const NotebookHead& a, const NotebookHead& b) { return a.updated > b.updated; });
    notebooks.set(std::move(list));
    // A store that only reads hands out no numbers and writes no copy: the folder's owner
    // does, once.
    if (!owner()) return;
    numberIssues();
    // Copies without a number were numbered, and so written; the others are written here.
    for (const auto& copy : copies)
        if (copy->parent || copy->issue) save(*copy, true);
    // A kept version taken in goes once its copy is on the disk: the copy holds it then.
    for (auto& [id, stray] : keptTakenIn_)
        whenOnDisk(id, [this, stray = stray] { dropKept(stray.file, stray.stamp); });
    keptTakenIn_.clear();
}

void Library::dropKept(const std::filesystem::path& file, const Files::Stamp& stamp) const {
    // Changed since (its content's size or time, or another file there): something else now.
    const std::optional<Files::Stamp> now = Files::stamp(file);
    if (!owner() || !now || !stamp.sameFile(*now)) return;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

bool Library::setAside(const std::filesystem::path& file, const std::string& why) const {
    if (!owner()) return false;
    const std::filesystem::path aside = dir.parent_path() / "Kept";
    std::error_code error;
    std::filesystem::create_directories(aside, error);
    const std::filesystem::path to = aside / file.filename();
    error = AtomicFile::renameNoReplace(file, to);
    if (log_ && !error && !why.empty())
        *log_ << "nolby: " << file.filename().string() << " " << why << "; it is moved to " << to.string() << '\n';
    else if (log_ && !error)
        *log_ << "nolby: " << file.filename().string() << " is moved to " << to.string() << '\n';
    return !error;
}

std::vector<Library::Read> Library::reads(std::vector<LoadedFile> loaded, const std::vector<std::string>& names,
                                          const std::vector<std::filesystem::path>& files, size_t notebookFiles,
                                          std::vector<LoadNote>& notes) {
    std::vector<Read> read;
    read.reserve(loaded.size());
    for (size_t i = 0; i < loaded.size(); ++i) {
        LoadedFile& one = loaded[i];
        const std::string& name = names[i];
        using Kind = LoadNote::Kind;
        if (!one.bytes || !one.head) {
            if (!one.bytes)
                notes.push_back({name, true, {Files::problem(one.fault, NotebookFile::maxReadBytes)}, std::nullopt,
                                 Kind::unread, unreadReason(one.fault)});
            else
                notes.push_back({name, true, std::move(one.decoded.issues), std::nullopt, Kind::unread, "it is damaged"});
            // Not read again while it stays as it is.
            if (std::optional<Files::Stamp> stamp = one.bytes ? one.stamp : Files::stamp(files[i])) seen_[name] = *stamp;
            continue;
        }
        auto body = std::make_shared<NotebookBody>();
        auto bytes = std::make_shared<const std::string>(std::move(*one.bytes));
        std::optional<Notebook> clean;
        if (one.decoded.issues.empty()) {
            // Clean: the bytes are all the store keeps, and decode back to this notebook.
            body->file = bytes;
            clean = std::move(one.decoded.notebook);
        } else {
            // Repaired: kept whole, as repaired (repairs may draw fresh ids, so decoding the
            // file again would not give this notebook back).
            body->whole = std::make_shared<const Notebook>(std::move(*one.decoded.notebook));
            notes.push_back({name, false, std::move(one.decoded.issues)});
        }
        NotebookHead head = std::move(*one.head);
        head.body = std::move(body);
        read.push_back({name, files[i], std::move(head), std::move(bytes), one.stamp, std::move(clean),
                        std::move(one.decoded.revision), i >= notebookFiles});
    }
    return read;
}

std::vector<std::shared_ptr<const Notebook>> Library::admit(std::vector<Read>& read, std::vector<NotebookHead>& list,
                                                            std::vector<LoadNote>& notes) {
    std::set<Uuid> listed;
    for (const NotebookHead& n : list) listed.insert(n.id);

    // A file whose notebook was taken in as a copy at an earlier start (the copy's file is
    // here) is that copy's stray whatever else the folder holds: never the holder of its id,
    // so a notebook deleted since does not come back through it.
    std::set<Uuid> here = listed;
    for (const Read& r : read) here.insert(r.head.id);
    std::map<size_t, Uuid> takenBefore;
    for (size_t i = 0; i < read.size(); ++i) {
        const Read& r = read[i];
        if (r.name == NotebookFile::fileName(r.head.id)) continue;
        if (const Uuid copy = copyIdOf(r.head.id, *r.bytes); copy != r.head.id && here.count(copy)) takenBefore[i] = copy;
    }

    // One notebook per id, whatever the folder holds: a notebook the list holds keeps its
    // file; otherwise the file named by the id holds it, else the first by name (a renamed
    // file, saved where it lies). Another file with that id (a file manager's copy, a sync
    // tool's conflicted copy) is a stray, taken up below.
    std::map<Uuid, size_t> holder;
    for (size_t i = 0; i < read.size(); ++i)
        if (!listed.count(read[i].head.id) && read[i].name == NotebookFile::fileName(read[i].head.id))
            holder[read[i].head.id] = i;
    for (size_t i = 0; i < read.size(); ++i)
        if (!listed.count(read[i].head.id) && !takenBefore.count(i) && !read[i].kept) holder.emplace(read[i].head.id, i);

    std::vector<size_t> strays;
    for (size_t i = 0; i < read.size(); ++i) {
        Read& r = read[i];
        if (auto before = takenBefore.find(i); before != takenBefore.end()) {
            if (r.kept) {  // its copy holds it
                dropKept(r.file, r.stamp);
                continue;
            }
            strays_[before->second].push_back({r.name, r.stamp});
            seen_[r.name] = r.stamp;
            notes.push_back({r.name, true, {"taken in before, as the notebook " + NotebookFile::fileName(before->second)},
                             before->second, LoadNote::Kind::takenBefore});
            continue;
        }
        // A notebook deleted in this run whose file came back from elsewhere (another machine
        // wrote it before it knew of the deletion) is listed again, as the next start lists
        // it: what was written there is not lost, and the shelf shows what the folder holds.
        // This run's own write, landing while it was deleted, is removed by that write itself.
        if (deleted_.count(r.head.id)) {
            if (!writes_.forget(r.file)) continue;  // still being written by this run: looked at again
            deleted_.erase(r.head.id);
            if (log_)
                *log_ << "nolby: notebook file " << r.name << " came back after its notebook was deleted; it is listed again"
                      << '\n';
        }
        if (auto held = holder.find(r.head.id); held == holder.end() || held->second != i) {
            strays.push_back(i);
            continue;
        }
        if (r.name != NotebookFile::fileName(r.head.id)) files_[r.head.id] = r.name;
        if (r.head.body->whole && owner()) writes_.keepOriginal(r.file, r.bytes);  // safely beside it first
        // The version a save of this notebook expects to replace, and a link in its place
        // now, the learner's: the only one written through.
        const std::shared_ptr<KnownVersions>& known = versions(r.head.id);
        DiskVersion version = DiskVersion::read(r.stamp, r.bytes);
        version.revision = std::move(r.revision);
        known->setDisk(std::move(version));
        const std::optional<Files::Stamp> entry = Files::entryStamp(r.file);
        known->setLearnersLink(entry && entry->isLink() ? std::optional(AtomicFile::resolved(r.file)) : std::nullopt);
        writes_.track(r.file, known);
        seen_.erase(r.name);
        if (r.clean) loaded_ = Loaded{r.head.id, r.head.body->file, std::move(*r.clean)};
        list.push_back(r.head);
    }
    return takeStrays(read, strays, holder, list, notes);
}

bool Library::sameNotes(Notebook a, const Notebook& b) {
    // When it was changed, and its number, are no notes.
    a.updated = b.updated;
    a.issue = b.issue;
    return NotebookFile::encode(a) == NotebookFile::encode(b);
}

std::vector<std::shared_ptr<const Notebook>> Library::takeStrays(const std::vector<Read>& read,
                                                                 const std::vector<size_t>& strays,
                                                                 const std::map<Uuid, size_t>& holder,
                                                                 std::vector<NotebookHead>& list,
                                                                 std::vector<LoadNote>& notes) {
    std::set<Uuid> ids;
    for (const NotebookHead& n : list) ids.insert(n.id);
    std::vector<std::shared_ptr<const Notebook>> copies;
    for (size_t i : strays) {
        const Read& r = read[i];
        // The holder of its id: a file read with it, or a notebook the list held already; none
        // for a kept version whose notebook's file is gone since.
        std::optional<NotebookHead> held;
        std::string heldName;
        const std::string* heldBytes = nullptr;
        if (auto h = holder.find(r.head.id); h != holder.end()) {
            held = read[h->second].head;
            heldName = read[h->second].name;
            heldBytes = read[h->second].bytes.get();
        } else if (auto in = std::find_if(list.begin(), list.end(), [&](const NotebookHead& n) { return n.id == r.head.id; });
                   in != list.end()) {
            held = *in;
            heldName = fileOf(held->id).filename().string();
            if (held->body && held->body->file) heldBytes = held->body->file.get();
        }
        const Uuid copy = copyIdOf(r.head.id, *r.bytes);
        const Stray stray{r.name, r.stamp};
        using Kind = LoadNote::Kind;
        auto skip = [&](const Uuid& kin, std::string why, Kind kind) {
            if (r.kept) {  // held by a notebook: nothing of it is lost
                dropKept(r.file, r.stamp);
                if (kind == Kind::takenBefore) return;
            }
            strays_[kin].push_back(stray);
            seen_[r.name] = r.stamp;
            notes.push_back({r.name, true, {std::move(why)}, std::nullopt, kind});
            if (kind == Kind::takenBefore) notes.back().copiedAs = kin;
        };
        if (ids.count(copy)) {  // one more file with these very bytes
            skip(copy, "taken in before, as the notebook " + NotebookFile::fileName(copy), Kind::takenBefore);
            continue;
        }
        std::optional<Notebook> mine = whole(r.head), theirs = held ? whole(*held) : std::nullopt;
        if (held && ((heldBytes && *r.bytes == *heldBytes) || (mine && theirs && sameNotes(*mine, *theirs)))) {
            skip(r.head.id, "a copy of " + heldName + ", with the same notes", Kind::sameNotes);
            continue;
        }
        if (!mine) {  // out of memory decoding it again: left for the next start
            notes.push_back({r.name, true, {"cannot be read"}, std::nullopt, Kind::unread,
                             "there was not enough memory to read it"});
            continue;
        }
        // Other notes under a taken id: a notebook of its own, so every note stays in reach.
        // The file itself is left as it is; the copy is written to a file of its own, its
        // title saying what it is beside the notebook it copies.
        // A number of its own, never its notebook's (two issues would share one): the next
        // free one, as the folder's owner numbers any notebook without one. Machines that list
        // the same notebooks give it the same; and once its file is written, any other machine
        // finds the copy there and takes the stray in no more.
        mine->id = copy;
        mine->title = copyTitle(mine->title);
        if (!mine->parent) mine->issue.reset();
        copyModes_[copy] = modeOf(r.file) & (held ? modeOf(dir / heldName) : 0666);
        auto whole = std::make_shared<const Notebook>(std::move(*mine));
        NotebookHead head(*whole);
        head.body = std::make_shared<const NotebookBody>(NotebookBody{whole, nullptr});
        list.push_back(std::move(head));
        ids.insert(copy);
        if (r.kept) keptTakenIn_.emplace_back(copy, Stray{r.file.string(), r.stamp});
        else strays_[copy].push_back(stray);
        seen_[r.name] = r.stamp;
        copies.push_back(std::move(whole));
        const std::string what = held ? "holds the notebook of " + heldName + " with other notes"
                                      : "holds a notebook no notebook file holds";
        notes.push_back({r.name, false,
                         {what + ": taken in as a copy, " + NotebookFile::fileName(copy) + "; " + r.name +
                          " is left as it is"},
                         copy, Kind::takenIn});
    }
    return copies;
}

void Library::clearTemporaries(const std::filesystem::path& dataFolder) const {
    for (const std::filesystem::path& folder : {dir, sketches, dataFolder / "Covers"})
        for (const std::string& name : Files::names(folder)) {
            if (folder == dir && !AtomicFile::replacedOf(name).empty()) {
                keepCutShort(name);
                continue;
            }
            if (!AtomicFile::isTemporary(name)) continue;
            // A write that never reached its rename: the file it was to replace is whole.
            std::error_code ignored;
            std::filesystem::remove(folder / name, ignored);
        }
}

void Library::keepCutShort(const std::string& name) const {
    // A save that ended between putting its file in place and looking at the one it replaced
    // left that one beside it (AtomicFile::Guard): the version that save knew there (its name
    // carries that version's digest), what the file holds now, or nothing, goes; anything else
    // is kept as a changed version is, to be taken in as a notebook of its own.
    const std::filesystem::path from = dir / name, target = dir / AtomicFile::replacedOf(name);
    const std::optional<Files::Stamp> entry = Files::entryStamp(from);
    if (!entry) return;
    if (!entry->isLink()) {
        Files::Contents contents = Files::read(from, NotebookFile::maxReadBytes);
        const std::optional<uint64_t> known = AtomicFile::replacedDigest(name);
        if (contents.bytes && (contents.bytes->empty() || (known && ContentDigest::of(*contents.bytes) == *known) ||
                               Files::read(target, NotebookFile::maxReadBytes).bytes == contents.bytes)) {
            std::error_code ignored;
            std::filesystem::remove(from, ignored);
            return;
        }
    }
    std::error_code ignored;
    keepAside(from, target, ignored);  // else left where it is, looked at again next start
}

void Library::numberIssues() {
    int64_t next = nextIssue();
    const std::vector<NotebookHead>& list = notebooks.get();
    // Oldest first by creation; indices, so the notebooks themselves are not copied.
    std::vector<size_t> order(list.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return list[a].created < list[b].created; });
    std::vector<Notebook> numbered;
    for (size_t i : order) {
        if (list[i].issue || list[i].parent) continue;
        std::optional<Notebook> whole = Library::whole(list[i]);
        if (!whole) continue;  // its file could not be decoded again (out of memory): numbered next start
        Notebook n = std::move(*whole);
        n.issue = next;
        if (next < std::numeric_limits<int64_t>::max()) ++next;
        numbered.push_back(std::move(n));
    }
    for (const Notebook& n : numbered) save(n, true);
}

void Library::report(const LoadNote& note) const {
    // A copy taken in was told of when it was: a later start says nothing more of its file.
    if (!log_ || note.kind == LoadNote::Kind::takenBefore) return;
    std::ostream& out = *log_;
    if (note.kind == LoadNote::Kind::takenIn) {
        for (const std::string& issue : note.issues) out << "nolby: notebook file " << note.file << " " << issue << '\n';
        return;
    }
    if (note.skipped) {
        out << "nolby: skipped notebook file " << note.file;
        for (size_t i = 0; i < note.issues.size(); ++i) out << (i ? "; " : ": ") << note.issues[i];
        out << '\n';
        return;
    }
    for (const std::string& issue : note.issues) out << "nolby: repaired notebook file " << note.file << ": " << issue << '\n';
}

std::optional<std::string> Library::unreadText() const {
    if (unlisted_) {
        std::string why = "it may not be read";
        if (unlisted_ == std::errc::no_such_file_or_directory) why = "it is missing";
        else if (unlisted_ == std::errc::not_a_directory) why = "it is not a folder";
        else if (unlisted_ != std::errc::permission_denied && unlisted_ != std::errc::operation_not_permitted)
            why = Files::problem(unlisted_);
        return "Couldn't read your Notebooks folder: " + why + ". Nothing in it was changed.";
    }
    std::vector<const LoadNote*> unread;
    for (const LoadNote& note : loadNotes_)
        if (note.kind == LoadNote::Kind::unread) unread.push_back(&note);
    if (unread.empty()) return std::nullopt;
    // Named by its name alone, wherever it lies (beside a file a link leads to).
    std::string what = "the notebook file \u201C" + std::filesystem::path(unread[0]->file).filename().string() + "\u201D";
    const size_t moved = size_t(std::count_if(unread.begin(), unread.end(), [](const LoadNote* n) { return n->setAside; }));
    if (unread.size() == 1)
        return "Couldn't read " + what + ": " + unread[0]->reason + (moved ? ". It is moved to the Kept folder." : ". It is kept as it is.");
    const size_t others = unread.size() - 1;
    const std::string where = moved == unread.size() ? ". They are moved to the Kept folder."
                              : moved                ? ". Some are moved to the Kept folder, the others kept as they are."
                                                     : ". They are kept as they are.";
    return "Couldn't read " + what + " and " + std::to_string(others) + (others == 1 ? " other" : " others") + ": " +
           unread[0]->reason + where;
}

}  // namespace nolby
