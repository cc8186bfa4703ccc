// Download tokens that run out, against the stand-in site through WinInet
// (under Wine): the transfer's own answer for a refused address, and runs
// that read the watch page again for a fresh one.
#include "download/download_run.h"
#include "download/internet_page_read.h"
#include "download/wininet_transfer.h"
#include "site/internet_opener.h"
#include "site/watch_page_reader.h"
#include "standin/server.h"

#include "support/poll.h"
#include "support/served_body.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tb::test;

std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

class FreshAddress : public ::testing::Test {
protected:
    FreshAddress() {
        fs::create_directories(Out());
        transfer->SetFirstRetryWait(5ms);
        run.SetTransfer(transfer);
        run.SetOutputFolder([this] { return Out().wstring(); });
        run.SetPageRead(InternetWatchPageRead(site.WideRoot()));
    }
    ~FreshAddress() override { run.StopDownload(); }
    fs::path Out() const { return scratch.Path() / "out"; }
    // A movie of the site, added as Add adds it (its watch page read once).
    MoviePtr Add(const standin::Movie& movie) {
        MoviePtr added = movies.AddMovie(site.WideRoot() + L"watch?v=" + Wide(movie.id));
        added->m_bChecked = 1;
        return added;
    }
    bool RunEnds() {
        return WaitUntil([&] { return flag.load() == 0; }) &&
               WaitUntil([&] { return run.SchedulerEnded(); });
    }
    // The video requests the site saw, in order.
    std::vector<standin::Request> VideoRequests() const {
        std::vector<standin::Request> videos;
        for (const auto& r : site.Requests())
            if (r.path == "/get_video")
                videos.push_back(r);
        return videos;
    }

    standin::Server site;
    tb::test::ScratchFolder scratch{L"tb_fresh_"};
    CWatchPageReader reader{std::make_shared<CInternetPageOpener>(), site.WideRoot()};
    std::shared_ptr<CWinInetTransfer> transfer = std::make_shared<CWinInetTransfer>();
    CYoutubeFileList movies{&reader};
    std::atomic<std::int32_t> flag{0};
    CDownloadRun run{movies, flag};
};

// Every way the site refuses an address, on the first request and on the
// retry of a body cut off by the network: the transfer's own answer, with
// nothing of the refusal in the file and the bytes received before it kept.
TEST_F(FreshAddress, ARefusedAddressIsTheTransfersOwnAnswerAndKeepsTheBytesOnDisk) {
    const standin::Movie& m = standin::Catalogue()[2]; // 1,000,003 bytes
    for (const int refusal : {403, 404, 410, 200}) {
        SCOPED_TRACE(refusal);
        standin::TokenExpiry expiry;
        expiry.uses = 1;
        expiry.refusal = refusal;
        site.SetTokenExpiry(expiry);
        site.SetFault("/get_video", [] {
            standin::FaultSpec cut;
            cut.kind = standin::Fault::EarlyClose;
            cut.afterBytes = 300000;
            cut.times = 1;
            return cut;
        }());
        CYoutubeFile movie;
        movie.m_strVideoUrl = site.WideRoot() + Wide(standin::VideoTarget(m));
        movie.m_strFilePath = (Out() / "m.flv").wstring();
        fs::remove(movie.m_strFilePath);
        CRunGate gate;
        CTransferControl control(gate);
        // Cut at 300,000 bytes; the retry with the same token is refused.
        EXPECT_EQ(transfer->DownloadVideo(movie, control), TransferExpired);
        EXPECT_EQ(ReadAll(movie.m_strFilePath),
                  standin::VideoBytes(m.id, m.size).substr(0, 300000));
        // Refused at once as the bytes are continued: nothing written, the
        // bytes kept; outside a run that is a failure.
        EXPECT_EQ(DownloadVideo(movie), TransferFailed);
        EXPECT_EQ(fs::file_size(movie.m_strFilePath), 300000u);
    }
}

// The token runs out mid-download (after one request, which the network cuts
// short): one more read of the watch page, the fresh address in the record,
// and the file continued from its bytes to a copy of the site's video.
TEST_F(FreshAddress, ATokenRunningOutMidDownloadEndsCompletedWithOneMorePageRead) {
    const standin::Movie& m = standin::Catalogue()[2];
    standin::TokenExpiry expiry;
    expiry.uses = 1;
    site.SetTokenExpiry(expiry);
    MoviePtr movie = Add(m);
    standin::FaultSpec cut;
    cut.kind = standin::Fault::EarlyClose;
    cut.afterBytes = 300000;
    cut.times = 1;
    site.SetFault("/get_video", cut);
    site.ClearRequests();
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(movie->m_nStatus.load(), Completed);
    EXPECT_TRUE(ReadAll(movie->m_strFilePath) == standin::VideoBytes(m.id, m.size));
    EXPECT_EQ(site.RequestCount("/watch"), 1u);
    const std::wstring fresh = site.WideRoot() + L"get_video?video_id=" + Wide(m.id) + L"&t=" +
                               Wide(standin::IssuedToken(m, 1)) + L"%3d";
    EXPECT_EQ(movie->GetVideoUrl(), fresh);
    const auto videos = VideoRequests();
    ASSERT_EQ(videos.size(), 3u); // cut, refused, the rest
    EXPECT_EQ(videos[1].Header("Range"), "bytes=300000-");
    EXPECT_EQ(videos[2].Header("Range"), "bytes=300000-");
    EXPECT_NE(videos[2].target.find(standin::IssuedToken(m, 1)), std::string::npos);
}

// A movie fetched over four connections whose token runs out while its
// parts are under way: the parts stop, the side file keeps what arrived,
// and the fresh address continues in parts to a copy of the site's video.
TEST_F(FreshAddress, ATokenRunningOutWhileInPartsEndsCompleted) {
    const standin::Movie m{"Fp4rTs-6MiB", "Pp1Qq2Rr3Ss4Tt5Uu6Vv7Ww8Xx9Yy0Zz1Aa2Bb3Cc4Dd",
                           "Harbour in Parts", 6 * 1024 * 1024 + 11};
    site.AddMovie(m);
    standin::TokenExpiry expiry;
    expiry.uses = 4; // the first address takes about two thirds of the movie
    site.SetTokenExpiry(expiry);
    run.SetConnectionsPerMovie(4);
    MoviePtr movie = Add(m);
    site.ClearRequests();
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(movie->m_nStatus.load(), Completed);
    EXPECT_TRUE(ReadAll(movie->m_strFilePath) == standin::VideoBytes(m.id, m.size));
    EXPECT_FALSE(fs::exists(movie->m_strFilePath + L".parts"));
    const std::size_t reads = site.RequestCount("/watch");
    EXPECT_GE(reads, 1u);
    EXPECT_LE(reads, 2u);
    // The fresh address continued in parts, not from the start.
    std::size_t fromStart = 0;
    for (const auto& r : VideoRequests())
        if (r.target.find(standin::IssuedToken(m, 1)) != std::string::npos &&
            r.Header("Range").rfind("bytes=0-", 0) == 0)
            ++fromStart;
    EXPECT_EQ(fromStart, 0u);
}

// The watch page keeps handing out tokens that have run out: two fresh
// addresses are tried, then the movie fails and its file is gone.
TEST_F(FreshAddress, APageThatKeepsGivingExpiredTokensEndsFailedAfterTwoRefreshes) {
    const standin::Movie& m = standin::Catalogue()[0];
    standin::TokenExpiry expiry;
    expiry.pageGivesExpired = true;
    site.SetTokenExpiry(expiry);
    MoviePtr movie = Add(m); // with a token that has run out already
    site.ClearRequests();
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(movie->m_nStatus.load(), Failed);
    EXPECT_EQ(site.RequestCount("/watch"), 2u);
    EXPECT_EQ(VideoRequests().size(), 3u);
    EXPECT_FALSE(fs::exists(movie->m_strFilePath));
    EXPECT_EQ(movie->GetVideoUrl().find(Wide(m.token)), std::wstring::npos);
}

// A stop while the watch page is read again (the site holds the page back):
// the stop ends at once, cutting the read short, and the movie is Cancelled
// with its partial file kept and its address unchanged.
TEST_F(FreshAddress, AStopDuringThePageReadEndsPromptly) {
    const standin::Movie& m = standin::Catalogue()[2];
    MoviePtr movie = Add(m);
    const std::wstring first = movie->GetVideoUrl();
    standin::TokenExpiry expiry;
    expiry.uses = 1;
    site.SetTokenExpiry(expiry);
    standin::FaultSpec cut;
    cut.kind = standin::Fault::EarlyClose;
    cut.afterBytes = 300000;
    cut.times = 1;
    site.SetFault("/get_video", cut);
    standin::FaultSpec stall;
    stall.kind = standin::Fault::Stall;
    site.SetFault("/watch", stall);
    run.SetTimings({100ms, 1000ms, 3s});
    run.OnDownload();
    ASSERT_TRUE(site.WaitForStalls(1, 20s));
    run.StopDownload();
    // A page read writes nothing to the cache, and such a read blocked on a
    // silent body does not end under Wine when its handle closes (as with a
    // transfer): the stop then leaves it fenced off after its deadline.
    EXPECT_EQ(movie->m_nStatus.load(), Cancelled);
    EXPECT_EQ(fs::file_size(movie->m_strFilePath), 300000u);
    site.ReleaseStalls();
    EXPECT_TRUE(WaitUntil([&] { return run.Stragglers() == 0; }));
    EXPECT_EQ(movie->m_nStatus.load(), Cancelled);
    EXPECT_EQ(fs::file_size(movie->m_strFilePath), 300000u);
    EXPECT_EQ(movie->GetVideoUrl(), first);
}

} // namespace
