#include "library/LibraryLoadFiles.h"

#include "platform/Files.h"
#include "platform/SharedWork.h"

namespace nolby {

namespace {

// Below this many files the jobs would cost more than they save.
constexpr size_t kFilesPerJob = 16;
constexpr size_t kMostJobs = 7;

LoadedFile loadOne(const std::filesystem::path& file, const std::optional<Uuid>& keep) {
    LoadedFile out;
    Files::Contents read = Files::read(file, NotebookFile::maxReadBytes);
    out.bytes = std::move(read.bytes);
    out.fault = read.fault;
    out.stamp = read.stamp;
    if (!out.bytes) return out;
    out.decoded = NotebookFile::decode(*out.bytes);
    if (!out.decoded.notebook) return out;
    out.head = NotebookHead(*out.decoded.notebook);
    if (out.decoded.issues.empty() && out.head->id != keep) out.decoded.notebook.reset();
    return out;
}

}  // namespace

std::vector<LoadedFile> loadFiles(const std::vector<std::filesystem::path>& files, Scheduler& scheduler,
                                  const std::optional<Uuid>& keep) {
    std::vector<LoadedFile> loaded(files.size());
    shareWork(files.size(), kFilesPerJob, kMostJobs, scheduler, [&](size_t i) {
        try {
            loaded[i] = loadOne(files[i], keep);
        } catch (...) {
            // Out of memory while reading: the file is skipped as unreadable and left as it
            // is, and the others still load (a part must not throw, nor leave the load waiting).
            loaded[i] = LoadedFile{};
        }
    });
    return loaded;
}

}  // namespace nolby
