#pragma once
// One movie of the list: its watch-page address, the title and video address
// taken from that page, the state of its download and where the file goes.
//
// The fields a download thread writes (status, size, progress, check mark) are
// atomic 32-bit values: one store, one load, and every reader sees either the
// value from just before or from just after a concurrent write. The texts are
// written only while no worker holds the record, except the video address: a
// worker puts a fresh one in place when the site has refused the old one, so
// it is written with SetVideoUrl and read from other threads with
// GetVideoUrl.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CArchive;

enum MovieStatus : std::int32_t {
    Ready = 1,
    Downloading = 2,
    Completed = 3,
    Failed = 4,
    Waiting = 5,
    Cancelled = 6,
};

class CYoutubeFile {
public:
    CYoutubeFile() = default;
    CYoutubeFile(const CYoutubeFile&) = delete;
    CYoutubeFile& operator=(const CYoutubeFile&) = delete;
    ~CYoutubeFile() = default;

    // Stores or loads the six persistent fields: address, title, size,
    // status, check mark, video address. The movie's file is kept beside
    // them (see CYoutubeFileList::Serialize), so the record itself is the
    // one older programs read.
    void Serialize(CArchive& ar);

    std::wstring GetUrl() const { return m_strUrl; }
    // The video address, whole, also while a worker replaces it.
    std::wstring GetVideoUrl() const;
    void SetVideoUrl(std::wstring url);
    // The file this movie has written into, whole, also while a worker
    // names it; SetFilePath is how a worker names it.
    std::wstring GetFilePath() const;
    void SetFilePath(std::wstring path);
    std::wstring GetStatusText() const;
    std::wstring GetSizeText() const;
    // The size in bytes, also of a movie of 4 GiB or more when this start of
    // the program has learnt it; otherwise m_dwSize.
    std::uint64_t GetSize() const;
    // Stores a size: m_dwSize as the project file keeps it, and the whole
    // size beside it.
    void SetSize(std::uint64_t size);

    std::wstring m_strUrl;
    std::wstring m_strTitle;
    // What the project file stores: the size, or kSizeAtLeast for a movie of
    // 4 GiB or more.
    std::atomic<std::uint32_t> m_dwSize{0};
    // The whole size of such a movie, once learnt (from the site's answer or
    // the side file of a download in parts); it counts only while m_dwSize
    // says kSizeAtLeast.
    std::atomic<std::uint64_t> m_nWholeSize{0};
    std::atomic<std::int32_t> m_nStatus{Ready};
    std::atomic<std::int32_t> m_bChecked{0};
    std::atomic<std::int32_t> m_nProgress{0};
    // Saved when the record is queued; Ready until then, so a loaded Waiting
    // record that is un-queued before it was ever queued becomes Ready.
    std::int32_t m_nPrevStatus = Ready;
    std::wstring m_strVideoUrl;
    std::wstring m_strFolder;
    // The movie's own file: created by this list's download of it (never a
    // file that was there before), so a later download may continue or
    // replace it. Kept across starts of the program in the project file.
    std::wstring m_strFilePath;
};

// Records are shared: the collection, list rows and a running worker each hold
// one reference, and a record lives exactly as long as one of them does.
using MoviePtr = std::shared_ptr<CYoutubeFile>;

// How many times a video address of any record was replaced since the
// program started: a save's cue that the list holds something new.
std::uint64_t VideoUrlChanges() noexcept;
// Likewise for the files the movies were given.
std::uint64_t FilePathChanges() noexcept;

// Display text of a status code; the empty text for codes outside 1..6.
const wchar_t* MovieStatusText(std::int32_t status) noexcept;
// The size field of the project file holds 32 bits: a movie of 4 GiB or more
// stores its largest value, which then means "at least this much".
inline constexpr std::uint32_t kSizeAtLeast = 0xFFFFFFFFu;
constexpr std::uint32_t StoredSize(std::uint64_t size) {
    return size >= kSizeAtLeast ? kSizeAtLeast : static_cast<std::uint32_t>(size);
}
// Whether a body of `total` bytes can be the movie whose size is known as
// `known`: the same size, or any of 4 GiB or more when only that is known.
constexpr bool SizeMatches(std::uint64_t total, std::uint64_t known) {
    return total == known || (known == kSizeAtLeast && total >= kSizeAtLeast);
}

// Display text of a size in bytes: "", "%d Bytes", "%5.2fMB" or "%5.2fGB".
// A record whose size is known only as "4 GiB or more" shows "> 4.00GB".
std::wstring FormatMovieSize(std::uint64_t size);
