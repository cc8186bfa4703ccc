// Figures for the project kept on disk while a full list works: one
// background save of 65,536 movies as the program makes it while running
// (the window thread's digest and snapshot, then the write on the writer
// thread until the file is in place), and the window thread's longest stall
// during a run of those 65,536 movies with the background save on (each
// message the thread handles, timed; the saves come every few seconds as the
// statuses change), beside the same run with the save off. The run's transfers move no bytes: each movie takes a few
// milliseconds, so statuses change all the time.
#include "bench/program_window.h"
#include "download/transfer.h"
#include "support/measure.h"
#include "support/pump_win.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using tb::test::MsSince;
using Clock = std::chrono::steady_clock;

constexpr int kMovies = 65536;

class QuickTransfer : public ITransferEngine {
public:
    int DownloadVideo(CYoutubeFile& movie, CTransferControl& control) override {
        control.Apply([&] { movie.m_dwSize = 4u << 20; });
        for (int percent = 0; percent <= 100 && !control.Stopped(); percent += 50) {
            movie.m_nProgress = percent;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return TransferDone;
    }
    // No file is written: every name is free.
    FileCreation CreateOutputFile(const std::wstring&) override { return FileCreation::Created; }
    bool DropEmptyOutputFile(const std::wstring&) override { return false; }
    void DeleteOutputFile(const std::wstring&) override {}
    bool FolderExists(const std::wstring&) override { return true; }
    void CreateOutputFolder(const std::wstring&) override {}
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    CBenchProgram program("bench_autosave");
    CPelgraneDoc* doc = program.doc;
    if (!doc)
        return 1;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"tb_bench_autosave.torvane";
    const std::wstring output = std::wstring(temp) + L"tb_bench_autosave_output";
    for (int i = 0; i < kMovies; ++i) {
        MoviePtr movie = CYoutubeFileList::ReadMovie(
            program.Reader(), L"http://127.0.0.1:8080/watch?v=" + MovieId(i));
        movie->m_bChecked = 1;
        doc->m_movies.InsertMovie(std::move(movie));
    }
    doc->UpdateAllViews(nullptr);
    doc->SetDefaultProjectPath(path);
    doc->m_run.SetTransfer(std::make_shared<QuickTransfer>());
    doc->m_run.SetOutputFolder([output] { return output; });
    tb::test::Pump();

    // One save as a tick makes it: the digest, the snapshot, the write.
    std::vector<double> digests, snapshots, saves;
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        const std::uint64_t digest = doc->m_movies.StoredStateDigest();
        digests.push_back(MsSince(start));
        start = Clock::now();
        doc->SaveInBackground(path);
        snapshots.push_back(MsSince(start));
        while (doc->BackgroundSave().Busy())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        saves.push_back(MsSince(start) + digests.back());
        if (digest == 0 || doc->BackgroundSave().LastOutcome().bFailed) {
            std::fprintf(stderr, "bench_autosave: the save failed\n");
            return 1;
        }
    }

    // The same run twice, 10 s each, the window thread's every message timed:
    // first with the background save off (what the list costs the window
    // anyway), then on.
    struct RunFigures {
        double longest = 0;
        std::uint64_t saves = 0;
        int completed = 0;
    };
    const auto timedRun = [&](bool save) {
        RunFigures figures;
        doc->EnableSaveAtClose(save);
        const std::uint64_t savesBefore = doc->BackgroundSave().LastOutcome().nSaves;
        const int completedBefore = doc->m_movies.CountByStatus(Completed);
        PostMessageW(program.view->GetParentFrame()->m_hWnd, WM_COMMAND, ID_DOWNLOAD_START, 0);
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end) {
            MSG msg;
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
                continue;
            }
            const auto start = Clock::now();
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            figures.longest = std::max(figures.longest, MsSince(start));
        }
        figures.saves = doc->BackgroundSave().LastOutcome().nSaves - savesBefore;
        figures.completed = doc->m_movies.CountByStatus(Completed) - completedBefore;
        doc->StopDownload();
        doc->EnableSaveAtClose(false);
        while (doc->BackgroundSave().Busy())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        tb::test::Pump();
        return figures;
    };
    const RunFigures off = timedRun(false);
    const RunFigures on = timedRun(true);
    DeleteFileW(path.c_str());
    std::fprintf(stderr,
                 "bench_autosave: %llu saves during the run, %d and %d movies completed\n",
                 static_cast<unsigned long long>(on.saves), off.completed, on.completed);
    if (on.saves == 0 || off.saves != 0 || on.completed == 0 || off.completed == 0) {
        std::fprintf(stderr, "bench_autosave: the runs did not go as planned\n");
        return 1;
    }

    std::printf("autosave_65536_ms: %.1f ms\n", Median(saves));
    std::printf("autosave_digest_65536_ms: %.2f ms\n", Median(digests));
    std::printf("autosave_snapshot_65536_ms: %.2f ms\n", Median(snapshots));
    std::printf("autosave_ui_stall_ms: %.1f ms\n", on.longest);
    std::printf("autosave_off_ui_stall_ms: %.1f ms\n", off.longest);
    return 0;
}
