// Movies fetched in parts over several connections.
//
// Prints
//   connections_4_vs_aria2_ratio: <ours, 4 connections / aria2c -x4 -s4 -k1M> x
//   connections_4_speedup: <ours, 1 connection / ours, 4 connections> x
//   run_12_vs_aria2_ratio: <ours, 4 at once x 4 connections / aria2c -j4 -x4 -s4 -k1M> x
//   multipart_resume_resent_pct: <bytes sent again / movie size> %
//   steady_connections_4_vs_aria2_ratio, steady_connections_4_speedup: the
//     first two against a site that paces every answer evenly
//   far_connections_4_vs_aria2_ratio: the first against that site 30 ms away
// and on stderr the times behind them.
//
// nginx on loopback serves every movie from folders that send each
// connection at most 8 MiB/s (limit_rate 8m) or 4 MiB/s (4m), as a site that
// limits each connection does. The connection figures download one 256 MiB
// movie at 8m; the run figure the 12 movies of the parallel benchmark (3 x 16
// MiB then 9 x 2 MiB) at 4m. Our side is a real download run (scheduler,
// workers, WinInet transfers, files) timed from the Download command to the
// last movie completed; aria2c (Debian package aria2; TB_ARIA2C) runs through
// /bin/sh and times itself. The clients take turns; the best of two rounds
// counts (five for the 12 movies, which take under a second; one for the
// single connection, which takes half a minute).
//
// nginx's limit_rate counts each response on its own and lets its first
// second's worth (8 MiB at 8m) go at full speed. Our connections ask for
// their parts 1 MiB at a time (see download/wininet_parts.h), so every piece
// comes at full speed: against this server 4 connections are limited by the
// loopback and the reads, not by the rate, and come out many times as fast
// as one request for the whole movie, which gets that allowance once.
// aria2c asks once per part. So the steady figures take the same movie's
// first 64 MiB from the stand-in site, which sends every answer in 128 KiB
// steps 16 ms apart (under 8 MiB/s a connection, and only the first step of
// each answer without its wait): there a connection is worth what the rate
// allows it, for us and for aria2c alike. The far figure has that site wait
// 30 ms before each answer, as a site a round trip away: each of our pieces
// pays that wait, aria2c's few long answers hardly do.
//
// The resume figure stops the 4-connection download of the 256 MiB movie as
// soon as its progress shows half, continues it in a second run, and sums
// the body bytes nginx logged as sent for it in both runs: what lies beyond
// the movie's size was sent twice. The file must then hold the movie's bytes.
#include "download/download_run.h"
#include "download/parts.h"
#include "download/wininet_transfer.h"
#include "served_movies.h"
#include "standin/server.h"
#include "support/poll.h"
#include "support/unix_side_win.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace unixside;
using namespace std::chrono_literals;

constexpr int kRounds = 2;
constexpr int kRunRounds = 5;
constexpr std::uint64_t kBig = 256ull << 20;
constexpr std::uint64_t kSteady = 64ull << 20;

// The stand-in site's answers for the steady figures: `name` as
// WriteServedFile writes it (the video's first MiB over and over), each
// answer paced evenly.
void ServeSteadily(standin::Server& site, const std::string& target, const std::string& name,
                   std::uint64_t size, std::chrono::milliseconds latency) {
    constexpr std::uint64_t kRepeat = 1 << 20;
    site.AddBody(target, size, [name](std::uint64_t offset, char* out, std::size_t count) {
        while (count > 0) {
            const std::uint64_t at = offset % kRepeat;
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, kRepeat - at));
            standin::FillVideoBytes(name, at, out, n);
            offset += n;
            out += n;
            count -= n;
        }
    });
    standin::FaultSpec pace;
    pace.kind = standin::Fault::Trickle;
    pace.pieceBytes = 128 * 1024;
    pace.delay = std::chrono::milliseconds(16);
    pace.latency = latency;
    site.SetFault(target, pace);
}

void Best(double& keep, double took, bool& failed) {
    failed = failed || took < 0;
    keep = keep < 0 ? took : std::min(keep, took);
}

// The body bytes nginx's access log (format "combined") says it sent for
// requests of `target`: the number after the status of each line.
std::uint64_t LoggedBytes(const std::string& log, const std::string& target) {
    std::uint64_t total = 0;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t request = line.find("\"GET " + target + " ");
        if (request == std::string::npos)
            continue;
        const std::size_t after = line.find("\" ", request + 1);
        unsigned status = 0;
        unsigned long long bytes = 0;
        if (after != std::string::npos &&
            std::sscanf(line.c_str() + after + 2, "%u %llu", &status, &bytes) == 2)
            total += bytes;
    }
    return total;
}

// Percent of the movie sent twice when its download is stopped at half and
// continued; negative when something went wrong.
double ResentPct(const Scratch& scratch, const std::string& base, const std::string& name,
                 const std::string& target) {
    const std::wstring out = scratch.win + L"resume";
    CBenchRun bench(out, 1, 4);
    MoviePtr movie = bench.movies.AddMovie(WidenUtf8(base + name));
    movie->m_bChecked = 1;
    // nginx holds its log open: only what it adds from here counts.
    const std::wstring log = scratch.win + L"nginx\\access.log";
    const std::size_t logged = ReadText(log).size();
    if (!bench.run.OnDownload())
        return -1;
    if (!tb::test::WaitUntil([&] { return movie->m_nProgress.load() >= 50; }, 120s, 2ms)) {
        std::fprintf(stderr, "connections bench: the first run did not reach half\n");
        return -1;
    }
    bench.run.StopDownload();
    if (movie->m_nStatus.load() != Cancelled)
        return -1;
    // Where the bytes sent twice go: received but not listed on disk (read
    // or written after the side file's last save), or sent but never read.
    const std::uint64_t received = bench.run.ReceivedBytes();
    std::uint64_t listed = 0;
    if (const auto record = ParsePartsRecord(ReadText(movie->m_strFilePath + L".parts"))) {
        for (const CByteRange& r : record->onDisk)
            listed += r.Size();
    }
    std::this_thread::sleep_for(1s); // nginx logs a request once it has ended
    const std::uint64_t sentFirst =
        LoggedBytes(ReadText(log).substr(std::min(logged, ReadText(log).size())), target);
    std::fprintf(stderr,
                 "connections bench: stop: %llu bytes listed on disk, %llu received, %llu sent\n",
                 static_cast<unsigned long long>(listed), static_cast<unsigned long long>(received),
                 static_cast<unsigned long long>(sentFirst));
    movie->m_bChecked = 1;
    // A read that the stop could not cut short (see DESIGN: a read blocked
    // in Wine outlives the close of its handles) ends when its data comes;
    // the next run starts only once it has.
    const auto stopped = std::chrono::steady_clock::now();
    if (!tb::test::WaitUntil([&] { return bench.run.OnDownload(); }, 120s, 50ms)) {
        std::fprintf(stderr, "connections bench: the stopped run left %zu threads behind\n",
                     bench.run.Stragglers());
        return -1;
    }
    std::fprintf(stderr, "connections bench: the continued run started %.2f s after the stop\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
    if (!tb::test::WaitUntil(
            [&] { return bench.flag.load() == 0 && bench.run.SchedulerEnded(); }, 300s, 2ms)) {
        std::fprintf(stderr, "connections bench: the continued run did not end\n");
        return -1;
    }
    if (movie->m_nStatus.load() != Completed || !IsServedFile(movie->m_strFilePath, name, kBig)) {
        std::fprintf(stderr, "connections bench: the continued file is not the movie\n");
        return -1;
    }
    // nginx logs a request once it has ended; the stopped ones are long over.
    std::uint64_t sent = 0;
    tb::test::WaitUntil(
        [&] {
            const std::string text = ReadText(log);
            sent = LoggedBytes(text.substr(std::min(logged, text.size())), target);
            return sent >= kBig;
        },
        10s, 20ms);
    if (sent < kBig) {
        std::fprintf(stderr, "connections bench: nginx logged only %llu bytes\n",
                     static_cast<unsigned long long>(sent));
        return -1;
    }
    std::fprintf(stderr, "connections bench: resume: %llu bytes sent for a %llu-byte movie\n",
                 static_cast<unsigned long long>(sent), static_cast<unsigned long long>(kBig));
    return 100.0 * static_cast<double>(sent - kBig) / static_cast<double>(kBig);
}

} // namespace

int main() {
    Scratch scratch(L"tb-connections-bench");
    const std::wstring www = MakeServedFolder(scratch, "connections bench");
    if (www.empty())
        return 1;
    std::vector<Served> big{{"big.flv", kBig}};
    std::vector<Served> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back({"p" + std::to_string(i) + ".flv", i < 3 ? 16ull << 20 : 2ull << 20});
    for (const auto* set : {&big, &twelve}) {
        for (const Served& f : *set) {
            if (!WriteServedFile(www + L"\\" + WidenUtf8(f.name), f.name, f.size)) {
                std::fprintf(stderr, "connections bench: cannot write the movies\n");
                return 1;
            }
        }
    }

    double ours4 = -1, ours1 = -1, aria4 = -1, oursRun = -1, ariaRun = -1, resent = -1;
    double steady4 = -1, steady1 = -1, steadyAria = -1, far4 = -1, farAria = -1;
    bool failed = false;
    {
        standin::Server site;
        ServeSteadily(site, "/steady/big.flv", "big.flv", kSteady, std::chrono::milliseconds(0));
        ServeSteadily(site, "/far/big.flv", "big.flv", kSteady, std::chrono::milliseconds(30));
        const std::string base = site.Root() + "steady/", away = site.Root() + "far/";
        const std::vector<Served> steady{{"big.flv", kSteady}};
        const std::wstring out = scratch.win + L"steady";
        // Our run's one file must hold the movie's bytes, not only its size.
        const auto ours = [&](int connections, const std::string& from = "") {
            const double took =
                TimeOurs(from.empty() ? base : from, steady, 1, out, connections);
            for (const auto& entry : std::filesystem::directory_iterator(out)) {
                if (!IsServedFile(entry.path().wstring(), "big.flv", kSteady)) {
                    std::fprintf(stderr, "connections bench: the steady movie is not the movie\n");
                    return -1.0;
                }
            }
            return took;
        };
        for (int round = 0; round < kRounds && !failed; ++round) {
            Best(steady4, ours(4), failed);
            Best(steadyAria, TimeAria2(scratch, base, steady, "-x4 -s4 -k1M"), failed);
            Best(far4, ours(4, away), failed);
            Best(farAria, TimeAria2(scratch, away, steady, "-x4 -s4 -k1M"), failed);
        }
        if (!failed)
            Best(steady1, ours(1), failed);
    }
    {
        Nginx nginx(scratch, [](int port, const std::string& folder) {
            return "  server { listen 127.0.0.1:" + std::to_string(port) + "; root " + folder +
                   "www;\n    access_log " + folder + "nginx/access.log combined;\n" +
                   "    location /eight/ { alias " + folder + "www/; limit_rate 8m; }\n" +
                   "    location /four/ { alias " + folder + "www/; limit_rate 4m; }\n  }\n";
        });
        if (!nginx.Ok())
            return 1;
        const std::string root = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/";
        const std::wstring out = scratch.win + L"ours";
        for (int round = 0; round < kRounds && !failed; ++round) {
            Best(ours4, TimeOurs(root + "eight/", big, 1, out, 4), failed);
            Best(aria4, TimeAria2(scratch, root + "eight/", big, "-x4 -s4 -k1M"), failed);
        }
        // The 12 movies take well under a second: more rounds for a steady best.
        for (int round = 0; round < kRunRounds && !failed; ++round) {
            Best(oursRun, TimeOurs(root + "four/", twelve, 4, out, 4), failed);
            Best(ariaRun, TimeAria2(scratch, root + "four/", twelve, "-j4 -x4 -s4 -k1M"), failed);
        }
        if (!failed)
            Best(ours1, TimeOurs(root + "eight/", big, 1, out, 1), failed);
        if (!failed) {
            resent = ResentPct(scratch, root + "eight/", "big.flv", "/eight/big.flv");
            failed = resent < 0;
        }
    }
    if (failed)
        return 1;
    std::fprintf(stderr,
                 "connections bench: 256 MiB at 8 MiB/s a connection: ours 4 connections %.2f s, "
                 "1 connection %.2f s, aria2c -x4 %.2f s; 12 movies at 4 MiB/s: ours 4 x 4 "
                 "%.2f s, aria2c -j4 -x4 %.2f s\n",
                 ours4, ours1, aria4, oursRun, ariaRun);
    std::fprintf(stderr,
                 "connections bench: 64 MiB paced evenly: ours 4 connections %.2f s, 1 connection "
                 "%.2f s, aria2c -x4 %.2f s; 30 ms away: ours 4 connections %.2f s, aria2c -x4 "
                 "%.2f s\n",
                 steady4, steady1, steadyAria, far4, farAria);
    std::printf("connections_4_vs_aria2_ratio: %.2f x\n", ours4 / aria4);
    std::printf("connections_4_speedup: %.2f x\n", ours1 / ours4);
    std::printf("run_12_vs_aria2_ratio: %.2f x\n", oursRun / ariaRun);
    std::printf("multipart_resume_resent_pct: %.2f %%\n", resent);
    std::printf("steady_connections_4_vs_aria2_ratio: %.2f x\n", steady4 / steadyAria);
    std::printf("steady_connections_4_speedup: %.2f x\n", steady1 / steady4);
    std::printf("far_connections_4_vs_aria2_ratio: %.2f x\n", far4 / farAria);
    return 0;
}
