#pragma once
// "/download project.torvane" while another copy of the program runs: the
// new copy hands the file to the running one instead of opening the project
// a second time (two copies saving one project would lose one's statuses).
// The running copy takes it only when it is free (no run, no page reading,
// no dialog open); otherwise the new copy says so and ends.
#include <windows.h>

#include <optional>
#include <string>

// The property that marks the main window of a running copy.
inline constexpr wchar_t kMainWindowMark[] = L"TorvaneBrenlow.MainWindow";

enum class HandOverResult { NoCopy, Accepted, Busy };

// Marks `hWnd` as this copy's main window.
void MarkMainWindow(HWND hWnd);
void UnmarkMainWindow(HWND hWnd);
// Looks for the main window of another running copy and asks it to open
// `path` and download its checked movies; `timeoutMs` bounds the wait for its
// answer (a copy that does not answer counts as busy).
HandOverResult HandDownloadToRunningCopy(const std::wstring& path, UINT timeoutMs = 10000);
// The path of a request (WM_COPYDATA's data), or none when the data is not
// one or its length does not hold up.
std::optional<std::wstring> DownloadRequestPath(const COPYDATASTRUCT& data);
