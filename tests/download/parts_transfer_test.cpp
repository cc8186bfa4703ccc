// Movies fetched in parts over several connections, against the stand-in
// site (under Wine): the file is the source's byte for byte whatever the
// server does with ranges, a stopped movie continues with only its missing
// ranges, and a side file that does not fit starts the movie over.
#include "download/download_run.h"
#include "download/parts.h"
#include "download/safe_name.h"
#include "download/wininet_parts.h"
#include "download/wininet_transfer.h"
#include "platform/disk_file.h"
#include "standin/server.h"

#include "support/poll.h"
#include "support/scratch.h"
#include "support/served_body.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tb::test;

constexpr std::uint64_t kMiB = 1024 * 1024;

// About 6.5 MB/s for each connection: slow enough for parts to overlap.
standin::FaultSpec Paced() {
    return FaultOf(standin::Fault::Trickle, 0, 64 * 1024, 10ms);
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// "bytes=<first>-[<last>]" as [first, last + 1), or [first, total) when open.
CByteRange RangeOf(const standin::Request& request, std::uint64_t total) {
    const std::string value = request.Header("Range");
    unsigned long long first = 0;
    if (std::sscanf(value.c_str(), "bytes=%llu-", &first) != 1)
        return {0, 0};
    CByteRange r{first, total};
    const std::size_t dash = value.find('-');
    if (dash + 1 < value.size())
        r.end = std::stoull(value.substr(dash + 1)) + 1;
    return r;
}

// Where the first block of `partial` lies that holds the source's bytes
// but is not named in `record`; the file's size when there is none.
std::uint64_t UnlistedBlock(const std::string& partial, const CPartsRecord& record,
                            std::uint64_t block) {
    for (std::uint64_t at = 0; at + block <= partial.size(); at += block) {
        if (partial.compare(at, block, Pattern(at, block)) == 0 &&
            std::none_of(record.onDisk.begin(), record.onDisk.end(), [&](const CByteRange& r) {
                return r.first <= at && at + block <= r.end;
            }))
            return at;
    }
    return partial.size();
}

class PartsTest : public ::testing::Test {
protected:
    PartsTest() {
        fs::create_directories(Out());
        budget.SetMovies(1);
        budget.SetPerMovie(4);
        transfer.SetFirstRetryWait(20ms);
    }
    fs::path Out() const { return m_scratch.Path() / "out"; }
    MoviePtr Movie(const std::string& target) {
        auto movie = std::make_shared<CYoutubeFile>();
        const std::string url = site.Root() + target;
        movie->m_strVideoUrl.assign(url.begin(), url.end());
        movie->m_strFilePath = (Out() / "video.flv").wstring();
        return movie;
    }
    int Download(CYoutubeFile& movie) {
        CRunGate gate;
        CTransferControl control(gate, nullptr, nullptr, &budget);
        const int result = transfer.DownloadVideo(movie, control);
        EXPECT_EQ(budget.InUse(), 0); // every connection given back
        return result;
    }
    fs::path Record() const { return Out() / "video.flv.parts"; }
    std::set<std::uint64_t> RangeStarts() const {
        std::set<std::uint64_t> starts;
        for (const auto& r : site.Requests())
            starts.insert(RangeOf(r, 0).first);
        return starts;
    }

    tb::test::ScratchFolder m_scratch{L"tb_parts_"};
    standin::Server site;
    CConnectionBudget budget;
    CWinInetTransfer transfer;
};

// A movie over a single request holds one of the run's connections while
// it comes, so the movies fetched in parts beside it take one fewer.
TEST_F(PartsTest, ASingleRequestCountsItsConnection) {
    budget.SetPerMovie(1);
    site.AddBody("/v", 200000, PatternFiller());
    site.SetFault("/v", FaultOf(standin::Fault::Stall, 1000));
    MoviePtr movie = Movie("v");
    int result = -1;
    std::thread download([&] { result = Download(*movie); });
    EXPECT_TRUE(site.WaitForStalls(1, 20s));
    EXPECT_EQ(budget.InUse(), 1);
    site.ReleaseStalls();
    download.join();
    EXPECT_EQ(result, 0);
}

// Lowering the connections while a movie comes: its surplus connections
// finish their piece and end, long before the movie does; raised again, it
// takes more again.
TEST_F(PartsTest, LoweringTheConnectionsEndsTheSurplusOnes) {
    constexpr std::uint64_t kSize = 64 * kMiB;
    site.AddBody("/v", kSize, PatternFiller());
    site.SetFault("/v", Paced());
    MoviePtr movie = Movie("v");
    int result = -1;
    std::thread download([&] { result = Download(*movie); });
    EXPECT_TRUE(WaitUntil([&] { return budget.InUse() == 4; }, 20s)) << budget.InUse();
    budget.SetPerMovie(1);
    EXPECT_TRUE(WaitUntil([&] { return budget.InUse() == 1; }, 20s)) << budget.InUse();
    EXPECT_LT(movie->m_nProgress.load(), 90);
    budget.SetPerMovie(4);
    download.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ReadAll(Out() / "video.flv") == Pattern(0, kSize));
}

TEST_F(PartsTest, FourConnectionsWriteTheSourceFileByteForByte) {
    constexpr std::uint64_t kSize = 8 * kMiB + 12345;
    site.AddBody("/v", kSize, PatternFiller());
    site.SetFault("/v", Paced());
    MoviePtr movie = Movie("v");
    ASSERT_EQ(Download(*movie), 0);
    EXPECT_EQ(movie->m_dwSize.load(), kSize);
    EXPECT_EQ(movie->m_nProgress.load(), 100);
    EXPECT_TRUE(ReadAll(movie->m_strFilePath) == Pattern(0, kSize));
    EXPECT_FALSE(fs::exists(Record()));
    // Four parts at least, each asked for with a range of its own.
    const auto log = site.Requests();
    for (const auto& r : log)
        EXPECT_TRUE(r.HasHeader("Range"));
    EXPECT_GE(RangeStarts().size(), 4u);
    EXPECT_EQ(log.at(0).Header("Range"), "bytes=0-1048575"); // one piece, the size unknown
}

// Whatever the server makes of ranges, the movie ends whole and identical.
TEST_F(PartsTest, ServersThatDoNotPlayAlongStillGiveTheWholeFile) {
    constexpr std::uint64_t kSize = 6 * kMiB + 777;
    struct Case {
        const char* what;
        bool ranges = true;
        std::optional<standin::FaultSpec> fault;
        bool oneRequestAfterTheFirst = false; // a plain GET takes the movie
    } cases[] = {
        {"no ranges at all", false, std::nullopt, true},
        {"200 to a range", true, FaultOf(standin::Fault::IgnoreRange), true},
        {"416 to every range", true, FaultOf(standin::Fault::RangeStart, kSize + 10), true},
        // Each piece would otherwise leave the rest of the body to be read
        // before its connection serves again.
        {"206 on to the end of the body", true, FaultOf(standin::Fault::RangeToEnd), true},
        {"a part cut midway", true, FaultOf(standin::Fault::EarlyClose, kMiB / 2, 1, 5ms, 1)},
        {"a part reset midway", true, FaultOf(standin::Fault::Reset, kMiB / 2, 1, 5ms, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        site.ClearFaults();
        site.ClearRequests();
        site.SetRangeSupport(c.ranges);
        site.AddBody("/v", kSize, PatternFiller());
        if (c.fault)
            site.SetFault("/v", *c.fault);
        MoviePtr movie = Movie("v");
        ASSERT_EQ(Download(*movie), 0);
        EXPECT_TRUE(ReadAll(movie->m_strFilePath) == Pattern(0, kSize));
        EXPECT_EQ(movie->m_dwSize.load(), kSize);
        EXPECT_EQ(movie->m_nProgress.load(), 100);
        EXPECT_FALSE(fs::exists(Record()));
        const auto log = site.Requests();
        if (c.oneRequestAfterTheFirst) {
            ASSERT_EQ(log.size(), 2u);
            EXPECT_FALSE(log[1].HasHeader("Range"));
        } else {
            EXPECT_GE(log.size(), 2u); // the movie was asked for in parts
        }
    }
    // An HTTP error fails as it always did.
    site.AddPage("/broken", "no", "text/plain", 500);
    EXPECT_EQ(Download(*Movie("broken")), 1);
}

// A site that allows one connection at a time answers the others 503: the
// movie comes over the one it allowed.
TEST_F(PartsTest, AServerRefusingTheSecondConnectionStillGivesTheWholeFile) {
    constexpr std::uint64_t kSize = 6 * kMiB + 777;
    site.SetConnectionLimit(1);
    site.AddBody("/v", kSize, PatternFiller());
    site.SetFault("/v", Paced());
    MoviePtr movie = Movie("v");
    ASSERT_EQ(Download(*movie), 0);
    EXPECT_TRUE(ReadAll(movie->m_strFilePath) == Pattern(0, kSize));
    EXPECT_EQ(movie->m_nProgress.load(), 100);
    EXPECT_FALSE(fs::exists(Record()));
    // More connections were tried than the one that did the work.
    EXPECT_GE(site.Requests().size(), 2u);
}

// A stop lists in the side file every byte written up to it, even the last
// few hundred kilobytes that no periodic save has listed yet: each of the four
// answers sends 200 KiB, then stalls. Every byte it lists had reached the
// disk before: a power cut just after the stop, which leaves the file as it
// stood at its last flush, loses none of them.
TEST_F(PartsTest, AStopListsEveryByteWrittenInTheSideFile) {
    constexpr std::uint64_t kSize = 8 * kMiB;
    site.AddBody("/v", kSize, PatternFiller());
    site.SetFault("/v", FaultOf(standin::Fault::Stall, 200 * 1024));
    MoviePtr movie = Movie("v");
    std::mutex diskMutex;
    std::string onDisk; // the file as a power cut would leave it
    transfer.SetFlush([&](void* handle) {
        const bool ok = FlushFileBuffers(handle) != FALSE;
        std::string flushed = ReadAll(movie->m_strFilePath);
        std::lock_guard<std::mutex> lock(diskMutex);
        onDisk = std::move(flushed);
        return ok;
    });
    CRunGate gate;
    CTransferControl control(gate, nullptr, nullptr, &budget);
    std::thread worker([&] { transfer.DownloadVideo(*movie, control); });
    const bool stalled = site.WaitForStalls(4, 10s);
    // What arrived before the stalls is read and written meanwhile (3 % of
    // the movie is over 200 KiB).
    const bool written = WaitUntil([&] { return movie->m_nProgress.load() >= 3; }, 10s);
    std::this_thread::sleep_for(100ms);
    gate.Close();
    control.Abort();
    site.ReleaseStalls(); // the reads still under way end
    worker.join();
    ASSERT_TRUE(stalled);
    ASSERT_TRUE(written);
    const auto saved = ParsePartsRecord(ReadAll(Record()));
    ASSERT_TRUE(saved);
    const std::string partial = ReadAll(movie->m_strFilePath);
    ASSERT_TRUE(PartsRecordFits(*saved, kSize, partial.size()));
    std::uint64_t listed = 0;
    for (const CByteRange& r : saved->onDisk) {
        listed += r.Size();
        EXPECT_TRUE(partial.compare(r.first, r.Size(), Pattern(r.first, r.Size())) == 0);
    }
    EXPECT_GE(listed, 200 * 1024u);
    // The rest of the file is zeros: a block holding the source's bytes was
    // written.
    EXPECT_EQ(UnlistedBlock(partial, *saved, 1024), partial.size());
    for (const CByteRange& r : saved->onDisk)
        EXPECT_TRUE(r.end <= onDisk.size() &&
                    onDisk.compare(r.first, r.Size(), Pattern(r.first, r.Size())) == 0)
            << r.first << "-" << r.end << " is named before it reached the disk";
}

// Movies past 2 and 4 GiB over one connection and in parts: the size the
// site declares is the size shown, and a stopped download continues from
// the bytes on disk with the percent they make, also once the list knows
// only "4 GiB or more" (what the project file keeps). The site stalls soon
// after its answer; the bytes on disk are a sparse file.
TEST_F(PartsTest, MoviesPast2And4GiBShowTheirSizeAndContinueFromTheirBytesOnDisk) {
    constexpr std::uint64_t kGiB = 1ull << 30;
    struct Case {
        const char* what;
        std::uint64_t size;   // as the site declares it
        std::uint64_t onDisk; // left by a stopped download
        bool reopened;        // the list knows only what the project file keeps
        std::int32_t percent; // once the site has answered
        const wchar_t* sizeText;
    } cases[] = {
        {"3 GiB", 3 * kGiB, 0, false, 0, L" 3.00GB"},
        {"3 GiB continued", 3 * kGiB, 5 * kGiB / 2, false, 83, L" 3.00GB"},
        {"5 GiB", 5 * kGiB, 0, false, 0, L" 5.00GB"},
        {"5 GiB continued", 5 * kGiB, 9 * kGiB / 2, false, 90, L" 5.00GB"},
        {"5 GiB continued after a reopen", 5 * kGiB, 9 * kGiB / 2, true, 90, L" 5.00GB"},
    };
    for (const bool parts : {false, true}) {
        budget.SetPerMovie(parts ? 4 : 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (parts ? " in parts" : " over one connection"));
            auto big = std::make_unique<standin::Server>();
            big->AddBody("/big", c.size, PatternFiller());
            big->SetFault("/big", FaultOf(standin::Fault::Stall, 256 * 1024));
            MoviePtr movie = Movie("v");
            const std::string url = big->Root() + "big";
            movie->m_strVideoUrl.assign(url.begin(), url.end());
            fs::remove(movie->m_strFilePath);
            fs::remove(Record());
            if (c.onDisk > 0) {
                movie->m_nPrevStatus = Cancelled;
                if (c.reopened)
                    movie->m_dwSize = kSizeAtLeast;
                else
                    movie->SetSize(c.size);
                WriteAll(movie->m_strFilePath, Pattern(0, 4096));
                fs::resize_file(movie->m_strFilePath, c.onDisk);
            }
            CRunGate gate;
            CTransferControl control(gate, nullptr, nullptr, &budget);
            std::thread worker([&] { transfer.DownloadVideo(*movie, control); });
            const bool answered = WaitUntil(
                [&] {
                    return big->WaitForStalls(1, 0ms) && movie->GetSize() == c.size &&
                           movie->m_nProgress.load() == c.percent;
                },
                20s);
            const auto log = big->Requests();
            gate.Close();
            control.Abort();
            big.reset(); // the stalled answers end
            worker.join();
            EXPECT_TRUE(answered) << movie->GetSize() << " " << movie->m_nProgress.load();
            EXPECT_EQ(movie->m_dwSize.load(), StoredSize(c.size));
            EXPECT_EQ(movie->GetSizeText(), c.sizeText);
            // The bytes on disk stayed, and were not asked for again; in
            // parts, every request asked for a piece.
            EXPECT_GE(fs::file_size(movie->m_strFilePath), c.onDisk);
            std::string head(4096, '\0');
            std::ifstream(fs::path(movie->m_strFilePath), std::ios::binary).read(head.data(), 4096);
            EXPECT_TRUE(c.onDisk == 0 || head == Pattern(0, 4096));
            ASSERT_FALSE(log.empty());
            const std::string first = "bytes=" + std::to_string(c.onDisk) + "-";
            if (parts || c.onDisk > 0)
                EXPECT_EQ(log[0].Header("Range").substr(0, first.size()), first);
            else
                EXPECT_FALSE(log[0].HasHeader("Range"));
            for (const auto& request : log)
                EXPECT_TRUE(!parts || request.HasHeader("Range"));
        }
    }
}

// Paths of 250 characters and more: a title that fills the path beside a
// short folder (the side file's name must still fit in one name), and a
// folder of that length ending in a backslash, as the default one does
// (the path must still reach the system whole). A stop leaves the side
// file, and the movie continues with only the bytes it does not name.
TEST_F(PartsTest, PathsOf250CharactersAndMoreKeepTheirSideFile) {
    constexpr std::uint64_t kSize = 8 * kMiB;
    const fs::path besideRoot = fs::temp_directory_path().root_path() /
                          ("tb" + std::to_string(GetCurrentProcessId()));
    std::wstring deep = (Out() / L"").wstring();
    while (deep.size() < 250)
        deep += std::wstring(40, L'd') + L"\\";
    struct Case {
        const char* what;
        std::wstring folder;
    } cases[] = {
        {"a long title", besideRoot.wstring()},
        {"a long folder", deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(c.folder);
        auto server = std::make_unique<standin::Server>();
        server->AddBody("/v", kSize, PatternFiller());
        server->SetFault("/v", FaultOf(standin::Fault::Stall, 200 * 1024));
        MoviePtr movie = Movie("v");
        const std::string url = server->Root() + "v";
        movie->m_strVideoUrl.assign(url.begin(), url.end());
        movie->m_strFilePath = OutputFilePath(c.folder, std::wstring(300, L't'));
        ASSERT_GE(movie->m_strFilePath.size(), 250u);
        const std::wstring record = movie->m_strFilePath + kPartsSuffix;
        {
            CRunGate gate;
            CTransferControl control(gate, nullptr, nullptr, &budget);
            std::thread worker([&] { transfer.DownloadVideo(*movie, control); });
            const bool stalled = server->WaitForStalls(4, 10s);
            gate.Close();
            control.Abort();
            server->ReleaseStalls();
            worker.join();
            ASSERT_TRUE(stalled);
        }
        const auto saved = ParsePartsRecord(ReadAll(record));
        ASSERT_TRUE(saved);
        EXPECT_TRUE(PartsRecordFits(*saved, kSize, fs::file_size(movie->m_strFilePath)));
        ASSERT_FALSE(saved->onDisk.empty());

        server->ClearFaults();
        server->ClearRequests();
        movie->m_nPrevStatus = Cancelled;
        ASSERT_EQ(Download(*movie), 0);
        EXPECT_TRUE(ReadAll(movie->m_strFilePath) == Pattern(0, kSize));
        EXPECT_FALSE(fs::exists(record));
        for (const auto& request : server->Requests()) {
            const CByteRange asked = RangeOf(request, kSize);
            for (const CByteRange& r : saved->onDisk)
                EXPECT_TRUE(asked.end <= r.first || asked.first >= r.end)
                    << request.Header("Range") << " asks for bytes on disk";
        }
        // Nothing else was left in the folder (no temporary side file).
        // (Listed by the system: the library's listing of a long path lists
        // another folder.)
        const fs::path file = fs::path(movie->m_strFilePath).lexically_normal();
        WIN32_FIND_DATAW found;
        const HANDLE listing = FindFirstFileW(
            LongPathForm((file.parent_path() / L"*").wstring()).c_str(), &found);
        ASSERT_NE(listing, INVALID_HANDLE_VALUE);
        do {
            const std::wstring name = found.cFileName;
            EXPECT_TRUE(name == L"." || name == L".." || name == file.filename().wstring())
                << fs::path(name);
        } while (FindNextFileW(listing, &found));
        FindClose(listing);
        fs::remove(movie->m_strFilePath);
    }
    fs::remove_all(besideRoot);
}

// A side file that does not fit is never trusted: the file holds garbage
// where the side file claims bytes, and the result is still the source.
TEST_F(PartsTest, ASideFileThatDoesNotFitStartsTheMovieOver) {
    constexpr std::uint64_t kSize = 4 * kMiB;
    site.AddBody("/v", kSize, PatternFiller());
    struct Case {
        const char* what;
        std::string record;
        std::uint64_t fileSize;
        std::string firstRange;
    } cases[] = {
        {"another size", FormatPartsRecord({kSize + 1, {{0, kMiB}}}), kMiB, "bytes=0-1048575"},
        {"range past the movie", FormatPartsRecord({kSize, {{0, kMiB}, {2 * kMiB, kSize + 1}}}),
         kSize + 1, "bytes=0-1048575"},
        {"range past the file", FormatPartsRecord({kSize, {{0, kMiB}, {2 * kMiB, 3 * kMiB}}}),
         3 * kMiB - 1, "bytes=0-1048575"},
        {"overlapping ranges", FormatPartsRecord({kSize, {{0, 2 * kMiB}, {kMiB, 3 * kMiB}}}),
         3 * kMiB, "bytes=0-1048575"},
        {"unreadable", "\x01\x02 not a record", kMiB, "bytes=0-1048575"},
        // The one that fits: only the gap is asked for, the bytes it names stay.
        {"fits", FormatPartsRecord({kSize, {{0, kMiB}, {3 * kMiB, kSize}}}), kSize,
         "bytes=1048576-2097151"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        site.ClearRequests();
        MoviePtr movie = Movie("v");
        movie->m_nPrevStatus = Cancelled;
        movie->m_dwSize = kSize;
        std::string partial(static_cast<std::size_t>(c.fileSize), 'x');
        if (c.firstRange != "bytes=0-1048575") {
            // True bytes where the record says, garbage in its gap.
            partial = Pattern(0, kSize);
            std::fill(partial.begin() + kMiB, partial.begin() + 3 * kMiB, 'x');
        }
        WriteAll(movie->m_strFilePath, partial);
        WriteAll(Record(), c.record);
        ASSERT_EQ(Download(*movie), 0);
        EXPECT_TRUE(ReadAll(movie->m_strFilePath) == Pattern(0, kSize));
        EXPECT_FALSE(fs::exists(Record()));
        ASSERT_FALSE(site.Requests().empty());
        EXPECT_EQ(site.Requests()[0].Header("Range"), c.firstRange);
    }
}

// ---- Whole runs ----

class PartsRunTest : public PartsTest {
protected:
    PartsRunTest() {
        auto engine = std::make_shared<CWinInetTransfer>();
        engine->SetFirstRetryWait(20ms);
        run.SetTransfer(engine);
        run.SetOutputFolder([this] { return Out().wstring(); });
        run.SetConnectionsPerMovie(4);
    }
    ~PartsRunTest() override { run.StopDownload(); }
    MoviePtr Add(const std::string& target, const std::wstring& title) {
        const std::string url = site.Root() + target;
        MoviePtr movie = movies.AddMovie(std::wstring(url.begin(), url.end()));
        movie->m_strTitle = title;
        movie->m_bChecked = 1;
        return movie;
    }
    bool RunEnds() {
        return WaitUntil([&] { return flag.load() == 0; }, 60s) &&
               WaitUntil([&] { return run.SchedulerEnded(); });
    }

    class UrlReader : public IWatchPageReader {
    public:
        std::wstring GetVideoUrl(const std::wstring& url, std::wstring& title) override {
            title.clear();
            return url;
        }
    } reader;
    CYoutubeFileList movies{&reader};
    std::atomic<std::int32_t> flag{0};
    CDownloadRun run{movies, flag};
};

TEST_F(PartsRunTest, StopAtHalfThenContinueFetchesOnlyTheMissingRanges) {
    constexpr std::uint64_t kSize = 12 * kMiB;
    site.AddBody("/v", kSize, PatternFiller());
    site.SetFault("/v", Paced());
    MoviePtr movie = Add("v", L"v");
    const fs::path file = Out() / "v.flv";
    const fs::path record = Out() / "v.flv.parts";
    run.OnDownload();
    ASSERT_TRUE(WaitUntil([&] { return movie->m_nProgress.load() >= 50; }, 30s));
    run.StopDownload();
    // Every connection's read was cut short and every thread ends (on a busy
    // machine perhaps after the stop's deadline), the side file saved.
    ASSERT_TRUE(WaitUntil([&] { return run.Stragglers() == 0; }));
    EXPECT_EQ(movie->m_nStatus.load(), Cancelled);
    EXPECT_GE(RangeStarts().size(), 4u);
    // The side file names bytes that are the source's.
    const auto saved = ParsePartsRecord(ReadAll(record));
    ASSERT_TRUE(saved);
    ASSERT_TRUE(PartsRecordFits(*saved, kSize, fs::file_size(file)));
    const std::string partial = ReadAll(file);
    std::uint64_t onDisk = 0;
    for (const CByteRange& r : saved->onDisk) {
        onDisk += r.Size();
        EXPECT_TRUE(partial.substr(r.first, r.Size()) == Pattern(r.first, r.Size()));
    }
    EXPECT_GE(onDisk, kSize / 3);
    // ... and every byte written before the stop (the rest of the file is
    // zeros).
    EXPECT_EQ(UnlistedBlock(partial, *saved, 4096), partial.size());

    site.ClearFaults();
    site.ClearRequests();
    movie->m_bChecked = 1;
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(movie->m_nStatus.load(), Completed);
    EXPECT_TRUE(ReadAll(file) == Pattern(0, kSize));
    EXPECT_FALSE(fs::exists(record));
    // No byte that was on disk was asked for again.
    const auto log = site.Requests();
    ASSERT_FALSE(log.empty());
    for (const auto& request : log) {
        const CByteRange asked = RangeOf(request, kSize);
        ASSERT_LT(asked.first, asked.end) << request.Header("Range");
        for (const CByteRange& r : saved->onDisk)
            EXPECT_TRUE(asked.end <= r.first || asked.first >= r.end)
                << request.Header("Range") << " asks for bytes on disk";
    }
}

// When nothing waits, the connections of the movies that ended join the
// one still running, up to the run's 2 x 2; the speed limit holds for all.
TEST_F(PartsRunTest, AFinishedMoviesConnectionsJoinTheLastOneUnderTheRunsSpeedLimit) {
    constexpr std::uint64_t kSize = 24 * kMiB;
    run.SetMaxWorkers(2);
    run.SetConnectionsPerMovie(2);
    site.AddBody("/big", kSize, PatternFiller());
    site.SetFault("/big", Paced());
    site.AddBody("/small", 1000, PatternFiller());
    MoviePtr small = Add("small", L"small");
    MoviePtr big = Add("big", L"big");
    run.OnDownload();
    ASSERT_TRUE(WaitUntil([&] { return small->m_nStatus.load() == Completed; }, 20s));
    EXPECT_TRUE(WaitUntil([&] { return site.OpenConnections() >= 4; }, 10s))
        << site.OpenConnections();
    // All four together under one limit.
    constexpr std::uint32_t kLimit = 2 * 1024 * 1024;
    run.SetSpeedLimit(kLimit);
    std::this_thread::sleep_for(1s);
    // Over the time that really passed (a busy machine oversleeps), and long
    // enough that the reads under way at either end of it (four connections,
    // each up to the limit's largest read) weigh little.
    const std::uint64_t from = run.ReceivedBytes();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(4s);
    const std::uint64_t to = run.ReceivedBytes();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double rate = static_cast<double>(to - from) / took.count();
    EXPECT_LT(rate, 1.1 * kLimit);
    EXPECT_GT(rate, 0.7 * kLimit);
    run.SetSpeedLimit(0);
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(big->m_nStatus.load(), Completed);
    EXPECT_TRUE(ReadAll(Out() / "big.flv") == Pattern(0, kSize));
}

} // namespace
