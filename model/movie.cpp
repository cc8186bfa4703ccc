#include "model/movie.h"

#include "platform/archive.h"

#include <cstdio>
#include <mutex>

const wchar_t* MovieStatusText(std::int32_t status) noexcept {
    switch (status) {
    case Ready:
        return L"Ready";
    case Downloading:
        return L"Downloading";
    case Completed:
        return L"Completed";
    case Failed:
        return L"Failed";
    case Waiting:
        return L"Waiting";
    case Cancelled:
        return L"Cancelled";
    default:
        return L"";
    }
}

std::wstring FormatMovieSize(std::uint64_t size) {
    constexpr std::uint64_t kMiB = 0x100000;
    constexpr std::uint64_t kGiB = 0x40000000;
    char text[32];
    if (size == 0)
        return {};
    if (size <= kMiB)
        std::snprintf(text, sizeof text, "%u Bytes", static_cast<unsigned>(size));
    else if (size <= kGiB)
        std::snprintf(text, sizeof text, "%5.2fMB", static_cast<double>(size) / kMiB);
    else
        std::snprintf(text, sizeof text, "%5.2fGB", static_cast<double>(size) / kGiB);
    // The formatted text is ASCII: widen it unit by unit.
    std::wstring wide;
    for (const char* p = text; *p; ++p)
        wide.push_back(static_cast<wchar_t>(*p));
    return wide;
}

std::wstring CYoutubeFile::GetStatusText() const {
    return MovieStatusText(m_nStatus.load());
}

std::wstring CYoutubeFile::GetSizeText() const {
    const std::uint64_t size = GetSize();
    // Only "4 GiB or more" is known (the project file holds no more).
    return size == kSizeAtLeast ? L">" + FormatMovieSize(size) : FormatMovieSize(size);
}

std::uint64_t CYoutubeFile::GetSize() const {
    const std::uint32_t stored = m_dwSize.load();
    const std::uint64_t whole = m_nWholeSize.load();
    // A whole size left from an earlier download counts only as long as the
    // stored one still says "4 GiB or more".
    return stored == kSizeAtLeast && whole > kSizeAtLeast ? whole : stored;
}

void CYoutubeFile::SetSize(std::uint64_t size) {
    m_nWholeSize = size;
    m_dwSize = StoredSize(size);
}

namespace {
// One lock for the video addresses of every record: they change rarely (a
// refused address replaced during a run), and a lock per record would cost
// every record its size.
std::mutex g_videoUrlMutex;
std::atomic<std::uint64_t> g_videoUrlChanges{0};
std::atomic<std::uint64_t> g_filePathChanges{0};
} // namespace

std::uint64_t FilePathChanges() noexcept {
    return g_filePathChanges.load();
}

std::wstring CYoutubeFile::GetFilePath() const {
    std::lock_guard<std::mutex> lock(g_videoUrlMutex);
    return m_strFilePath;
}

void CYoutubeFile::SetFilePath(std::wstring path) {
    std::lock_guard<std::mutex> lock(g_videoUrlMutex);
    if (path == m_strFilePath)
        return;
    m_strFilePath.swap(path);
    ++g_filePathChanges;
}

std::uint64_t VideoUrlChanges() noexcept {
    return g_videoUrlChanges.load();
}

std::wstring CYoutubeFile::GetVideoUrl() const {
    std::lock_guard<std::mutex> lock(g_videoUrlMutex);
    return m_strVideoUrl;
}

void CYoutubeFile::SetVideoUrl(std::wstring url) {
    std::lock_guard<std::mutex> lock(g_videoUrlMutex);
    m_strVideoUrl.swap(url);
    ++g_videoUrlChanges;
}

void CYoutubeFile::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteString(m_strUrl);
        ar.WriteString(m_strTitle);
        ar << m_dwSize.load() << m_nStatus.load() << m_bChecked.load();
        // Written under the lock, which a worker replacing it waits for.
        std::lock_guard<std::mutex> lock(g_videoUrlMutex);
        ar.WriteString(m_strVideoUrl);
    } else {
        m_strUrl = ar.ReadString();
        m_strTitle = ar.ReadString();
        std::uint32_t size;
        std::int32_t status, checked;
        ar >> size >> status >> checked;
        m_dwSize = size;
        m_nStatus = status;
        m_bChecked = checked;
        m_strVideoUrl = ar.ReadString();
    }
}
