// The speed limit of a whole run, held across several movies at once.
//
// Prints
//   speed_limit_error_pct: <ours> %
//   aria2_speed_limit_error_pct: <aria2c --max-overall-download-limit> %
// and on stderr the rates behind them.
//
// nginx on loopback serves four movies of 16 MiB without any limit of its
// own. Each client downloads all four at once under a limit of 2 MiB/s
// (aria2c's "2M" is the same 2,097,152 bytes a second) for 20 s; the bytes
// on disk at 5 s and at 20 s give its average over the last 15 s, and the
// figure is how far that lies from the limit, in percent of it. Our side is
// a real download run (scheduler, four workers, WinInet transfers, files);
// aria2c (TB_ARIA2C) runs through /bin/sh, which samples its files at the
// same moments. Both write files without preallocating them.
#include "download/download_run.h"
#include "download/wininet_transfer.h"
#include "served_movies.h"
#include "support/unix_side_win.h"

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace unixside;
using namespace std::chrono_literals;

constexpr int kMovies = 4;
constexpr std::uint64_t kMovieSize = 16ull << 20;
constexpr std::uint32_t kLimit = 2 * 1024 * 1024;
constexpr auto kWarmUp = 5s;
constexpr auto kMeasured = 15s;

std::uint64_t BytesIn(const std::wstring& folder) {
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        total += entry.is_regular_file(error) ? entry.file_size(error) : 0;
    return total;
}

double ErrorPct(double rate) {
    return std::fabs(rate - kLimit) / kLimit * 100.0;
}

// Our run's average rate over the measured span, or a negative value.
double OurRate(const std::string& base, const std::wstring& out) {
    CBenchRun bench(out, kMovies);
    CYoutubeFileList& movies = bench.movies;
    CDownloadRun& run = bench.run;
    run.SetSpeedLimit(kLimit);
    for (int i = 0; i < kMovies; ++i)
        movies.AddMovie(WidenUtf8(base + "m" + std::to_string(i) + ".flv"))->m_bChecked = 1;
    if (!run.OnDownload())
        return -1;
    std::this_thread::sleep_for(kWarmUp);
    const std::uint64_t from = BytesIn(out);
    std::this_thread::sleep_for(kMeasured);
    const std::uint64_t to = BytesIn(out);
    run.StopDownload();
    return static_cast<double>(to - from) / std::chrono::duration<double>(kMeasured).count();
}

// aria2c's average rate over the measured span, or a negative value.
double Aria2Rate(const Scratch& scratch, const std::string& base) {
    std::filesystem::remove_all(scratch.win + L"aria2");
    CreateDirectoryW((scratch.win + L"aria2").c_str(), nullptr);
    std::string list;
    for (int i = 0; i < kMovies; ++i)
        list += base + "m" + std::to_string(i) + ".flv\n";
    const std::string dir = scratch.unix + "aria2";
    const std::string aria2 = EnvOr("TB_ARIA2C", "/usr/bin/aria2c");
    const auto text =
        RunShell(scratch,
                 "printf '" + list + "' > '" + scratch.unix + "aria2.list'; '" + aria2 +
                     "' -q -j4 -x1 -s1 --max-overall-download-limit=2M --allow-overwrite=true "
                     "--auto-file-renaming=false --file-allocation=none -d '" +
                     dir + "' -i '" + scratch.unix + "aria2.list' & pid=$!; sleep " +
                     std::to_string(std::chrono::seconds(kWarmUp).count()) + "; a=$(cat '" + dir +
                     "'/*.flv 2>/dev/null | wc -c); sleep " +
                     std::to_string(std::chrono::seconds(kMeasured).count()) + "; b=$(cat '" + dir +
                     "'/*.flv 2>/dev/null | wc -c); kill $pid; wait $pid 2>/dev/null; echo $a $b",
                 2min);
    unsigned long long a = 0, b = 0;
    if (!text || std::sscanf(text->c_str(), "%llu %llu", &a, &b) != 2 || b <= a) {
        std::fprintf(stderr, "speed limit bench: aria2c failed (%s)\n", text ? text->c_str() : "");
        return -1;
    }
    return static_cast<double>(b - a) / std::chrono::duration<double>(kMeasured).count();
}

} // namespace

int main() {
    Scratch scratch(L"tb-speed-limit-bench");
    const std::wstring www = MakeServedFolder(scratch, "speed limit bench");
    if (www.empty())
        return 1;
    for (int i = 0; i < kMovies; ++i) {
        const std::string name = "m" + std::to_string(i) + ".flv";
        if (!WriteServedFile(www + L"\\" + WidenUtf8(name), name, kMovieSize)) {
            std::fprintf(stderr, "speed limit bench: cannot write the movies\n");
            return 1;
        }
    }
    Nginx nginx(scratch, [](int port, const std::string& folder) {
        return "  server { listen 127.0.0.1:" + std::to_string(port) + "; root " + folder +
               "www; }\n";
    });
    if (!nginx.Ok())
        return 1;
    const std::string root = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/";
    const double ours = OurRate(root, scratch.win + L"ours");
    const double aria2 = Aria2Rate(scratch, root);
    if (ours < 0 || aria2 < 0)
        return 1;
    std::fprintf(stderr,
                 "speed limit bench: limit %u B/s; over the last %lld s ours %.0f B/s, "
                 "aria2c %.0f B/s\n",
                 kLimit, static_cast<long long>(std::chrono::seconds(kMeasured).count()), ours,
                 aria2);
    std::printf("speed_limit_error_pct: %.2f %%\n", ErrorPct(ours));
    std::printf("aria2_speed_limit_error_pct: %.2f %%\n", ErrorPct(aria2));
    return 0;
}
