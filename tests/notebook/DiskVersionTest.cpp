// What a save finds in its file's place once the new file has taken it (or, without the
// exchange, just before it does): the version this run knows there goes, anything else is kept
// beside it, whatever the file's size (it is read in pieces, and compared with what was
// written by a digest of it).
#include "notebook/DiskVersion.h"
#include "platform/Files.h"

#include "../TempFolder.h"
#include "../support/RefusingDisk.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace nolby;
namespace fs = std::filesystem;

TEST(DiskVersion, WhatCameOutIsKeptUnlessItIsTheVersionKnownOrTheNewOne) {
    struct Case {
        size_t size;
        long changedAt;  // the byte another program changed; -1: none
        bool known;      // what came out is compared with a version this run wrote (else read)
    };
    const Case cases[] = {
        {15, -1, true},  {16, -1, true},  {17, -1, true},  {17, 16, true},  {16, 0, true},
        {(1 << 20) + 7, -1, true},        {(1 << 20) + 7, (1 << 20) + 6, true},
        {(2 << 20) + 19, -1, false},      {(2 << 20) + 19, 1 << 20, false}, {(2 << 20) + 19, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, changed at " + std::to_string(c.changedAt));
        test::TempFolder dir;
        std::string bytes(c.size, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + (i * 7919) % 26);
        const std::optional<DiskVersion> known =
            c.known ? DiskVersion::written(Files::Stamp{}, bytes)
                    : DiskVersion::read(Files::Stamp{}, std::make_shared<const std::string>(bytes));
        std::string out = bytes;
        if (c.changedAt >= 0) out[size_t(c.changedAt)] = 'Z';
        const fs::path target = dir.path / "A.json", replaced = dir.path / ".A.json.out";
        std::ofstream(replaced, std::ios::binary) << out;

        const KeptChange kept = keepReplaced(target, replaced, known, "the new file");
        EXPECT_FALSE(kept.error);
        EXPECT_FALSE(fs::exists(replaced));
        EXPECT_EQ(kept.name.empty(), c.changedAt < 0);
        if (!kept.name.empty()) {
            EXPECT_EQ(Files::read(dir.path / kept.name), out);
        }
        // The new file's own content is never kept either.
        std::ofstream(replaced, std::ios::binary) << "the new file";
        EXPECT_TRUE(keepReplaced(target, replaced, known, "the new file").name.empty());
        EXPECT_FALSE(fs::exists(replaced));
    }
}

// An empty file (a shell redirect cuts the file first and writes it a moment later, into the
// same file) and a link another program put in the file's place are kept like any changed
// file, the link as a link: what it leads to is never read nor written.
TEST(DiskVersion, AnEmptyFileAndALinkAreKeptAsTheyAre) {
    for (const bool withLinks : {true, false}) {
        SCOPED_TRACE(withLinks ? "hard links" : "no hard links");
        test::TempFolder dir, elsewhere;
        const fs::path target = dir.path / "A.json", secret = elsewhere.path / "authorized_keys";
        std::ofstream(secret) << "ssh-ed25519 AAAA";
        const std::optional<DiskVersion> known = DiskVersion::written(Files::Stamp{}, "known");
        test::RefusingDisk::On disk({true, !withLinks, 0});

        // Swapped out, and looked at before the rename.
        const fs::path replaced = dir.path / ".A.json.out";
        std::ofstream(replaced, std::ios::binary).flush();
        const KeptChange empty = keepReplaced(target, replaced, known, "new");
        ASSERT_FALSE(empty.name.empty());
        fs::create_symlink(secret, replaced);
        const KeptChange link = keepReplaced(target, replaced, known, "new");
        ASSERT_FALSE(link.name.empty());
        EXPECT_EQ(fs::read_symlink(dir.path / link.name), secret);

        fs::create_symlink("../" + elsewhere.path.filename().string() + "/authorized_keys", target);
        std::optional<Files::Stamp> judged;
        const KeptChange before = keepChanged(target, known, "new", judged);
        ASSERT_FALSE(before.name.empty());
        EXPECT_TRUE(fs::is_symlink(dir.path / before.name));
        EXPECT_EQ(fs::read_symlink(dir.path / before.name), fs::read_symlink(target));
        fs::remove(target);
        std::ofstream(target, std::ios::binary).flush();
        const KeptChange cut = keepChanged(target, known, "new", judged);
        ASSERT_FALSE(cut.name.empty());

        EXPECT_EQ(Files::read(dir.path / empty.name), "");
        EXPECT_EQ(Files::read(dir.path / cut.name), "");
        EXPECT_EQ(Files::read(secret), "ssh-ed25519 AAAA");
    }
}
