#include "platform/AtomicFile.h"

#include "../TempFolder.h"
#include "../support/RefusingDisk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

using namespace nolby;
namespace fs = std::filesystem;

namespace {

using test::TempFolder;

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(AtomicFile, WritesAndReplacesWholeFiles) {
    TempFolder dir;
    fs::path target = dir.path / "A.json";
    ASSERT_TRUE(AtomicFile::write(target, "first"));
    EXPECT_EQ(contents(target), "first");
    std::string big(1 << 20, 'x');
    big.back() = '\0';
    ASSERT_TRUE(AtomicFile::write(target, big));
    EXPECT_EQ(contents(target), big);
    ASSERT_TRUE(AtomicFile::write(target, ""));
    EXPECT_EQ(contents(target), "");
    EXPECT_EQ(dir.entries(), 1u);  // no temporary file left beside it
}

TEST(AtomicFile, CreatingAFileThatIsThereLeavesItAsItIs) {
    TempFolder dir;
    fs::path target = dir.path / "secret";
    EXPECT_FALSE(AtomicFile::tryCreate(target, "first", 0600));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(AtomicFile::tryCreate(target, "second", 0600), std::errc::file_exists);
    EXPECT_EQ(contents(target), "first");
    // Another writer that gets there while the bytes are being written wins.
    AtomicFile::setStepHook([&](AtomicFile::Step step, const fs::path& at) {
        if (step == AtomicFile::Step::closed && at.filename() == "late") std::ofstream(at) << "theirs";
    });
    EXPECT_EQ(AtomicFile::tryCreate(dir.path / "late", "ours"), std::errc::file_exists);
    AtomicFile::setStepHook(nullptr);
    EXPECT_EQ(contents(dir.path / "late"), "theirs");
    EXPECT_EQ(dir.entries(), 2u);  // no temporary left beside them
}

TEST(AtomicFile, AFailedWriteKeepsTheOldContentAndLeavesNoTemporary) {
    TempFolder dir;
    EXPECT_FALSE(AtomicFile::write(dir.path / "missing" / "A.json", "x"));
    EXPECT_EQ(dir.entries(), 0u);

    // A folder in the target's place cannot be replaced by a file.
    fs::create_directory(dir.path / "B.json");
    std::ofstream(dir.path / "B.json" / "inside") << "old";
    EXPECT_FALSE(AtomicFile::write(dir.path / "B.json", "new"));
    EXPECT_EQ(contents(dir.path / "B.json" / "inside"), "old");
    EXPECT_EQ(dir.entries(), 1u);
}

TEST(AtomicFile, TellsItsOwnTemporariesApart) {
    const std::string id = "0F8E2C4A-1B3D-4E5F-8A9B-0C1D2E3F4A5B";
    struct Case {
        std::string name;
        bool temporary;
    };
    const Case cases[] = {
        {"." + id + ".json." + id + ".tmp", true},
        {".A.json." + id + ".tmp", true},
        {"." + id + ".json", false},                 // a hidden notebook file
        {"A.json." + id + ".tmp", false},            // not hidden
        {".A.json." + id + ".TMP", false},
        {".A.json.ZZZZZZZZ-1B3D-4E5F-8A9B-0C1D2E3F4A5B.tmp", false},  // not hexadecimal
        {".A.json" + id + ".tmp", false},            // no dot before the id
        {"." + id + ".tmp", false},                  // no target name
        {".tmp", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AtomicFile::isTemporary(c.name), c.temporary) << c.name;

    // And what write() leaves behind when it dies before the rename is one of them.
    TempFolder dir;
    AtomicFile::setStepHook([](AtomicFile::Step step, const fs::path&) {
        if (step == AtomicFile::Step::written) throw 1;
    });
    EXPECT_THROW(AtomicFile::write(dir.path / "A.json", "x"), int);
    AtomicFile::setStepHook(nullptr);
    ASSERT_EQ(dir.entries(), 1u);
    EXPECT_TRUE(AtomicFile::isTemporary(fs::directory_iterator(dir.path)->path().filename().string()));
}

TEST(AtomicFile, AFailingDiskSaysWhyAndKeepsTheOldContent) {
    using Step = AtomicFile::Step;
    struct Case {
        Step step;
        int error;
    };
    const Case cases[] = {{Step::opened, EROFS}, {Step::written, ENOSPC}, {Step::synced, EIO},
                          {Step::closed, EDQUOT}, {Step::renamed, EACCES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.step));
        TempFolder dir;
        const fs::path target = dir.path / "A.json";
        ASSERT_TRUE(AtomicFile::write(target, "old"));
        AtomicFile::setFaultHook([&](Step step, const fs::path&) { return step == c.step ? c.error : 0; });
        EXPECT_EQ(AtomicFile::tryWrite(target, "new"), std::error_code(c.error, std::system_category()));
        AtomicFile::setFaultHook(nullptr);
        EXPECT_EQ(contents(target), "old");
        EXPECT_EQ(dir.entries(), 1u);
        EXPECT_EQ(AtomicFile::tryWrite(target, "new"), std::error_code());
        EXPECT_EQ(contents(target), "new");
    }
}

// A guarded replacement hands whatever stood at the target when the new file took its place
// to its guard, which keeps it or lets it go; one it cannot keep goes back in place.
TEST(AtomicFile, AGuardedReplacementHandsWhatItReplacedToItsGuard) {
    struct Case {
        const char* name;
        const char* there;     // the target's content before; null: no file
        int guardError;        // what the guard answers (0: it keeps the file)
        const char* target;    // the target's content after
        const char* kept;      // what the guard kept; null: nothing
    };
    const Case cases[] = {
        {"nothing there", nullptr, 0, "new", nullptr},
        {"a file there, kept", "old", 0, "new", "old"},
        {"a file there the guard cannot keep", "old", ENOSPC, "old", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const fs::path target = dir.path / "A.json";
        if (c.there) std::ofstream(target) << c.there;
        int asked = 0;
        AtomicFile::Guard guard;
        guard.replaced = [&](const fs::path& replaced) {
            ++asked;
            EXPECT_EQ(replaced.parent_path(), dir.path);
            EXPECT_EQ(contents(replaced), c.there);
            if (c.guardError) return std::error_code(c.guardError, std::system_category());
            fs::rename(replaced, dir.path / "kept");
            return std::error_code();
        };
        guard.beforeRename = [](const fs::path&, std::optional<Files::Stamp>&) {
            return std::make_error_code(std::errc::io_error);
        };
        EXPECT_EQ(AtomicFile::tryReplace(target, "new", nullptr, &guard),
                  std::error_code(c.guardError, std::system_category()));
        EXPECT_EQ(asked, c.there ? 1 : 0);
        EXPECT_EQ(contents(target), c.target);
        EXPECT_EQ(fs::exists(dir.path / "kept"), c.kept != nullptr);
        if (c.kept) {
            EXPECT_EQ(contents(dir.path / "kept"), c.kept);
        }
        EXPECT_EQ(dir.entries(), c.kept ? 2u : 1u);  // no temporary left
    }
}

// What a guarded replacement lacks on some file systems (the exchange, the rename that refuses
// to replace, hard links, setting a file's permission bits) never keeps a file from being
// made or replaced, nor what stood there from reaching the guard; a refused mode change is
// no error, and never gives the file more permission bits than asked for.
TEST(AtomicFile, AFileSystemLackingCallsStillCreatesAndReplacesAndKeepsWhatItReplaced) {
    const test::RefusingDisk disks[] = {
        {}, {true, false, 0}, {false, true, 0}, {true, true, 0}, {false, false, ENOSYS}, {true, true, EPERM},
    };
    const mode_t umask = ::umask(022);
    for (const test::RefusingDisk& disk : disks) {
        SCOPED_TRACE(disk.what());
        TempFolder dir;
        const fs::path target = dir.path / "A.json", made = dir.path / "B.json";
        std::ofstream(target) << "old";
        fs::permissions(target, fs::perms(0664));
        test::RefusingDisk::On on(disk);
        EXPECT_EQ(AtomicFile::tryCreate(made, "made", 0600), std::error_code());
        EXPECT_EQ(AtomicFile::tryCreate(made, "again", 0600), std::errc::file_exists);
        EXPECT_EQ(contents(made), "made");

        std::string kept;
        AtomicFile::Guard guard;
        guard.replaced = [&](const fs::path& replaced) {
            kept = contents(replaced);
            fs::remove(replaced);
            return std::error_code();
        };
        guard.beforeRename = [&](const fs::path& at, std::optional<Files::Stamp>& judged) {
            judged = Files::entryStamp(at);
            kept = contents(at);
            return std::error_code();
        };
        EXPECT_EQ(AtomicFile::tryReplace(target, "new", nullptr, &guard), std::error_code());
        EXPECT_EQ(contents(target), "new");
        EXPECT_EQ(kept, "old");
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(disk.modes ? 0644 : 0664));
        EXPECT_EQ(dir.entries(), 2u);  // no temporary left
    }
    ::umask(umask);
}

// Without the exchange, a version renamed in while the guard looks at the file (reading it
// whole to keep it takes time) is looked at too before the rename: none is replaced unseen.
TEST(AtomicFile, AVersionRenamedInWhileTheGuardLooksIsLookedAtBeforeTheRename) {
    TempFolder dir;
    const fs::path target = dir.path / "A.json";
    std::ofstream(target) << "first";
    test::RefusingDisk::On on({true, true, 0});
    std::vector<std::string> seen;
    AtomicFile::Guard guard;
    guard.replaced = [](const fs::path&) { return std::make_error_code(std::errc::io_error); };
    guard.beforeRename = [&](const fs::path& at, std::optional<Files::Stamp>& judged) {
        judged = Files::entryStamp(at);
        seen.push_back(contents(at));
        if (seen.size() == 1) {
            std::ofstream(dir.path / "other") << "second";
            fs::rename(dir.path / "other", at);
        }
        return std::error_code();
    };
    EXPECT_EQ(AtomicFile::tryReplace(target, "new", nullptr, &guard), std::error_code());
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(contents(target), "new");
}

// A folder that cannot be flushed says so harmlessly on some file systems; a disk error there
// means the rename may not outlive a crash, and the write has failed.
TEST(AtomicFile, AFolderFlushFailsTheWriteOnlyOnADiskError) {
    const std::pair<int, bool> cases[] = {{EIO, true}, {EINVAL, false}, {ENOTSUP, false}, {EOPNOTSUPP, false}};
    for (const auto& [error, fails] : cases) {
        SCOPED_TRACE(error);
        TempFolder dir;
        AtomicFile::setFaultHook(
            [error = error](AtomicFile::Step step, const fs::path&) { return step == AtomicFile::Step::folderSynced ? error : 0; });
        EXPECT_EQ(AtomicFile::tryWrite(dir.path / "A.json", "new"),
                  fails ? std::error_code(error, std::system_category()) : std::error_code());
        AtomicFile::Guard guard;
        guard.replaced = [](const fs::path& replaced) {
            fs::remove(replaced);
            return std::error_code();
        };
        EXPECT_EQ(AtomicFile::tryReplace(dir.path / "A.json", "newer", nullptr, &guard),
                  fails ? std::error_code(error, std::system_category()) : std::error_code());
        AtomicFile::setFaultHook(nullptr);
    }
}

// What comes out of an exchange, or is held while a guard looks at it, is named with the
// digest of the version its caller knew there: what a crash leaves is known again.
TEST(AtomicFile, WhatCameOutOfAnExchangeCarriesTheVersionKnown) {
    const fs::path target = "/data/Notebooks/A.json";
    for (const std::optional<uint64_t> known : {std::optional<uint64_t>(0x0123456789abcdefull), std::optional<uint64_t>()}) {
        const std::string name = AtomicFile::holdingName(target, known).filename().string();
        EXPECT_EQ(AtomicFile::holdingName(target, known).parent_path(), target.parent_path());
        EXPECT_EQ(AtomicFile::replacedOf(name), "A.json") << name;
        EXPECT_EQ(AtomicFile::replacedDigest(name), known) << name;
        EXPECT_FALSE(AtomicFile::isTemporary(name));
    }
    EXPECT_EQ(AtomicFile::replacedOf("A.json.0123456789abcdef.out"), "");
    EXPECT_EQ(AtomicFile::replacedDigest(".A.json.0F8E2C4A-1B3D-4E5F-8A9B-0C1D2E3F4A5B.0123456789ABCDEF.out"), std::nullopt);

    TempFolder dir;
    std::ofstream(dir.path / "A.json") << "old";
    AtomicFile::Guard guard;
    guard.known = 42;
    std::optional<uint64_t> named;
    guard.replaced = [&](const fs::path& replaced) {
        named = AtomicFile::replacedDigest(replaced.filename().string());
        fs::remove(replaced);
        return std::error_code();
    };
    EXPECT_EQ(AtomicFile::tryReplace(dir.path / "A.json", "new", nullptr, &guard), std::error_code());
    EXPECT_EQ(named, 42u);
}
