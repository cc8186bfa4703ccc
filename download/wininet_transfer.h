#pragma once
// The HTTP transfer of one video file over WinInet (Windows only): one GET of
// the record's video address into its output file, status 200 only, the
// announced size and the percent done kept in the record after every block.
//
// The read size follows the link (download/read_size.h): small reads keep
// the file and the percent moving on a slow link, large ones keep a fast link
// at full speed. Each block is written to disk at once while that is cheap,
// and by a thread of its own, overlapping the next read, while the disk is
// slow (download/write_behind.h).
//
// A body cut off by the network (read error, or the data ending before the
// announced length) is asked for again from the bytes already on disk, with
// a Range request, up to 3 times after waits of 1, 2 and 4 s that a stop cuts
// short; a server that answers with the whole body instead is taken from the
// start (the file emptied). HTTP errors are never retried. A movie whose
// last download was stopped (Cancelled) continues the same way from the
// length of its file; the answer is taken only when it is a 206 for exactly
// the rest of a body of the recorded size, from there to its last byte,
// otherwise the download starts over (see download/transfer_rules.h). An answer of 403, 404 or 410, or a page (HTML) in place of
// the video, says that the address's download token has run out: the
// transfer answers TransferExpired, writes nothing of it and keeps the bytes
// on disk, which a transfer with a fresh address then continues the same way
// (CTransferControl::SetContinueFile). A body that ends before
// its announced Content-Length is a failure; without Content-Length, the end
// of the data is success. On a stop, the run's abort closes the request,
// connection and internet handles, which makes a blocked read return at once.
// No server holds a transfer without end (see platform/read_limits.h): a
// transfer that stays below the minimum rate for the span its limits give is
// a connection dropped (asked for again as above, then failed; its bytes stay
// in the file), and one that has not ended when its whole time is up fails.
// When the run allows several connections per movie, or a download in parts
// is continued, the movie comes in parts (download/wininet_parts.h); what is
// said above is then the way of a server that does not answer ranges.
#include "download/transfer.h"
#include "download/write_behind.h"
#include "platform/read_limits.h"
#include "site/internet_opener.h"
#include "platform/disk_file.h"

#include <chrono>
#include <cstddef>
#include <mutex>

inline constexpr wchar_t kTransferAgent[] = L"Torvane Brenlow";

// A movie's transfer unless the user's settings say otherwise: 12 hours in
// all, and never below 1 KiB/s for a minute.
inline constexpr CReadLimits kTransferLimits{std::chrono::hours(12), 1024,
                                             std::chrono::seconds(60)};

class CWinInetTransfer : public ITransferEngine {
public:
    // Where the body goes: the output file, or nowhere (for measuring what
    // the writing costs the transfer; no file is created).
    enum class Output { File, Discard };
    explicit CWinInetTransfer(Output output = Output::File) : m_output(output) {}
    // The first wait before a cut-off body is asked for again (1 s; then 2
    // and 4 s). Tests shorten it.
    void SetFirstRetryWait(std::chrono::milliseconds wait) { m_firstRetryWait = wait; }
    // The limits of each movie's transfer; set before the transfers start.
    void SetReadLimits(const CReadLimits& limits) {
        std::lock_guard<std::mutex> lock(m_limitsMutex);
        m_limits = limits;
    }
    // Whether a redirect of a video address is followed (the program's own
    // rule unless a test gives another).
    void SetRedirectRule(RedirectRule rule) { m_redirectRule = std::move(rule); }
    // Stands in for the system's flush of an output file before its side
    // file lists what it holds (tests keep what reached the disk).
    void SetFlush(FlushStep flush) { m_flush = std::move(flush); }

    int DownloadVideo(CYoutubeFile& movie, CTransferControl& control) override;
    FileCreation CreateOutputFile(const std::wstring& path) override;
    bool DropEmptyOutputFile(const std::wstring& path) override;
    void DeleteOutputFile(const std::wstring& path) override;
    bool FolderExists(const std::wstring& folder) override;
    void CreateOutputFolder(const std::wstring& folder) override;

private:
    // The transfer into the file the control names (the own file or the work
    // file), in parts or over one request.
    int DownloadTo(CYoutubeFile& movie, CTransferControl& control);

    Output m_output;
    std::chrono::milliseconds m_firstRetryWait{1000};
    std::mutex m_limitsMutex;
    CReadLimits m_limits = kTransferLimits;
    RedirectRule m_redirectRule = RedirectAllowed;
    FlushStep m_flush;
    // The blocks of the last transfer, for the next one (while several
    // movies download at once, a transfer that finds them in use makes its
    // own).
    std::mutex m_buffersMutex;
    CBlockBuffers m_buffers;
};

// The transfer outside any run (nothing can stop it): 0 success, 1 failure.
int DownloadVideo(CYoutubeFile& movie);
