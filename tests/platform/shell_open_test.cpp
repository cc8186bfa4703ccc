#include "platform/shell.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

std::wstring TempFolder() {
    wchar_t path[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, path);
    return path;
}

// Whatever is refused returns before the shell is asked, so nothing of it can
// start a program, reach a share or call another protocol's handler.
TEST(ShellOpen, OnlyAWebAddressGoesToTheBrowser) {
    for (const wchar_t* text : {
             L"C:\\Windows\\System32\\notepad.exe",
             L"notepad",
             L"\\\\host\\share\\x.exe",
             L"file:///C:/Windows/System32/notepad.exe",
             L"mailto:a@b.example",
             L"http://a.example/\" --args",
             L"http://a.example/a b",
         })
        EXPECT_FALSE(OpenWebAddress(text)) << text;
}

TEST(ShellOpen, OnlyAnExistingFolderByItsFullPathOpensAFolderWindow) {
    const std::wstring temp = TempFolder();
    const std::wstring file = temp + L"tb_shell_open_test.exe";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    for (const std::wstring& text : {
             file,                                   // a program, not a folder
             temp + L"tb_no_such_folder\\",          // not there
             std::wstring(L"Windows"),               // a name the shell would search for
             std::wstring(L"\\\\?\\C:\\Windows"),    // a device path
             temp + L"\"x",                          // a quote
         })
        EXPECT_FALSE(OpenFolderWindow(text)) << text;
    DeleteFileW(file.c_str());
}

} // namespace
