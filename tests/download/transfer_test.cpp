// The WinInet transfer and whole runs against the stand-in site (under Wine).
#include "download/download_run.h"
#include "download/safe_name.h"
#include "download/wininet_transfer.h"
#include "standin/server.h"

#include "support/poll.h"
#include "support/served_body.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using namespace tb::test;

// A fresh folder under the temporary folder with "out" in it, removed afterwards.
class TempFolder {
public:
    // Members are built before this body runs, so the scratch folder already exists and
    // create_directories only has to add the "out" folder inside it.
    TempFolder() { fs::create_directories(Out()); }
    const fs::path& Base() const { return m_scratch.Path(); }
    fs::path Out() const { return Base() / "out"; }

private:
    tb::test::ScratchFolder m_scratch{L"tb_dl_"};
};

class TransferTest : public ::testing::Test {
protected:
    // Each char is widened on its own, so only ASCII targets come out right. Root ends with a
    // separator, so targets are given without a leading slash: "v" becomes the root followed by
    // L"v", which matches AddBody("/v").
    std::wstring Url(const std::string& target) {
        return site.WideRoot() + std::wstring(target.begin(), target.end());
    }
    // Every record defaults to video.flv in the out folder. Several calls in one test, as in the
    // loops below, therefore write the same file, and each download replaces what the last one
    // left.
    MoviePtr Movie(const std::string& target, const std::wstring& file = L"video.flv") {
        auto movie = std::make_shared<CYoutubeFile>();
        movie->m_strVideoUrl = Url(target);
        movie->m_strFilePath = (dir.Out() / file).wstring();
        return movie;
    }

    standin::Server site;
    TempFolder dir;
};

TEST_F(TransferTest, WholeBodyWithItsSizeAndFullProgress) {
    site.AddBody("/v", 2048, PatternFiller());
    MoviePtr movie = Movie("v");
    // Presetting 77 means the expected 100 can only come from the transfer writing the percent
    // itself.
    movie->m_nProgress = 77;
    EXPECT_EQ(DownloadVideo(*movie), 0);
    // The size comes from the server's length: 2048 bytes.
    EXPECT_EQ(movie->m_dwSize.load(), 2048u);
    EXPECT_EQ(movie->m_nProgress.load(), 100);
    EXPECT_EQ(ReadAll(movie->m_strFilePath), Pattern(0, 2048));
    const auto log = site.Requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].Header("User-Agent"), "Torvane Brenlow");
    EXPECT_EQ(log[0].Header("Accept"), "*/*");
}

TEST_F(TransferTest, EmptyBodyGivesAnEmptyFile) {
    site.AddBody("/empty", 0, PatternFiller());
    MoviePtr movie = Movie("empty");
    // The preset 999 shows that the size is taken from the response, here 0. The percent then
    // stays 0 rather than being counted against an empty size.
    movie->m_dwSize = 999;
    EXPECT_EQ(DownloadVideo(*movie), 0);
    EXPECT_EQ(movie->m_dwSize.load(), 0u);
    EXPECT_EQ(movie->m_nProgress.load(), 0);
    EXPECT_TRUE(fs::exists(movie->m_strFilePath));
    EXPECT_EQ(fs::file_size(movie->m_strFilePath), 0u);
}

TEST_F(TransferTest, ALongerOldFileIsReplacedByTheNewBody) {
    site.AddBody("/v", 2048, PatternFiller());
    MoviePtr movie = Movie("v");
    {
        // Scoped so the stream is flushed and closed before the transfer opens the file. At 5000
        // bytes the old file is longer than the 2048-byte body, so any leftover tail of 'o' bytes
        // would fail the comparison.
        std::ofstream old(fs::path(movie->m_strFilePath), std::ios::binary);
        old << std::string(5000, 'o');
    }
    EXPECT_EQ(DownloadVideo(*movie), 0);
    EXPECT_EQ(ReadAll(movie->m_strFilePath), Pattern(0, 2048));
}

TEST_F(TransferTest, WithoutContentLengthTheEndOfTheDataIsSuccess) {
    site.AddBody("/nocl", 5000, PatternFiller());
    site.SetFault("/nocl", FaultOf(standin::Fault::NoContentLength));
    struct Case {
        std::uint32_t sizeBefore;
        std::int32_t progressAfter;
    };
    // A fresh record keeps size and percent at 0; one downloaded before keeps
    // its old size, against which the percent is then counted.
    for (const Case c : {Case{0, 0}, Case{10000, 50}}) {
        MoviePtr movie = Movie("nocl");
        // Worked case: a size of 10000 kept from before, with 5000 bytes received, gives 5000 ×
        // 100 / 10000 = 50.
        movie->m_dwSize = c.sizeBefore;
        EXPECT_EQ(DownloadVideo(*movie), 0);
        EXPECT_EQ(movie->m_dwSize.load(), c.sizeBefore);
        EXPECT_EQ(movie->m_nProgress.load(), c.progressAfter);
        EXPECT_EQ(ReadAll(movie->m_strFilePath), Pattern(0, 5000));
    }
}

TEST_F(TransferTest, OnlyStatus200IsAccepted) {
    MoviePtr missing = Movie("nothing-here");
    // A path the site does not serve still gives a created but empty file. The file is opened
    // before the request is sent.
    EXPECT_EQ(DownloadVideo(*missing), 1);
    EXPECT_EQ(fs::file_size(missing->m_strFilePath), 0u);
    site.AddPage("/auth", "no", "text/plain", 401);
    EXPECT_EQ(DownloadVideo(*Movie("auth")), 1);
    // A single request shows that a non-200 status ends the transfer at once.
    EXPECT_EQ(site.RequestCount("/auth"), 1u); // no retry
}

TEST_F(TransferTest, FollowsARedirectToASecondServer) {
    standin::Server other;
    other.AddBody("/moved", 3000, PatternFiller());
    // Root() ends with a separator, so this is an absolute address on the second server's own
    // port.
    site.AddRedirect("/r", other.Root() + "moved");
    MoviePtr movie = Movie("r");
    EXPECT_EQ(DownloadVideo(*movie), 0);
    EXPECT_EQ(ReadAll(movie->m_strFilePath), Pattern(0, 3000));
    EXPECT_EQ(other.RequestCount("/moved"), 1u);
}

TEST_F(TransferTest, PercentOfALargeBodyNeverGoesBackAndEndsAt100) {
    // Past 42,949,672 bytes a 32-bit count x 100 would wrap.
    const std::uint64_t size = 48ull << 20;
    site.AddBody("/big", size, [](std::uint64_t offset, char* out, std::size_t count) {
        // Each byte holds the index of the MiB it falls in, so no Pattern buffer of the whole size
        // is needed.
        std::fill(out, out + count, static_cast<char>(offset >> 20));
    });
    MoviePtr movie = Movie("big");
    std::atomic<bool> done{false};
    std::vector<std::int32_t> seen;
    // Polls without pause until the main thread sets done. seen is only touched by this thread
    // until join, and only by the main thread afterwards.
    std::thread watcher([&] {
        while (!done)
            seen.push_back(movie->m_nProgress.load());
    });
    EXPECT_EQ(DownloadVideo(*movie), 0);
    done = true;
    watcher.join();
    seen.push_back(movie->m_nProgress.load());
    // is_sorted accepts equal neighbours, so the percent may repeat but never drop.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
    EXPECT_EQ(fs::file_size(movie->m_strFilePath), size);
}

// The transfer as a run uses it, with short waits before retries.
int Download(CYoutubeFile& movie, std::chrono::milliseconds firstWait = 5ms) {
    // A fresh gate, control and transfer on each call, so the retry wait set here reaches only
    // this download.
    CRunGate gate;
    CTransferControl control(gate);
    CWinInetTransfer transfer;
    transfer.SetFirstRetryWait(firstWait);
    return transfer.DownloadVideo(movie, control);
}

TEST_F(TransferTest, ACutOffBodyIsAskedForAgainFromWhereItStopped) {
    site.AddBody("/v", 200000, PatternFiller());
    // Both kinds cut the body at byte 80000 on the first response only. The log is cleared each
    // round so the count of two requests is per kind.
    for (auto kind : {standin::Fault::EarlyClose, standin::Fault::Reset}) {
        site.ClearRequests();
        // The lambda is called at once to build the fault with times set to 1, so only one
        // response is cut.
        site.SetFault("/v", [&] {
            auto f = FaultOf(kind, 80000);
            f.times = 1;
            return f;
        }());
        MoviePtr movie = Movie("v");
        EXPECT_EQ(Download(*movie), 0);
        EXPECT_EQ(movie->m_nProgress.load(), 100);
        // EXPECT_TRUE with == keeps a failure from printing both 200,000-byte strings.
        EXPECT_TRUE(ReadAll(movie->m_strFilePath) == Pattern(0, 200000));
        const auto log = site.Requests();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_FALSE(log[0].HasHeader("Range"));
        // After an orderly early close the client holds every byte sent; a
        // reset may lose what it had not read yet, and asks from there.
        if (kind == standin::Fault::EarlyClose) {
            EXPECT_EQ(log[1].Header("Range"), "bytes=80000-");
        }
    }
}

TEST_F(TransferTest, CutOffThreeTimesMoreFailsAndHttpErrorsAreNotRetried) {
    site.AddBody("/v", 200000, PatternFiller());
    // Without ranges every retry starts over and is cut again.
    site.SetRangeSupport(false);
    for (auto kind : {standin::Fault::EarlyClose, standin::Fault::Reset}) {
        site.ClearRequests();
        site.SetFault("/v", FaultOf(kind, 50000));
        EXPECT_EQ(Download(*Movie("v")), 1);
        // Four requests are the first try and three retries.
        EXPECT_EQ(site.RequestCount("/v"), 4u);
    }
    site.AddPage("/broken", "no", "text/plain", 500);
    EXPECT_EQ(Download(*Movie("broken")), 1);
    // One request: a 500 status is not retried.
    EXPECT_EQ(site.RequestCount("/broken"), 1u);
}

TEST_F(TransferTest, AStoppedDownloadContinuesOnlyFromTheRestOfTheSameBody) {
    // 120000 of 300000 bytes is the 40 % preset below. Every case first asks for bytes=120000-.
    constexpr std::size_t kSize = 300000, kHave = 120000;
    struct Case {
        const char* what;
        bool ranges;
        std::size_t servedSize;
        std::size_t requests;
        standin::Fault fault = standin::Fault::None;
        std::uint64_t rangeStart = 0;
    } cases[] = {
        {"continues", true, kSize, 1},
        {"server ignores ranges", false, kSize, 1},
        {"size changed", true, kSize + 5, 2},
        {"range starts earlier", true, kSize, 2, standin::Fault::RangeStart, kHave - 4096},
        {"range starts later", true, kSize, 2, standin::Fault::RangeStart, kHave + 1},
        {"size shrank below the file", true, kHave - 1000, 2},
    };
    // Cases with two requests are those where the first answer is not the rest of the same body.
    // The size differs from the record's, the range starts elsewhere, or the body is now shorter
    // than the file. The second request then has no Range and fetches the whole body afresh.
    for (const Case& c : cases) {
        site.ClearRequests();
        site.ClearFaults();
        if (c.fault != standin::Fault::None)
            site.SetFault("/v", FaultOf(c.fault, c.rangeStart));
        // Without range support the server answers the ranged request with the whole body. The
        // file is rewritten from that one response, so no second request is made.
        site.SetRangeSupport(c.ranges);
        site.AddBody("/v", c.servedSize, PatternFiller());
        MoviePtr movie = Movie("v");
        movie->m_nStatus = Waiting;
        // A previous status of Cancelled is what lets the file on disk be continued.
        movie->m_nPrevStatus = Cancelled;
        movie->m_dwSize = kSize;
        movie->m_nProgress = 40;
        {
            std::ofstream partial(fs::path(movie->m_strFilePath),
                                  std::ios::binary | std::ios::trunc);
            // The partial file holds exactly the first kHave bytes the server would send.
            partial << Pattern(0, kHave);
        }
        EXPECT_EQ(Download(*movie), 0) << c.what;
        EXPECT_TRUE(ReadAll(movie->m_strFilePath) == Pattern(0, c.servedSize)) << c.what;
        // The record's size follows the body actually served; in the "size changed" case that is
        // 300005.
        EXPECT_EQ(movie->m_dwSize.load(), c.servedSize) << c.what;
        EXPECT_EQ(movie->m_nProgress.load(), 100) << c.what;
        const auto log = site.Requests();
        ASSERT_EQ(log.size(), c.requests) << c.what;
        EXPECT_EQ(log[0].Header("Range"), "bytes=120000-") << c.what;
        if (c.requests == 2) {
            EXPECT_FALSE(log[1].HasHeader("Range")) << c.what;
        }
    }
    // A record that was not stopped starts afresh, whatever the file holds.
    site.ClearRequests();
    site.ClearFaults();
    MoviePtr fresh = Movie("v");
    // Even with a file on disk and a size set, a previous status of Completed sends the first
    // request without Range.
    fresh->m_dwSize = kSize + 5;
    fresh->m_nPrevStatus = Completed;
    EXPECT_EQ(Download(*fresh), 0);
    EXPECT_FALSE(site.Requests().at(0).HasHeader("Range"));
}

// The bytes already on disk count as soon as the server has agreed to send
// the rest, not only once the first new block is written: a stalled link
// shows where the movie stands instead of 0 %.
TEST_F(TransferTest, AContinuedDownloadShowsItsBytesOnDiskBeforeNewOnesArrive) {
    // 120000 / 300000 × 100 = 40.
    constexpr std::size_t kSize = 300000, kHave = 120000; // 40 %
    site.AddBody("/v", kSize, PatternFiller());
    // The stall from offset 0 holds the body back until ReleaseStalls. Any 40 seen before then can
    // only come from the bytes already on disk.
    site.SetFault("/v", FaultOf(standin::Fault::Stall, 0));
    MoviePtr movie = Movie("v");
    movie->m_nPrevStatus = Cancelled;
    movie->m_dwSize = kSize;
    movie->m_nProgress = 0; // as a run sets it when the movie is taken
    {
        std::ofstream partial(fs::path(movie->m_strFilePath), std::ios::binary | std::ios::trunc);
        partial << Pattern(0, kHave);
    }
    std::atomic<int> result{-1};
    // Run on its own thread, since the download blocks until the stall is released. The -1 start
    // value tells "not returned" apart from both results.
    std::thread transfer([&] { result = Download(*movie); });
    EXPECT_TRUE(WaitUntil([&] { return movie->m_nProgress.load() == 40; }, 10s))
        << movie->m_nProgress.load();
    // Still exactly kHave bytes: nothing has been appended yet.
    EXPECT_EQ(fs::file_size(fs::path(movie->m_strFilePath)), kHave); // nothing new yet
    site.ReleaseStalls();
    transfer.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(ReadAll(movie->m_strFilePath) == Pattern(0, kSize));
}

TEST_F(TransferTest, UncreatableFileFailsBeforeAnyRequest) {
    site.AddBody("/v", 100, PatternFiller());
    MoviePtr movie = Movie("v");
    // The "gone" folder is never created, so the file cannot be opened there.
    movie->m_strFilePath = (dir.Base() / "gone" / "out" / "x.flv").wstring();
    EXPECT_EQ(DownloadVideo(*movie), 1);
    movie->m_strVideoUrl.clear();
    movie->m_strFilePath = (dir.Out() / "y.flv").wstring();
    EXPECT_EQ(DownloadVideo(*movie), 1); // an empty address cannot be split
    // No request in either case: both failures come before anything is sent.
    EXPECT_EQ(site.RequestCount(), 0u);
}

// ---- Whole runs ----

class RunTest : public TransferTest {
protected:
    // The base fixture is built first, so dir and site exist here. The folder lambda reads folder
    // each time it is called, so a test may change folder before OnDownload.
    RunTest() {
        transfer->SetFirstRetryWait(5ms);
        run.SetTransfer(transfer);
        run.SetOutputFolder([this] { return folder; });
    }
    // Stops any run before the members are destroyed in reverse order, starting with run.
    ~RunTest() override { run.StopDownload(); }
    // The title decides the file name; the tests expect the out folder, then the title, then .flv.
    // m_bChecked = 1 selects the movie for the run.
    MoviePtr Add(const std::string& target, const std::wstring& title) {
        MoviePtr movie = movies.AddMovie(Url(target));
        movie->m_strTitle = title;
        movie->m_bChecked = 1;
        return movie;
    }
    // The second wait starts only if the flag cleared within the first.
    bool RunEnds() {
        return WaitUntil([&] { return flag.load() == 0; }) &&
               WaitUntil([&] { return run.SchedulerEnded(); });
    }

    class UrlReader : public IWatchPageReader {
    public:
        // Returns the address unchanged as the video address, with an empty title.
        std::wstring GetVideoUrl(const std::wstring& url, std::wstring& title) override {
            title.clear();
            return url;
        }
    } reader;
    // Members are built in this order, so reader exists before movies takes its address. movies
    // and flag also exist before run is built from them.
    std::shared_ptr<CWinInetTransfer> transfer = std::make_shared<CWinInetTransfer>();
    std::wstring folder = dir.Out().wstring();
    CYoutubeFileList movies{&reader};
    std::atomic<std::int32_t> flag{0};
    CDownloadRun run{movies, flag};
};

// Cut off again and again: the movie fails, and the bytes that came stay
// for a later run to continue.
TEST_F(RunTest, EarlyCloseEndsFailedWithTheBytesThatCame) {
    site.AddBody("/v", 200000, PatternFiller());
    // Every response is cut at 1000 bytes. With ranges, each retry adds 1000 bytes.
    site.SetFault("/v", FaultOf(standin::Fault::EarlyClose, 1000));
    MoviePtr movie = Add("v", L"short");
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(movie->m_nStatus.load(), Failed);
    EXPECT_EQ(movie->m_bChecked.load(), 1);
    EXPECT_EQ(ReadAll(dir.Out() / "short.flv"), Pattern(0, 4000)); // the first try and 3 more
}

TEST_F(RunTest, FolderWhoseParentIsGoneFailsWithoutARequest) {
    site.AddBody("/v", 100, PatternFiller());
    // Assigned before OnDownload, so the folder lambda hands the run this path.
    folder = (dir.Base() / "gone" / "out").wstring();
    MoviePtr movie = Add("v", L"t");
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(movie->m_nStatus.load(), Failed);
    EXPECT_EQ(site.RequestCount(), 0u);
}

TEST_F(RunTest, HostileTitlesLandAsSafeNamesInsideTheOutputFolder) {
    site.AddBody("/v", 64, PatternFiller());
    // Each title maps to a name the tests check below: "..\\..\\x" to ".._.._x", "CON" to "_CON",
    // "a:b?" to "a_b_". The 300-character title has to fit within kMaxPathChars.
    const std::wstring titles[] = {L"..\\..\\x", L"CON", L"a:b?", std::wstring(300, L't')};
    std::vector<MoviePtr> added;
    for (const auto& t : titles)
        added.push_back(Add("v", t));
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    for (const MoviePtr& m : added) {
        EXPECT_EQ(m->m_nStatus.load(), Completed) << m->m_strFilePath;
        EXPECT_EQ(fs::path(m->m_strFilePath).parent_path(), dir.Out());
        EXPECT_LE(m->m_strFilePath.size(), kMaxPathChars);
    }
    EXPECT_TRUE(fs::exists(dir.Out() / ".._.._x.flv"));
    EXPECT_TRUE(fs::exists(dir.Out() / "_CON.flv"));
    EXPECT_TRUE(fs::exists(dir.Out() / "a_b_.flv"));
    // Nothing outside the output folder.
    std::vector<fs::path> outside;
    for (const auto& e : fs::directory_iterator(dir.Base()))
        outside.push_back(e.path());
    EXPECT_EQ(outside, std::vector<fs::path>{dir.Out()});
    // All four titles give four distinct files, so none overwrote another.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Out()), fs::directory_iterator()), 4);
}

TEST_F(RunTest, StopDuringATrickleCancelsKeepsThePartialFileAndReleasesEverything) {
    site.AddBody("/slow", 10 << 20, PatternFiller());
    // 4096 bytes every 20 ms, so 10 MiB takes far longer than the test waits.
    site.SetFault("/slow", FaultOf(standin::Fault::Trickle, 0, 4096, 20ms));
    site.AddBody("/v", 64, PatternFiller());
    MoviePtr queued = Add("v", L"queued");
    queued->m_nStatus = Completed;        // its status before the run
    // Added last, so it is downloaded first while queued stays untouched.
    MoviePtr slow = Add("slow", L"slow"); // newest: enumerated first
    run.OnDownload();
    ASSERT_TRUE(site.WaitForRequests(1, 20s));
    // An open connection means the stop lands while the read is still going.
    ASSERT_TRUE(WaitUntil([&] { return site.OpenConnections() == 1; }));
    ASSERT_EQ(slow->m_nStatus.load(), Downloading);
    run.StopDownload();
    EXPECT_EQ(flag.load(), 0);
    EXPECT_EQ(slow->m_nStatus.load(), Cancelled);
    EXPECT_EQ(queued->m_nStatus.load(), Completed);
    EXPECT_TRUE(run.SchedulerEnded());
    // The closed connection ends the read; on a busy machine its thread may
    // end after the stop's deadline.
    EXPECT_TRUE(WaitUntil([&] { return run.Stragglers() == 0; }));
    // The partial file stays, and nobody holds it any more.
    const fs::path partial = dir.Out() / "slow.flv";
    ASSERT_TRUE(fs::exists(partial));
    // A share mode of 0 fails while any other handle to the file is open, so success shows it was
    // released.
    HANDLE h = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    EXPECT_TRUE(WaitUntil([&] { return site.OpenConnections() == 0; }));
    // queued was never requested: the stop ended the run before its turn.
    EXPECT_EQ(site.RequestCount("/v"), 0u);
}

// The server's bytes sent by `at`, from its send log.
std::uint64_t SentBy(const std::vector<standin::SentMark>& log,
                     std::chrono::steady_clock::time_point at) {
    // Keeps the highest count logged at or before `at`, or 0 if nothing was logged by then. Marks
    // (t1, 512) and (t2, 1024) with t1 ≤ at < t2 give 512.
    std::uint64_t bytes = 0;
    for (const auto& mark : log) {
        if (mark.at <= at)
            bytes = std::max(bytes, mark.bytes);
    }
    return bytes;
}

TEST_F(RunTest, ASlowLinkShowsEveryByteWithinASecondAndStopKeepsThem) {
    // 5 KiB/s; 1 % of the body is 512 bytes, a tenth of a second.
    constexpr std::uint64_t kSize = 51200;
    site.AddBody("/slow", kSize, PatternFiller());
    site.SetFault("/slow", FaultOf(standin::Fault::Trickle, 0, 512, 100ms));
    MoviePtr movie = Add("slow", L"slow");
    const fs::path file = dir.Out() / "slow.flv";
    struct Sample {
        std::chrono::steady_clock::time_point at;
        std::uint64_t fileBytes, shownBytes;
    };
    std::vector<Sample> samples;
    run.OnDownload();
    ASSERT_TRUE(site.WaitForRequests(1, 20s));
    // Three seconds of the trickle, or longer on a machine too busy to send
    // 10,000 bytes in that time.
    const auto start = std::chrono::steady_clock::now();
    // Samples run for at least three seconds. They keep going past that only while no more than
    // 10000 bytes were sent, and stop at twenty seconds.
    while (std::chrono::steady_clock::now() - start < 3s ||
           (SentBy(site.SendLog("/slow"), std::chrono::steady_clock::now()) <= 10000u &&
            std::chrono::steady_clock::now() - start < 20s)) {
        std::error_code ec;
        const std::uint64_t onDisk = fs::file_size(file, ec);
        const std::uint64_t shown =
            std::uint64_t(movie->m_dwSize.load()) * movie->m_nProgress / 100;
        samples.push_back({std::chrono::steady_clock::now(), ec ? 0 : onDisk, shown});
        std::this_thread::sleep_for(50ms);
    }
    const auto stopAt = std::chrono::steady_clock::now();
    run.StopDownload();
    const auto log = site.SendLog("/slow");
    ASSERT_GT(SentBy(log, stopAt), 10000u); // the trickle really ran
    for (const Sample& s : samples) {
        // What the server had sent one second before the sample must be on disk. The shown bytes
        // may fall short by at most 512, one percent.
        const std::uint64_t due = SentBy(log, s.at - 1s);
        EXPECT_GE(s.fileBytes, due);
        EXPECT_GE(s.shownBytes + 512, due);
        EXPECT_LT(s.shownBytes, kSize); // 100 % only at the end
    }
    EXPECT_EQ(movie->m_nStatus.load(), Cancelled);
    // The bytes sent two seconds before the stop must still be in the file after the cancel.
    EXPECT_GE(fs::file_size(file), SentBy(log, stopAt - 2s));
    // The kept file is an unbroken prefix of the body.
    EXPECT_EQ(ReadAll(file), Pattern(0, static_cast<std::size_t>(fs::file_size(file))));
}

TEST_F(RunTest, ASpeedLimitSetDuringTheRunHoldsWithinASecondAndTheFileIsWhole) {
    // About 6 MB/s unlimited on an idle machine: 64 KiB every 10 ms.
    constexpr std::uint64_t kSize = 24ull << 20;
    site.AddBody("/fast", kSize, PatternFiller());
    // 65536 bytes every 10 ms is 6,553,600 bytes a second.
    site.SetFault("/fast", FaultOf(standin::Fault::Trickle, 0, 64 * 1024, 10ms));
    MoviePtr movie = Add("fast", L"fast");
    auto rate = [&](std::chrono::milliseconds span) {
        const std::uint64_t from = run.ReceivedBytes();
        std::this_thread::sleep_for(span);
        return static_cast<double>(run.ReceivedBytes() - from) /
               std::chrono::duration<double>(span).count();
    };
    run.OnDownload();
    ASSERT_TRUE(site.WaitForRequests(1, 20s));
    const double unlimited = rate(1s);
    // The limit is a third of what this machine managed unlimited, at most
    // 1 MB/s: a busy machine then still has something to hold back.
    const std::uint32_t kLimit =
        static_cast<std::uint32_t>(std::min(1024.0 * 1024, unlimited / 3));
    ASSERT_GT(kLimit, 64u * 1024) << "the site sent next to nothing unlimited";
    run.SetSpeedLimit(kLimit);
    // One second for the limit to take hold before measuring.
    std::this_thread::sleep_for(1s);
    const double limited = rate(3s);
    EXPECT_GT(unlimited, 1.5 * kLimit); // the limit had something to hold back
    EXPECT_LT(limited, 1.1 * kLimit);
    // The window from 0.8 to 1.1 of the limit rejects both overshoot and a stalled transfer.
    EXPECT_GT(limited, 0.8 * kLimit); // held to the limit, not stalled
    // Lifted again, the rest comes at full speed and the file is whole.
    run.SetSpeedLimit(0);
    ASSERT_TRUE(WaitUntil([&] { return flag.load() == 0; }, 90s));
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(movie->m_nStatus.load(), Completed);
    EXPECT_EQ(ReadAll(dir.Out() / "fast.flv"), Pattern(0, kSize));
}

TEST_F(RunTest, StopDuringARetryWaitEndsAtOnceAndDownloadResumesTheFile) {
    site.AddBody("/v", 400000, PatternFiller());
    // Every response is cut at 150000 bytes.
    site.SetFault("/v", FaultOf(standin::Fault::EarlyClose, 150000));
    // A minute-long retry wait, so the stop arrives in the middle of it.
    transfer->SetFirstRetryWait(60s);
    run.SetTimings({100ms, 1000ms, 3s});
    MoviePtr movie = Add("v", L"v");
    run.OnDownload();
    ASSERT_TRUE(site.WaitForRequests(1, 20s));
    // No open connection means the cut response has closed and the transfer is waiting to retry.
    ASSERT_TRUE(WaitUntil([&] { return site.OpenConnections() == 0; }));
    std::this_thread::sleep_for(100ms); // well into the minute's wait
    run.StopDownload();
    // The wait was cut short: the thread ends (on a busy machine perhaps
    // after the stop's deadline).
    EXPECT_TRUE(WaitUntil([&] { return run.Stragglers() == 0; }));
    EXPECT_EQ(movie->m_nStatus.load(), Cancelled);
    const fs::path file = dir.Out() / "v.flv";
    // Exactly 150000: the cut-off bytes stayed and nothing was truncated.
    EXPECT_EQ(fs::file_size(file), 150000u);
    // The next Download continues from there.
    site.ClearFaults();
    site.ClearRequests();
    // A short wait again for the second run, and the movie is checked once more for it.
    transfer->SetFirstRetryWait(5ms);
    movie->m_bChecked = 1;
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(movie->m_nStatus.load(), Completed);
    EXPECT_TRUE(ReadAll(file) == Pattern(0, 400000));
    const auto log = site.Requests();
    ASSERT_EQ(log.size(), 1u);
    // One ranged request from the end of the kept file.
    EXPECT_EQ(log[0].Header("Range"), "bytes=150000-");
}

TEST_F(RunTest, NothingCheckedClearsTheRunFlagAboutASecondLater) {
    const auto start = std::chrono::steady_clock::now();
    run.OnDownload();
    // The flag is set at once, before any check of what is selected.
    EXPECT_EQ(flag.load(), 1);
    ASSERT_TRUE(WaitUntil([&] { return flag.load() == 0; }, 10s));
    // The clear comes no earlier than 900 ms after the start.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
    EXPECT_EQ(site.RequestCount(), 0u);
}

TEST_F(RunTest, TwoMoviesStrictlyOneAfterTheOtherInEnumerationOrder) {
    site.AddBody("/a", 400000, PatternFiller());
    // 65536 bytes every 10 ms puts 400000 bytes in about seven chunks.
    site.SetFault("/a", FaultOf(standin::Fault::Trickle, 0, 65536, 10ms));
    site.AddBody("/b", 1000, PatternFiller());
    MoviePtr b = Add("b", L"b");
    // Added last, so requested first, as log[0] confirms below.
    MoviePtr a = Add("a", L"a"); // newest: enumerated first
    run.OnDownload();
    bool overlap = false;
    ASSERT_TRUE(WaitUntil([&] {
        if (a->m_nStatus == Downloading && b->m_nStatus == Downloading)
            overlap = true;
        // b may leave Waiting only after a has completed.
        if (b->m_nStatus != Waiting && a->m_nStatus != Completed)
            overlap = true;
        return a->m_nStatus == Completed && b->m_nStatus == Completed;
    }));
    EXPECT_FALSE(overlap);
    const auto log = site.Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].path, "/a");
    EXPECT_EQ(log[1].path, "/b");
    EXPECT_EQ(ReadAll(dir.Out() / "a.flv"), Pattern(0, 400000));
    // A completed movie is unchecked, unlike the failed one earlier that stayed at 1.
    EXPECT_EQ(a->m_bChecked.load(), 0);
    ASSERT_TRUE(RunEnds());
}

} // namespace
