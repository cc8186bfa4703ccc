// Figures for the views over a list of 65,534 movies in a 1280 x 900 window,
// each from the user's act to the rows shown: a letter typed into the find
// box (the first one, which also folds every title and address once, and the
// ones after it, narrowing and widening), a tick of a run while "Active" is
// chosen in the Show box and movies come and go, and a click on each sortable
// header. The working set after all of them.
#include "bench/program_window.h"
#include "support/measure.h"
#include "support/pump_win.h"

#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using tb::test::MsSince;
using tb::test::Pump;
using Clock = std::chrono::steady_clock;

constexpr int kMovies = 65534;
constexpr int kTicks = 40;

void Print(const char* name, double ms) {
    std::printf("%s: %.1f ms\n", name, ms);
    std::fflush(stdout);
}

// A key typed into the find box, as the keyboard gives it, to the rows painted.
double TypeMs(HWND box, HWND list, wchar_t c) {
    const auto start = Clock::now();
    SendMessageW(box, WM_CHAR, c, 1);
    UpdateWindow(list);
    return MsSince(start);
}

double HeaderClickMs(HWND header, HWND list, int column) {
    RECT rc{};
    Header_GetItemRect(header, column, &rc);
    const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    const auto start = Clock::now();
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(header, WM_LBUTTONUP, 0, at);
    UpdateWindow(list);
    return MsSince(start);
}

} // namespace

int main() {
    CBenchProgram program("bench_view");
    if (!program.doc)
        return 1;
    CPelgraneDoc* doc = program.doc;
    CPelgraneView* view = program.view;
    CXListCtrl& list = view->m_listMovies;
    for (int i = 0; i < kMovies; ++i)
        doc->m_movies.AddMovie(L"http://127.0.0.1:8080/watch?v=" + MovieId(i));
    view->OnInitialUpdate();
    UpdateWindow(list.m_hWnd);
    Pump();
    HWND box = view->GetFindBox();
    if (list.GetItemCount() != kMovies || !box) {
        std::fprintf(stderr, "bench_view: %d rows\n", list.GetItemCount());
        return 1;
    }

    // "00012345" typed: the first key folds every movie's texts; each
    // later one looks only among the rows still shown.
    const std::wstring typed = L"00012345";
    std::vector<double> keys;
    for (wchar_t c : typed)
        keys.push_back(TypeMs(box, list.m_hWnd, c));
    Pump();
    if (list.GetItemCount() != 1) {
        std::fprintf(stderr, "bench_view: %d rows found\n", list.GetItemCount());
        return 1;
    }
    // Backspaces widen the rows again, up to every one ("0" is in every id).
    for (std::size_t i = 0; i < 7; ++i) {
        const auto start = Clock::now();
        SendMessageW(box, WM_CHAR, VK_BACK, 1);
        UpdateWindow(list.m_hWnd);
        keys.push_back(MsSince(start));
    }
    Pump();
    if (list.GetItemCount() != kMovies) {
        std::fprintf(stderr, "bench_view: %d rows after the backspaces\n", list.GetItemCount());
        return 1;
    }
    Print("filter_first_keystroke_65534_ms", keys.front());
    Print("filter_keystroke_65534_ms", *std::max_element(keys.begin() + 1, keys.end()));
    double sum = 0;
    for (std::size_t i = 1; i < keys.size(); ++i)
        sum += keys[i];
    Print("filter_keystroke_mean_65534_ms", sum / static_cast<double>(keys.size() - 1));
    // Esc: every row back.
    auto start = Clock::now();
    SendMessageW(box, WM_KEYDOWN, VK_ESCAPE, 1);
    UpdateWindow(list.m_hWnd);
    Print("filter_clear_65534_ms", MsSince(start));
    Pump();

    // A run with "Active" shown: every movie queued, and on each tick one
    // finishes and leaves the view while the next starts downloading.
    doc->m_movies.Walk([](const MoviePtr& m) {
        m->m_bChecked = 1;
        return true;
    });
    doc->m_movies.MarkForDownload(true);
    view->m_bRunning = 1;
    view->RefreshRunRows();
    view->SetShow(MovieShow::Active);
    UpdateWindow(list.m_hWnd);
    Pump();
    std::vector<MoviePtr> order = view->GetShownMovies();
    std::vector<double> ticks;
    for (int t = 0; t < kTicks; ++t) {
        order[static_cast<std::size_t>(t)]->m_nStatus = Completed;
        order[static_cast<std::size_t>(t) + 1]->SetSize(1 << 20);
        order[static_cast<std::size_t>(t) + 1]->m_nStatus = Downloading;
        start = Clock::now();
        view->RefreshRunRows();
        UpdateWindow(list.m_hWnd);
        ticks.push_back(MsSince(start));
        Pump();
    }
    if (list.GetItemCount() != kMovies - kTicks) {
        std::fprintf(stderr, "bench_view: %d rows active\n", list.GetItemCount());
        return 1;
    }
    std::sort(ticks.begin(), ticks.end());
    Print("filter_during_run_tick_65534_ms", ticks[ticks.size() / 2]);
    Print("filter_during_run_tick_max_65534_ms", ticks.back());
    // The same tick when nothing changed status.
    start = Clock::now();
    view->RefreshRunRows();
    UpdateWindow(list.m_hWnd);
    Print("filter_quiet_tick_65534_ms", MsSince(start));
    doc->m_movies.MarkForDownload(false);
    view->m_bRunning = 0;
    view->SetShow(MovieShow::All);
    doc->UpdateAllViews(nullptr);
    Pump();

    // Header clicks: each sortable column, then the same one the other way.
    HWND header = list.GetHeaderCtrl().m_hWnd;
    double slowest = 0;
    for (int column : {2, 1, 3, 4}) {
        const double up = HeaderClickMs(header, list.m_hWnd, column);
        Pump();
        const double down = HeaderClickMs(header, list.m_hWnd, column);
        Pump();
        slowest = std::max({slowest, up, down});
        if (list.GetItemCount() != kMovies) {
            std::fprintf(stderr, "bench_view: %d rows sorted\n", list.GetItemCount());
            return 1;
        }
        HeaderClickMs(header, list.m_hWnd, column); // back to the list's own order
        Pump();
    }
    Print("sort_65534_ms", slowest);

    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    std::printf("view_working_set_65534_mb: %.0f MB\n",
                static_cast<double>(memory.WorkingSetSize) / (1024.0 * 1024.0));
    std::printf("view_peak_working_set_65534_mb: %.0f MB\n",
                static_cast<double>(memory.PeakWorkingSetSize) / (1024.0 * 1024.0));
    return 0;
}
