#include "app/FolderHandOver.h"

#include "app/LearnLine.h"
#include "app/LearnShortcut.h"
#include "notebook/NotebookFile.h"
#include "platform/AtomicFile.h"
#include "platform/ContentDigest.h"
#include "platform/Files.h"
#include "platform/FolderLock.h"

#include <QPointer>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <set>
#include <thread>

namespace nolby {

namespace {

constexpr std::string_view kHandOverPrefix = "nolby-hand-over-", kHandOverSuffix = ".json";
constexpr std::string_view kShowWord = "show", kKeepWord = "keep", kNoBase = "none";
// How long the writer may take to read a hand-over it has accepted and write what it holds.
constexpr auto kHandOverWait = std::chrono::seconds(10);

// What the name of a hand-over file says: "nolby-hand-over-<door>-<base>-<UUID>.json", the
// door being the hash of the path of the writer's door it was written for (so a writer that
// ended before it wrote one takes it again at its next start, and no other takes it), the
// base the digest of the file content its copy was made from (or "none").
struct HandOverName {
    uint64_t door = 0;
    std::optional<uint64_t> base;
};

std::optional<uint64_t> handOverHex(std::string_view digits) {
    uint64_t value = 0;
    if (!ContentDigest::parse(digits, value)) return std::nullopt;
    return value;
}

std::optional<HandOverName> parseHandOverName(std::string_view name) {
    if (!name.starts_with(kHandOverPrefix) || !name.ends_with(kHandOverSuffix)) return std::nullopt;
    name = name.substr(kHandOverPrefix.size(), name.size() - kHandOverPrefix.size() - kHandOverSuffix.size());
    // "<16 hex>-<16 hex|none>-<36>"
    const size_t first = name.find('-');
    const size_t second = first == std::string_view::npos ? first : name.find('-', first + 1);
    if (second == std::string_view::npos || !Uuid::parse(name.substr(second + 1))) return std::nullopt;
    HandOverName out;
    const std::optional<uint64_t> door = handOverHex(name.substr(0, first));
    const std::string_view base = name.substr(first + 1, second - first - 1);
    if (!door) return std::nullopt;
    out.door = *door;
    if (base != kNoBase) {
        out.base = handOverHex(base);
        if (!out.base) return std::nullopt;
    }
    return out;
}

uint64_t doorHash(const std::string& door) { return ContentDigest::of(door); }

// A file this app writes for a hand-over: only such a file is ever read, or removed, for one.
// It lies in the runtime folder of the app taking it (where its door is), by its name.
bool handOverFile(const std::filesystem::path& file) {
    if (!file.is_absolute() || !parseHandOverName(file.filename().string())) return false;
    // The folder itself, however it is spelt.
    const std::optional<Files::Stamp> in = Files::stamp(file.parent_path()), ours = Files::stamp(FolderHandOver::folder());
    return in && ours && in->device == ours->device && in->inode == ours->inode;
}

// Waits until the writer has taken the file (it removes it); false when it never does.
bool takenAway(const std::filesystem::path& file) {
    const auto until = std::chrono::steady_clock::now() + kHandOverWait;
    std::error_code error;
    while (std::filesystem::exists(file, error) || error) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

bool FolderHandOver::Shown::has(const Uuid& id) const {
    return desk == id || std::find(windows.begin(), windows.end(), id) != windows.end();
}

FolderHandOver::FolderHandOver(std::shared_ptr<Library> library, std::filesystem::path dataFolder,
                               std::shared_ptr<Scheduler> scheduler, Windows windows, QObject* parent)
    : QObject(parent), library_(std::move(library)), dataFolder_(std::move(dataFolder)),
      scheduler_(std::move(scheduler)), windows_(std::move(windows)) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] { folderChanged(); });
    // Acted on from the event loop, never from within the store's telling of it.
    folderWatch_ = library_->folder.observe([this] { QTimer::singleShot(0, this, [this] { folderChanged(); }); });
}

std::filesystem::path FolderHandOver::folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') return runtime;
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : temp;
}

std::string FolderHandOver::text(const std::filesystem::path& file, std::optional<uint64_t> base, bool show) {
    return std::string(show ? kShowWord : kKeepWord) + " " + (base ? LearnLine::hex(*base) : "-") + " " + file.string();
}

std::optional<FolderHandOver::Taken> FolderHandOver::take(Library& library, const std::string& text) {
    // "show|keep <digest|-> <file>"
    const size_t first = text.find(' '), second = first == std::string::npos ? first : text.find(' ', first + 1);
    if (second == std::string::npos) return std::nullopt;
    const std::string_view how = std::string_view(text).substr(0, first);
    const std::string_view digest = std::string_view(text).substr(first + 1, second - first - 1);
    const std::filesystem::path file = text.substr(second + 1);
    if ((how != kShowWord && how != kKeepWord) || !handOverFile(file)) return std::nullopt;
    std::optional<uint64_t> base;
    if (digest != "-") {
        uint64_t value = 0;
        const auto [end, error] = std::from_chars(digest.data(), digest.data() + digest.size(), value, 16);
        if (error != std::errc() || end != digest.data() + digest.size()) return std::nullopt;
        base = value;
    }
    const std::optional<Uuid> id = takeFile(library, file, base);
    if (!id) return std::nullopt;
    return Taken{*id, how == kShowWord};
}

std::optional<Uuid> FolderHandOver::takeFile(Library& library, const std::filesystem::path& file,
                                             std::optional<uint64_t> base, Chain* chain) {
    // Only a private file of this user's, never read through a link: the door is open to
    // every local process of the user, and what it names is read and then removed.
    Files::Contents contents = Files::readPrivate(file, NotebookFile::maxBytes);
    if (!contents.bytes) return std::nullopt;
    std::optional<Notebook> notebook = NotebookFile::decode(*contents.bytes).notebook;
    if (!notebook) return std::nullopt;
    const Uuid of = notebook->id;
    const std::optional<uint64_t> made = base;
    // A later copy of a notebook made from the same file content as one taken just before was
    // made after it, by the app that sent both: made from what that one holds.
    if (chain && base)
        if (auto before = chain->find({of, *base}); before != chain->end()) base = before->second;
    // What it holds, for a later copy made from it (only a chain of them asks).
    const std::optional<uint64_t> taken =
        chain && made ? std::optional(ContentDigest::of(NotebookFile::encode(*notebook))) : std::nullopt;
    const Uuid id = library.takeIn(std::move(*notebook), base);
    if (taken && id == of) (*chain)[{of, *made}] = *taken;
    // Removed once what it holds is on the disk: its sender, waiting for this, may let go of
    // its copy then. Until then (a full disk) it stays, the one copy on a disk, and is taken
    // again at the next start should this end first.
    library.whenOnDisk(id, [file] {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    });
    return id;
}

std::string FolderHandOver::fileName(const std::string& door, std::optional<uint64_t> base) {
    return std::string(kHandOverPrefix) + LearnLine::hex(doorHash(door)) + "-" +
           (base ? LearnLine::hex(*base) : std::string(kNoBase)) + "-" + Uuid::random().string() +
           std::string(kHandOverSuffix);
}

std::vector<Uuid> FolderHandOver::takeLeft(Library& library, const std::string& door) {
    const std::filesystem::path in = folder();
    // Oldest first: of two left for one notebook, the newer is taken last, as made from the
    // older, and so is what its notebook holds.
    struct Found {
        int64_t written = 0;
        std::string name;
        std::optional<uint64_t> base;
    };
    std::vector<Found> found;
    for (const std::string& name : Files::names(in)) {
        const std::optional<HandOverName> parsed = parseHandOverName(name);
        if (!parsed || parsed->door != doorHash(door)) continue;
        if (std::optional<Files::Stamp> stamp = Files::entryStamp(in / name))
            found.push_back({stamp->modified, name, parsed->base});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.written < b.written; });
    std::vector<Uuid> taken;
    Chain chain;
    for (const Found& f : found)
        if (std::optional<Uuid> id = takeFile(library, in / f.name, f.base, &chain)) taken.push_back(*id);
    return taken;
}

void FolderHandOver::folderChanged() {
    if (handing_) return;  // looked at again when it is done
    switch (library_->folder.get()) {
    case Library::Folder::elsewhere:
        handOver();
        break;
    case Library::Folder::returned:
        retry_.stop();
        reload();
        break;
    case Library::Folder::ours:
        retry_.stop();
        break;
    }
}

void FolderHandOver::handOver() {
    namespace fs = std::filesystem;
    // The writer's door, as it noted it in the lock file; none reachable here: later.
    std::string door = FolderLock::note(dataFolder_);
    while (!door.empty() && (door.back() == '\n' || door.back() == ' ')) door.pop_back();
    std::error_code error;
    if (door.empty() || !fs::is_socket(door, error)) {
        retry_.start(kRetryMs);
        return;
    }
    // Nothing changes while it goes over: every notebook shown is closed (its note committed,
    // its last save waiting with the others).
    const Shown shown = windows_.shown();
    windows_.close();
    struct Item {
        LearnLine::Request request;
        fs::path file;  // of a notebook handed over; empty for one only to be shown
        Left left;      // what it leaves with the writer
        bool fresh = false;  // the file was written for this try
    };
    std::vector<Item> items;
    std::set<Uuid> handed;
    bool written = true;
    // The files go beside the writer's door: its runtime folder is where it takes them from.
    const fs::path beside = fs::path(door).parent_path();
    for (Library::Unwritten& u : library_->unwritten()) {
        const std::string bytes = NotebookFile::encode(u.copy);
        Item item{{LearnLine::Request::Kind::take, {}}, {}, {u.copy.id, {}, ContentDigest::of(bytes)}};
        // One the writer took at an earlier try and has not written yet (its disk full) is
        // offered as it is, while this copy is the same: never written twice.
        auto left = left_.find(u.copy.id);
        if (left != left_.end() && left->second.hash == item.left.hash && fs::exists(left->second.file, error)) {
            item.file = left->second.file;
        } else {
            item.file = beside / fileName(door, u.base);
            if (AtomicFile::tryCreate(item.file, bytes, 0600)) {
                written = false;
                break;
            }
            item.fresh = true;
        }
        item.left.file = item.file;
        item.request.text = text(item.file, u.base, shown.has(u.copy.id));
        handed.insert(u.copy.id);
        items.push_back(std::move(item));
    }
    std::vector<Uuid> showing = shown.windows;
    if (shown.desk) showing.insert(showing.begin(), *shown.desk);
    for (const Uuid& id : showing)
        if (!handed.count(id)) items.push_back({{LearnLine::Request::Kind::open, id.string()}, {}, {}});

    auto finish = [this, shown](bool all, const std::vector<Left>& left) {
        handing_ = false;
        for (const Left& l : left) left_[l.id] = l;
        if (all) {
            library_->handedOver();
            std::cerr << "nolby: another Nolby saves to this data folder now; what was open here was handed over to it"
                      << std::endl;
            windows_.quit();
            return;
        }
        windows_.reopen(shown);
        if (library_->folder.get() == Library::Folder::elsewhere) retry_.start(kRetryMs);
        else folderChanged();
    };
    if (!written) {
        for (const Item& item : items)
            if (item.fresh) fs::remove(item.file, error);
        finish(false, {});
        return;
    }
    handing_ = true;
    // Off the main thread: the writer's answers are waited for.
    QPointer<FolderHandOver> self(this);
    std::weak_ptr<Scheduler> weak = scheduler_;
    scheduler_->background([items, door, self, weak, finish] {
        bool all = true;
        size_t accepted = 0;
        std::vector<Left> left;
        for (const Item& item : items) {
            all = LearnShortcut::handOff(item.request, QString::fromStdString(door)) == LearnShortcut::HandOff::taken;
            if (!all) break;
            ++accepted;
            // Taken away once what it holds is on the writer's disk; until then it is the
            // writer's, the one copy on a disk besides this one's memory: left in place.
            if (!item.file.empty() && !takenAway(item.file)) {
                left.push_back(item.left);
                all = false;
                break;
            }
        }
        std::error_code ignored;
        if (!all)
            for (size_t i = accepted; i < items.size(); ++i)
                if (items[i].fresh) fs::remove(items[i].file, ignored);
        if (auto scheduler = weak.lock())
            scheduler->post([self, finish, all, left] {
                if (self) finish(all, left);
            });
    });
}

void FolderHandOver::reload() {
    const Shown shown = windows_.shown();
    windows_.close();
    const std::map<Uuid, Uuid> kept = library_->reload();
    auto keptAs = [&](const Uuid& id) {
        auto it = kept.find(id);
        return it == kept.end() ? id : it->second;
    };
    Shown again;
    if (shown.desk) again.desk = keptAs(*shown.desk);
    for (const Uuid& id : shown.windows) again.windows.push_back(keptAs(id));
    windows_.reopen(again);
}

}  // namespace nolby
