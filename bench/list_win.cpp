// Figures for the movie list view with 10,000 movies in a 1280 x 900 window:
// a full rebuild of the rows against a bare list view of the same kind (owner
// data: it stores no rows) given the same rows and texts in the same run (its
// floor), and one run-time refresh tick with
// one row downloading. Rebuilds are the best of several rounds, as single
// rounds vary a lot on a busy machine; the tick is the median of many.
#include "bench/bare_list.h"
#include "bench/program_window.h"
#include "support/measure.h"
#include "support/pump_win.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using tb::test::MsSince;
using tb::test::Pump;

int kMovies = 10000;
constexpr int kRounds = 5;
constexpr int kTicks = 50;

// The floor: a bare owner-data report list view of the same kind, five
// columns, in the same place, its parent answering its questions for texts
// from rows made from the movies at each round, then painted once.
double BareRebuildMs(const RECT& rc, CYoutubeFileList& movies) {
    CBareHost host;
    host.CreateEx(0, L"bare", WS_POPUP | WS_VISIBLE, rc.left, rc.top, rc.right - rc.left,
                  rc.bottom - rc.top, nullptr, 0);
    HWND list = MakeBareList(host.m_hWnd, LVS_OWNERDATA);
    Pump();
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        SendMessageW(list, LVM_SETITEMCOUNT, 0, 0);
        host.TakeTexts(movies);
        SendMessageW(list, LVM_SETITEMCOUNT, movies.GetCount(), 0);
        UpdateWindow(list);
        best = std::min(best, MsSince(start));
        Pump();
    }
    DestroyWindow(list);
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) // a smaller list, to look at how the figures grow
        kMovies = std::max(1, std::atoi(argv[1]));
    CBenchProgram program("bench_list");
    if (!program.doc)
        return 1;
    CPelgraneDoc* doc = program.doc;
    CPelgraneView* view = program.view;

    for (int i = 0; i < kMovies; ++i) {
        MoviePtr m = doc->m_movies.AddMovie(L"http://127.0.0.1:8080/watch?v=" + MovieId(i));
        m->m_bChecked = i % 3 == 0;
        m->m_dwSize = i % 2 ? 0u : 3000000u + i;
        m->m_nStatus = i % 2 ? Ready : Completed;
    }

    // Rebuilds: the view's forced rebuild (as at every New or Open), painted.
    // Rounds stop early once they took half a minute together: a slow
    // rebuild is then measured well enough, and bench/run stays short.
    double rebuild = 1e9;
    const auto rounds = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds && MsSince(rounds) < 30000; ++round) {
        const auto start = std::chrono::steady_clock::now();
        view->OnInitialUpdate();
        UpdateWindow(view->m_listMovies.m_hWnd);
        rebuild = std::min(rebuild, MsSince(start));
        Pump();
    }
    RECT area = view->GetClientRect();
    MapWindowPoints(view->m_hWnd, nullptr, reinterpret_cast<POINT*>(&area), 2);
    const double floor = BareRebuildMs(area, doc->m_movies);

    // Ticks: one visible row downloading with a bar whose percent moves.
    CYoutubeFile* downloading = view->GetRowMovie(3);
    downloading->m_nStatus = Downloading;
    downloading->m_dwSize = 50000000;
    view->RefreshRunRows();
    Pump();
    std::vector<double> ticks;
    for (int i = 0; i < kTicks; ++i) {
        downloading->m_nProgress = i % 100;
        const auto start = std::chrono::steady_clock::now();
        view->RefreshRunRows();
        ticks.push_back(MsSince(start));
        Pump();
    }
    std::sort(ticks.begin(), ticks.end());
    const double tick = ticks[ticks.size() / 2];

    std::printf("list_rebuild_10000_ms: %.1f ms\n", rebuild);
    std::printf("list_rebuild_floor_ms: %.1f ms\n", floor);
    std::printf("list_rebuild_ratio: %.2f ratio\n", rebuild / floor);
    std::printf("list_tick_10000_ms: %.2f ms\n", tick);
    return 0;
}
