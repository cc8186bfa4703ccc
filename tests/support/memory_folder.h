#pragma once
// The output folder's store, chooser and shell held in memory, recording
// what the rules and commands ask of them: nothing of the user's registry or
// screen is touched.
#include "settings/output_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tb::test {

class MemoryOutputFolder : public IOutputFolderSystem {
public:
    bool ReadStored(std::wstring& folder) override {
        if (!stored)
            return false;
        folder = *stored;
        return true;
    }
    int WriteStored(const std::wstring& folder) override {
        if (writeFails)
            return -1;
        stored = folder;
        return 0;
    }
    std::wstring ProgramFolder() override { return L"C:\\Prog\\"; }
    void CreateFolder(const std::wstring& folder) override { created.push_back(folder); }
    bool BrowseForFolder(std::wstring& folder) override {
        browsedFrom.push_back(folder);
        if (!choice)
            return false;
        folder = *choice;
        return true;
    }
    void OpenWithShell(const std::wstring& folder) override {
        // The folder must exist by the time the shell is asked to open it.
        EXPECT_FALSE(created.empty());
        EXPECT_EQ(created.back(), folder);
        opened.push_back(folder);
    }

    std::optional<std::wstring> stored;
    std::optional<std::wstring> choice; // what the chooser answers; none: cancelled
    bool writeFails = false;
    std::vector<std::wstring> created, browsedFrom, opened;
};

} // namespace tb::test
