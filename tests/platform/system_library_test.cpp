// Where the process takes DLLs from once the program has restricted it: the
// system folder only, never the program's own folder (a test program of its
// own, since the restriction holds for the whole process).
#include "platform/system_library.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <string>

namespace {

std::wstring Lower(std::wstring s) {
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

std::wstring ModulePath(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return Lower(std::wstring(path, n));
}

TEST(SystemLibrary, OnceRestrictedDllsComeFromTheSystemFolderOnly) {
    // The planted DLL lies beside this program: the system's default search
    // finds it by name.
    HMODULE planted = LoadLibraryW(L"tb_planted.dll");
    ASSERT_NE(planted, nullptr) << "the planted DLL is not beside the test program";
    FreeLibrary(planted);

    ASSERT_TRUE(RestrictDllSearchToSystem());
    EXPECT_EQ(LoadLibraryW(L"tb_planted.dll"), nullptr);
    EXPECT_EQ(LoadSystemLibrary(L"tb_planted.dll"), nullptr);

    wchar_t system[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_GT(n, 0u);
    const std::wstring folder = Lower(std::wstring(system, n)) + L"\\";
    for (const wchar_t* name : {L"uxtheme.dll", L"version.dll"}) {
        HMODULE module = LoadSystemLibrary(name);
        ASSERT_NE(module, nullptr) << name;
        EXPECT_EQ(ModulePath(module).rfind(folder, 0), 0u) << ModulePath(module);
        FreeLibrary(module);
    }
}

} // namespace
