#pragma once
// The store of every notebook: it loads the notebook files at start, keeps the list the
// shelf, the windows and the tutor read, hands out issue numbers, creates and deletes
// notebooks, and writes each notebook back to its file, debounced so that a burst of
// edits costs one write. Lives on the main thread; encoding and writing run in the
// background.
//
// A notebook, once deleted, stays deleted for the rest of the run: its waiting save is
// dropped, a write already running does not put its file back, and later saves of its id
// (a late painting, a closing window) are ignored.
//
// One process at a time changes a data folder: the store that holds the folder's lock
// (FolderLock). Only that store numbers issues, writes, deletes and clears away what
// interrupted writes left; a store on a folder another process holds only reads it, so it
// never removes a live writer's temporary or hands out a number twice.
//
// A save that cannot be written is never dropped: the notebook is listed in `unsaved` with
// why, its newest copy waits and is tried again (see NotebookWrites), and its old file stays
// whole.
//
// The folder may change underneath (a sync tool, another machine's copy, another program):
// a notebook whose file changed since this run read or wrote it is read again before it is
// opened (latest), and a save never replaces such a file, whenever it came, without keeping
// it beside it (listed in `keptAside` for the learner to be told, and named on the log). What
// is kept so is taken in at the next start as a notebook of its own (load). While it runs,
// the application tells the store of every change of the folder (rescan): files added,
// replaced or removed are taken as a load would take them, and a notebook shown in a view
// takes its file's newer copy (replaced), also one a save met and kept aside.
//
// Memory and the main thread: the list holds heads (NotebookHead), never pages, so reading
// it, or handing it to the shelf, copies no page. A notebook loaded from a clean file is kept
// as the file's bytes and decoded when asked for by id (the same notebook each time: a clean
// file decodes alike); one this run saved, or whose file needed repairs, is kept whole. So
// the store takes about the size of its files, and a save costs one copy of the notebook.
// The one notebook a start is asked to open is the exception: load keeps what it decoded of
// its file until it is opened, so a large notebook is not decoded twice on the way to its
// first frame.

#include "notebook/KnownVersions.h"
#include "notebook/Notebook.h"
#include "notebook/NotebookHead.h"
#include "notebook/NotebookWrites.h"
#include "notebook/VersionTrail.h"
#include "platform/FolderLock.h"
#include "platform/Image.h"
#include "platform/Observed.h"
#include "platform/Scheduler.h"
#include "press/Press.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace nolby {

struct LoadedFile;

class Library : public std::enable_shared_from_this<Library> {
public:
    // Seconds a debounced save waits for the next change before it writes.
    static constexpr double debounce = 0.6;

    // What loading made of one file it could not take as it was.
    struct LoadNote {
        enum class Kind {
            repaired,     // loaded after repairs
            unread,       // could not be read or decoded: skipped, left as it is
            sameNotes,    // a copy of the file holding its id, with the same notes: skipped
            takenIn,      // holds the id of another with other notes: taken in as a copy now
            takenBefore,  // its copy was taken in at an earlier start: skipped without a word
        };
        std::string file;                 // the file's name in the "Notebooks" folder
        bool skipped = false;             // true: not loaded; false: loaded after repairs, or taken in
        std::vector<std::string> issues;  // why, or what was repaired
        // The copy its notebook is taken in as (now, or at an earlier start), the file itself
        // left as it is.
        std::optional<Uuid> copiedAs{};
        Kind kind = Kind::repaired;
        std::string reason{};  // unread: why, in the learner's words ("it is damaged")
        bool setAside = false;  // unread, and moved to the data folder's "Kept" folder
        bool operator==(const LoadNote&) const = default;
    };

    // A store on `dataFolder`: makes its "Notebooks" and "Sketches" folders (failures
    // ignored), takes the folder's lock (or keeps `lock`, the caller's lock on it), clears
    // away what interrupted writes left when it holds the folder, and loads. Deleting a
    // notebook tells `press` (a press on the same data folder when none is given). Skipped
    // and repaired files are reported on `log` (none: silent). `opening`: the notebook about
    // to be opened, kept as loaded for its first latest().
    static std::shared_ptr<Library> make(const std::filesystem::path& dataFolder,
                                         std::shared_ptr<Scheduler> scheduler,
                                         std::shared_ptr<Press> press = nullptr,
                                         std::ostream* log = defaultLog(),
                                         std::shared_ptr<FolderLock> lock = nullptr,
                                         std::optional<Uuid> opening = std::nullopt);

    // The application hands its scheduler, the lock it holds on the data folder, and the
    // notebook this start opens (when it names one by id), over once at start, before the
    // first shared().
    static void configure(std::shared_ptr<Scheduler> scheduler, std::shared_ptr<FolderLock> lock = nullptr,
                          std::optional<Uuid> opening = std::nullopt);
    // The application's store on the process's data folder, made on first use.
    static const std::shared_ptr<Library>& shared();

    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Every notebook's head, issues and deep dives together; after load() the most recently
    // updated first. set() tells the observers only when the (id, updated) pairs differ.
    Observed<std::vector<NotebookHead>> notebooks;
    const std::filesystem::path dir;       // "Notebooks" in the data folder
    const std::filesystem::path sketches;  // "Sketches" in the data folder

    // A notebook saved again in its place in the list, with the same parent and issue number.
    struct SavedInPlace {
        Uuid id;
        size_t index = 0;  // its place in `notebooks`
        uint64_t telling = 0;
    };
    // While `notebooks` tells its observers of such a save, which one it was; none while it
    // tells of any other change. An observer that keeps what it read of the list can then
    // take just that head: nothing else in the list moved, and no count changed.
    std::optional<SavedInPlace> savedInPlace() const {
        return savedInPlace_ && savedInPlace_->telling == told_ ? savedInPlace_ : std::nullopt;
    }

    // Whether this store may change its folder (it holds the folder's lock). A store that
    // may not reads what is there and changes its list in memory only.
    bool owner() const { return lock_->owns(); }

    // Two stores that found no lock at their start (a read-only disk) both mean to write the
    // folder; once it takes writes, the first to claim it does. The other's saves then wait
    // (`elsewhere`, and `unsaved` says why): its notebooks are to be handed over to the one
    // writing (unwritten(), then handedOver()). A store that holds the folder without having
    // held it at its start (the first to claim it, or the other once the first has ended:
    // `returned`) writes nothing until reload() has read the folder again and taken in what
    // this store still had: another may have written it meanwhile.
    enum class Folder { ours, elsewhere, returned };
    Observed<Folder> folder{Folder::ours};

    // A copy of a notebook that is not on the disk, with the digest of the file content it was
    // made from (none: unknown), as one store hands it to another.
    struct Unwritten {
        Notebook copy;
        std::optional<uint64_t> base;
    };
    // Every notebook whose newest copy is not on the disk.
    std::vector<Unwritten> unwritten();
    // Those were handed over: this store writes nothing from now on, and nothing is unsaved.
    void handedOver();
    // Reads the folder again (`returned`: this store holds it now) and takes in what this
    // store had not written (takeIn); the id each such notebook is kept under.
    std::map<Uuid, Uuid> reload();
    // A notebook from elsewhere (another store's copy, made from the file content whose
    // digest is `base`): stored under its id when that is free, or when this store's
    // notebook of that id is the one it was made from and has not changed since, on the disk
    // or as this store holds it now (then it replaces this store's: see `replaced`); stored
    // as it is when it holds exactly this
    // store's; otherwise kept apart (keepApart), so no note of either is lost. The id it is
    // kept under.
    Uuid takeIn(Notebook copy, std::optional<uint64_t> base);
    // A copy of a notebook kept as a notebook of its own: an id of its own (made from what it
    // holds, so the same copy kept apart twice is one notebook), a new issue number for an
    // issue, its title marked as a copy ("Tides (copy)"), written at once. Its id.
    Uuid keepApart(Notebook copy);
    // The title a copy is given.
    static std::string copyTitle(const std::string& title);

    // A notebook this store holds was replaced under its id by a newer copy from elsewhere
    // (taken in from another store, or its file read again): a model holding the older copy
    // must take the newer one, or a later save of the older would write over it. Told once
    // for each replacement, with what was held before; none between tellings.
    //
    // A copy read from the notebook's file comes with what it is to the versions of that
    // file this run read or wrote (VersionTrail): made from one of them (`base`, so a model
    // can merge its writing with it), one of the older put back, or unrelated to any (also
    // a copy from elsewhere than the file).
    struct Replaced {
        Uuid id;
        std::shared_ptr<const Notebook> now, was;
        VersionTrail::Arrival::Kind arrival = VersionTrail::Arrival::Kind::unrelated;
        std::shared_ptr<const NotebookPrint> base{};  // for `descends`
        bool operator==(const Replaced& o) const { return id == o.id && now == o.now && was == o.was; }
    };
    Observed<std::optional<Replaced>> replaced;
    // Where the ids of the revisions this store writes (Revision) come from: random by default;
    // tests make them repeatable.
    void revisionIds(std::function<Uuid()> ids) { *revisionIds_ = std::move(ids); }

    // The notebooks whose newest copy is not on the disk, each with why ("the disk is
    // full"); empty while every file holds its notebook's latest copy.
    Observed<std::map<Uuid, std::string>> unsaved;
    // What the learner is told of one: "Couldn't save “<title>”: <reason>. Your writing is
    // kept open; saving again…", with "“<title>” and 2 other notebooks" when `others` fail too.
    static std::string unsavedText(const std::string& title, const std::string& reason, size_t others = 0);
    // Tries every unsaved notebook again now (the learner asked).
    void retrySaves();

    // A notebook file something else had changed, kept beside the notebook's file under
    // `file` (a name in the "Notebooks" folder, or a whole path beside the file a link there
    // leads to) before the notebook was saved over it.
    struct KeptAside {
        Uuid id;
        std::string file;
        std::string text{};  // what the learner is told, when it is not keptText()'s
        bool operator==(const KeptAside&) const = default;
    };
    // Those not yet told to the learner, oldest first; whoever tells one takes it (told()).
    Observed<std::vector<KeptAside>> keptAside;
    void told(const KeptAside& kept);
    // What the learner is told of one: "“<title>” had changed on the disk: that copy is kept
    // beside it". (The log names the file.)
    static std::string keptText(const std::string& title);
    // ... and of one that holds no notebook: "“<title>” had been replaced on the disk by a file
    // that holds no notebook: it is kept beside it, and moved to the Kept folder at the next
    // start if it holds none by then". (A writer may still be writing it: while this runs, one
    // that comes to hold a notebook is told and taken as any kept version holding one.)
    static std::string noNotebookText(const std::string& title);
    // A notebook whose own file refuses writing (made read-only, or something that is not a
    // file put in its place by another program) while its folder takes files is never held in
    // memory only: its newest copy is kept at once as a notebook of its own ("Tides (copy)",
    // keepApart), the notebook itself goes back to what its file holds (as a fresh start shows
    // it), and a view that showed it goes on in the copy (`moved`), where its later saves
    // land. Told once, for the copy (keptAside, with keptElsewhereText()).
    struct Moved {
        Uuid from, to;
        bool operator==(const Moved&) const = default;
    };
    Observed<std::optional<Moved>> moved;
    static std::string keptElsewhereText(const std::string& title, const std::string& reason,
                                         const std::string& copyTitle);
    // The "Notebooks" folder changed (the application watches it while saves fail): unsaved
    // notebooks are tried again at once when the change may let them be written.
    void folderChanged();

    // The "Notebooks" folder changed while this runs (another program added, replaced,
    // rewrote or removed notebook files). Every notebook file is looked at by its stamp, and
    // only those new or changed since this run last saw them are read:
    // - A notebook's file holding another version is taken into the list; a view showing the
    //   notebook is told (`replaced`: it shows the newer copy, and keeps what the learner wrote
    //   there that the file never held as a copy of its own). A debounced save still waiting
    //   is given up for the file's version the same way: its writing kept as a copy unless a
    //   view keeps it. A file this run is writing is looked at again once the write has ended.
    // - A new file is taken as load takes one: a notebook of its own, or a second file of a
    //   notebook's id (skipped, or taken in once as a copy).
    // - A notebook whose file was removed leaves the list, unless a view shows it or this run
    //   still has a copy of it to write: then it stays, and its next save writes it again.
    // A folder that cannot be listed changes nothing; nor does anything while another store
    // writes the folder.
    void rescan();
    // The notebook is shown in a view for as long as the subscription lives (its model holds
    // it): its file changed on the disk is then taken by the view, and its file removed is
    // written again rather than the notebook let go.
    [[nodiscard]] Subscription hold(const Uuid& id);
    // Whether a view holds the notebook.
    bool held(const Uuid& id) const { return held_.count(id) > 0; }

    // The first notebook with this id, whole (decoded from its file's bytes when the store
    // keeps only those).
    std::optional<Notebook> notebook(const Uuid& id) const;
    // The same for a notebook about to be opened: when its file was changed on the disk since
    // this store read or wrote it, and nothing of this run waits to be written over it, the
    // file is read again and the list takes what it holds now. The notebook the store was
    // made to open comes, the first time, as load decoded it, while the list still keeps
    // the very bytes it was decoded from (the same notebook, not decoded again).
    std::optional<Notebook> latest(const Uuid& id);
    // The whole notebook of a head from the list; none for a head without a body.
    static std::optional<Notebook> whole(const NotebookHead& head);
    static std::optional<Notebook> whole(const NotebookBody& body);
    // The head of the first notebook with this id.
    std::optional<NotebookHead> head(const Uuid& id) const;
    // The notebooks without a parent, in list order.
    std::vector<NotebookHead> issues() const;
    // How many notebooks have no parent.
    size_t issueCount() const;
    // The notebooks whose parent is `from`, in list order.
    std::vector<NotebookHead> dives(const Uuid& from) const;

    // A new notebook of this page size with a random colour and the next issue number, put
    // first in the list and written at once.
    Notebook create(double pageH, double pageW);
    // Replaces the first notebook with its id (or puts it first) and writes its file: now,
    // in the background, or `debounce` seconds after the last of a run of saves. Cheap on
    // the calling thread: one copy of the notebook; encoding happens in the background.
    void save(const Notebook& notebook, bool now);
    // Deletes the notebook, its deep dives first (deepest first), their files and covers,
    // with the strays that would bring it back at the next start (unchanged since loaded).
    void remove(const Uuid& id);
    // Sorts the list by `updated`, newest first, keeping the order of equal dates.
    void sortByRecent();
    // Reads every "*.json" file of `dir` (in name order, so equal dates sort alike on every
    // machine), skipping and reporting those it cannot read, sorts the list and, when it
    // owns the folder, numbers issues that have no number.
    //
    // One notebook per id, whatever the folder holds. A notebook is saved to the file it was
    // read from, whatever its name: the file named by its id, else (a renamed file) the
    // first by name holding it. Another file with the same id (a file manager's copy, a sync
    // tool's conflicted copy) is a stray: skipped, with a word, when it holds the same notes;
    // otherwise taken in as a copy, a notebook of its own with an id made from the stray's
    // bytes and its own file, the stray left as it is. A version a save kept aside
    // ("<file>.json.changed-<time>", beside the file or beside the file a link leads to) is
    // such a stray too, never the holder of its id: taken in as a copy unless the notebook
    // holds its notes. A file whose copy is in the folder already was taken in before: skipped
    // without a word, whatever else the folder holds (so a notebook deleted since does not
    // come back through it, nor is it taken in twice).
    // `keep`: the notebook whose decoded copy is kept for its first opening (a start's).
    void load(std::optional<Uuid> keep = std::nullopt);
    // Writes every waiting debounced save at once and waits for running writes (on quit).
    // Returns the notebooks still unsaved, as `unsaved` lists them.
    std::map<Uuid, std::string> flush();
    // At a quit that asks nobody (the session ends the app), after flush(): nothing is left
    // only in memory where the data folder takes any file. The newest copy of each notebook
    // that could not be written to its file is written to a new file beside it, else in the
    // data folder's "Unsaved" folder (a read-only "Notebooks" folder), named as a version kept
    // aside, which the next start takes in as a notebook of its own. Where each went; one
    // written nowhere (a full or read-only disk) is not in it.
    std::map<Uuid, std::filesystem::path> keepUnwritten();
    // The notebooks whose newest copy is not on the disk now: those `unsaved` lists, and
    // those still waiting for their write or being written ("it was not written yet").
    std::map<Uuid, std::string> notOnDisk() const;
    // Calls `then` (on the main thread) once the notebook's newest copy is on the disk, or the
    // notebook is deleted; at once when that is so now. Never while this store writes nothing
    // (another holds the folder): what waits for it then is not let go of.
    void whenOnDisk(const Uuid& id, std::function<void()> then);

    // The ink image of a sketch file in `sketches`, cached by name; nothing (and not
    // cached) when it is missing or not an image, and nothing without touching the disk
    // for a name that is not a bare file name.
    std::shared_ptr<const Image> loadSketch(const std::string& name);

    // The files the last load() skipped or repaired, in name order.
    const std::vector<LoadNote>& loadNotes() const { return loadNotes_; }
    // What the learner is told of what the last load() could not read: the "Notebooks" folder
    // itself ("Couldn't read your Notebooks folder: it may not be read. Nothing in it was
    // changed."), else the notebook files skipped as unreadable ("Couldn't read the notebook
    // file “X.json”: it is damaged. It is kept as it is.", or "It is moved to the Kept
    // folder." for a version a save had kept aside); none when everything was read.
    std::optional<std::string> unreadText() const;

    static std::ostream* defaultLog();

private:
    Library(const std::filesystem::path& dataFolder, std::shared_ptr<Scheduler> scheduler,
            std::shared_ptr<Press> press, std::ostream* log, std::shared_ptr<FolderLock> lock);

    struct Pending {
        Timer timer;
        std::shared_ptr<const Notebook> copy;  // null once written or cancelled
        uint64_t ticket = 0;                   // which save the timer belongs to
    };

    struct Read;
    // A file left as it is in the folder whose notes a notebook holds (or, kept aside before a
    // save, a version of it): removed with it while it is as it was.
    struct Stray {
        std::string file;    // a name in `dir`, or a whole path beside a file a link there leads to
        Files::Stamp stamp;  // as loaded, or kept
    };
    // Files read (as load reads them) made into notebooks: those it could not take noted in
    // `notes` (and their stamps kept in `seen_`), the others kept to be admitted. Those from
    // `notebookFiles` on are versions a save kept aside.
    std::vector<Read> reads(std::vector<LoadedFile> loaded, const std::vector<std::string>& names,
                            const std::vector<std::filesystem::path>& files, size_t notebookFiles,
                            std::vector<LoadNote>& notes);
    // The files read put in `list` behind the notebooks it holds: one notebook per id (a
    // notebook the list holds keeps its file); the other files of an id are strays, skipped or
    // taken in as copies. The copies taken in are returned, to be written by the folder's owner.
    std::vector<std::shared_ptr<const Notebook>> admit(std::vector<Read>& read, std::vector<NotebookHead>& list,
                                                       std::vector<LoadNote>& notes);
    // Strays (`strays`, indices into `read`) are skipped or taken in as copies, put in `list`;
    // `holder` finds the file that holds each one's id: an index into `read`, else the list's.
    std::vector<std::shared_ptr<const Notebook>> takeStrays(const std::vector<Read>& read,
                                                            const std::vector<size_t>& strays,
                                                            const std::map<Uuid, size_t>& holder,
                                                            std::vector<NotebookHead>& list,
                                                            std::vector<LoadNote>& notes);
    // The notebook's file read again when it holds another version than this run last saw
    // and nothing of this run is being written there: the list takes it, a view holding the
    // notebook is told (replaced), and a debounced save still waiting is given up for it
    // (`overWaiting`; otherwise a waiting save keeps the file unread). What the list holds
    // then, when it took the file.
    std::optional<Notebook> takeFile(const Uuid& id, bool overWaiting);
    // Rescan of one notebook's file, there now: read again when its stamp changed. Also
    // asked before this run writes a notebook a view shows, or a debounced save: a file
    // another program changed a moment ago, before the folder's change was told, is taken
    // first rather than only kept beside the file. True when the file's copy was taken (the
    // write is not to be made: a view or keepApart kept this run's writing).
    bool recheck(const Uuid& id);
    // Rescan of one notebook whose file is gone.
    void fileGone(const Uuid& id);
    // A version of the notebook's file a save met and kept aside (NotebookWrites::onKept),
    // taken as the file's newer copy while a view shows the notebook: written to its file, the
    // view told (replaced, keeping all the learner's writing apart), and the kept file removed
    // once that is on the disk. False (left kept aside) when no view shows it, or the kept
    // file changed or holds another notebook.
    bool takeKept(const Uuid& id, const NotebookWrites::Kept& kept);
    // What a version a save kept aside holds, read (off the main thread but at a quit), then
    // told (keptRead). `again`: it was told of before, holding no notebook, and changed since.
    void lookAtKept(const Uuid& id, const NotebookWrites::Kept& kept, bool again);
    // A kept version read (`holds`: the id of the notebook it holds, none when it holds none):
    // a notebook is taken by a view that shows the notebook (takeKept), else told as kept
    // beside it (keptText); anything else is told as such (noNotebookText) and watched.
    void keptRead(const Uuid& id, const NotebookWrites::Kept& kept, const std::optional<Uuid>& holds, bool again);
    // Kept versions that held no notebook when read, changed since, are read again.
    void lookAgainAtKept();

    // A version a save kept aside, held by a notebook now: removed while it is as it was read.
    void dropKept(const std::filesystem::path& file, const Files::Stamp& stamp) const;
    // A file in the folder that holds no notebook, told of once (`why`, when it was not told
    // already) and moved to the data folder's "Kept", out of the store's way.
    // True when it was moved.
    bool setAside(const std::filesystem::path& file, const std::string& why) const;
    // Whether two notebooks hold the same notes: all but when they were changed and their number.
    static bool sameNotes(Notebook a, const Notebook& b);
    // The id a copy of the notebook `of`, holding `bytes` (as its file), is kept under.
    static Uuid copyIdOf(const Uuid& of, std::string_view bytes);
    // `why`: what the log says of it.
    Uuid keepApart(Notebook copy, std::string_view bytes, const std::string& why = {});
    // The notebook whose file refused its write (`reason`) kept elsewhere (see `moved`).
    void keepElsewhere(const Uuid& id, const std::string& reason);
    // Those refused so far, kept elsewhere now.
    void keepRefused();
    // Where keepUnwritten() keeps what it could not write beside its file.
    std::filesystem::path unsavedFolder() const;
    // The notebook as its file holds it now, in the list: taken from the file, or let go of
    // when the file holds no notebook of that id.
    void showFile(const Uuid& id);
    // The permission bits a file made from `file` may have: its own (a file not there: 0644).
    static unsigned modeOf(const std::filesystem::path& file);
    std::filesystem::path fileOf(const Uuid& id) const;
    // A notebook file renamed while this runs (its name gone, the file this run last saw
    // under another ".json" name in `dir`) is followed: its saves and its deletion go there.
    void follow(const Uuid& id);
    using Arrival = VersionTrail::Arrival;
    // Tells the models holding the notebook that `now` replaced `was`.
    void tellReplaced(const Uuid& id, std::shared_ptr<const Notebook> now, std::optional<Notebook> was,
                      Arrival arrival = {Arrival::Kind::unrelated});
    // What this run knows of the notebook's file (made when first asked for).
    const std::shared_ptr<KnownVersions>& versions(const Uuid& id);
    // A debounced save's copy `ours` given up for `theirs`, its file's copy, while no view
    // holds the notebook: merged with it and written when `theirs` was made from a version
    // this run knew, `ours` kept apart as well where both changed the same item; kept apart
    // when `theirs` is an older version put back, or (unrelated) when it holds anything
    // beyond `was`, the version it began from.
    void keepWaiting(const Notebook& theirs, const Notebook& ours, const std::optional<Notebook>& was,
                     const Arrival& arrival);
    int64_t nextIssue() const;
    // Puts a copy of `notebook` in the list (replacing the first with its id, or first) and
    // returns that copy, the one its write encodes.
    std::shared_ptr<const Notebook> put(const Notebook& notebook);
    // Puts a head in the list in place of the first with its id, or first.
    void put(NotebookHead head);
    void removeChain(const Uuid& id, std::set<Uuid>& visiting);
    void cancelPending(const Uuid& id);
    // Whether a debounced save of the notebook waits.
    bool pending(const Uuid& id) const;
    // Whether what was asked of the notebook's file is done: its newest copy written, or the
    // notebook deleted.
    bool onDisk(const Uuid& id) const;
    // Calls what waits for the notebook to be on the disk, once it is.
    void landed(const Uuid& id);
    // Forgets every save not yet on the disk, debounced or written, and what is unsaved.
    void dropWrites();
    void debounced(const Uuid& id, uint64_t ticket);
    // Writes the waiting copy now.
    void writePending(Pending& p);
    void report(const LoadNote& note) const;
    void numberIssues();
    // Removes what writes cut short left in the store's folders (only its owner may: a live
    // writer's temporary looks just the same).
    void clearTemporaries(const std::filesystem::path& dataFolder) const;
    // What a save cut short left in `dir` of the file it replaced (AtomicFile::replacedOf):
    // kept aside when it holds a notebook the file does not, else removed.
    void keepCutShort(const std::string& name) const;
    void write(std::shared_ptr<const Notebook> copy);
    // The notebook as load decoded it, when it is kept for `id` and still current; else as
    // notebook() gives it. Either way nothing is kept for `id` afterwards.
    std::optional<Notebook> takeLoaded(const Uuid& id);

    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<FolderLock> lock_;
    std::shared_ptr<Press> press_;
    std::ostream* log_;
    NotebookWrites writes_;
    std::map<Uuid, Pending> pending_;
    uint64_t tickets_ = 0;
    std::set<Uuid> deleted_;
    bool handedOver_ = false;  // this store's notebooks went to another: it writes no more
    // The file of each notebook read from a file not named by its id; the others' are.
    std::map<Uuid, std::string> files_;
    std::map<Uuid, std::vector<Stray>> strays_;
    // The permission bits of the files of copies this run made: no more than their sources'.
    std::map<Uuid, unsigned> copyModes_;
    // Versions a save kept aside that this load took in, by the copy that holds each: removed
    // once that copy is on the disk.
    std::vector<std::pair<Uuid, Stray>> keptTakenIn_;
    // Every other ".json" file of `dir` load or rescan read (a stray, a file it could not
    // read, one of a deleted notebook), with its stamp then: read again only once that
    // changes. (A notebook's own file is its KnownVersions'.)
    std::map<std::string, Files::Stamp> seen_;
    // How many views hold each notebook.
    std::map<Uuid, int> held_;
    // Notebooks held open whose files were removed (told once), and those whose changed
    // files wait for this run's write to end before they are looked at.
    std::set<Uuid> missing_, afterWrite_;
    std::multimap<Uuid, std::function<void()>> onDisk_;  // see whenOnDisk()
    std::map<std::string, std::shared_ptr<const Image>> sketchCache_;
    std::vector<LoadNote> loadNotes_;
    std::error_code unlisted_;  // why the last load could not list `dir`
    std::optional<SavedInPlace> savedInPlace_;
    uint64_t told_ = 0;  // how many changes `notebooks` has told of
    Subscription toldWatch_;
    // What load decoded of that notebook's file, and the bytes it decoded (held by its head
    // in the list until a save, a reread or a deletion replaces them).
    struct Loaded {
        Uuid id;
        std::shared_ptr<const std::string> file;
        Notebook notebook;
    };
    std::optional<Loaded> loaded_;
    // What this run knows of each notebook's file: the version on the disk, the versions it
    // read and wrote there with their revisions (begun when the notebook is opened or first
    // saved, with what its file held then), shared with its writes.
    std::map<Uuid, std::shared_ptr<KnownVersions>> versions_;
    std::shared_ptr<std::function<Uuid()>> revisionIds_ = std::make_shared<std::function<Uuid()>>(&Uuid::random);
    // Notebooks whose files refused their writes, each with why, to be kept elsewhere.
    std::map<Uuid, std::string> refused_;
    // Versions a save kept aside that held no notebook when read, by file, with their notebook
    // and their stamp then: a writer may still be writing one (lookAgainAtKept).
    struct KeptNoNotebook {
        Uuid id;
        Files::Stamp stamp;
    };
    std::map<std::string, KeptNoNotebook> keptNoNotebook_;
    bool flushing_ = false;  // flush() runs: at a quit, whose main loop may never come back
};

}  // namespace nolby
