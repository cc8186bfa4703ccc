/*
 * Small Windows helpers for tests: the module folder, user registry text, UTF-8 conversion both
 * ways, clipboard text, and a guard that copies two user class keys under HKEY_LOCAL_MACHINE and
 * deletes them again.
 */
#include "support/system_win.h"

#include <cstring>

namespace tb::test {

std::wstring ModuleFolder() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    // The +1 keeps the separator; with none found, npos + 1 is 0 and the result is empty.
    return s.substr(0, s.find_last_of(L"\\/") + 1);
}

std::wstring RegText(const std::wstring& key, const wchar_t* value) {
    wchar_t data[1024] = {};
    // RegGetValueW takes the buffer size in bytes, not characters.
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value, RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS)
        return L"<missing>";
    return data;
}

std::wstring WidenUtf8(const std::string& text) {
    if (text.empty())
        return {};
    // The first call, with no buffer, only measures; the second converts into a string of that
    // length.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

namespace {
const wchar_t* const kProjectClasses[] = {L"Software\\Classes\\.torvane",
                                          L"Software\\Classes\\Velmora.Document"};
} // namespace

void ShellSeesUserClasses::Refresh() {
    for (const wchar_t* key : kProjectClasses) {
        // Deleting first means an entry gone from the user's keys does not linger in the machine's
        // copy.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, key);
        HKEY user = nullptr, machine = nullptr;
        // With no user key there is nothing to copy, and the machine's key stays deleted.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &user) != ERROR_SUCCESS)
            continue;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &machine,
                            nullptr) == ERROR_SUCCESS) {
            RegCopyTreeW(user, nullptr, machine);
            RegCloseKey(machine);
        }
        RegCloseKey(user);
    }
}

ShellSeesUserClasses::~ShellSeesUserClasses() {
    for (const wchar_t* key : kProjectClasses)
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, key);
}

bool SetClipboardText(const std::wstring& text) {
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    // The terminating null is copied too, as CF_UNICODETEXT requires.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool bSet = false;
    if (global) {
        std::memcpy(GlobalLock(global), text.c_str(), bytes);
        GlobalUnlock(global);
        bSet = SetClipboardData(CF_UNICODETEXT, global) != nullptr;
        // Once SetClipboardData succeeds the system owns the memory, so it is freed only on
        // failure.
        if (!bSet)
            GlobalFree(global);
    }
    CloseClipboard();
    return bSet;
}

} // namespace tb::test
