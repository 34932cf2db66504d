#pragma once
// Two instances of the app on one data folder that both found no lock at their start (a
// read-only disk) both mean to write it; once it takes writes, the first to claim it does
// (Library::folder). The other stops saving (its error pill says another Nolby is saving to
// the folder) and hands what it has over to the one writing: every notebook it could not
// write, as a file of its own in the writer's runtime folder that the writer reads, takes in
// (Library::takeIn) and removes once it has written it, and every notebook it had open, which
// the writer opens. Once all of it is taken and written, it ends. The writer is found by the door it notes in the folder's lock
// file; while it cannot be reached (another machine, another user), the notebooks wait.
//
// An instance that holds the folder without having held it at its start (the first to claim
// it, or this one once the writer has ended) closes what it shows, reads the folder again
// taking in what it had (Library::reload: a notebook another changed meanwhile is kept as two)
// and opens again what was open, before anything of it is written.

#include "library/Library.h"
#include "platform/Scheduler.h"

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nolby {

class FolderHandOver : public QObject {
    Q_OBJECT
public:
    // The notebooks shown: in the desk, and in windows of their own.
    struct Shown {
        std::optional<Uuid> desk;
        std::vector<Uuid> windows;
        bool has(const Uuid& id) const;
    };
    // What the app gives it of its windows.
    struct Windows {
        std::function<Shown()> shown;
        std::function<void()> close;                      // closes every notebook shown
        std::function<void(const Shown&)> reopen;         // shows these notebooks again
        std::function<void()> quit;                       // ends the app
    };
    // Milliseconds between tries while the writer cannot be reached.
    static constexpr int kRetryMs = 2000;

    FolderHandOver(std::shared_ptr<Library> library, std::filesystem::path dataFolder,
                   std::shared_ptr<Scheduler> scheduler, Windows windows, QObject* parent = nullptr);

    // The writer's side: takes in the notebook a hand-over names (the text of a "take"
    // request) and removes its file. The id it is kept under, and whether it is to be shown;
    // none when the text names no hand-over file of ours (a private regular file of this
    // user's, by its name, in folder(), not reached through a link), or it holds no notebook.
    struct Taken {
        Uuid id;
        bool show = false;
    };
    // The notebook is on the writer's disk before its file goes: until then (a full disk) the
    // file stays, and an app that ends first takes it again at its next start (takeLeft).
    static std::optional<Taken> take(Library& library, const std::string& text);
    // The text of a "take" request for a notebook written to `file`.
    static std::string text(const std::filesystem::path& file, std::optional<uint64_t> base, bool show);
    // A new name for a hand-over file for the writer whose door is `door`, of a copy made
    // from the file content whose digest is `base`.
    static std::string fileName(const std::string& door, std::optional<uint64_t> base);
    // The writer's side, at its start: takes in every hand-over file left for its `door` (by
    // an app of its own that ended before it had written what the file holds), as take()
    // does. The ids they are kept under.
    static std::vector<Uuid> takeLeft(Library& library, const std::string& door);
    // The folder this app takes hand-over files from, where its door is: the runtime
    // folder, else the temporary one. The sender writes them beside the door it reached.
    static std::filesystem::path folder();

private:
    // Takes in the notebook of a hand-over file, and removes the file once it is on the disk.
    // The digest of what was taken of each notebook, by the notebook and the base it was made
    // from: a later copy from that base is taken as made from it.
    using Chain = std::map<std::pair<Uuid, uint64_t>, uint64_t>;
    static std::optional<Uuid> takeFile(Library& library, const std::filesystem::path& file,
                                        std::optional<uint64_t> base, Chain* chain = nullptr);
    // A hand-over file the writer accepted and had not written when this stopped waiting.
    struct Left {
        Uuid id;
        std::filesystem::path file;
        uint64_t hash = 0;  // of its bytes
    };

    void folderChanged();
    // Hands everything over to the writer, if it can be reached; else tries again later.
    void handOver();
    void reload();

    std::shared_ptr<Library> library_;
    std::filesystem::path dataFolder_;
    std::shared_ptr<Scheduler> scheduler_;
    Windows windows_;
    Subscription folderWatch_;
    QTimer retry_;
    bool handing_ = false;  // a hand-over runs in the background
    std::map<Uuid, Left> left_;  // by notebook
};

}  // namespace nolby
