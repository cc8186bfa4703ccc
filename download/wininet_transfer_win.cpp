#include "download/wininet_transfer.h"

#include "download/decimal.h"
#include "download/read_size.h"
#include "download/transfer_rules.h"
#include "download/wininet_parts.h"
#include "download/wininet_request.h"
#include "download/write_behind.h"
#include "platform/disk_file.h"

#include <windows.h>

#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace {


// Bytes in flight between the network and the disk: a few reads' worth, so
// a slow write briefly does not hold the next read back.
constexpr std::size_t kRingBuffers = 3;

constexpr int kRetries = 3;

enum class BodyEnd { Complete, CutOff, Failed };

struct CTransferRules {
    std::chrono::milliseconds firstRetryWait;
    CReadLimits limits;
    const RedirectRule& redirectRule;
};

int Transfer(CYoutubeFile& movie, CTransferControl& control, CInternetHandles& net, bool discard,
             const CTransferRules& rules, CBlockBuffers* buffers) {
    const std::chrono::milliseconds firstRetryWait = rules.firstRetryWait;
    // The file is continued when what is on disk is a part of the movie
    // (LookAtFile, below): a stopped or failed download, one cut short by the
    // program's end, one whose last address was refused.
    const bool resume = ContinuesFile(control) && !discard;
    const std::uint64_t known = movie.GetSize();
    // The file is created (or emptied, or opened to continue) through the
    // run's gate: after a stop, a worker that was slow to get here leaves an
    // existing file untouched.
    std::optional<COutputFile> file;
    std::uint64_t count = 0; // bytes in the file; the writer's alone while it writes
    // A stop lets the file go once no write is in progress, also when this
    // thread stays stuck in a read that closing its connection did not end.
    struct Released {
        CTransferControl& control;
        ~Released() { control.ClearLastChange(); }
    } released{control};
    if (!discard && (!control.Write([&] {
            file.emplace(control.OutputPath(movie), resume);
            if (!file->IsOpen() || !resume)
                return;
            const std::uint64_t onDisk = file->Size();
            count = ContinueFrom(known, onDisk);
            if (count == 0 && onDisk > 0)
                file->Truncate(); // nothing to continue from: start over
        }) || !file->IsOpen()))
        return 1; // nothing has been sent to the network
    if (file)
        control.SetLastChange([&file] { file->Close(); });

    if (!net.Keep(net.m_hInternet,
                  InternetOpenW(kTransferAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)))
        return 1;
    CUrlParts url;
    if (!SplitUrl(movie.m_strVideoUrl, url))
        return 1;
    CUrlParts connected;

    // A server that holds the transfer is cut off: one too slow for a while
    // loses its request (a dropped connection, asked again below), one
    // still going when the whole time is up loses the transfer. The cut and
    // the start of a new request are kept apart, so a late look never cuts
    // the request that follows.
    CReadClock clock(rules.limits);
    std::mutex cutting;
    CReadWatch watch(CReadWatch::TickFor(rules.limits), [&] {
        std::lock_guard<std::mutex> lock(cutting);
        switch (clock.Judge()) {
        case ReadVerdict::Late:
            net.Abort();
            break;
        case ReadVerdict::Slow:
            net.CutRequest();
            break;
        case ReadVerdict::Going:
            break;
        }
    });

    // The file and the percent follow each block as soon as it is on disk.
    CWriteBehind writer(
        buffers, kRingBuffers, CReadSizer::kMaxBlock,
        [&](const char* data, std::size_t size) {
            bool written = false;
            if (!control.Write(
                    [&] { written = !file || file->Write(data, static_cast<DWORD>(size)); }) ||
                !written)
                return false;
            count += size;
            return control.Apply([&] {
                if (const std::uint64_t total = movie.GetSize(); total != 0)
                    movie.m_nProgress = RunningPercent(count, total);
            });
        },
        // A failed write ends the transfer; a read waiting on a slow link
        // must not keep it.
        [&net] { net.Abort(); });

    // The whole body's length, once known: announced by a 200 answer, or
    // the recorded size of a download being continued.
    std::uint64_t total = 0;
    bool knowTotal = count > 0;
    if (knowTotal)
        total = known;
    int retries = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(cutting);
            clock.Restart();
            net.CloseRequest();
        }
        if (clock.Expired())
            return 1;
        const std::uint64_t from = count;
        const std::wstring range =
            from > 0 ? L"Range: bytes=" + std::to_wstring(from) + L"-\r\n" : std::wstring();
        bool cut = false;
        const SendResult sent = SendFollowing(net, connected, movie.m_strVideoUrl, range,
                                              kRequestFlags, rules.redirectRule, clock);
        if (sent == SendResult::Refused)
            return 1;
        const HINTERNET request = net.Request();
        if (sent == SendResult::Failed || !request) {
            // A connection that fails again while a cut-off body is retried
            // is one more cut, and so is a first answer too slow to come; the
            // first request fails as it always did otherwise.
            if ((retries == 0 && clock.Breach() != ReadVerdict::Slow) || control.Stopped() ||
                clock.Breach() == ReadVerdict::Late)
                return 1;
            cut = true;
        }

        if (!cut) {
            CAnswerHead head;
            if (!ReadAnswerHead(request, head))
                return 1;
            std::optional<CAskedRange> asked;
            if (from > 0)
                asked = CAskedRange{from, 0, knowTotal ? total : 0};
            CAnswer answer = JudgeAnswer(head, asked);
            // The rest of a body whose size is not known cannot be told
            // from the rest of another one.
            if (answer.kind == AnswerKind::Range && !knowTotal)
                answer.kind = AnswerKind::Foreign;
            switch (answer.kind) {
            case AnswerKind::Expired:
                // Nothing of the answer is written, and the bytes on disk
                // stay for a fresh address to continue.
                return TransferExpired;
            case AnswerKind::Error:
                return 1; // HTTP errors are not retried
            case AnswerKind::Foreign:
                if (from == 0)
                    return 1; // a range nobody asked for
                // Not the rest of the same body: start over with a request
                // for the whole of it, on a connection that does not read
                // this answer's body first.
                net.CutRequest();
                if (!writer.Finish() || !control.Write([&] {
                        file->Truncate();
                        count = 0;
                    }))
                    return 1;
                knowTotal = false;
                continue;
            case AnswerKind::Range:
                // The rest of the same body: the bytes on disk count as done
                // from now on, before the first new one arrives. A movie known
                // only as "4 GiB or more" learns its size here.
                total = *answer.total;
                if (!control.Apply([&] {
                        if (movie.GetSize() != total)
                            movie.SetSize(total);
                        movie.m_nProgress = RunningPercent(count, total);
                    }))
                    return 1;
                break;
            case AnswerKind::Whole:
                // The whole body after all (a server without ranges): the
                // file starts over.
                if (from > 0 && (!writer.Finish() || !control.Write([&] {
                        file->Truncate();
                        count = 0;
                    })))
                    return 1;
                // A length that is missing or no number (-1, say) leaves the
                // size as it was.
                knowTotal = answer.total.has_value();
                total = answer.total.value_or(0);
                if (knowTotal && !control.Apply([&] {
                        movie.SetSize(total);
                        movie.m_nProgress = 0;
                    }))
                    return 1;
                break;
            }

            CReadSizer sizer;
            BodyEnd end = BodyEnd::Complete;
            for (;;) {
                // Unless data is flowing, asks how much of the body has arrived
                // (waiting for the first byte or the end); a failing query leaves
                // the verdict to the read.
                const auto asking = std::chrono::steady_clock::now();
                DWORD buffered = 0;
                if (!sizer.Flowing() && !InternetQueryDataAvailable(request, &buffered, 0, 0))
                    buffered = 0;
                const auto waiting = std::chrono::steady_clock::now();
                char* buffer = writer.Acquire();
                // A slow disk is the program's own slowness, not the server's.
                clock.Paused(std::chrono::steady_clock::now() - waiting);
                if (!buffer) {
                    end = BodyEnd::Failed;
                    break;
                }
                std::size_t asked = sizer.Next(buffered);
                // Under a speed limit a large read would arrive in one burst
                // and then hold the file still while the run waits it off.
                if (const std::size_t cap = control.ReadCap(); cap != 0)
                    asked = std::min(asked, cap);
                DWORD read = 0;
                const auto start = std::chrono::steady_clock::now();
                if (!InternetReadFile(request, buffer, static_cast<DWORD>(asked), &read)) {
                    end = BodyEnd::CutOff;
                    break;
                }
                if (read == 0)
                    break;
                const auto now = std::chrono::steady_clock::now();
                sizer.Record(asked, read, now - start);
                control.CountReceived(read);
                clock.Count(read);
                // The block's arrival includes a wait for its first byte.
                writer.Submit(read, now - asking);
                control.Pace(read);
                clock.Paused(std::chrono::steady_clock::now() - now);
            }
            if (!writer.Finish() || end == BodyEnd::Failed || control.Stopped())
                return 1;
            // A body that stops short of its length is cut off, not done.
            cut = end == BodyEnd::CutOff || (knowTotal && count < total);
        }
        if (!cut)
            break;
        if (retries == kRetries || clock.Breach() == ReadVerdict::Late ||
            control.WaitStopped(firstRetryWait * (1 << retries)))
            return 1;
        ++retries;
    }
    if (file && !file->Close())
        return 1;
    // The percent reaches its final value (100 for a whole announced body)
    // only now that the file is complete.
    control.Apply([&] {
        if (const std::uint64_t size = movie.GetSize(); size != 0)
            movie.m_nProgress = FinalPercent(count, size);
    });
    return 0;
}

std::int64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(LongPathForm(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
}

// How a download meets the file it writes.
enum class FileUse {
    Fresh,    // empty or missing: written from the start
    Continue, // a part of the movie (its side file says which bytes, or it
              // runs from the start and is shorter than the movie): the
              // missing bytes are fetched
    Replace,  // complete, or of a length that cannot be a part: kept until
              // a complete copy takes its place
};

FileUse LookAtFile(const CYoutubeFile& movie, const std::wstring& path) {
    const std::int64_t size = FileSize(path);
    const bool hasRecord = GetFileAttributesW(LongPathForm(PartsRecordPath(path)).c_str()) !=
                           INVALID_FILE_ATTRIBUTES;
    if (size <= 0 && !hasRecord)
        return FileUse::Fresh;
    // A movie that completed has a complete file, whatever its length says.
    if (movie.m_nPrevStatus == Completed)
        return FileUse::Replace;
    if (hasRecord)
        return FileUse::Continue;
    return size > 0 && ContinueFrom(movie.GetSize(), static_cast<std::uint64_t>(size)) != 0
               ? FileUse::Continue
               : FileUse::Replace;
}

// A work file beside `path`, made new under a name nobody can guess, so no
// other program can have put a file or a link there first; empty when none
// could be made.
std::wstring MakeWorkFile(const std::wstring& path) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::wstring name = WorkFileBeside(path);
        HANDLE h = CreateFileW(LongPathForm(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return name;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

void DiscardFile(const std::wstring& path) {
    DeleteFileW(LongPathForm(PartsRecordPath(path)).c_str());
    DeleteFileW(LongPathForm(path).c_str());
}

// The complete work file takes the own file's place: its bytes reach the
// disk first, so a power cut never leaves the name on a file without them.
bool PutInPlace(const std::wstring& work, const std::wstring& own) {
    HANDLE h = CreateFileW(LongPathForm(work).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = IsPlainFile(h) && FlushFileBuffers(h);
    CloseHandle(h);
    return flushed && MoveFileExW(LongPathForm(work).c_str(), LongPathForm(own).c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

} // namespace

int CWinInetTransfer::DownloadVideo(CYoutubeFile& movie, CTransferControl& control) {
    if (m_output == Output::Discard)
        return DownloadTo(movie, control);
    const std::wstring own = movie.m_strFilePath;
    if (!control.HasWorkFile()) {
        switch (LookAtFile(movie, own)) {
        case FileUse::Fresh:
            control.SetContinueFile(false);
            break;
        case FileUse::Continue:
            control.SetContinueFile(true);
            break;
        case FileUse::Replace: {
            const std::wstring work = MakeWorkFile(own);
            if (work.empty())
                return TransferFailed;
            // Not through the run's gate: nobody else knows this file, and a
            // worker that outlived a stop removes it all the same.
            control.SetWorkFile(work, [work] { DiscardFile(work); });
            control.SetContinueFile(false);
            break;
        }
        }
    } else {
        // A fresh address goes on with the work file's bytes.
        control.SetContinueFile(LookAtFile(movie, control.OutputPath(movie)) == FileUse::Continue);
    }
    int result = DownloadTo(movie, control);
    if (result == TransferDone && control.HasWorkFile()) {
        bool placed = false;
        if (control.Write([&] { placed = PutInPlace(control.OutputPath(movie), own); }) && placed)
            control.WorkFileKept();
        else
            result = TransferFailed;
    }
    if (result == TransferFailed && control.HasWorkFile())
        control.EndMovie();
    return result;
}

int CWinInetTransfer::DownloadTo(CYoutubeFile& movie, CTransferControl& control) {
    CReadLimits limits;
    {
        std::lock_guard<std::mutex> lock(m_limitsMutex);
        limits = m_limits;
    }
    if (m_output == Output::File && ChooseParts(movie, control)) {
        switch (DownloadInParts(movie, control, m_firstRetryWait, limits, m_redirectRule,
                                m_flush)) {
        case PartsResult::Done:
            return 0;
        case PartsResult::Failed:
            return 1;
        case PartsResult::Expired:
            return TransferExpired;
        case PartsResult::OneConnection:
            break; // a server without ranges: the single request, as always
        }
    }
    // The single request's connection counts in the run's connections.
    CConnectionBudget* const budget = control.Connections();
    if (budget)
        budget->TakeFirst();
    struct Given {
        CConnectionBudget* budget;
        ~Given() {
            if (budget)
                budget->Give();
        }
    } given{budget};
    CInternetHandles net;
    control.SetAbort([&net] { net.Abort(); });
    std::unique_lock<std::mutex> buffers(m_buffersMutex, std::try_to_lock);
    const int result =
        Transfer(movie, control, net, m_output == Output::Discard,
                 CTransferRules{m_firstRetryWait, limits, m_redirectRule},
                 buffers.owns_lock() ? &m_buffers : nullptr);
    control.ClearAbort();
    net.CloseAll();
    return result;
}

void CWinInetTransfer::DeleteOutputFile(const std::wstring& path) {
    if (m_output == Output::Discard)
        return;
    DeleteFileW(LongPathForm(path).c_str());
    // A list of bytes no longer there.
    DeleteFileW(LongPathForm(PartsRecordPath(path)).c_str());
}

FileCreation CWinInetTransfer::CreateOutputFile(const std::wstring& path) {
    if (m_output == Output::Discard)
        return FileCreation::Created;
    // CREATE_NEW asks the file system itself whether the name is free: it
    // knows the names it sees as the same (case beyond ASCII, short names).
    const std::wstring longPath = LongPathForm(path);
    HANDLE h = CreateFileW(longPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return FileCreation::Created;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
        return FileCreation::Exists;
    // A folder of that name, or a file being deleted, refuses access.
    if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
        GetFileAttributesW(longPath.c_str()) != INVALID_FILE_ATTRIBUTES)
        return FileCreation::Exists;
    return FileCreation::Failed;
}

bool CWinInetTransfer::DropEmptyOutputFile(const std::wstring& path) {
    if (FileSize(path) != 0 ||
        GetFileAttributesW(LongPathForm(PartsRecordPath(path)).c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    return DeleteFileW(LongPathForm(path).c_str()) != FALSE;
}

bool CWinInetTransfer::FolderExists(const std::wstring& folder) {
    const DWORD attributes = GetFileAttributesW(LongPathForm(folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void CWinInetTransfer::CreateOutputFolder(const std::wstring& folder) {
    CreateDirectoryW(LongPathForm(folder).c_str(), nullptr);
}

int DownloadVideo(CYoutubeFile& movie) {
    CRunGate gate;
    CTransferControl control(gate);
    // Outside a run nobody reads the watch page again: a refused address fails.
    const int result = CWinInetTransfer().DownloadVideo(movie, control);
    control.EndMovie();
    return result == TransferDone ? TransferDone : TransferFailed;
}
