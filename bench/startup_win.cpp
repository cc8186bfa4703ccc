// Start-up time of the program under Wine: from process start until its main
// window is shown, with no project and with a default project of 10,000 movies.
// Prints `startup_empty_ms` and `startup_10000_movies_ms` (median of five runs).
// Then a full project of 65,534 movies named on the command line: from the
// command to its rows shown (`open_65534_ms`), the program's resident memory
// with the list open (`rss_65534_mb`), and from the close command to the end
// of the process, the project saved (`close_65534_ms`); medians of three.
#include "model/movie_list.h"
#include "platform/archive.h"
#include "platform/disk_file.h"
#include "support/measure.h"
#include "support/scratch.h"
#include "support/system_win.h"

#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using tb::test::Median;
using tb::test::ModuleFolder;

struct Find {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindMain(HWND hwnd, LPARAM lParam) {
    auto* f = reinterpret_cast<Find*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == f->pid && IsWindowVisible(hwnd) &&
        (GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) {
        wchar_t cls[64] = {};
        GetClassNameW(hwnd, cls, 64);
        if (std::wstring(cls) != L"#32770") {
            f->found = hwnd;
            return FALSE;
        }
    }
    return TRUE;
}

// Movies as the reader would give them for the stand-in site's addresses.
struct ListedReader : IWatchPageReader {
    std::wstring GetVideoUrl(const std::wstring& url, std::wstring& title) override {
        const std::wstring id = url.substr(url.find(L"movie") + 5);
        title = L"Movie number " + id;
        return L"http://127.0.0.1:8080/get_video?video_id=movie" + id + L"&t=abc%3d";
    }
};

// A default project of `movies` entries, written the way the program writes it.
void WriteProject(const std::wstring& path, int movies) {
    ListedReader reader;
    CYoutubeFileList list(&reader);
    for (int i = 0; i < movies; ++i) {
        MoviePtr movie =
            list.AddMovie(L"http://127.0.0.1:8080/watch?v=movie" + std::to_wstring(100000 + i));
        movie->m_dwSize = 1000000u + static_cast<std::uint32_t>(i);
        movie->m_bChecked = i % 2;
    }
    SaveToFile(path, [&](CArchive& ar) { list.Serialize(ar); });
}

BOOL CALLBACK FindList(HWND hwnd, LPARAM lParam) {
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    if (std::wstring(cls) != L"SysListView32")
        return TRUE;
    *reinterpret_cast<HWND*>(lParam) = hwnd;
    return FALSE;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A started program; ended at once when its figures are taken.
struct Started {
    PROCESS_INFORMATION pi{};
    Clock::time_point start;
    ~Started() {
        if (!pi.hProcess)
            return;
        TerminateProcess(pi.hProcess, 0);
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
};

// Starts the program (with `args` after its name); false when it cannot start.
bool Start(Started& p, const std::wstring& exe, const std::wstring& folder,
           const std::wstring& args = {}) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring cmd = L"\"" + exe + L"\"" + args;
    p.start = Clock::now();
    return CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &si, &p.pi) != FALSE;
}

// The program's main window once visible (within 30 s), or null.
HWND WaitForMain(const Started& p) {
    Find f{p.pi.dwProcessId, nullptr};
    while (Clock::now() - p.start < std::chrono::seconds(30)) {
        EnumWindows(FindMain, reinterpret_cast<LPARAM>(&f));
        if (f.found)
            return f.found;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return nullptr;
}

// One start: milliseconds until the main window is visible, or -1. Ended
// without the close-time save, so every run starts from the same files.
double StartOnce(const std::wstring& exe, const std::wstring& folder) {
    Started p;
    if (!Start(p, exe, folder) || !WaitForMain(p))
        return -1;
    return MsSince(p.start);
}

struct OpenFigures {
    double open = -1, close = -1, rssMb = -1;
};

// Opens `project` from the command line; measures until the list holds
// `rows` rows and the program answers again (it has painted them), then its
// memory, then the close to the end of the process.
OpenFigures OpenAndClose(const std::wstring& exe, const std::wstring& folder,
                         const std::wstring& project, int rows) {
    OpenFigures figures;
    Started p;
    if (!Start(p, exe, folder, L" \"" + project + L"\""))
        return figures;
    HWND main = WaitForMain(p);
    HWND list = nullptr;
    if (main)
        EnumChildWindows(main, FindList, reinterpret_cast<LPARAM>(&list));
    if (!list)
        return figures;
    DWORD_PTR result = 0;
    while (Clock::now() - p.start < std::chrono::seconds(60)) {
        if (SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 30000, &result) &&
            static_cast<int>(result) == rows &&
            SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result)) {
            figures.open = MsSince(p.start);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(p.pi.hProcess, &memory, sizeof memory))
        figures.rssMb = static_cast<double>(memory.WorkingSetSize) / (1024.0 * 1024.0);
    const auto closing = Clock::now();
    PostMessageW(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(p.pi.hProcess, 60000) == WAIT_OBJECT_0)
        figures.close = MsSince(closing);
    return figures;
}

} // namespace

int main() {
    const tb::test::ScratchFolder scratch(L"tb_bench_startup", true);
    const std::wstring folder = scratch.Prefix();
    std::wstring exe = folder + L"TorvaneBrenlow.exe";
    std::wstring project = folder + L"Default.torvane";
    if (!CopyFileW((ModuleFolder() + L"..\\app\\TorvaneBrenlow.exe").c_str(), exe.c_str(), FALSE)) {
        std::fprintf(stderr, "startup: program not found next to the benchmarks\n");
        return 1;
    }
    struct Case {
        const char* name;
        int movies; // -1: no default project
    };
    for (Case c : {Case{"startup_empty_ms", -1}, Case{"startup_10000_movies_ms", 10000}}) {
        DeleteFileW(project.c_str());
        if (c.movies >= 0)
            WriteProject(project, c.movies);
        StartOnce(exe, folder); // warm-up: Wine maps the program for the first time
        std::vector<double> runs;
        for (int i = 0; i < 5; ++i)
            runs.push_back(StartOnce(exe, folder));
        if (*std::min_element(runs.begin(), runs.end()) < 0) {
            std::fprintf(stderr, "startup: the main window did not appear\n");
            return 1;
        }
        std::printf("%s: %.0f ms\n", c.name, Median(runs));
        std::fflush(stdout);
    }

    constexpr int kFull = 65534;
    const std::wstring full = folder + L"Full.torvane";
    WriteProject(full, kFull);
    std::vector<double> opens, closes, memory;
    for (int i = 0; i < 3; ++i) {
        const OpenFigures f = OpenAndClose(exe, folder, full, kFull);
        if (f.open < 0 || f.close < 0 || f.rssMb < 0) {
            std::fprintf(stderr, "startup: the full project did not open, show or close\n");
            return 1;
        }
        opens.push_back(f.open);
        closes.push_back(f.close);
        memory.push_back(f.rssMb);
    }
    // The floor of a close: the same with no movies.
    const std::wstring empty = folder + L"Empty.torvane";
    WriteProject(empty, 0);
    const OpenFigures bare = OpenAndClose(exe, folder, empty, 0);
    std::printf("close_empty_ms: %.0f ms\n", bare.close);
    std::printf("open_65534_ms: %.0f ms\n", Median(opens));
    std::printf("close_65534_ms: %.0f ms\n", Median(closes));
    std::printf("rss_65534_mb: %.0f MB\n", Median(memory));
    return 0;
}
