// Small files replaced whole (the side file of a download in parts): the
// file holds its old text or the new one, never a mix, and no temporary
// file stays behind whatever step fails.
#include "platform/disk_file.h"

#include "support/scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::size_t FilesIn(const fs::path& folder) {
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it)
        ++n;
    return n;
}

TEST(SmallFile, HoldsItsOldTextUntilTheNewOneIsCommittedAndLeavesNoTemporary) {
    const tb::test::ScratchFolder scratch(L"tb_small_");
    const std::wstring path = scratch / L"video.flv.parts";
    ASSERT_TRUE(ReplaceSmallFile(path, "old"));
    {
        CSmallFileReplacement next(path, "new text");
        ASSERT_TRUE(next.Ready());
        EXPECT_EQ(ReadSmallFile(path, 100), "old"); // prepared, not yet in place
        EXPECT_EQ(FilesIn(scratch.Path()), 2u);
    }
    // Never committed: the old text stays, and the temporary goes.
    EXPECT_EQ(ReadSmallFile(path, 100), "old");
    EXPECT_EQ(FilesIn(scratch.Path()), 1u);
    {
        CSmallFileReplacement next(path, "new text");
        ASSERT_TRUE(next.Commit());
        EXPECT_FALSE(next.Commit()); // once
    }
    EXPECT_EQ(ReadSmallFile(path, 100), "new text");
    EXPECT_EQ(FilesIn(scratch.Path()), 1u);
    // Over the cap, missing, or in a folder that is not there: nothing.
    EXPECT_EQ(ReadSmallFile(path, 3), std::nullopt);
    EXPECT_EQ(ReadSmallFile(scratch / L"none", 100), std::nullopt);
    EXPECT_FALSE(ReplaceSmallFile(scratch / L"gone\\x.parts", "x"));
    // A target held open without delete sharing cannot be replaced: it
    // keeps its text and the temporary goes.
    const HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ReplaceSmallFile(path, "third"));
    CloseHandle(held);
    EXPECT_EQ(ReadSmallFile(path, 100), "new text");
    EXPECT_EQ(FilesIn(scratch.Path()), 1u);
}

} // namespace
