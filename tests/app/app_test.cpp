// The program as a user meets it: started, driven through its keys, menus and
// dialogs, and closed, with the project files it leaves behind checked.
#include "model/movie_list.h"
#include "platform/archive.h"
#include "platform/disk_file.h"
#include "program_driver.h"
#include "res/resource.h"
#include "res/version.h"
#include "settings/program_key.h"
#include "standin/server.h"
#include "support/system_win.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

using namespace tb_test;
using tb::test::RegText;

namespace {

const std::vector<std::uint8_t> kEmptyProject = {0, 0, 0, 0};
// One movie under key 0: address "ab", title "T", size 74,565, Completed.
const std::vector<std::uint8_t> kOneMovie = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFE, 0xFF, 0x02, 0x61,
    0x00, 0x62, 0x00, 0xFF, 0xFE, 0xFF, 0x01, 0x54, 0x00, 0x45, 0x23, 0x01, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFE, 0xFF, 0x00};

constexpr wchar_t kAppTitle[] = L"Torvane Brenlow";

bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// Closes the main window as its close box does.
void CloseMain(HWND main) {
    PostMessageW(main, WM_CLOSE, 0, 0);
}

TEST(Program, FirstStartIsUntitledAndCloseWritesTheEmptyDefaultProject) {
    ProgramDriver program;
    ASSERT_TRUE(program.Start());
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(Contains(ProgramDriver::TextOf(main), L"Untitled"));
    EXPECT_FALSE(Exists(program.DefaultProject()));
    CloseMain(main);
    ASSERT_EQ(program.WaitExit(), 0);
    EXPECT_EQ(ReadBytes(program.DefaultProject()), kEmptyProject);

    // The next start opens it.
    ASSERT_TRUE(program.Start());
    main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(Contains(ProgramDriver::TextOf(main), L"Default.torvane"));
    CloseMain(main);
    EXPECT_EQ(program.WaitExit(), 0);
}

TEST(Program, EveryWayOfClosingSavesTheProjectOnce) {
    struct Way {
        const char* name;
        UINT msg;
        WPARAM wParam;
    };
    const Way ways[] = {
        {"close box", WM_CLOSE, 0},
        {"Exit (close the document)", WM_COMMAND, ID_FILE_CLOSE},
        {"Exit (the application)", WM_COMMAND, ID_APP_EXIT},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ProgramDriver program;
        ASSERT_TRUE(program.Start());
        HWND main = program.WaitMainWindow();
        ASSERT_NE(main, nullptr);
        PostMessageW(main, way.msg, way.wParam, 0);
        ASSERT_EQ(program.WaitExit(), 0);
        EXPECT_EQ(ReadBytes(program.DefaultProject()), kEmptyProject);
    }
}

TEST(Program, FileOnTheCommandLineWinsAndIsWrittenBackLeavingTheDefaultAlone) {
    ProgramDriver program;
    WriteBytes(program.DefaultProject(), kEmptyProject);
    const std::wstring other = program.PathIn(L"Other.torvane");
    WriteBytes(other, kOneMovie);
    // Appended bytes are not part of the project: the save at close drops them,
    // which shows that the file was written back.
    auto padded = kOneMovie;
    padded.push_back(0x55);
    WriteBytes(other, padded);

    ASSERT_TRUE(program.Start(L"\"" + other + L"\""));
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(Contains(ProgramDriver::TextOf(main), L"Other.torvane"));
    CloseMain(main);
    ASSERT_EQ(program.WaitExit(), 0);
    EXPECT_EQ(ReadBytes(other), kOneMovie);
    EXPECT_EQ(ReadBytes(program.DefaultProject()), kEmptyProject);
}

TEST(Program, OwnFileDeletedWhileRunningAsksAtCloseAndCancelSavesNothing) {
    ProgramDriver program;
    const std::wstring own = program.PathIn(L"Mine.torvane");
    WriteBytes(own, kOneMovie);
    ASSERT_TRUE(program.Start(L"\"" + own + L"\""));
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(DeleteFileW(own.c_str()));

    CloseMain(main);
    HWND saveAs = program.WaitWindowTitled(L"Save As");
    ASSERT_NE(saveAs, nullptr);
    PostMessageW(saveAs, WM_COMMAND, IDCANCEL, 0);
    ASSERT_EQ(program.WaitExit(), 0);
    EXPECT_FALSE(Exists(own));
    EXPECT_FALSE(Exists(program.DefaultProject()));
}

TEST(Program, EveryUnreadableDefaultProjectIsKeptAndTheUserToldWhere) {
    ProgramDriver program;
    const std::wstring folder = program.PathIn(L"");
    // Promises 5 movies, then a second file that promises 9: each start fails,
    // each copy is kept under a name of its own.
    const std::vector<std::uint8_t> broken[] = {{0x05, 0x00, 0x00, 0x00, 0x01},
                                                {0x09, 0x00, 0x00, 0x00}};
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        WriteBytes(program.DefaultProject(), broken[n - 1]);
        ASSERT_TRUE(program.Start());
        HWND box = program.WaitWindowTitled(kAppTitle);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(ProgramDriver::MessageBoxText(box), L"Unexpected file format.");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));

        const std::wstring kept =
            folder + L"Default (unreadable " + std::to_wstring(n) + L").torvane";
        HWND notice = program.WaitWindowTitled(kAppTitle);
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(Contains(ProgramDriver::MessageBoxText(notice), L"\n" + kept + L"\n"))
            << ProgramDriver::MessageBoxText(notice);
        PostMessageW(notice, WM_COMMAND, IDOK, 0);
        EXPECT_NE(program.WaitExit(), -1);
        EXPECT_FALSE(Exists(program.DefaultProject()));
        for (int m = 1; m <= n; ++m)
            EXPECT_EQ(
                ReadBytes(folder + L"Default (unreadable " + std::to_wstring(m) + L").torvane"),
                broken[m - 1]);
    }

    ASSERT_TRUE(program.Start());
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(Contains(ProgramDriver::TextOf(main), L"Untitled"));
    CloseMain(main);
    EXPECT_EQ(program.WaitExit(), 0);
}

TEST(Program, UnreadableFileOnTheCommandLineCostsNotTheDefaultProject) {
    ProgramDriver program;
    WriteBytes(program.DefaultProject(), kOneMovie);
    const std::wstring bad = program.PathIn(L"Bad.torvane");
    WriteBytes(bad, {0x01, 0x00});
    ASSERT_TRUE(program.Start(L"\"" + bad + L"\""));
    HWND box = program.WaitWindowTitled(kAppTitle);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ProgramDriver::MessageBoxText(box), L"Unexpected file format.");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_NE(program.WaitExit(), -1);
    EXPECT_EQ(ReadBytes(program.DefaultProject()), kOneMovie);
    EXPECT_EQ(ReadBytes(bad), (std::vector<std::uint8_t>{0x01, 0x00}));
}

TEST(Program, KeysActInTheMainWindowAndInsideAMessageBox) {
    ProgramDriver program;
    const std::wstring other = program.PathIn(L"Other.torvane");
    auto padded = kOneMovie;
    padded.push_back(0x55);
    WriteBytes(other, padded);
    ASSERT_TRUE(program.Start(L"\"" + other + L"\""));
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);

    // Ctrl+S writes the project to its own file (the stray byte goes).
    ProgramDriver::PostKey(main, 'S', false, true);
    EXPECT_TRUE(WaitFor([&] { return ReadBytes(other) == kOneMovie; }));
    ProgramDriver::ReleaseModifiers();

    // An address that cannot be read ends the command in an error box; Ctrl+N
    // typed into that box still starts a new project.
    ProgramDriver::PostKey(main, VK_INSERT);
    HWND add = program.WaitWindowTitled(L"Dialog");
    ASSERT_NE(add, nullptr);
    // Port 1 on the loopback host refuses the connection at once.
    SetDlgItemTextW(add, 1007, L"http://127.0.0.1:1/watch?v=refused");
    PostMessageW(add, WM_COMMAND, IDOK, 0);
    HWND box = program.WaitWindowTitled(kAppTitle);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box, main);
    ProgramDriver::PostKey(GetDlgItem(box, IDOK) ? GetDlgItem(box, IDOK) : box, 'N', false, true);
    EXPECT_TRUE(WaitFor([&] { return Contains(ProgramDriver::TextOf(main), L"Untitled"); }));
    ProgramDriver::ReleaseModifiers();
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));

    struct Case {
        UINT vk;
        bool shift, control;
        const wchar_t* dialog;
        const wchar_t* promptStart; // static 1008 of the address dialog, if any
    };
    const Case cases[] = {
        {VK_INSERT, false, false, L"Dialog", L"Input an URL of Youtube Video link."},
        {VK_INSERT, true, false, L"Dialog", L"Input the URL contains links"},
        {'O', false, true, L"Open", nullptr},
        {'S', false, true, L"Save As", nullptr}, // the new project has no file yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        ProgramDriver::PostKey(main, c.vk, c.shift, c.control);
        HWND dialog = program.WaitWindowTitled(c.dialog);
        ProgramDriver::ReleaseModifiers();
        ASSERT_NE(dialog, nullptr);
        if (c.promptStart) {
            EXPECT_EQ(ProgramDriver::TextOf(GetDlgItem(dialog, IDC_PROMPT)).rfind(c.promptStart, 0),
                      0u);
        }
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    }

    // Ctrl+V typed into the file name of the Save As dialog pastes there; it
    // does not add the clipboard's addresses to the list (which would end in
    // the box saying the text holds none).
    ASSERT_TRUE(tb::test::SetClipboardText(L"pasted-name"));
    ProgramDriver::PostKey(main, 'S', false, true);
    HWND saveAs = program.WaitWindowTitled(L"Save As");
    ProgramDriver::ReleaseModifiers();
    ASSERT_NE(saveAs, nullptr);
    HWND name = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        GUITHREADINFO focus{};
        focus.cbSize = sizeof focus;
        GetGUIThreadInfo(GetWindowThreadProcessId(saveAs, nullptr), &focus);
        wchar_t cls[16] = {};
        GetClassNameW(focus.hwndFocus, cls, 16);
        name = _wcsicmp(cls, L"Edit") == 0 ? focus.hwndFocus : nullptr;
        return name != nullptr;
    }));
    ProgramDriver::PostKey(name, 'V', false, true);
    EXPECT_TRUE(WaitFor([&] { return Contains(ProgramDriver::TextOf(name), L"pasted-name"); }));
    ProgramDriver::ReleaseModifiers();
    EXPECT_EQ(program.FindWindowTitled(kAppTitle), nullptr);
    PostMessageW(saveAs, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(saveAs); }));

    // F6 and Shift+F6 have no effect: no window appears, the program goes on.
    ProgramDriver::PostKey(main, VK_F6);
    ProgramDriver::PostKey(main, VK_F6, true);
    ProgramDriver::ReleaseModifiers();
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(program.FindWindowTitled(L"Dialog"), nullptr);

    CloseMain(main);
    EXPECT_EQ(program.WaitExit(), 0);
    // The new project went to the default project; the other file kept its movie.
    EXPECT_EQ(ReadBytes(program.DefaultProject()), kEmptyProject);
    EXPECT_EQ(ReadBytes(other), kOneMovie);
}

// Del typed in the Open dialog's name box is the box's: the selected movie
// stays, and Del in the main window still deletes it.
TEST(Program, DelTypedInTheOpenDialogLeavesTheListAlone) {
    ProgramDriver program;
    const std::wstring own = program.PathIn(L"Own.torvane");
    WriteBytes(own, kOneMovie);
    ASSERT_TRUE(program.Start(L"\"" + own + L"\""));
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    // The first window of a class among `parent`'s descendants.
    auto childOf = [](HWND parent, const wchar_t* cls) {
        struct Search {
            const wchar_t* cls;
            HWND found = nullptr;
        } search{cls};
        EnumChildWindows(
            parent,
            [](HWND hwnd, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                wchar_t name[64] = {};
                GetClassNameW(hwnd, name, 64);
                if (_wcsicmp(name, s->cls) != 0)
                    return TRUE;
                s->found = hwnd;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    };
    HWND list = childOf(main, WC_LISTVIEWW);
    ASSERT_NE(list, nullptr);
    auto rows = [&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0); };
    ASSERT_TRUE(WaitFor([&] { return rows() == 1; }));
    ProgramDriver::PostKey(list, VK_HOME); // selects the first row
    ASSERT_TRUE(WaitFor([&] { return SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) == 1; }));

    ProgramDriver::PostKey(main, 'O', false, true);
    HWND open = program.WaitWindowTitled(L"Open");
    ProgramDriver::ReleaseModifiers();
    ASSERT_NE(open, nullptr);
    HWND name = childOf(open, L"Edit");
    ASSERT_NE(name, nullptr);
    // The box takes the Del before the Cancel posted after it.
    ProgramDriver::PostKey(name, VK_DELETE);
    PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(open); }));
    EXPECT_EQ(rows(), 1);

    ProgramDriver::PostKey(list, VK_DELETE);
    EXPECT_TRUE(WaitFor([&] { return rows() == 0; }));
    CloseMain(main);
    EXPECT_EQ(program.WaitExit(), 0);
}

// Opens the About box, whose version the program reads from its own file
// through version.dll; the box, or null when it did not come.
HWND OpenAboutBox(ProgramDriver& program, HWND main) {
    PostMessageW(main, WM_COMMAND, ID_APP_ABOUT, 0);
    HWND about = program.WaitWindowTitled(L"About Torvane Brenlow");
    if (about) {
        EXPECT_EQ(ProgramDriver::TextOf(GetDlgItem(about, IDC_VERSION)),
                  L"Version: " + std::to_wstring(TB_VERSION_MAJOR) + L"." +
                      std::to_wstring(TB_VERSION_MINOR));
    }
    return about;
}

TEST(Program, AboutBoxShowsVersionAndCopyrightYears) {
    ProgramDriver program;
    ASSERT_TRUE(program.Start());
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    HWND about = OpenAboutBox(program, main);
    ASSERT_NE(about, nullptr);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    EXPECT_EQ(ProgramDriver::TextOf(GetDlgItem(about, IDC_COPYRIGHT)),
              L"Copyright (C) 2009-" + std::to_wstring(local.tm_year + 1900) +
                  L" Velmora Software");
    PostMessageW(about, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(about); }));
    CloseMain(main);
    EXPECT_EQ(program.WaitExit(), 0);
}

// The names of the DLLs a program file imports at start, read from its import
// table.
std::vector<std::string> StaticImports(const std::wstring& path) {
    std::vector<std::string> names;
    auto lower = [](std::string name) {
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    };
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return names;
    std::vector<char> image(GetFileSize(file, nullptr));
    DWORD read = 0;
    const bool ok = ReadFile(file, image.data(), static_cast<DWORD>(image.size()), &read, nullptr) &&
                    read == image.size();
    CloseHandle(file);
    if (!ok || image.size() < sizeof(IMAGE_DOS_HEADER))
        return names;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(image.data() + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    auto at = [&](std::uint64_t rva) -> const char* {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData)
                return image.data() + s.PointerToRawData + (rva - s.VirtualAddress);
        }
        return nullptr;
    };
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(dir.VirtualAddress)); d && d->Name; ++d)
        if (const char* name = at(d->Name))
            names.push_back(lower(name));
    return names;
}

// A folder others can write may hold DLLs named like the system's. The program
// imports at start only DLLs Windows always takes from the system folder (its
// known DLLs, and common controls from the side-by-side store); the others it
// loads at their first use, after its first line has restricted the search to
// the system folder. Beside planted ones (which, without the real exports,
// would stop it at start on Windows) it runs and takes its version through
// version.dll. (Wine maps its own DLL for a planted one and names the module
// after the planted file, so where a module came from is not read back here.)
TEST(Program, OnlyDllsTheSystemAlwaysTakesFromItsFolderAreImportedAtStart) {
    ProgramDriver program;
    const std::set<std::string> atStart = {"advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll",
                                           "kernel32.dll", "msvcrt.dll",   "ole32.dll",    "oleaut32.dll",
                                           "shell32.dll",  "shlwapi.dll",  "user32.dll"};
    const std::vector<std::string> imports = StaticImports(program.PathIn(L"TorvaneBrenlow.exe"));
    EXPECT_FALSE(imports.empty());
    for (const std::string& dll : imports)
        EXPECT_TRUE(atStart.count(dll)) << dll << " is looked for beside the program at start";

    const std::wstring planted = tb::test::ModuleFolder() + L"..\\platform\\tb_planted.dll";
    for (const wchar_t* name : {L"wininet.dll", L"version.dll", L"msimg32.dll", L"oleacc.dll",
                                L"powrprof.dll", L"winspool.drv"})
        ASSERT_TRUE(CopyFileW(planted.c_str(), program.PathIn(name).c_str(), FALSE)) << name;
    ASSERT_TRUE(program.Start());
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr) << "the program did not start beside planted DLLs";
    HWND about = OpenAboutBox(program, main);
    ASSERT_NE(about, nullptr);
    PostMessageW(about, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(about); }));
    CloseMain(main);
    EXPECT_EQ(program.WaitExit(), 0);
}

TEST(Program, MainWindowPlacementIsRestoredAtTheNextStart) {
    ProgramDriver program;
    ASSERT_TRUE(program.Start());
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    SetWindowPos(main, nullptr, 123, 77, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT placed{};
    ASSERT_TRUE(WaitFor([&] {
        GetWindowRect(main, &placed);
        return placed.left == 123 && placed.right - placed.left == 640;
    }));
    CloseMain(main);
    ASSERT_EQ(program.WaitExit(), 0);

    ASSERT_TRUE(program.Start());
    main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    RECT restored{};
    GetWindowRect(main, &restored);
    EXPECT_EQ(restored.left, placed.left);
    EXPECT_EQ(restored.top, placed.top);
    EXPECT_EQ(restored.right, placed.right);
    EXPECT_EQ(restored.bottom, placed.bottom);
    CloseMain(main);
    EXPECT_EQ(program.WaitExit(), 0);
}

// The movie list's window in the program's main window.
HWND MovieList(HWND main) {
    HWND found = nullptr;
    EnumChildWindows(
        main,
        [](HWND child, LPARAM data) {
            wchar_t name[64] = {};
            GetClassNameW(child, name, 64);
            if (std::wstring(name) != WC_LISTVIEWW)
                return TRUE;
            *reinterpret_cast<HWND*>(data) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST(Program, MovieListColumnWidthsTheUserGaveAreKeptForTheNextStart) {
    ProgramDriver program;
    ASSERT_TRUE(program.Start());
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    HWND list = MovieList(main);
    ASSERT_NE(list, nullptr);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(233, 0));
    // A column the user gave no width keeps sharing the window's width.
    const LRESULT fitted = SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0);
    CloseMain(main);
    ASSERT_EQ(program.WaitExit(), 0);

    ASSERT_TRUE(program.Start());
    main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    list = MovieList(main);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 2, 0), 233);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), fitted);
    CloseMain(main);
    EXPECT_EQ(program.WaitExit(), 0);
    // Where the program keeps them: beside the window's placement.
    const std::wstring workspace = std::wstring(kSettingsKey) + L"\\Torvane Brenlow\\Workspace";
    EXPECT_EQ(RegDeleteKeyValueW(HKEY_CURRENT_USER, workspace.c_str(), L"MovieListColumnWidths"),
              ERROR_SUCCESS);
}

TEST(Program, RegistersTheProjectFileTypeForTheCurrentUser) {
    ProgramDriver program;
    ASSERT_TRUE(program.Start());
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    const std::wstring classes = L"Software\\Classes\\";
    EXPECT_EQ(RegText(classes + L".torvane"), L"Velmora.Document");
    EXPECT_EQ(RegText(classes + L".torvane\\ShellNew", L"NullFile"), L"");
    EXPECT_EQ(RegText(classes + L"Velmora.Document"), L"Torvane Brenlow.Document");
    std::wstring open = RegText(classes + L"Velmora.Document\\shell\\open\\command");
    EXPECT_EQ(_wcsicmp(open.c_str(),
                       (L"\"" + program.PathIn(L"TorvaneBrenlow.exe") + L"\" \"%1\"").c_str()),
              0)
        << open;
    std::wstring print = RegText(classes + L"Velmora.Document\\shell\\print\\command");
    EXPECT_TRUE(Contains(print, L" /p \"%1\"")) << print;
    std::wstring printTo = RegText(classes + L"Velmora.Document\\shell\\printto\\command");
    EXPECT_TRUE(Contains(printTo, L" /pt \"%1\" \"%2\" \"%3\" \"%4\"")) << printTo;
    EXPECT_TRUE(Contains(RegText(classes + L"Velmora.Document\\DefaultIcon"), L",0"));
    CloseMain(main);
    EXPECT_EQ(program.WaitExit(), 0);
}

// The open command the shell finds for an extension, as registered.
std::wstring ShellOpenCommand(const wchar_t* extension) {
    wchar_t command[2048] = {};
    DWORD size = 2048;
    if (AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, extension, L"open", command,
                          &size) != S_OK)
        return L"<none>";
    return command;
}

TEST(Program, TheShellOpensAProjectWithTheProgramWhereverItWasStartedLast) {
    // Two copies in two folders, as after moving or reinstalling the program:
    // the one started last is the one the shell runs.
    ProgramDriver first, program;
    tb::test::ShellSeesUserClasses shell;
    for (ProgramDriver* copy : {&first, &program}) {
        ASSERT_TRUE(copy->Start());
        HWND main = copy->WaitMainWindow();
        ASSERT_NE(main, nullptr);
        CloseMain(main);
        ASSERT_EQ(copy->WaitExit(), 0);
        shell.Refresh();
        // The whole path quoted: a path with spaces opens no other program.
        EXPECT_EQ(_wcsicmp(ShellOpenCommand(L".torvane").c_str(),
                           (L"\"" + copy->PathIn(L"TorvaneBrenlow.exe") + L"\" \"%1\"").c_str()),
                  0)
            << ShellOpenCommand(L".torvane");
    }

    const std::wstring project = program.PathIn(L"Opened By The Shell.torvane");
    WriteBytes(project, kOneMovie);
    ASSERT_TRUE(program.RunShellVerb(project));
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(Contains(ProgramDriver::TextOf(main), L"Opened By The Shell.torvane"))
        << ProgramDriver::TextOf(main);
    CloseMain(main);
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_EQ(ReadBytes(project), kOneMovie);
}

TEST(Program, PrintingWithoutAPrinterSaysSoAndEnds) {
    struct Way {
        const char* name;
        std::wstring args;  // on the command line; empty: the shell's print verb
        std::wstring named; // the printer the message names, if any
    };
    const Way ways[] = {
        {"/p", L"/p", L""},
        {"/pt with a printer that is not there", L"/pt", L"No Such Printer"},
        {"the shell's print verb", L"", L""},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ProgramDriver program;
        const std::wstring project = program.PathIn(L"List.torvane");
        WriteBytes(project, kOneMovie);
        if (way.args.empty()) {
            // Registers the verbs, then the shell runs the print command.
            ASSERT_TRUE(program.Start());
            HWND main = program.WaitMainWindow();
            ASSERT_NE(main, nullptr);
            CloseMain(main);
            ASSERT_EQ(program.WaitExit(), 0);
            const tb::test::ShellSeesUserClasses shell;
            ASSERT_TRUE(program.RunShellVerb(project, L"print"));
        } else {
            std::wstring args = way.args + L" \"" + project + L"\"";
            if (!way.named.empty())
                args += L" \"" + way.named + L"\" winspool Port1";
            ASSERT_TRUE(program.Start(args));
        }
        HWND box = program.WaitWindowTitled(kAppTitle);
        ASSERT_NE(box, nullptr);
        std::wstring text = ProgramDriver::MessageBoxText(box);
        EXPECT_TRUE(Contains(text, L"\"List.torvane\" cannot be printed")) << text;
        if (way.named.empty())
            EXPECT_TRUE(Contains(text, L"no printer is installed")) << text;
        else
            EXPECT_TRUE(Contains(text, L"\"" + way.named + L"\" is not available")) << text;
        // No main window: printing was all that was asked for.
        EXPECT_EQ(program.FindWindowTitled(L""), nullptr);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(program.WaitExit(), 1);
        EXPECT_EQ(ReadBytes(project), kOneMovie); // nothing written back
    }
}

} // namespace

TEST(Program, AddReadsTheWatchPageOfTheStandinSite) {
    standin::Server site;
    const standin::Movie& movie = standin::Catalogue()[1]; // a title with non-ASCII letters
    const std::wstring root = site.WideRoot();
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey.data(), L"SiteRoot", REG_SZ,
                              root.c_str(),
                              static_cast<DWORD>((root.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    struct RootReset {
        ~RootReset() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey.data(), L"SiteRoot"); }
    } reset;

    ProgramDriver program;
    ASSERT_TRUE(program.Start());
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    ProgramDriver::PostKey(main, VK_INSERT);
    HWND add = program.WaitWindowTitled(L"Dialog");
    ASSERT_NE(add, nullptr);
    const std::wstring watch = root + L"watch?v=" + std::wstring(movie.id.begin(), movie.id.end());
    SetDlgItemTextW(add, 1007, watch.c_str());
    PostMessageW(add, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(site.WaitForRequests(1, std::chrono::seconds(20)));
    EXPECT_EQ(site.Requests().front().Header("User-Agent"), "Brenlow");
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(add); }));
    CloseMain(main);
    ASSERT_EQ(program.WaitExit(), 0);

    // The project written at close holds the movie as the page gave it: the
    // title as the site wrote it in UTF-8, the video address on the site root.
    CYoutubeFileList saved;
    LoadFromFile(program.DefaultProject(), [&](CArchive& ar) { saved.Serialize(ar); });
    ASSERT_EQ(saved.GetCount(), 1u);
    MoviePtr added;
    ASSERT_TRUE(saved.Lookup(0, added));
    EXPECT_EQ(added->m_strUrl, watch);
    EXPECT_EQ(added->m_strTitle, L"Caf\u00E9 M\u00FCller \u2013 Rehearsal");
    const std::string target = standin::VideoTarget(movie);
    EXPECT_EQ(added->m_strVideoUrl, root + std::wstring(target.begin(), target.end()));
    EXPECT_EQ(added->m_nStatus, Ready);
}
