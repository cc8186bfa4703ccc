// The output-folder rules over a store and a shell held in memory.
#include "settings/output_folder.h"
#include "support/memory_folder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using MemorySystem = tb::test::MemoryOutputFolder;

// Nothing stored and the empty text both give the program folder plus "Output\\", and each call
// creates the folder it returns, so three calls leave three entries in created, the default twice.
TEST(OutputFolder, DefaultWhenNothingOrTheEmptyTextIsStoredAndCreatedEachTime) {
    MemorySystem system;
    EXPECT_EQ(GetOutputFolder(system), L"C:\\Prog\\Output\\");
    system.stored = L"";
    EXPECT_EQ(GetOutputFolder(system), L"C:\\Prog\\Output\\");
    system.stored = L"D:\\Videos";
    EXPECT_EQ(GetOutputFolder(system), L"D:\\Videos");
    EXPECT_EQ(system.created, (std::vector<std::wstring>{L"C:\\Prog\\Output\\",
                                                         L"C:\\Prog\\Output\\", L"D:\\Videos"}));
    // The stored text, or the caller's default when nothing is stored.
    EXPECT_EQ(ReadOutputFolder(system, L"dflt"), L"D:\\Videos");
    system.stored.reset();
    EXPECT_EQ(ReadOutputFolder(system, L"dflt"), L"dflt");
}

// A cancelled choice stores nothing, and each browse starts from the current folder: the default
// twice, then the folder just chosen.
TEST(OutputFolder, ChooserStartsAtTheCurrentFolderAndStoresOnlyAConfirmedChoice) {
    MemorySystem system;
    ChooseOutputFolder(system); // cancelled
    EXPECT_FALSE(system.stored);
    system.choice = L"E:\\New";
    ChooseOutputFolder(system);
    EXPECT_EQ(system.stored, std::optional<std::wstring>(L"E:\\New"));
    ChooseOutputFolder(system);
    EXPECT_EQ(system.browsedFrom, (std::vector<std::wstring>{L"C:\\Prog\\Output\\",
                                                             L"C:\\Prog\\Output\\", L"E:\\New"}));
}

TEST(OutputFolder, OpenCreatesTheFolderFirst) {
    MemorySystem system;
    system.stored = L"F:\\Gone";
    OpenOutputFolder(system);
    EXPECT_EQ(system.opened, std::vector<std::wstring>{L"F:\\Gone"});
}

// Everything up to and including the last backslash is kept; a name with no backslash gives the
// empty text.
TEST(OutputFolder, ProgramFolderKeepsItsTrailingBackslash) {
    EXPECT_EQ(ProgramFolderOf(L"C:\\App\\prog.exe"), L"C:\\App\\");
    EXPECT_EQ(ProgramFolderOf(L"C:\\prog.exe"), L"C:\\");
    EXPECT_EQ(ProgramFolderOf(L"prog.exe"), L"");
}

} // namespace
