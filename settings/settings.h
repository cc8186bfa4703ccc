#pragma once
// The output folder and the program folder on Windows: the setting in the
// user's registry, the folder chooser and the shell. The rules themselves are
// in settings/output_folder.h.
//
// The commands reach the chooser and the shell through an IOutputFolderSystem
// (the registry-backed one below unless a test gives its own), so tests can
// watch or answer them without a person in front of the screen.
#include "settings/output_folder.h"
#include "settings/program_key.h"

#include <string>
#include <utility>

// The program's folder with its trailing backslash.
std::wstring GetProgramFolder();
// The system's folder chooser, opening with `folder` selected; true and the
// chosen path in `folder` when the user confirmed a file-system folder.
bool BrowseForFolder(std::wstring& folder);

// The registry-backed IOutputFolderSystem under `keyPath` (normally
// kSettingsKey; tests pass a key of their own), with the system's folder
// chooser (BrowseForFolder) and the shell (OpenFolderWindow).
class CRegistryOutputFolder : public IOutputFolderSystem {
public:
    explicit CRegistryOutputFolder(std::wstring keyPath = std::wstring(kSettingsKey))
        : m_strKey(std::move(keyPath)) {}
    bool ReadStored(std::wstring& folder) override;
    int WriteStored(const std::wstring& folder) override;
    std::wstring ProgramFolder() override;
    void CreateFolder(const std::wstring& folder) override;
    bool BrowseForFolder(std::wstring& folder) override;
    void OpenWithShell(const std::wstring& folder) override;

private:
    std::wstring m_strKey;
};
// The program's own: the registry-backed one under kSettingsKey.
IOutputFolderSystem& ProgramOutputFolder();
