#pragma once
// A notebook store on a fresh temporary data folder, driven by a manual scheduler, and
// helpers to put notebook files in place and read them back.

#include "library/Library.h"
#include "notebook/NotebookFile.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"

#include "../TempFolder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <sstream>

namespace nolby::test {

namespace fs = std::filesystem;

inline Date at(double seconds) { return dateFromReference(seconds); }

// The titles on the shelf, as many times as each appears.
inline std::multiset<std::string> titleSet(const Library& lib) {
    std::multiset<std::string> out;
    for (const NotebookHead& head : lib.notebooks.get()) out.insert(head.title);
    return out;
}

// A notebook with a title, dates and an optional issue and parent.
inline Notebook notebook(const std::string& title, double created = 100, double updated = 200,
                         std::optional<int64_t> issue = std::nullopt, std::optional<Uuid> parent = std::nullopt) {
    Notebook n;
    n.title = title;
    n.created = at(created);
    n.updated = at(updated);
    n.issue = issue;
    n.parent = parent;
    return n;
}

struct Store {
    TempFolder data;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::ostringstream log;
    std::shared_ptr<Library> library;

    fs::path notebooks() const { return data.path / "Notebooks"; }
    fs::path covers() const { return data.path / "Covers"; }
    fs::path fileOf(const Uuid& id) const { return notebooks() / NotebookFile::fileName(id); }

    // A new store on the folder, as at launch (the old one, if any, is dropped first: it
    // would hold the folder), made to open `opening`.
    Library& open(std::optional<Uuid> opening = std::nullopt) {
        library.reset();
        library = Library::make(data.path, scheduler, nullptr, &log, nullptr, opening);
        return *library;
    }

    void put(const std::string& name, const std::string& bytes) const {
        fs::create_directories(notebooks());
        std::ofstream(notebooks() / name, std::ios::binary) << bytes;
    }
    void put(const Notebook& n) const { put(NotebookFile::fileName(n.id), NotebookFile::encode(n)); }

    // The notebook in the file named by the id, or nothing.
    std::optional<Notebook> onDisk(const Uuid& id) const {
        auto bytes = Files::read(fileOf(id));
        if (!bytes) return std::nullopt;
        return NotebookFile::decode(*bytes).notebook;
    }
    std::string titleOnDisk(const Uuid& id) const {
        auto n = onDisk(id);
        return n ? n->title : "(no file)";
    }
};

// What a notebook file holds of its notebook, written as NotebookFile::encode writes a notebook
// (the file's revision, which version of it the file is, left out).
inline std::string notebookIn(const std::string& bytes) {
    NotebookFile::Decoded decoded = NotebookFile::decode(bytes);
    return decoded.notebook ? NotebookFile::encode(*decoded.notebook) : bytes;
}

inline Notebook titled(Notebook n, const std::string& title) {
    n.title = title;
    return n;
}

// The learner's typed notes of a notebook, page by page.
inline std::vector<std::string> notesOf(const Notebook& n) {
    std::vector<std::string> out;
    for (const Page& page : n.pages)
        for (const PageItem& item : page.items)
            if (item.text()) out.push_back(item.text()->text);
    return out;
}

// The same, in sorted order: for notebooks whose notes two sides placed.
inline std::vector<std::string> sortedNotesOf(const Notebook& n) {
    std::vector<std::string> out = notesOf(n);
    std::sort(out.begin(), out.end());
    return out;
}

// The notebook with one more typed note on its first page, below those it holds.
inline Notebook withNote(Notebook n, const std::string& text) {
    TextItem note;
    note.text = text;
    note.y = 130 + 60 * double(n.pages[0].items.size());
    n.pages[0].items.push_back(PageItem(note));
    return n;
}

// The file's `bytes` as the app on another machine saves them after `change`, at `when` on
// its own clock: a new version, made from the one the bytes are (the revision they carry,
// else their content's).
inline std::string savedElsewhere(const std::string& bytes, const std::function<void(Notebook&)>& change, Date when) {
    NotebookFile::Decoded there = NotebookFile::decode(bytes);
    EXPECT_TRUE(there.notebook);
    Notebook theirs = there.notebook ? *there.notebook : Notebook{};
    change(theirs);
    theirs.updated = when;
    const Revision revision =
        Revision::madeFrom(Uuid::random(), {there.revision ? *there.revision : Revision::ofContent(bytes)});
    return NotebookFile::encode(theirs, &revision);
}

// Writes `bytes` into the file in place, as `rsync --inplace -t` or `cp -p` onto it do: the
// same file, its times set back to what they were.
inline void writeInPlaceKeepingTimes(const fs::path& file, const std::string& bytes) {
    struct stat before{};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_EQ(int64_t(bytes.size()), int64_t(before.st_size));
    std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << bytes;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Atomic writes' temporary files left in the folder.
inline size_t temporaries(const fs::path& folder) {
    size_t n = 0;
    for (const auto& name : Files::names(folder)) n += AtomicFile::isTemporary(name);
    return n;
}

// The notebook's file with the "spoken" flag of its one note taken out: the reader
// repairs it.
inline std::string damaged(const Notebook& n) {
    auto doc = nlohmann::json::parse(NotebookFile::encode(n));
    doc["pages"][0]["items"][0]["text"]["_0"].erase("spoken");
    return doc.dump();
}

template <class List>
std::vector<std::string> titles(const List& list) {
    std::vector<std::string> out;
    for (const auto& n : list) out.push_back(n.title);
    return out;
}

}  // namespace nolby::test
