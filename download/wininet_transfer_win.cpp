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
    // A stopped download continues from its file when the record still
    // knows the movie's size; so does one whose last address was refused.
    const bool resume = ContinuesFile(movie, control) && !discard;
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
            file.emplace(movie.m_strFilePath, resume);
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

} // namespace

int CWinInetTransfer::DownloadVideo(CYoutubeFile& movie, CTransferControl& control) {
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
    DeleteFileW(LongPathForm(path).c_str());
    // A list of bytes no longer there.
    DeleteFileW(LongPathForm(PartsRecordPath(path)).c_str());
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
    return CWinInetTransfer().DownloadVideo(movie, control) == TransferDone ? TransferDone
                                                                            : TransferFailed;
}
