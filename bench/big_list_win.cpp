// Figures for the movie list view at the size of a full project, 65,534
// movies in a 1280 x 900 window, each from the user's act to the rows shown:
// the check-all click in the header, the first tick of a run with every movie
// checked (all turn Waiting), Stop (every row rewritten), select every row,
// Delete of every row, and a Batch Add of 100 movies into 65,434 (from the
// last page read). Beside them the bare list views of the same rows: one that
// stores its items (filled, every row selected) and one that keeps none
// (owner data, its texts answered from memory), the floor of what any list
// must pay.
#include "bench/memory_reader.h"
#include "framework/app.h"
#include "framework/frame.h"
#include "framework/strings.h"
#include "res/resource.h"
#include "support/measure.h"
#include "support/pump_win.h"
#include "ui/main_frame.h"
#include "ui/pelgrane_doc.h"
#include "ui/pelgrane_view.h"

#include <windows.h>

#include <commctrl.h>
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

// A bare list view's parent: answers an owner-data list's questions for texts
// from rows kept in memory.
class CBareHost : public CWnd {
public:
    std::vector<std::wstring> m_texts; // five a row
protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == LVN_GETDISPINFOW) {
            LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
            const std::size_t at = static_cast<std::size_t>(item.iItem) * 5 + item.iSubItem;
            if ((item.mask & LVIF_TEXT) && at < m_texts.size())
                lstrcpynW(item.pszText, m_texts[at].c_str(), item.cchTextMax);
            return 0;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};

HWND MakeBareList(HWND parent, DWORD extra) {
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"",
                                WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS | extra, 0,
                                0, 1280, 800, parent, nullptr, nullptr, nullptr);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const int widths[] = {25, 150, 80, 80, 80};
    for (int i = 0; i < 5; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_WIDTH | LVCF_TEXT;
        column.cx = widths[i];
        column.pszText = const_cast<wchar_t*>(L"");
        SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    return list;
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

// The bare list views, given the texts of `movies`' rows.
Bare BareFigures(CYoutubeFileList& movies) {
    Bare bare{};
    CBareHost host;
    host.CreateEx(0, L"bare", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 800, nullptr, 0);

    HWND stored = MakeBareList(host.m_hWnd, 0);
    auto start = Clock::now();
    SendMessageW(stored, WM_SETREDRAW, FALSE, 0);
    SendMessageW(stored, LVM_SETITEMCOUNT, movies.GetCount(), 0);
    movies.Walk([&](const MoviePtr& m) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = INT_MAX;
        item.pszText = const_cast<wchar_t*>(L"");
        const int row = static_cast<int>(
            SendMessageW(stored, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        const std::wstring texts[] = {m->m_strUrl, m->m_strTitle, m->GetSizeText(),
                                      m->GetStatusText()};
        for (int c = 0; c < 4; ++c) {
            LVITEMW sub{};
            sub.iSubItem = c + 1;
            sub.pszText = const_cast<wchar_t*>(texts[c].c_str());
            SendMessageW(stored, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&sub));
        }
        return true;
    });
    SendMessageW(stored, WM_SETREDRAW, TRUE, 0);
    UpdateWindow(stored);
    bare.fill = MsSince(start);
    Pump();
    bare.selectAll = SelectAllMs(stored);
    DestroyWindow(stored);
    Pump();

    HWND owned = MakeBareList(host.m_hWnd, LVS_OWNERDATA);
    start = Clock::now();
    host.m_texts.clear();
    host.m_texts.reserve(movies.GetCount() * 5);
    movies.Walk([&](const MoviePtr& m) {
        for (std::wstring text :
             {std::wstring(), m->m_strUrl, m->m_strTitle, m->GetSizeText(), m->GetStatusText()})
            host.m_texts.push_back(std::move(text));
        return true;
    });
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
    CWinApp app(L"Torvane Brenlow");
    CMemoryReader reader(L"http://127.0.0.1:8080/");
    app.AddDocTemplate(std::make_unique<CSingleDocTemplate>(
        IDR_MAINFRAME, LoadResString(IDR_MAINFRAME),
        [&]() -> std::unique_ptr<CDocument> {
            auto doc = std::make_unique<CPelgraneDoc>();
            doc->SetSite(&reader, nullptr, L"http://127.0.0.1:8080/");
            return doc;
        },
        [] { return std::make_unique<CMainFrame>(); },
        [] { return std::make_unique<CPelgraneView>(); }));
    auto* doc = static_cast<CPelgraneDoc*>(app.GetDocTemplate()->OpenDocumentFile(L""));
    if (!doc) {
        std::fprintf(stderr, "bench_big_list: no document\n");
        return 1;
    }
    auto* frame = static_cast<CMainFrame*>(app.GetDocTemplate()->GetFrame());
    auto* view = static_cast<CPelgraneView*>(frame->GetActiveView());
    CXListCtrl& list = view->m_listMovies;
    SetWindowPos(frame->m_hWnd, nullptr, 0, 0, 1280, 900, SWP_NOZORDER);
    frame->ShowWindow(SW_SHOW);
    Pump();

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

    // Batch Add: the pages are read (not timed), then the movies go in and
    // the list shows them, as the document's Add paths do.
    for (int i = 0; i < kMovies - kBatch; ++i)
        doc->m_movies.AddMovie(WatchUrl(i));
    doc->UpdateAllViews(nullptr);
    UpdateWindow(list.m_hWnd);
    Pump();
    std::vector<MoviePtr> read;
    for (int i = kMovies - kBatch; i < kMovies; ++i)
        read.push_back(CYoutubeFileList::ReadMovie(reader, WatchUrl(i)));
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
    app.m_pMainWnd = nullptr;
    app.AddDocTemplate(nullptr);
    return 0;
}
