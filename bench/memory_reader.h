#pragma once
// Movies for the benchmarks without a site: eleven-digit ids, and a watch-page
// reader that answers from memory with a title and a video address of the
// usual lengths under `root`.
#include "model/movie_list.h"

#include <cstdio>
#include <string>
#include <utility>

class CMemoryReader : public IWatchPageReader {
public:
    explicit CMemoryReader(std::wstring root) : m_strRoot(std::move(root)) {}
    std::wstring GetVideoUrl(const std::wstring& url, std::wstring& title) override {
        const std::wstring id = url.substr(url.size() - 11);
        title = L"A movie with an ordinary title " + id;
        return m_strRoot + L"get_video?video_id=" + id +
               L"&t=vjVQa1PpcFMJxVmB3lHtV8c6SrKXGEZj8S6c2ak5Xag%3d";
    }

private:
    std::wstring m_strRoot;
};

inline std::wstring MovieId(int i) {
    wchar_t id[16];
    std::swprintf(id, 16, L"%011d", i);
    return id;
}
