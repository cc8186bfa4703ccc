// Several movies at once, and what a run costs per movie.
//
// Prints
//   parallel_4_vs_aria2_ratio: <ours, 4 at once / aria2c -j4 -x1> x
//   parallel_4_speedup: <ours, 1 at once / ours, 4 at once> x
//   aria2_parallel_4_speedup: <aria2c -j1 / aria2c -j4, the same movies> x
//   run_overhead_per_movie_ms: <ours, 1 at once> ms
//   aria2_overhead_per_movie_ms: <aria2c -j1> ms
// and on stderr the times behind them.
//
// nginx on loopback serves every movie; under /limited/ it sends each
// connection at most 4 MiB/s (limit_rate 4m), as a site that limits each
// connection does. The parallel figures download 12 movies (3 x 16 MiB then
// 9 x 2 MiB) from there; the overhead figures 500 movies of 4 KiB each
// without a limit, as (wall time - bytes / throughput) / 500, the throughput
// measured on one 64 MiB file by the same client. Our side is a real
// download run (scheduler, workers, WinInet transfers, files) timed from the
// Download command to the last movie completed: the second's pause before
// the run flag clears comes once per run and is left out. aria2c (Debian
// package aria2; TB_ARIA2C) runs through /bin/sh and times itself. The
// clients take turns; the best of three rounds counts. nginx lets each
// response start with one second's worth at once (4 MiB) before it limits,
// so a 2 MiB movie comes at full speed and the three 16 MiB ones bound any
// number at once: aria2c's own speedup, printed beside ours, shows that bound.
#include "download/download_run.h"
#include "download/wininet_transfer.h"
#include "served_movies.h"
#include "standin/server.h"
#include "support/poll.h"
#include "support/unix_side_win.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace unixside;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;
constexpr int kSmallMovies = 500;
constexpr std::uint64_t kSmallSize = 4096;
constexpr std::uint64_t kBigFile = 64ull << 20;

void Best(double& keep, double took, bool& failed) {
    failed = failed || took < 0;
    keep = keep < 0 ? took : std::min(keep, took);
}

} // namespace

int main() {
    Scratch scratch(L"tb-parallel-bench");
    const std::wstring www = MakeServedFolder(scratch, "parallel bench");
    if (www.empty())
        return 1;
    CreateDirectoryW((www + L"\\small").c_str(), nullptr);
    std::vector<Served> twelve, small, big{{"big.flv", kBigFile}};
    for (int i = 0; i < 12; ++i)
        twelve.push_back({"p" + std::to_string(i) + ".flv", i < 3 ? 16ull << 20 : 2ull << 20});
    for (int i = 0; i < kSmallMovies; ++i)
        small.push_back({"small/s" + std::to_string(i) + ".flv", kSmallSize});
    bool failed = false;
    for (const auto* set : {&twelve, &small, &big}) {
        for (const Served& f : *set) {
            std::wstring path = www + L"\\" + WidenUtf8(f.name);
            std::replace(path.begin(), path.end(), L'/', L'\\');
            failed = failed || !WriteServedFile(path, f.name, f.size);
        }
    }
    if (failed) {
        std::fprintf(stderr, "parallel bench: cannot write the movies\n");
        return 1;
    }

    double ours1 = -1, ours4 = -1, aria1 = -1, aria4 = -1, oursSmall = -1, ariaSmall = -1,
           oursBig = -1, ariaBig = -1;
    {
        Nginx nginx(scratch, [](int port, const std::string& folder) {
            return "  server { listen 127.0.0.1:" + std::to_string(port) + "; root " + folder +
                   "www;\n    location /limited/ { alias " + folder +
                   "www/; limit_rate 4m; }\n  }\n";
        });
        if (!nginx.Ok())
            return 1;
        const std::string root = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/";
        const std::string limited = root + "limited/";
        const std::wstring out = scratch.win + L"ours";
        for (int round = 0; round < kRounds && !failed; ++round) {
            Best(ours1, TimeOurs(limited, twelve, 1, out), failed);
            Best(ours4, TimeOurs(limited, twelve, 4, out), failed);
            Best(aria4, TimeAria2(scratch, limited, twelve, "-j4 -x1 -s1"), failed);
            Best(aria1, TimeAria2(scratch, limited, twelve, "-j1 -x1 -s1"), failed);
            Best(oursSmall, TimeOurs(root, small, 1, out), failed);
            Best(ariaSmall, TimeAria2(scratch, root, small, "-j1 -x1 -s1"), failed);
            Best(oursBig, TimeOurs(root, big, 1, out), failed);
            Best(ariaBig, TimeAria2(scratch, root, big, "-j1 -x1 -s1"), failed);
        }
    }
    if (failed)
        return 1;
    const double smallBytes = static_cast<double>(kSmallMovies * kSmallSize);
    auto overheadMs = [&](double smallSeconds, double bigSeconds) {
        const double throughput = static_cast<double>(kBigFile) / bigSeconds;
        return (smallSeconds - smallBytes / throughput) / kSmallMovies * 1000.0;
    };
    std::fprintf(stderr,
                 "parallel bench: 12 movies: ours 1 at once %.2f s, 4 at once %.2f s, "
                 "aria2c -j1 %.2f s, -j4 %.2f s; 500 x 4 KiB: ours %.2f s, aria2c -j1 %.2f s; "
                 "64 MiB: ours %.3f s, aria2c %.3f s\n",
                 ours1, ours4, aria1, aria4, oursSmall, ariaSmall, oursBig, ariaBig);
    std::printf("parallel_4_vs_aria2_ratio: %.2f x\n", ours4 / aria4);
    std::printf("parallel_4_speedup: %.2f x\n", ours1 / ours4);
    std::printf("aria2_parallel_4_speedup: %.2f x\n", aria1 / aria4);
    std::printf("run_overhead_per_movie_ms: %.2f ms\n", overheadMs(oursSmall, oursBig));
    std::printf("aria2_overhead_per_movie_ms: %.2f ms\n", overheadMs(ariaSmall, ariaBig));
    return 0;
}
