#include "ui/download_request.h"

#include <string>

namespace {

// Identifies the request among WM_COPYDATA messages ("TBdl").
constexpr ULONG_PTR kDownloadRequest = 0x5442646C;
// A project path longer than the longest the system allows is no request.
constexpr DWORD kMaxPathChars = 32767;

// The program file of a process, or empty when it cannot be told.
std::wstring ProgramOf(DWORD process) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (!h)
        return {};
    std::wstring path(kMaxPathChars + 1, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(h, 0, path.data(), &size))
        size = 0;
    CloseHandle(h);
    path.resize(size);
    return path;
}

struct Search {
    DWORD self;
    std::wstring program;
    HWND found = nullptr;
};

// A copy is the same program file: another installation keeps its own
// projects and settings.
BOOL CALLBACK FindMarked(HWND hWnd, LPARAM lParam) {
    auto& search = *reinterpret_cast<Search*>(lParam);
    DWORD process = 0;
    GetWindowThreadProcessId(hWnd, &process);
    if (process != search.self && GetPropW(hWnd, kMainWindowMark) &&
        CompareStringOrdinal(ProgramOf(process).c_str(), -1, search.program.c_str(), -1, TRUE) ==
            CSTR_EQUAL) {
        search.found = hWnd;
        return FALSE;
    }
    return TRUE;
}

} // namespace

void MarkMainWindow(HWND hWnd) {
    SetPropW(hWnd, kMainWindowMark, reinterpret_cast<HANDLE>(1));
}

void UnmarkMainWindow(HWND hWnd) {
    RemovePropW(hWnd, kMainWindowMark);
}

HandOverResult HandDownloadToRunningCopy(const std::wstring& path, UINT timeoutMs) {
    Search search{GetCurrentProcessId(), ProgramOf(GetCurrentProcessId())};
    if (search.program.empty())
        return HandOverResult::NoCopy;
    EnumWindows(FindMarked, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return HandOverResult::NoCopy;
    // The running copy may have another current folder: it gets the full path.
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) {
            full = path;
            break;
        }
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    COPYDATASTRUCT data{};
    data.dwData = kDownloadRequest;
    data.cbData = static_cast<DWORD>((full.size() + 1) * sizeof(wchar_t));
    data.lpData = full.data();
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(search.found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                             SMTO_ABORTIFHUNG | SMTO_BLOCK, timeoutMs, &answer))
        return HandOverResult::Busy;
    return answer ? HandOverResult::Accepted : HandOverResult::Busy;
}

std::optional<std::wstring> DownloadRequestPath(const COPYDATASTRUCT& data) {
    if (data.dwData != kDownloadRequest || !data.lpData || data.cbData < 2 * sizeof(wchar_t) ||
        data.cbData % sizeof(wchar_t) != 0 || data.cbData > (kMaxPathChars + 1) * sizeof(wchar_t))
        return std::nullopt;
    const auto* text = static_cast<const wchar_t*>(data.lpData);
    const std::size_t chars = data.cbData / sizeof(wchar_t);
    if (text[chars - 1] != L'\0')
        return std::nullopt;
    std::wstring path(text, chars - 1);
    if (path.empty() || path.find(L'\0') != std::wstring::npos)
        return std::nullopt;
    return path;
}
