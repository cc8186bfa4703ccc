// Figures for the movie list view at the size of a full project, 65,534
// movies in a 1280 x 900 window, each from the user's act to the rows shown:
// the check-all click in the header, the first tick of a run with every movie
// checked (all turn Waiting), Stop (every row rewritten), select every row,
// Space on them all (every box cleared), a screen reader reading one row,
// Delete of every row, its Undo, and a Batch Add of 100 movies into 65,434 (from the
// last page read). Beside them the bare list views of the same rows: one that
// stores its items (filled, every row selected) and one that keeps none
// (owner data, its texts answered from memory), the floor of what any list
// must pay.
#include "bench/bare_list.h"
#include "bench/program_window.h"
#include "support/measure.h"
#include "support/pump_win.h"

#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using tb::test::MsSince;
using tb::test::Pump;
using Clock = std::chrono::steady_clock;

constexpr int kMovies = 65534;
constexpr int kBatch = 100;

std::wstring WatchUrl(int i) {
    return L"http://127.0.0.1:8080/watch?v=" + MovieId(i);
}

double SelectAllMs(HWND list) {
    LVITEMW all{};
    all.stateMask = all.state = LVIS_SELECTED;
    const auto start = Clock::now();
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&all));
    UpdateWindow(list);
    return MsSince(start);
}

struct Bare {
    double fill, selectAll, virtualFill, virtualSelectAll;
};

// The bare list views, given the rows and texts of `movies`.
Bare BareFigures(CYoutubeFileList& movies) {
    Bare bare{};
    CBareHost host;
    host.CreateEx(0, L"bare", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 800, nullptr, 0);

    HWND stored = MakeBareList(host.m_hWnd, 0);
    auto start = Clock::now();
    FillBareItems(stored, movies);
    UpdateWindow(stored);
    bare.fill = MsSince(start);
    Pump();
    bare.selectAll = SelectAllMs(stored);
    DestroyWindow(stored);
    Pump();

    HWND owned = MakeBareList(host.m_hWnd, LVS_OWNERDATA);
    start = Clock::now();
    host.TakeTexts(movies);
    SendMessageW(owned, LVM_SETITEMCOUNT, movies.GetCount(), 0);
    UpdateWindow(owned);
    bare.virtualFill = MsSince(start);
    Pump();
    bare.virtualSelectAll = SelectAllMs(owned);
    DestroyWindow(owned);
    return bare;
}

void Print(const char* name, double ms) {
    std::printf("%s: %.1f ms\n", name, ms);
    std::fflush(stdout);
}

} // namespace

int main() {
    CBenchProgram program("bench_big_list");
    if (!program.doc)
        return 1;
    CPelgraneDoc* doc = program.doc;
    CPelgraneView* view = program.view;
    CXListCtrl& list = view->m_listMovies;

    for (int i = 0; i < kMovies; ++i)
        doc->m_movies.AddMovie(WatchUrl(i));
    auto start = Clock::now();
    view->OnInitialUpdate();
    UpdateWindow(list.m_hWnd);
    Print("list_rebuild_65534_ms", MsSince(start));
    Pump();
    if (list.GetItemCount() != kMovies) {
        std::fprintf(stderr, "bench_big_list: %d rows\n", list.GetItemCount());
        return 1;
    }

    // The check-all box: a click on the header of column 0, as the mouse gives it.
    HWND header = list.GetHeaderCtrl().m_hWnd;
    RECT box{};
    Header_GetItemRect(header, 0, &box);
    const LPARAM at = MAKELPARAM((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    start = Clock::now();
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(header, WM_LBUTTONUP, 0, at);
    UpdateWindow(list.m_hWnd);
    const double checkAll = MsSince(start);
    Pump();
    int checked = 0;
    doc->m_movies.Walk([&](const MoviePtr& m) {
        checked += m->m_bChecked.load();
        return true;
    });
    if (checked != kMovies || list.CountCheckedRows(0) != kMovies) {
        std::fprintf(stderr, "bench_big_list: the check-all click checked not every row\n");
        return 1;
    }
    Print("checkall_65534_ms", checkAll);

    // The run's first tick: every checked movie was queued by Download.
    doc->m_movies.MarkForDownload(true);
    view->m_bRunning = 1;
    start = Clock::now();
    view->RefreshRunRows();
    UpdateWindow(list.m_hWnd);
    Print("download_first_tick_65534_ms", MsSince(start));
    Pump();

    // Stop: the statuses go back and every row is rewritten.
    start = Clock::now();
    doc->m_movies.MarkForDownload(false);
    view->m_bRunning = 0;
    doc->UpdateAllViews(nullptr);
    UpdateWindow(list.m_hWnd);
    Print("stop_65534_ms", MsSince(start));
    Pump();

    Print("select_all_65534_ms", SelectAllMs(list.m_hWnd));
    Pump();

    // Space with every row selected: each box cleared as its click would,
    // each record told.
    start = Clock::now();
    SendMessageW(list.m_hWnd, WM_KEYDOWN, VK_SPACE, 1);
    UpdateWindow(list.m_hWnd);
    const double space = MsSince(start);
    Pump();
    checked = 0;
    doc->m_movies.Walk([&](const MoviePtr& m) {
        checked += m->m_bChecked.load();
        return true;
    });
    if (checked != 0 || list.CountCheckedRows(0) != 0) {
        std::fprintf(stderr, "bench_big_list: Space left %d movies checked\n", checked);
        return 1;
    }
    Print("space_uncheck_65534_ms", space);

    // A screen reader comes to the list: its object, how many children it
    // has, and one row far down read (name, state, description).
    if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        constexpr int kFar = 40000;
        start = Clock::now();
        IAccessible* acc = nullptr;
        long children = 0;
        std::wstring name;
        if (AccessibleObjectFromWindow(list.m_hWnd, static_cast<DWORD>(OBJID_CLIENT),
                                       IID_IAccessible, reinterpret_cast<void**>(&acc)) == S_OK) {
            acc->get_accChildCount(&children);
            VARIANT row{};
            row.vt = VT_I4;
            row.lVal = CAccessibleHost::kNodeIdBase + CXListCtrl::AccRowNode(kFar);
            BSTR text = nullptr;
            if (acc->get_accName(row, &text) == S_OK && text)
                name = text;
            SysFreeString(text);
            VARIANT state{};
            acc->get_accState(row, &state);
            text = nullptr;
            acc->get_accDescription(row, &text);
            SysFreeString(text);
            acc->Release();
        }
        const double reader = MsSince(start);
        CoUninitialize();
        if (children != kMovies + 1 || name.empty() || name != list.RowAccName(kFar)) {
            std::fprintf(stderr, "bench_big_list: the reader got %ld children\n", children);
            return 1;
        }
        Print("reader_far_row_of_65534_ms", reader);
    }

    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);

    start = Clock::now();
    view->OnDeleteMovies();
    UpdateWindow(list.m_hWnd);
    const double deleteAll = MsSince(start);
    if (list.GetItemCount() != 0 || doc->m_movies.GetCount() != 0) {
        std::fprintf(stderr, "bench_big_list: Delete left rows or movies\n");
        return 1;
    }
    Print("delete_all_65534_ms", deleteAll);
    Pump();

    // Undo of that Delete: every movie back at its place, the rows shown.
    start = Clock::now();
    view->OnUndo();
    UpdateWindow(list.m_hWnd);
    const double undoAll = MsSince(start);
    if (list.GetItemCount() != kMovies || doc->m_movies.GetCount() != kMovies) {
        std::fprintf(stderr, "bench_big_list: Undo brought back %d rows\n", list.GetItemCount());
        return 1;
    }
    Print("undo_delete_all_65534_ms", undoAll);
    Pump();
    view->OnDeleteMovies(); // the rows brought back are selected
    if (list.GetItemCount() != 0) {
        std::fprintf(stderr, "bench_big_list: the rows brought back were not selected\n");
        return 1;
    }
    Pump();

    // Batch Add: the pages are read (not timed), then the movies go in and
    // the list shows them, as the document's Add paths do.
    for (int i = 0; i < kMovies - kBatch; ++i)
        doc->m_movies.AddMovie(WatchUrl(i));
    doc->UpdateAllViews(nullptr);
    UpdateWindow(list.m_hWnd);
    Pump();
    std::vector<MoviePtr> read;
    for (int i = kMovies - kBatch; i < kMovies; ++i)
        read.push_back(CYoutubeFileList::ReadMovie(program.Reader(), WatchUrl(i)));
    start = Clock::now();
    for (const MoviePtr& movie : read)
        doc->m_movies.InsertMovie(movie);
    doc->UpdateAllViews(nullptr);
    UpdateWindow(list.m_hWnd);
    const double batchAdd = MsSince(start);
    if (list.GetItemCount() != kMovies) {
        std::fprintf(stderr, "bench_big_list: %d rows after the Batch Add\n", list.GetItemCount());
        return 1;
    }
    Print("batch_add_100_into_65434_ms", batchAdd);
    std::printf("list_working_set_65534_mb: %.0f MB\n",
                static_cast<double>(memory.WorkingSetSize) / (1024.0 * 1024.0));

    const Bare bare = BareFigures(doc->m_movies);
    Print("bare_list_fill_65534_ms", bare.fill);
    Print("bare_list_select_all_65534_ms", bare.selectAll);
    Print("bare_owner_data_fill_65534_ms", bare.virtualFill);
    Print("bare_owner_data_select_all_65534_ms", bare.virtualSelectAll);
    return 0;
}
