// What a save finds in its file's place once the new file has taken it: the version this run
// knows there goes, anything else is kept beside it, whatever the file's size (it is read in
// pieces, and compared with what was written by a digest of it).
#include "notebook/DiskVersion.h"
#include "platform/Files.h"

#include "../TempFolder.h"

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
        // The new file's own content, or nothing at all, is never kept either.
        for (const std::string& same : {std::string("the new file"), std::string()}) {
            std::ofstream(replaced, std::ios::binary) << same;
            EXPECT_TRUE(keepReplaced(target, replaced, known, "the new file").name.empty());
            EXPECT_FALSE(fs::exists(replaced));
        }
    }
}
