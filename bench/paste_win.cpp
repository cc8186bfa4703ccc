// The window's longest stall while a 64 MB clipboard text holding 100 watch
// addresses is pasted: another thread asks the main window for an answer
// (WM_NULL) every few milliseconds during the whole paste and keeps the
// longest wait. The pages are read from memory, so what is measured is the
// reading and scanning of the text and the adding of the movies.
#include "bench/program_window.h"
#include "support/measure.h"
#include "support/system_win.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using tb::test::MsSince;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChars = 64u * 1024 * 1024;
constexpr int kAddresses = 100;

} // namespace

int main() {
    CBenchProgram program("bench_paste");
    CPelgraneDoc* doc = program.doc;
    if (!doc)
        return 1;
    // Words between the addresses, the addresses spread over the whole text.
    std::wstring text;
    text.reserve(kChars + 64);
    const std::wstring filler = L"a line of ordinary words that hold no address at all\r\n";
    for (int i = 0; i < kAddresses; ++i) {
        const std::size_t until = kChars / kAddresses * (i + 1);
        text += L"\r\nhttp://127.0.0.1:8080/watch?v=" + MovieId(i) + L"\r\n";
        while (text.size() + filler.size() <= until)
            text += filler;
        text.append(until - text.size(), L'.');
    }
    if (!tb::test::SetClipboardText(text)) {
        std::fprintf(stderr, "bench_paste: the text could not be put on the clipboard\n");
        return 1;
    }
    text = std::wstring();
    // A message box would wait for a person: its text is kept instead.
    std::wstring told;
    AfxGetApp()->SetMessageSink([&](const std::wstring& message, UINT nType) {
        told = message;
        return NobodysAnswer(nType);
    });

    const HWND frame = program.view->GetParentFrame()->m_hWnd;
    std::atomic<bool> bDone{false}, bProberEnded{false};
    double longest = 0, longestAt = 0;
    int probes = 0;
    const auto begin = Clock::now();
    std::thread prober([&] {
        while (!bDone) {
            const auto start = Clock::now();
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &ignored);
            const double waited = MsSince(start);
            if (waited > longest) {
                longest = waited;
                longestAt = MsSince(begin) - waited;
            }
            ++probes;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        bProberEnded = true;
    });
    const auto start = Clock::now();
    SendMessageW(frame, WM_COMMAND, ID_EDIT_PASTE, 0);
    const double total = MsSince(start);
    bDone = true;
    // The window keeps answering until the last probe has its answer.
    while (!bProberEnded) {
        tb::test::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    prober.join();

    const std::size_t added = doc->m_movies.GetCount();
    std::fprintf(stderr,
                 "bench_paste: %zu of %d movies added in %.0f ms, %d probes, the longest wait "
                 "from %.0f ms on; told: %ls\n",
                 added, kAddresses, total, probes, longestAt, told.c_str());
    if (added < kAddresses / 5 || probes < 10) {
        std::fprintf(stderr, "bench_paste: the paste did not go as planned\n");
        return 1;
    }
    std::printf("paste_64mb_ui_stall_ms: %.1f ms\n", longest);
    return 0;
}
