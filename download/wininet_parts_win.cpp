#include "download/wininet_parts.h"

#include "download/decimal.h"
#include "download/parts.h"
#include "download/read_size.h"
#include "download/transfer_rules.h"
#include "download/wininet_request.h"
#include "download/wininet_transfer.h"
#include "platform/disk_file.h"

#include <windows.h>

#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int kRetries = 3;
// The pieces a connection asks for, one request each. Small, so that a
// split or a stop never waits long for an answer's end (WinInet reads the
// rest of an answer before it lets its connection go) and a stop leaves
// little that the site had sent on its way; and so that a site which sends
// each answer's first second at full speed (as sites that limit each answer
// do) sends every piece so. The price is a round trip to the site per
// piece, in which the connection waits.
constexpr std::uint64_t kPiece = CPartPlan::kMinPart;
// The largest read of a connection. A read under way when the run stops
// still fills its buffer, and those bytes come too late to be written, so
// they are fetched again when the movie continues: every connection's read
// is kept small (at 8 MiB/s this is still 32 reads a second).
constexpr std::size_t kMaxPartRead = 256 * 1024;

// The side file follows the bytes on disk about this often. Each save
// flushes the file first, as the side file never names a byte the disk does
// not hold, and that flush waits for the disk: so saves are few. A kill or
// a power cut costs what arrived since the last one (fetched again); a stop
// costs nothing, as it lists every byte written.
constexpr std::chrono::milliseconds kSaveEvery{1000};

// WinInet keeps to a few connections per server unless told otherwise; a
// run's movies and their parts may use up to 16 x 8.
void AllowManyConnections() {
    static std::once_flag once;
    std::call_once(once, [] {
        DWORD count = 128;
        InternetSetOptionW(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &count, sizeof(count));
        InternetSetOptionW(nullptr, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, &count,
                           sizeof(count));
    });
}

bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(LongPathForm(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void DeleteRecord(const std::wstring& path) {
    DeleteFileW(LongPathForm(path).c_str());
}

enum class Answer { Range, Refused, Expired, NoConnection };
enum class ReadEnd { PieceDone, CutOff, Failed };

// One connection of the movie: its own internet handles, read buffer and
// clock (the whole time is the movie's, counted from its start).
struct CConnection {
    CConnection(const CReadLimits& limits, CReadClock::Clock::time_point start)
        : clock(limits, start) {}
    CInternetHandles net;
    CUrlParts connected; // the server the connection is open to
    CReadClock clock;
    int slowCuts = 0; // answers cut off as too slow: not forgiven by the bytes they brought
    int part = -1;
    std::uint64_t answerEnd = 0; // where the answer now being read ends
    bool answering = false;      // an answer is open on the request
    // The last answer was the body or bytes of it, fitting or not (neither
    // an error nor no answer at all).
    bool bodyAnswer = false;
    CReadSizer sizer{kMaxPartRead};
    std::vector<char> buffer;
};

class CPartsTransfer {
public:
    CPartsTransfer(CYoutubeFile& movie, CTransferControl& control,
                   std::chrono::milliseconds firstRetryWait, const CReadLimits& limits,
                   const RedirectRule& redirectRule, FlushStep flush)
        : m_movie(movie), m_control(control), m_budget(control.Connections()),
          m_firstRetryWait(firstRetryWait), m_limits(limits), m_redirectRule(redirectRule),
          m_flush(std::move(flush)), m_path(control.OutputPath(movie)),
          m_recordPath(PartsRecordPath(m_path)) {}
    ~CPartsTransfer() { JoinAll(); }
    CPartsTransfer(const CPartsTransfer&) = delete;
    CPartsTransfer& operator=(const CPartsTransfer&) = delete;

    PartsResult Run();
    void Abort();

private:
    // Opens the file and finds the ranges already on disk; false when the
    // file cannot be opened (or the run has stopped).
    bool OpenFile(std::vector<CByteRange>& onDisk, std::uint64_t& expected, bool& holes);
    // Leaves the movie to the single request: a file that holds parts (with
    // holes between them) is emptied and its side file removed first.
    PartsResult OneConnection(bool holes);
    bool Connect(CConnection& c);
    // Asks for bytes [from, to) (to 0: to the end) on the connection's
    // request; Range when the answer is a 206 for exactly `from` of a body of
    // `total` bytes (any, when total is 0), which is then stored in `total`.
    Answer Ask(CConnection& c, std::uint64_t from, std::uint64_t to, std::uint64_t& total);
    void RunConnection(CConnection& c);
    ReadEnd ReadPart(CConnection& c, int& retries);
    // Opens further connections while the run grants them and there is a
    // part to give each.
    void OpenMore();
    // A connection ends: true when it may (others are left to fetch what is
    // still missing, or `always`); its part goes back to the plan first.
    bool Leave(CConnection& c, bool always);
    // Gives the connection the next part; false, the connection counted as
    // gone, when no part is left.
    bool TakePart(CConnection& c);
    void SaveRecordNow();
    void SaveRecordSometimes();
    // The gate's last change at a stop: lists every byte written.
    void SaveRecordAtStop() noexcept;
    void JoinAll();
    void Register(CConnection& c);
    void Unregister(CConnection& c);
    // The watch's look at every connection: one too slow loses its request,
    // all of them once the movie's time is up.
    void Look();

    CYoutubeFile& m_movie;
    CTransferControl& m_control;
    CConnectionBudget* m_budget;
    std::chrono::milliseconds m_firstRetryWait;
    CReadLimits m_limits;
    const RedirectRule& m_redirectRule;
    const CReadClock::Clock::time_point m_start = CReadClock::Clock::now();
    FlushStep m_flush;
    std::wstring m_path; // the movie's file, or the work file replacing it
    std::wstring m_recordPath;
    CUrlParts m_url;
    std::optional<COutputFile> m_file;
    std::unique_ptr<CPartPlan> m_plan;

    std::atomic<std::int32_t> m_nHeld{0}; // connections taken from the run
    std::atomic<bool> m_bFailed{false};   // a write failed: the movie fails
    std::atomic<bool> m_bNoMore{false};   // the server refused a connection
    std::atomic<bool> m_bExpired{false};  // the site refused the video address

    std::mutex m_endMutex; // orders connections ending against parts given back
    int m_nActive = 0;

    std::mutex m_netMutex; // also keeps a cut apart from a connection's next request
    std::vector<CConnection*> m_nets;
    bool m_bAborted = false;

    std::mutex m_threadMutex;
    std::vector<std::thread> m_threads;

    std::mutex m_saveMutex;
    std::uint64_t m_savedBytes = 0;
    std::chrono::steady_clock::time_point m_savedAt{};
};

void CPartsTransfer::Register(CConnection& c) {
    std::lock_guard<std::mutex> lock(m_netMutex);
    if (m_bAborted)
        c.net.Abort();
    m_nets.push_back(&c);
}

void CPartsTransfer::Unregister(CConnection& c) {
    std::lock_guard<std::mutex> lock(m_netMutex);
    std::erase(m_nets, &c);
}

void CPartsTransfer::Abort() {
    std::lock_guard<std::mutex> lock(m_netMutex);
    m_bAborted = true;
    for (CConnection* c : m_nets)
        c->net.Abort();
}

void CPartsTransfer::Look() {
    std::lock_guard<std::mutex> lock(m_netMutex);
    for (CConnection* c : m_nets) {
        switch (c->clock.Judge()) {
        case ReadVerdict::Late:
            m_bFailed = true;
            m_bAborted = true;
            for (CConnection* each : m_nets)
                each->net.Abort();
            return;
        case ReadVerdict::Slow:
            c->net.CutRequest();
            break;
        case ReadVerdict::Going:
            break;
        }
    }
}

bool CPartsTransfer::OpenFile(std::vector<CByteRange>& onDisk, std::uint64_t& expected,
                              bool& holes) {
    // Set by the engine from what is on disk.
    const bool resume = ContinuesFile(m_control);
    const std::uint64_t known = m_movie.GetSize();
    expected = 0;
    holes = false;
    // Through the run's gate: after a stop, a worker that was slow to get
    // here leaves the file and its side file as they are.
    return m_control.Write([&] {
        const bool hasRecord = FileExists(m_recordPath);
        m_file.emplace(m_path, resume && known > 0);
        if (!m_file->IsOpen())
            return;
        if (!(resume && known > 0)) {
            if (hasRecord)
                DeleteRecord(m_recordPath);
            return;
        }
        const std::uint64_t size = m_file->Size();
        if (hasRecord) {
            std::optional<CPartsRecord> record;
            if (auto text = ReadSmallFile(m_recordPath, kMaxPartsRecordBytes))
                record = ParsePartsRecord(*text);
            if (record && PartsRecordFits(*record, known, size)) {
                // Ranges that touch are one (the record never writes them
                // so, but the gaps between ranges must not be empty).
                for (const CByteRange& r : record->onDisk) {
                    if (!onDisk.empty() && onDisk.back().end == r.first)
                        onDisk.back().end = r.end;
                    else
                        onDisk.push_back(r);
                }
                // The side file knows the whole size, also of a movie the
                // list knows only as "4 GiB or more".
                expected = record->total;
                holes = true;
                // A record of every byte (the end came between the last
                // write and the removal): the last byte is asked for, which
                // confirms the size.
                if (!onDisk.empty() && onDisk.front().first == 0 &&
                    onDisk.front().end == expected) {
                    if (--onDisk.front().end == 0)
                        onDisk.clear();
                }
                return;
            }
            // A side file that cannot be trusted: the movie starts over.
            m_file->Truncate();
            DeleteRecord(m_recordPath);
            return;
        }
        // The file of a single request: its bytes run from the start.
        if (const std::uint64_t from = ContinueFrom(known, size); from > 0) {
            onDisk.push_back({0, from});
            expected = known;
        } else if (size > 0) {
            m_file->Truncate();
        }
    }) && m_file &&
           m_file->IsOpen();
}

PartsResult CPartsTransfer::OneConnection(bool holes) {
    if (holes && !m_control.Write([&] {
            m_file->Truncate();
            DeleteRecord(m_recordPath);
        }))
        return PartsResult::Failed;
    if (!m_file->Close())
        return PartsResult::Failed;
    return m_control.Stopped() ? PartsResult::Failed : PartsResult::OneConnection;
}

bool CPartsTransfer::Connect(CConnection& c) {
    return c.net.Keep(c.net.m_hInternet, InternetOpenW(kTransferAgent, INTERNET_OPEN_TYPE_PRECONFIG,
                                                       nullptr, nullptr, 0));
}

Answer CPartsTransfer::Ask(CConnection& c, std::uint64_t from, std::uint64_t to,
                           std::uint64_t& total) {
    c.answering = false;
    c.bodyAnswer = false;
    {
        std::lock_guard<std::mutex> lock(m_netMutex);
        c.clock.Restart();
        c.net.CloseRequest();
    }
    if (!c.net.Internet() && !Connect(c))
        return Answer::NoConnection;
    std::wstring range = L"Range: bytes=" + std::to_wstring(from) + L"-";
    if (to > from)
        range += std::to_wstring(to - 1);
    range += L"\r\n";
    const SendResult sent = SendFollowing(c.net, c.connected, m_movie.m_strVideoUrl, range,
                                          kRequestFlags, m_redirectRule, c.clock);
    if (sent == SendResult::Refused)
        return Answer::Refused;
    const HINTERNET request = c.net.Request();
    if (sent == SendResult::Failed || !request)
        return Answer::NoConnection;
    CAnswerHead head;
    const CAnswer answer = ReadAnswerHead(request, head)
                               ? JudgeAnswer(head, CAskedRange{from, to > from ? to : 0, total})
                               : CAnswer{};
    c.bodyAnswer = answer.kind == AnswerKind::Range || answer.kind == AnswerKind::Whole ||
                   answer.kind == AnswerKind::Foreign;
    switch (answer.kind) {
    case AnswerKind::Range:
        total = *answer.total;
        c.answering = true;
        return Answer::Range;
    case AnswerKind::Expired:
        // The token of the address has run out: no connection gets anywhere
        // with it, and the movie waits for a fresh one.
        return Answer::Expired;
    default:
        // Not the bytes asked for (a whole body, one running on to the end
        // of the body, a body of another size: another movie), or an error:
        // nothing of it is read, not even to let the connection serve again.
        c.net.CutRequest();
        return Answer::Refused;
    }
}

PartsResult CPartsTransfer::Run() {
    if (!SplitUrl(m_movie.m_strVideoUrl, m_url))
        return PartsResult::OneConnection; // which fails as it always did
    std::vector<CByteRange> onDisk;
    std::uint64_t expected = 0;
    bool holes = false;
    if (!OpenFile(onDisk, expected, holes))
        return PartsResult::Failed; // nothing has been sent to the network
    AllowManyConnections();

    // The first connection asks from the first missing byte.
    CConnection first(m_limits, m_start);
    Register(first);
    struct Unregistered {
        CPartsTransfer* self;
        CConnection& c;
        ~Unregistered() { self->Unregister(c); }
    } unregister{this, first};
    CReadWatch watch(CReadWatch::TickFor(m_limits), [this] { Look(); });
    std::uint64_t from = 0, to = 0;
    if (!onDisk.empty() && onDisk.front().first == 0) {
        from = onDisk.front().end;
        to = onDisk.size() > 1 ? onDisk[1].first : expected;
    } else if (!onDisk.empty()) {
        to = onDisk.front().first;
    }
    // One piece, as every later request (the size is not known yet, or known
    // only as "4 GiB or more", which may lie below the bytes on disk).
    to = to <= from ? from + kPiece : std::min(to, from + kPiece);
    std::uint64_t total = expected;
    const Answer firstAnswer = Ask(first, from, to, total);
    if (firstAnswer == Answer::Expired) {
        // The bytes on disk and their side file stay as they are.
        first.net.Abort();
        return m_file->Close() && !m_control.Stopped() ? PartsResult::Expired : PartsResult::Failed;
    }
    if (firstAnswer != Answer::Range) {
        first.net.Abort(); // a whole body may follow: it is not read
        // The parts on disk are given up only for a site that answers: one
        // that sends the whole body (no ranges) or a range that does not
        // fit. A site that is away or answers an error fails the movie with
        // its file and side file as they are, for a later run to continue.
        if (holes && !first.bodyAnswer) {
            m_file->Close();
            return PartsResult::Failed;
        }
        return OneConnection(holes);
    }
    m_plan = std::make_unique<CPartPlan>(total, onDisk);
    if (!m_control.Apply([&] {
            m_movie.SetSize(total);
            m_movie.m_nProgress = RunningPercent(m_plan->WrittenBytes(), total);
        }))
        return PartsResult::Failed;
    // The side file is there before the file has any hole: a file without
    // one is always read as bytes from the start.
    SaveRecordNow();
    if (!FileExists(m_recordPath)) {
        first.net.Abort();
        return m_control.Stopped() ? PartsResult::Failed : OneConnection(holes);
    }
    first.part = m_plan->Assign(); // the lowest missing part: the one asked for
    if (first.part < 0) {
        first.net.Abort();
        return OneConnection(holes);
    }
    first.answerEnd = m_plan->Ask(first.part, to - from);
    if (m_budget)
        m_budget->TakeFirst();
    m_nHeld = 1;
    m_nActive = 1;
    {
        m_control.SetLastChange([this] { SaveRecordAtStop(); });
        struct Cleared {
            CTransferControl& control;
            ~Cleared() { control.ClearLastChange(); }
        } cleared{m_control};
        OpenMore();
        RunConnection(first);
        JoinAll();
    }

    if (m_bExpired && !m_bFailed && !m_control.Stopped()) {
        // What has arrived is named in the side file, so the fresh address
        // asks only for the rest.
        SaveRecordNow();
        return m_file->Close() && FileExists(m_recordPath) ? PartsResult::Expired
                                                            : PartsResult::Failed;
    }
    if (m_control.Stopped())
        return PartsResult::Failed; // the stop's last change lists what was written
    if (m_bFailed || !m_plan->Complete()) {
        // The bytes stay for a later run, which asks only for what the side
        // file does not name.
        SaveRecordNow();
        m_file->Close();
        return PartsResult::Failed;
    }
    if (!m_file->Close())
        return PartsResult::Failed;
    m_control.Write([&] { DeleteRecord(m_recordPath); });
    m_control.Apply([&] { m_movie.m_nProgress = FinalPercent(total, m_movie.GetSize()); });
    return PartsResult::Done;
}

void CPartsTransfer::OpenMore() {
    if (!m_budget)
        return;
    while (!m_bNoMore && !m_control.Stopped() && m_plan->HasWork() &&
           m_budget->TryTakeMore(m_nHeld.load())) {
        ++m_nHeld;
        // The part is taken here, so no connection is opened without one.
        const int part = m_plan->Assign();
        if (part < 0) {
            --m_nHeld;
            m_budget->Give();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_endMutex);
            ++m_nActive;
        }
        try {
            std::lock_guard<std::mutex> lock(m_threadMutex);
            m_threads.emplace_back([this, part] {
                CConnection c(m_limits, m_start);
                c.part = part;
                Register(c);
                RunConnection(c);
                Unregister(c);
            });
        } catch (const std::system_error&) {
            {
                std::lock_guard<std::mutex> lock(m_endMutex);
                --m_nActive;
            }
            m_plan->Release(part);
            --m_nHeld;
            m_budget->Give();
            return;
        }
    }
}

bool CPartsTransfer::Leave(CConnection& c, bool always) {
    std::lock_guard<std::mutex> lock(m_endMutex);
    if (c.part >= 0) {
        m_plan->Release(c.part);
        c.part = -1;
    }
    if (!always && m_nActive <= 1)
        return false;
    --m_nActive;
    return true;
}

bool CPartsTransfer::TakePart(CConnection& c) {
    // Whatever another connection gave back is still found here: a
    // connection gives its part back under the same lock.
    std::lock_guard<std::mutex> lock(m_endMutex);
    c.part = m_plan->Assign();
    if (c.part >= 0)
        return true;
    --m_nActive; // the connection leaves: nothing is left to ask for
    return false;
}

void CPartsTransfer::RunConnection(CConnection& c) {
    int retries = 0;
    bool left = false;
    while (!m_bFailed && !m_bExpired && !m_control.Stopped()) {
        if (c.part < 0) {
            if (!TakePart(c)) {
                left = true;
                break;
            }
            c.answering = false;
        }
        if (!c.answering) {
            std::uint64_t total = m_plan->Total();
            const std::uint64_t from = m_plan->Next(c.part);
            const std::uint64_t to = m_plan->Ask(c.part, kPiece);
            const Answer answer = Ask(c, from, to, total);
            if (answer == Answer::Expired) {
                m_bExpired = true;
                Abort(); // the other connections' answers end with it
                break;
            }
            if (answer != Answer::Range) {
                if (m_control.Stopped() || m_bExpired)
                    break;
                // A server that refuses one more connection gets no further
                // ones; those still at work take the part over, and the last
                // one tries again after a wait.
                if (answer == Answer::Refused)
                    m_bNoMore = true;
                if (Leave(c, false)) {
                    left = true;
                    break;
                }
                if (retries == kRetries || m_control.WaitStopped(m_firstRetryWait * (1 << retries)))
                    break;
                ++retries;
                continue;
            }
            c.answerEnd = to;
        }
        const ReadEnd end = ReadPart(c, retries);
        // A server that sends a little on every request and is cut off (or
        // falls silent) too slow each time is no better for the bytes it
        // brought: its cuts are counted apart.
        if (end == ReadEnd::CutOff &&
            (c.clock.Breach() == ReadVerdict::Slow || c.clock.BelowMinimum()) &&
            ++c.slowCuts > kRetries)
            break;
        if (end == ReadEnd::Failed) {
            m_bFailed = true;
            Abort();
            break;
        }
        if (end == ReadEnd::PieceDone) {
            // The answer has been read to its end: the connection asks for
            // its next piece, or takes another part.
            c.answering = false;
            if (m_plan->Finished(c.part))
                c.part = -1;
            // Fewer connections are wanted now (the number per movie was
            // lowered): this one ends, its part left for the others.
            if (m_budget && m_budget->IsSurplus(m_nHeld.load()) && Leave(c, false)) {
                left = true;
                break;
            }
            continue;
        }
        // Cut off: asked for again from the last byte on disk.
        c.answering = false;
        if (m_control.Stopped() || m_bExpired)
            break;
        if (retries == kRetries || m_control.WaitStopped(m_firstRetryWait * (1 << retries)))
            break;
        ++retries;
        m_plan->Release(c.part);
        if (!TakePart(c)) {
            left = true;
            break;
        }
    }
    if (!left)
        Leave(c, true);
    c.net.CloseAll();
    if (m_budget)
        m_budget->Give();
    --m_nHeld;
}

ReadEnd CPartsTransfer::ReadPart(CConnection& c, int& retries) {
    const HINTERNET request = c.net.Request();
    for (;;) {
        // A split never moves the part's end below the piece asked for.
        const std::uint64_t next = m_plan->Next(c.part);
        const std::uint64_t left = c.answerEnd > next ? c.answerEnd - next : 0;
        if (left == 0)
            return ReadEnd::PieceDone;
        DWORD buffered = 0;
        if (!c.sizer.Flowing() && !InternetQueryDataAvailable(request, &buffered, 0, 0))
            buffered = 0;
        std::size_t asked = c.sizer.Next(buffered);
        if (const std::size_t cap = m_control.ReadCap(); cap != 0)
            asked = std::min(asked, cap);
        asked = static_cast<std::size_t>(std::min<std::uint64_t>(asked, left));
        if (c.buffer.size() < asked)
            c.buffer.resize(asked);
        DWORD read = 0;
        const auto start = std::chrono::steady_clock::now();
        if (!InternetReadFile(request, c.buffer.data(), static_cast<DWORD>(asked), &read) ||
            read == 0)
            return ReadEnd::CutOff; // the answer ended before the part did
        c.sizer.Record(asked, read, std::chrono::steady_clock::now() - start);
        m_control.CountReceived(read);
        c.clock.Count(read);
        std::uint64_t offset = 0;
        const std::uint64_t taken = m_plan->Claim(c.part, read, offset);
        bool written = true;
        // The write outside the gate's lock: the first write of a far part
        // may fill the gap before it first, which takes seconds on some disks.
        if (taken > 0 && !m_control.Write([&] {
                written = m_file->WriteAt(offset, c.buffer.data(), static_cast<DWORD>(taken));
            }))
            return ReadEnd::CutOff; // stopped
        if (!written)
            return ReadEnd::Failed;
        if (taken > 0 && !m_control.Apply([&] {
                m_plan->Written(c.part, offset + taken);
                m_movie.m_nProgress = RunningPercent(m_plan->WrittenBytes(), m_plan->Total());
            }))
            return ReadEnd::CutOff; // stopped: the bytes count as not written
        retries = 0;
        SaveRecordSometimes();
        const auto pacing = std::chrono::steady_clock::now();
        m_control.Pace(read);
        // The run's own speed limit is no slowness of the server.
        c.clock.Paused(std::chrono::steady_clock::now() - pacing);
        OpenMore();
    }
}

void CPartsTransfer::SaveRecordNow() {
    std::lock_guard<std::mutex> lock(m_saveMutex);
    const std::uint64_t bytes = m_plan->WrittenBytes();
    const std::string text = FormatPartsRecord({m_plan->Total(), m_plan->OnDisk()});
    // The bytes it names reach the disk before the text does. Both waits
    // for the disk happen outside the run's gate, which sees only the rename.
    if (!m_file->Flush(m_flush))
        return;
    CSmallFileReplacement next(m_recordPath, text);
    bool saved = false;
    m_control.Write([&] { saved = next.Ready() && next.Commit(); });
    if (saved) {
        m_savedBytes = bytes;
        m_savedAt = std::chrono::steady_clock::now();
    }
}

void CPartsTransfer::SaveRecordAtStop() noexcept {
    // Made once the gate is closed and no write of the run is in progress:
    // no connection writes meanwhile, and any save of theirs came before
    // this one. What was written since the last save is on its way to the
    // disk; the flush waits for that much only. Then the file is let go,
    // also when a connection stays stuck in a read that closing it did not end.
    try {
        const std::string text = FormatPartsRecord({m_plan->Total(), m_plan->OnDisk()});
        if (m_file->Flush(m_flush))
            ReplaceSmallFile(m_recordPath, text);
    } catch (const std::bad_alloc&) {
        // The side file keeps its last listing: a few bytes are fetched again.
    }
    m_file->Close();
}

void CPartsTransfer::SaveRecordSometimes() {
    const std::uint64_t bytes = m_plan->WrittenBytes();
    const auto now = std::chrono::steady_clock::now();
    {
        // Another connection saving now saves for this one too.
        std::unique_lock<std::mutex> lock(m_saveMutex, std::try_to_lock);
        if (!lock.owns_lock() || bytes <= m_savedBytes || now - m_savedAt < kSaveEvery)
            return;
    }
    SaveRecordNow();
}

void CPartsTransfer::JoinAll() {
    // Connections may open others until the last one ends.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_threadMutex);
            threads.swap(m_threads);
        }
        if (threads.empty())
            return;
        for (std::thread& t : threads)
            t.join();
    }
}

} // namespace

std::wstring PartsRecordPath(const std::wstring& path) {
    return path + kPartsSuffix;
}

bool ChooseParts(const CYoutubeFile& movie, CTransferControl& control) {
    const std::wstring record = PartsRecordPath(control.OutputPath(movie));
    const bool hasRecord = FileExists(record);
    const bool resume = ContinuesFile(control) && movie.GetSize() != 0;
    if (hasRecord && resume)
        return true;
    if (hasRecord)
        control.Write([&] { DeleteRecord(record); });
    const CConnectionBudget* budget = control.Connections();
    return budget && budget->PerMovie() > 1;
}

PartsResult DownloadInParts(CYoutubeFile& movie, CTransferControl& control,
                            std::chrono::milliseconds firstRetryWait, const CReadLimits& limits,
                            const RedirectRule& redirectRule, const FlushStep& flush) {
    CPartsTransfer transfer(movie, control, firstRetryWait, limits, redirectRule, flush);
    control.SetAbort([&transfer] { transfer.Abort(); });
    PartsResult result = transfer.Run();
    control.ClearAbort();
    return result;
}
