// The output folder on Windows: the registry value, the program folder, the
// folder chooser on the test display, and the chooser and shell a test
// substitutes.
#include "settings/number_setting.h"
#include "settings/settings.h"
#include "settings/site_root.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A key of the test's own, so the user's setting is never touched.
class RegistryFolderTest : public ::testing::Test {
protected:
    // Removing the key before and after each test means every test starts with no stored value and
    // leaves none behind, even after an earlier run stopped midway.
    RegistryFolderTest() { RegDeleteTreeW(HKEY_CURRENT_USER, m_key.c_str()); }
    ~RegistryFolderTest() override { RegDeleteTreeW(HKEY_CURRENT_USER, m_key.c_str()); }
    bool KeyExists() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    // Writes any type and byte count straight into the test's key, to store forms the program
    // itself does not write, such as text with no terminator or binary data.
    void SetRaw(DWORD type, const void* data, DWORD bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, kOutputFolderValue, 0, type, static_cast<const BYTE*>(data), bytes);
        RegCloseKey(key);
    }

    // The process id keeps runs in separate processes from sharing one key. m_key is declared
    // before m_system, which is built from it, so it is initialised first; m_scratch comes before
    // m_temp for the same reason.
    std::wstring m_key =
        L"Software\\TorvaneBrenlowTests\\OutputFolder" + std::to_wstring(GetCurrentProcessId());
    CRegistryOutputFolder m_system{m_key};
    tb::test::ScratchFolder m_scratch{L"tb_settings_"};
    fs::path m_temp = m_scratch.Path();
};

// Reading alone creates the key, and the first read reports that nothing is stored.
TEST_F(RegistryFolderTest, ReadingCreatesTheKeyAndNothingStoredMeansTheDefault) {
    ASSERT_FALSE(KeyExists());
    std::wstring folder;
    EXPECT_FALSE(m_system.ReadStored(folder));
    EXPECT_TRUE(KeyExists());
    EXPECT_EQ(ReadOutputFolder(m_system, L"dflt"), L"dflt");
    // Exactly one wide character, the terminator, so the value holds the empty text.
    SetRaw(REG_SZ, L"", sizeof(wchar_t)); // the empty text counts as none
    EXPECT_EQ(GetOutputFolder(m_system), GetProgramFolder() + L"Output\\");
}

TEST_F(RegistryFolderTest, WrittenAsExpandableTextWithItsTerminatorAndReadBackUnexpanded) {
    const std::wstring folder = L"C:\\Videos\\%USERNAME%";
    // WriteStored gives 0 on success; below, the value is checked as the registry holds it: 20
    // characters plus the terminator, (20 + 1) × 2 = 42 bytes.
    EXPECT_EQ(m_system.WriteStored(folder), 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, bytes = 0;
    // The first query, with no buffer, only reports the size in bytes, which sizes the buffer for
    // the second.
    RegQueryValueExW(key, kOutputFolderValue, nullptr, &type, nullptr, &bytes);
    std::vector<wchar_t> data(bytes / sizeof(wchar_t));
    RegQueryValueExW(key, kOutputFolderValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                     &bytes);
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    ASSERT_EQ(bytes, (folder.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(data.back(), L'\0');
    std::wstring read;
    EXPECT_TRUE(m_system.ReadStored(read));
    // The %USERNAME% part comes back as written, not expanded.
    EXPECT_EQ(read, folder);
}

TEST_F(RegistryFolderTest, AnyValueTypeReadsAsTextUpToItsFirstZero) {
    struct Case {
        DWORD type;
        std::wstring data; // stored without a terminator unless it holds one
        std::wstring text;
    };
    // 15 characters of REG_SZ with no terminator read whole; 11 characters of binary stop at the
    // zero after "E:\\Bin"; a multi-string gives its first string.
    for (const Case& c : {Case{REG_SZ, L"D:\\NoTerminator", L"D:\\NoTerminator"},
                          Case{REG_BINARY, std::wstring(L"E:\\Bin\0rest", 11), L"E:\\Bin"},
                          Case{REG_MULTI_SZ, std::wstring(L"F:\\A\0G:\\B\0\0", 11), L"F:\\A"}}) {
        SetRaw(c.type, c.data.data(), static_cast<DWORD>(c.data.size() * sizeof(wchar_t)));
        std::wstring read;
        EXPECT_TRUE(m_system.ReadStored(read));
        EXPECT_EQ(read, c.text);
    }
}

// A removed last level is created again, but with its parent gone nothing is created, and the
// stored path is still what comes back.
TEST_F(RegistryFolderTest, RemovedFolderComesBackButNotWhenItsParentIsGone) {
    const fs::path folder = m_temp / "a" / "b";
    fs::create_directories(folder);
    ASSERT_EQ(m_system.WriteStored(folder.wstring()), 0);
    fs::remove(folder);
    EXPECT_EQ(GetOutputFolder(m_system), folder.wstring());
    EXPECT_TRUE(fs::is_directory(folder));
    fs::remove_all(m_temp / "a");
    EXPECT_EQ(GetOutputFolder(m_system), folder.wstring());
    EXPECT_FALSE(fs::exists(folder));
}

// Nothing stored and the empty text both give the default; a stored address without its trailing
// slash gets one added. The key is made per process under the settings key and deleted at the end.
TEST(SiteRoot, RegistryValueReplacesTheDefault) {
    const std::wstring kDefault = L"http://www.youtube.com/";
    const std::wstring path =
        std::wstring(kSettingsKey) + L"\\Tests\\SiteRoot-" + std::to_wstring(GetCurrentProcessId());
    EXPECT_EQ(SiteRootFromKey(path, kDefault), L"http://www.youtube.com/");
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    auto set = [&](const std::wstring& v) {
        RegSetValueExW(key, L"SiteRoot", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                       static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
    };
    set(L"http://127.0.0.1:8123/");
    EXPECT_EQ(SiteRootFromKey(path, kDefault), L"http://127.0.0.1:8123/");
    set(L"http://127.0.0.1:8123");
    EXPECT_EQ(SiteRootFromKey(path, kDefault), L"http://127.0.0.1:8123/");
    set(L"");
    EXPECT_EQ(SiteRootFromKey(path, kDefault), L"http://www.youtube.com/");
    RegCloseKey(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
}

// The folder ends in a backslash, begins the module's path, and no further backslash follows it,
// so it is the folder that directly holds the program file.
TEST(ProgramFolder, IsTheModulesFolderWithItsTrailingBackslash) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'\\');
    EXPECT_EQ(std::wstring(path).substr(0, folder.size()), folder);
    EXPECT_EQ(std::wstring(path).find(L'\\', folder.size()), std::wstring::npos);
}

// The commands' chooser and shell as a test substitutes them, over the
// registry store of the test's key.
class RecordingFolder : public CRegistryOutputFolder {
public:
    using CRegistryOutputFolder::CRegistryOutputFolder;
    // Records the folder the chooser would start from and hands back choice; an empty choice acts
    // as a cancel.
    bool BrowseForFolder(std::wstring& folder) override {
        browsed.push_back(folder);
        folder = choice;
        return !choice.empty();
    }
    // Whether the folder existed when the shell was asked shows that opening created it
    // beforehand.
    void OpenWithShell(const std::wstring& folder) override {
        opened.push_back(folder);
        existedWhenOpened = fs::is_directory(folder);
    }
    std::wstring choice;
    std::vector<std::wstring> browsed, opened;
    bool existedWhenOpened = false;
};

// Only the scratch folder exists, not "out", so existedWhenOpened being true shows
// OpenOutputFolder created it first. The choice is stored under the same key, which m_system then
// reads.
TEST_F(RegistryFolderTest, CommandsReachTheChooserAndTheShellOfTheirSystem) {
    RecordingFolder system{m_key};
    const fs::path folder = m_temp / "out";
    fs::create_directories(m_temp);
    system.WriteStored(folder.wstring());
    OpenOutputFolder(system);
    EXPECT_EQ(system.opened, std::vector<std::wstring>{folder.wstring()});
    EXPECT_TRUE(system.existedWhenOpened);
    system.choice = L"C:\\Chosen";
    ChooseOutputFolder(system);
    EXPECT_EQ(system.browsed, std::vector<std::wstring>{folder.wstring()});
    std::wstring stored;
    EXPECT_TRUE(m_system.ReadStored(stored));
    EXPECT_EQ(stored, L"C:\\Chosen");
}

// ---- The real chooser on the test display ----

HWND FindChooser() {
    // Looks among this process's top-level windows for a visible standard dialog, class "#32770",
    // titled "Browse for Folder"; returning FALSE from the callback stops the enumeration at the
    // first match.
    struct Search {
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            wchar_t cls[64] = {}, title[128] = {};
            GetClassNameW(hwnd, cls, 64);
            GetWindowTextW(hwnd, title, 128);
            if (pid == GetCurrentProcessId() && std::wstring(cls) == L"#32770" &&
                std::wstring(title) == L"Browse for Folder" && IsWindowVisible(hwnd)) {
                reinterpret_cast<Search*>(lp)->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The first tree-view control among the dialog's child windows, or null when there is none.
HWND FindTree(HWND parent) {
    HWND found = nullptr;
    EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            wchar_t cls[64] = {};
            GetClassNameW(hwnd, cls, 64);
            if (std::wstring(cls) == WC_TREEVIEWW) {
                *reinterpret_cast<HWND*>(lp) = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::wstring SelectedText(HWND tree) {
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item)
        return {};
    wchar_t text[MAX_PATH] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = MAX_PATH;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return text;
}

TEST_F(RegistryFolderTest, RealChooserOpensOnTheFolderAndConfirmsIt) {
    // The default folder's form: with its trailing backslash.
    const fs::path folder = m_temp / "Chosen Output";
    fs::create_directories(folder);
    std::wstring text;
    std::wstring selected;
    bool chose = false;
    // In a new Wine prefix the shell sometimes does not know a folder made a
    // moment ago when the chooser first asks for it, and the selection stops
    // at a parent. That is Wine's first-use race, not the chooser's rule: the
    // chooser is cancelled and opened once more then.
    for (int attempt = 0; attempt < 2 && selected != L"Chosen Output"; ++attempt) {
        text = folder.wstring() + L"\\";
        selected.clear();
        std::atomic<bool> answered{false};
        // BrowseForFolder blocks until its dialog is answered, so a second thread looks for the
        // dialog for up to 30 seconds and answers it.
        std::thread driver([&] {
            const auto end = std::chrono::steady_clock::now() + 30s;
            while (std::chrono::steady_clock::now() < end) {
                if (HWND dlg = FindChooser()) {
                    // The selection is made from the chooser's callback once it is up.
                    HWND tree = FindTree(dlg);
                    // Waits up to 500 × 10 ms, five seconds, for the selection to reach the
                    // folder.
                    for (int i = 0; i < 500 && tree && SelectedText(tree) != L"Chosen Output"; ++i)
                        std::this_thread::sleep_for(10ms);
                    if (tree)
                        selected = SelectedText(tree);
                    // OK only when the folder itself is selected; otherwise Cancel, and the outer
                    // loop tries once more.
                    PostMessageW(dlg, WM_COMMAND, selected == L"Chosen Output" ? IDOK : IDCANCEL,
                                 0);
                    answered = true;
                    return;
                }
                std::this_thread::sleep_for(20ms);
            }
        });
        chose = BrowseForFolder(text);
        driver.join();
        ASSERT_TRUE(answered);
    }
    EXPECT_EQ(selected, L"Chosen Output");
    EXPECT_TRUE(chose);
    EXPECT_EQ(fs::path(text), folder); // no trailing backslash now
}

// The number of movies at once as stored: a DWORD within 1..16 as it is,
// outside it at the nearer end, anything else (or nothing) the default.
TEST_F(RegistryFolderTest, NumberSettingsReadWithinTheirRange) {
    // Nothing stored reads as 1. A DWORD reads as unsigned: 0 rises to 1, and 17 and 0xFFFFFFFF
    // both fall to 16. The text "4" (4 bytes: digit and terminator) and a 64-bit 4 are not DWORDs,
    // so each reads as the default 1.
    EXPECT_EQ(ReadNumberSetting(kSimultaneousDownloads, m_key), 1);
    auto stored = [&](DWORD type, const void* data, DWORD bytes) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, kSimultaneousDownloads.name, 0, type, static_cast<const BYTE*>(data),
                       bytes);
        RegCloseKey(key);
        return ReadNumberSetting(kSimultaneousDownloads, m_key);
    };
    const struct {
        DWORD value;
        std::int32_t read;
    } dwords[] = {{4, 4}, {16, 16}, {0, 1}, {17, 16}, {0xFFFFFFFF, 16}};
    for (const auto& c : dwords)
        EXPECT_EQ(stored(REG_DWORD, &c.value, sizeof c.value), c.read) << c.value;
    EXPECT_EQ(stored(REG_SZ, L"4", 4), 1);
    const unsigned long long wide = 4;
    EXPECT_EQ(stored(REG_QWORD, &wide, sizeof wide), 1);

    // Writing 40 succeeds, and what reads back is 16, the upper end.
    EXPECT_TRUE(WriteNumberSetting(kSimultaneousDownloads, 7, m_key));
    EXPECT_EQ(ReadNumberSetting(kSimultaneousDownloads, m_key), 7);
    EXPECT_TRUE(WriteNumberSetting(kSimultaneousDownloads, 40, m_key));
    EXPECT_EQ(ReadNumberSetting(kSimultaneousDownloads, m_key), 16);
}

} // namespace
