/*
 * Implements the registry-backed IOutputFolderSystem and the Windows helpers it calls: the stored
 * folder goes through the user_settings functions and the chooser through SHBrowseForFolderW. OLE
 * is initialized only around the dialog, whose selection is seeded by a callback.
 */
#include "settings/settings.h"

#include "platform/shell.h"
#include "platform/user_settings.h"

#include <windows.h>

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace {

// Generous: far above any path the chooser returns, small enough that a
// corrupt value cannot exhaust memory.
constexpr std::size_t kMaxStoredBytes = 64 * 1024;

int CALLBACK BrowseCallbackProc(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
    // With wParam TRUE, lParam is a path string: the selection text BrowseForFolder put in lParam,
    // which lives until SHBrowseForFolderW returns.
    if (msg == BFFM_INITIALIZED)
        SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

class COleScope {
public:
    // The chooser's new dialog style needs OLE; OleUninitialize runs only when initialization
    // succeeded, keeping the calls balanced.
    COleScope() : m_bInitialized(SUCCEEDED(OleInitialize(nullptr))) {}
    ~COleScope() {
        if (m_bInitialized)
            OleUninitialize();
    }
    COleScope(const COleScope&) = delete;
    COleScope& operator=(const COleScope&) = delete;

private:
    bool m_bInitialized;
};

} // namespace

IOutputFolderSystem& ProgramOutputFolder() {
    static CRegistryOutputFolder system;
    return system;
}

bool CRegistryOutputFolder::ReadStored(std::wstring& folder) {
    return ReadUserTextAnyType(m_strKey, kOutputFolderValue, folder, kMaxStoredBytes);
}

int CRegistryOutputFolder::WriteStored(const std::wstring& folder) {
    // A key that could not be opened also maps to 0, as the interface asks; only a failed value
    // write gives -1.
    return WriteUserExpandString(m_strKey, kOutputFolderValue, folder) ==
                   UserWriteResult::ValueNotWritten
               ? -1
               : 0;
}

std::wstring CRegistryOutputFolder::ProgramFolder() {
    return GetProgramFolder();
}

void CRegistryOutputFolder::CreateFolder(const std::wstring& folder) {
    CreateDirectoryW(folder.c_str(), nullptr);
}

bool CRegistryOutputFolder::BrowseForFolder(std::wstring& folder) {
    return ::BrowseForFolder(folder);
}

void CRegistryOutputFolder::OpenWithShell(const std::wstring& folder) {
    OpenFolderWindow(folder);
}

std::wstring GetProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(GetModuleHandleW(nullptr), path, MAX_PATH);
    // A result of MAX_PATH means the path was cut, and an empty folder is returned then.
    if (n == 0 || n >= MAX_PATH)
        return std::wstring();
    return std::wstring(path, PathFindFileNameW(path));
}

bool BrowseForFolder(std::wstring& folder) {
    wchar_t displayName[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.pszDisplayName = displayName;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = BrowseCallbackProc;
    // The default folder ends in a backslash; not every chooser selects a path
    // written that way (Wine's does not), so the selection is given without it.
    std::wstring selection = folder;
    // Size above 3 leaves a drive root like "C:\" intact; "C:\App\Output\" becomes
    // "C:\App\Output".
    while (selection.size() > 3 && selection.back() == L'\\')
        selection.pop_back();
    info.lParam = reinterpret_cast<LPARAM>(selection.c_str());
    PIDLIST_ABSOLUTE items = nullptr;
    {
        COleScope ole;
        items = SHBrowseForFolderW(&info);
    }
    if (!items)
        return false;
    wchar_t path[MAX_PATH] = {};
    const bool hasPath = SHGetPathFromIDListW(items, path) != FALSE;
    // The item list is freed on both paths; an item with no file-system path (a virtual folder)
    // returns false.
    CoTaskMemFree(items);
    if (!hasPath)
        return false;
    folder = path;
    return true;
}
