#pragma once
// Movies served by nginx for the download benchmarks: files of the stand-in
// site's video bytes written into nginx's folder, and a watch-page reader
// that takes each address as its own video, named after its file.
#include "download/download_run.h"
#include "download/wininet_transfer.h"
#include "model/movie_list.h"
#include "standin/server.h"
#include "support/unix_side_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// The title is the name: each movie's file is its own.
class NameReader : public IWatchPageReader {
public:
    std::wstring GetVideoUrl(const std::wstring& url, std::wstring& title) override {
        title = url.substr(url.rfind(L'/') + 1);
        return url;
    }
};

// A download run of the program's own (scheduler, workers, WinInet
// transfers, files) into `out`, emptied first, with `atOnce` movies at once.
struct CBenchRun {
    CBenchRun(const std::wstring& out, int atOnce) {
        std::filesystem::remove_all(out);
        CreateDirectoryW(out.c_str(), nullptr);
        run.SetTransfer(std::make_shared<CWinInetTransfer>());
        run.SetOutputFolder([out] { return out; });
        run.SetMaxWorkers(atOnce);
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
