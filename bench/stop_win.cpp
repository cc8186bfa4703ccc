// How long Stop holds the window when every server of the run has stalled.
//
// Prints
//   stop_16_stalled_ms: <ms from the Stop command to the window answering again>
//
// Sixteen movies download at once from the stand-in site, each over one
// connection (the program's WinInet transfers, its document and main window),
// and every server stalls after the first 64 KiB of its body: reads that the
// closing of their connections does not end. Stop is the window's own
// command, sent to the main window; the figure runs from sending it to the
// answer of the message that follows it. The median of five rounds, each
// with a site of its own whose stalls are released once it is measured. Every wait
// has a deadline: whatever goes wrong, the benchmark says what and ends with
// status 1 instead of a figure.
#include "bench/program_window.h"
#include "download/wininet_transfer.h"
#include "settings/number_setting.h"
#include "settings/settings.h"
#include "standin/server.h"
#include "support/measure.h"
#include "support/poll.h"
#include "support/pump_win.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tb::test::MsSince;
using Clock = std::chrono::steady_clock;

constexpr int kMovies = 16;
constexpr std::uint64_t kSize = 4 << 20;

// Takes each address as its own video, named after its last part.
class AddressReader : public IWatchPageReader {
public:
    std::wstring GetVideoUrl(const std::wstring& url, std::wstring& title) override {
        title = url.substr(url.rfind(L'/') + 1);
        return url;
    }
};

int Fail(const char* what) {
    std::fprintf(stderr, "bench_stop: %s\n", what);
    return 1;
}

} // namespace

int main() {
    CBenchProgram program("bench_stop");
    CPelgraneDoc* doc = program.doc;
    if (!doc)
        return 1;
    const std::wstring key = L"Software\\TorvaneBrenlowBench\\Stop";
    doc->SetSettingsKey(key);
    doc->EnableSaveAtClose(false); // the list is the benchmark's own
    WriteNumberSetting(kSimultaneousDownloads, kMovies, key);
    WriteNumberSetting(kConnectionsPerMovie, 1, key);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring out = std::wstring(temp) + L"tb_bench_stop";
    doc->m_run.SetTransfer(std::make_shared<CWinInetTransfer>());
    doc->m_run.SetOutputFolder([out] { return out; });
    AddressReader reader;
    const HWND frame = program.view->GetParentFrame()->m_hWnd;

    std::vector<double> stops;
    for (int round = 0; round < 5; ++round) {
        standin::Server site;
        standin::FaultSpec stall;
        stall.kind = standin::Fault::Stall;
        stall.afterBytes = 64 * 1024;
        for (int i = 0; i < kMovies; ++i) {
            const std::string target = "/v" + std::to_string(i);
            site.AddBody(target, kSize, [](std::uint64_t, char* to, std::size_t count) {
                std::fill(to, to + count, 'v');
            });
            site.SetFault(target, stall);
        }
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(out), ignored);
        CreateDirectoryW(out.c_str(), nullptr);
        doc->m_movies.RemoveAll();
        for (int i = 0; i < kMovies; ++i) {
            MoviePtr movie =
                CYoutubeFileList::ReadMovie(reader, site.WideRoot() + L"v" + std::to_wstring(i));
            movie->m_bChecked = 1;
            doc->m_movies.InsertMovie(std::move(movie));
        }
        doc->UpdateAllViews(nullptr);
        SendMessageW(frame, WM_COMMAND, ID_DOWNLOAD_START, 0);
        bool stalled = false;
        const auto until = Clock::now() + 60s;
        while (!stalled && Clock::now() < until) {
            tb::test::Pump();
            stalled = site.WaitForStalls(kMovies, 20ms);
        }
        if (!stalled)
            return Fail("the sixteen movies did not all reach their stall");
        const auto start = Clock::now();
        SendMessageW(frame, WM_COMMAND, ID_DOWNLOAD_STOP, 0);
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &answer))
            return Fail("the window did not answer after Stop");
        stops.push_back(MsSince(start));
        if (doc->m_bDownloading.load() != 0)
            return Fail("the run still runs after Stop");
        site.ReleaseStalls();
        // The stragglers of this round end once their servers answer; the
        // next round starts only then, so each measures the same.
        if (!tb::test::WaitUntil([&] { return doc->m_run.Stragglers() == 0; }, 60s))
            return Fail("the stalled transfers did not end after their servers answered");
        tb::test::Pump();
    }
    doc->m_movies.RemoveAll();
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(out), ignored);
    std::sort(stops.begin(), stops.end());
    std::fprintf(stderr, "bench_stop: rounds %.0f..%.0f ms\n", stops.front(), stops.back());
    std::printf("stop_16_stalled_ms: %.0f ms\n", stops[stops.size() / 2]);
    return 0;
}
