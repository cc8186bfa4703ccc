#pragma once
// Movies served by nginx for the download benchmarks: files of the stand-in
// site's video bytes written into nginx's folder, and a watch-page reader
// that takes each address as its own video, named after its file.
#include "model/movie_list.h"
#include "standin/server.h"

#include <algorithm>
#include <cstdint>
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
