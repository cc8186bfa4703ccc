#pragma once
// Movies served by nginx for the download benchmarks: files of the stand-in
// site's video bytes written into nginx's folder, and a watch-page reader
// that takes each address as its own video, named after its file.
#include "download/download_run.h"
#include "download/wininet_transfer.h"
#include "model/movie_list.h"
#include "standin/server.h"
#include "support/poll.h"
#include "support/unix_side_win.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The title is the name: each movie's file is its own.
class NameReader : public IWatchPageReader {
public:
    std::wstring GetVideoUrl(const std::wstring& url, std::wstring& title) override {
        title = url.substr(url.rfind(L'/') + 1);
        return url;
    }
};

// A download run of the program's own (scheduler, workers, WinInet
// transfers, files) into `out`, emptied first, with `atOnce` movies at once
// over `connections` connections each.
struct CBenchRun {
    CBenchRun(const std::wstring& out, int atOnce, int connections = 1) {
        std::filesystem::remove_all(out);
        CreateDirectoryW(out.c_str(), nullptr);
        run.SetTransfer(std::make_shared<CWinInetTransfer>());
        run.SetOutputFolder([out] { return out; });
        run.SetMaxWorkers(atOnce);
        run.SetConnectionsPerMovie(connections);
    }
    NameReader reader;
    CYoutubeFileList movies{&reader};
    std::atomic<std::int32_t> flag{0};
    CDownloadRun run{movies, flag};
};

// The folder nginx serves ("www" in the scratch folder), made; empty, with
// the reason on stderr, when the scratch folder has no Unix path.
inline std::wstring MakeServedFolder(const unixside::Scratch& scratch, const char* bench) {
    if (!scratch.Ok()) {
        std::fprintf(stderr, "%s: no usable Unix path for the helpers\n", bench);
        return {};
    }
    const std::wstring www = scratch.win + L"www";
    CreateDirectoryW(www.c_str(), nullptr);
    return www;
}

// Writes `size` bytes of the site's video `id` to `path`; true when all are there.
inline bool WriteServedFile(const std::wstring& path, const std::string& id, std::uint64_t size) {
    const std::string bytes = standin::VideoBytes(id, std::min<std::uint64_t>(size, 1 << 20));
    std::ofstream out{std::filesystem::path(path), std::ios::binary};
    for (std::uint64_t at = 0; at < size && out; at += bytes.size())
        out.write(bytes.data(),
                  static_cast<std::streamsize>(std::min<std::uint64_t>(bytes.size(), size - at)));
    out.close();
    std::error_code error;
    return std::filesystem::file_size(path, error) == size && !error;
}

// Whether `path` holds what WriteServedFile wrote for `id` and `size`.
inline bool IsServedFile(const std::wstring& path, const std::string& id, std::uint64_t size) {
    std::ifstream in{std::filesystem::path(path), std::ios::binary};
    const std::string want = standin::VideoBytes(id, std::min<std::uint64_t>(size, 1 << 20));
    std::vector<char> have(want.size());
    std::uint64_t at = 0;
    while (in) {
        in.read(have.data(), static_cast<std::streamsize>(have.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0)
            break;
        if (!std::equal(have.begin(), have.begin() + static_cast<std::ptrdiff_t>(n), want.begin()))
            return false;
        at += n;
    }
    return at == size;
}

// A file nginx serves.
struct Served {
    std::string name; // below www/
    std::uint64_t size;
};

// Seconds our download run took for `files` under `base` into `out` with
// `atOnce` movies at once over `connections` each (timed from the Download
// command to the last movie completed), or a negative value.
inline double TimeOurs(const std::string& base, const std::vector<Served>& files, int atOnce,
                       const std::wstring& out, int connections = 1) {
    using namespace unixside;
    CBenchRun bench(out, atOnce, connections);
    CYoutubeFileList& movies = bench.movies;
    CDownloadRun& run = bench.run;
    // Newest first within a bucket: added last to first, they run in file order.
    std::vector<MoviePtr> added;
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        added.push_back(movies.AddMovie(WidenUtf8(base + it->name)));
        added.back()->m_bChecked = 1;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!run.OnDownload())
        return -1;
    const bool done = tb::test::WaitUntil(
        [&] {
            return std::all_of(added.begin(), added.end(), [](const MoviePtr& m) {
                const auto s = m->m_nStatus.load();
                return s == Completed || s == Failed;
            });
        },
        std::chrono::minutes(10), std::chrono::milliseconds(1));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    run.StopDownload();
    if (!done)
        return -1;
    for (std::size_t i = 0; i < added.size(); ++i) {
        const Served& f = files[files.size() - 1 - i];
        if (added[i]->m_nStatus.load() != Completed ||
            FileSize(added[i]->m_strFilePath) != f.size) {
            std::fprintf(stderr, "bench: our run did not fetch %s whole\n", f.name.c_str());
            return -1;
        }
    }
    return took.count();
}

// Seconds aria2c took (measured in the shell around it), or a negative value.
inline double TimeAria2(const unixside::Scratch& scratch, const std::string& base,
                        const std::vector<Served>& files, const std::string& options) {
    using namespace unixside;
    const std::wstring out = scratch.win + L"aria2";
    std::filesystem::remove_all(out);
    CreateDirectoryW(out.c_str(), nullptr);
    {
        std::ofstream list{std::filesystem::path(scratch.win + L"aria2.list"), std::ios::binary};
        for (const Served& f : files)
            list << base << f.name << "\n";
    }
    const std::string aria2 = EnvOr("TB_ARIA2C", "/usr/bin/aria2c");
    const auto text = RunShell(
        scratch,
        "s=$(date +%s%N); '" + aria2 + "' -q " + options +
            " --allow-overwrite=true --auto-file-renaming=false --file-allocation=none -d '" +
            scratch.unix + "aria2' -i '" + scratch.unix +
            "aria2.list' || exit 1; e=$(date +%s%N); " + "echo $((e - s))",
        std::chrono::minutes(10));
    long long ns = 0;
    if (!text || std::sscanf(text->c_str(), "%lld", &ns) != 1 || ns <= 0) {
        std::fprintf(stderr, "bench: aria2c failed (%s)\n", text ? text->c_str() : "");
        return -1;
    }
    for (const Served& f : files) {
        const std::string leaf = f.name.substr(f.name.rfind('/') + 1);
        if (FileSize(out + L"\\" + WidenUtf8(leaf)) != f.size) {
            std::fprintf(stderr, "bench: aria2c did not fetch %s whole\n", f.name.c_str());
            return -1;
        }
    }
    return static_cast<double>(ns) / 1e9;
}
