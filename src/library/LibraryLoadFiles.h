#pragma once
// Reading and decoding the notebook files of a load, on the main thread and the scheduler's
// background together: start-up waits for the slowest part of the store, and decoding every
// file one after another would make it grow with the whole library. And what the store makes
// of each file read, before it is admitted to its list.

#include "library/Library.h"
#include "notebook/NotebookFile.h"
#include "notebook/NotebookHead.h"
#include "platform/Files.h"
#include "platform/Scheduler.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nolby {

struct LoadedFile {
    std::optional<std::string> bytes;  // none: the file cannot be read (see `fault`)
    Files::Contents::Fault fault = Files::Contents::Fault::none;
    Files::Stamp stamp;                // of the file read
    // What the reader made of it; the notebook itself only when it needed repairs, or is the
    // one asked to be kept (a clean file's notebook is otherwise dropped once its head is
    // taken: its bytes give it back).
    NotebookFile::Decoded decoded;
    std::optional<NotebookHead> head;  // of any notebook decoded, without a body
};

// Every file read and decoded, in the order given. A file that is not a regular file, or is
// larger than a notebook file may be, is skipped without being read (a named pipe would
// never answer, a huge file would take its size in memory). Background jobs share the work when there
// are enough files, but the main thread never waits for one that has not started (a manual
// scheduler runs none until told): it takes every file no job has taken itself, and waits
// only for files a running job is decoding. The results are the same whoever decodes.
// A clean file holding the notebook `keep` keeps it decoded too.
std::vector<LoadedFile> loadFiles(const std::vector<std::filesystem::path>& files, Scheduler& scheduler,
                                  const std::optional<Uuid>& keep = std::nullopt);

// One notebook file read whole, before it is known whether its notebook is held by another.
struct Library::Read {
    std::string name;
    std::filesystem::path file;
    NotebookHead head;
    std::shared_ptr<const std::string> bytes;
    Files::Stamp stamp;
    std::optional<Notebook> clean;  // the notebook load was asked to keep, decoded from clean bytes
    std::optional<Revision> revision;  // which version of the notebook it is, when it says
    bool kept = false;              // a version a save kept aside (keptName), not a notebook file
};

}  // namespace nolby
