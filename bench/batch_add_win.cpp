// What Batch Add costs on the largest page it reads: a 64 MB page holding one
// long link, read from the loopback stand-in site through WinInet and
// harvested. Prints the peak memory the read and harvest add to the process
// (its working set's peak over what it held before) and the time they take,
// beside the time that merely filling fresh memory for the page's text takes.
#include "site/internet_opener.h"
#include "site/watch_page_reader.h"
#include "standin/server.h"
#include "support/measure.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kPageBytes = kMaxPageBytes;
constexpr char kHead[] = "<html><head><title>Standin - One long link</title></head><body>"
                         "<a href=\"/watch?v=";
constexpr char kTail[] = "\">a movie</a></body></html>\r\n";

// The page, made as it is sent: the head, the link's text, the tail.
void FillPage(std::uint64_t offset, char* out, std::size_t count) {
    const std::uint64_t head = sizeof kHead - 1, tail = sizeof kTail - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = offset + i;
        if (at < head)
            out[i] = kHead[at];
        else if (at >= kPageBytes - tail)
            out[i] = kTail[at - (kPageBytes - tail)];
        else
            out[i] = static_cast<char>('a' + at % 26);
    }
}

std::size_t WorkingSet(bool peak) {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    return peak ? memory.PeakWorkingSetSize : memory.WorkingSetSize;
}

} // namespace

int main() {
    standin::Server site;
    site.AddBody("/long-link", kPageBytes, FillPage, "text/html");
    const std::wstring url = site.WideRoot() + L"long-link";
    CWatchPageReader reader(std::make_shared<CInternetPageOpener>(), site.WideRoot());
    std::vector<std::wstring> links;

    const std::size_t before = WorkingSet(false);
    if (WorkingSet(true) > before + (16u << 20))
        std::fprintf(stderr, "bench_batch_add: the process peaked at %zu MB before the read\n",
                     WorkingSet(true) >> 20);
    std::vector<double> ms;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        reader.GetWatchLinks(url, links);
        ms.push_back(tb::test::MsSince(start));
        if (!links.empty()) {
            std::fprintf(stderr, "bench_batch_add: the long link was taken\n");
            return 1;
        }
    }
    const double peakMb = static_cast<double>(WorkingSet(true) - before) / (1024.0 * 1024.0);
    std::fprintf(stderr, "bench_batch_add: page %llu MB, peak %.1f MB over the %zu MB before\n",
                 static_cast<unsigned long long>(kPageBytes >> 20), peakMb, before >> 20);
    std::printf("batch_add_64mb_peak_mb: %.1f MB\n", peakMb);
    std::printf("batch_add_64mb_ms: %.0f ms\n", tb::test::Median(std::move(ms)));
    // The floor under it: a page's text takes two bytes a character, and
    // fresh memory costs a page fault per 4 KiB here.
    const auto start = std::chrono::steady_clock::now();
    std::wstring text(static_cast<std::size_t>(kPageBytes), L'a');
    std::printf("batch_add_64mb_text_floor_ms: %.0f ms\n", tb::test::MsSince(start));
    return 0;
}
