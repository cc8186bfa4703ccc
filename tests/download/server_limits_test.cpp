// What a video server can do to a transfer, against the stand-in site (under
// Wine): a server that sends too slowly or for too long cannot hold it, and
// a redirect is followed only where the program's rule allows it, over one
// connection and in parts alike.
#include "download/wininet_transfer.h"
#include "platform/internet.h"
#include "standin/server.h"

#include "support/scratch.h"
#include "support/served_body.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tb::test;

class ServerLimits : public ::testing::TestWithParam<int> {
protected:
    ServerLimits() {
        fs::create_directories(Out());
        budget.SetMovies(1);
        budget.SetPerMovie(GetParam());
        transfer.SetFirstRetryWait(5ms);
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
        return transfer.DownloadVideo(movie, control);
    }
    // The failed transfer left what it had received on disk: over one
    // connection the start of the body (in parts, pieces at their places).
    void ExpectBytesKept(const CYoutubeFile& movie, std::uint64_t size) {
        const std::string kept = ReadAll(movie.m_strFilePath);
        EXPECT_GT(kept.size(), 0u);
        EXPECT_FALSE(kept == Pattern(0, size));
        if (GetParam() == 1) {
            EXPECT_TRUE(kept == Pattern(0, kept.size()));
        } else {
            EXPECT_EQ(kept.compare(0, 200, Pattern(0, 200)), 0);
        }
    }

    tb::test::ScratchFolder m_scratch{L"tb_limits_"};
    standin::Server site;
    CConnectionBudget budget;
    CWinInetTransfer transfer;
};

// 1: one connection; 2: in parts.
INSTANTIATE_TEST_SUITE_P(Connections, ServerLimits, ::testing::Values(1, 2));

TEST_P(ServerLimits, ATransferTooSlowForAWhileIsAskedAgainThenFails) {
    // 20 KB/s is the least allowed for 0.4 s. A server sending about 4 KB/s
    // would take 25 s; one that stops after a few bytes of each answer
    // would hold the transfer for good.
    constexpr std::uint64_t kSize = 100000;
    for (const standin::FaultSpec& fault : {FaultOf(standin::Fault::Trickle, 0, 200, 50ms),
                                            FaultOf(standin::Fault::Stall, 3000)}) {
        site.ClearRequests();
        site.AddBody("/slow", kSize, PatternFiller());
        site.SetFault("/slow", fault);
        transfer.SetReadLimits(CReadLimits{60s, 20000, 400ms});
        MoviePtr movie = Movie("slow");
        EXPECT_EQ(Download(*movie), 1);
        // Each request cut off as a dropped connection and asked for again
        // from the bytes on disk, three times over.
        const auto log = site.Requests();
        ASSERT_GE(log.size(), 4u);
        if (GetParam() == 1) {
            EXPECT_EQ(log.size(), 4u);
            EXPECT_FALSE(log[0].HasHeader("Range"));
            for (std::size_t i = 1; i < log.size(); ++i)
                EXPECT_NE(log[i].Header("Range"), "bytes=0-") << i;
        }
        ExpectBytesKept(*movie, kSize);
    }
}

TEST_P(ServerLimits, ATransferStillGoingWhenItsWholeTimeIsUpFails) {
    // About 1 MB/s, fast enough for any rate, but 4 s long against 1 s.
    constexpr std::uint64_t kSize = 4000000;
    site.AddBody("/long", kSize, PatternFiller());
    site.SetFault("/long", FaultOf(standin::Fault::Trickle, 0, 10000, 10ms));
    transfer.SetReadLimits(CReadLimits{1s, 0, 0ms});
    MoviePtr movie = Movie("long");
    EXPECT_EQ(Download(*movie), 1);
    ExpectBytesKept(*movie, kSize);
    if (GetParam() == 1) {
        EXPECT_EQ(site.RequestCount("/long"), 1u); // not asked again
    }
}

TEST_P(ServerLimits, AVideoRedirectIsFollowedOnlyWhereTheRuleAllowsIt) {
    standin::Server other;
    constexpr std::uint64_t kSize = 3000;
    other.AddBody("/moved", kSize, PatternFiller());
    site.AddBody("/v", kSize, PatternFiller());
    site.AddRedirect("/away", other.Root() + "moved");
    site.AddRedirect("/near", "/v"); // on the same site
    site.AddRedirect("/loop", "/loop");
    std::vector<std::pair<std::wstring, std::wstring>> asked;
    // Stands in for a public site sending the transfer into the user's
    // network: the other server is out of bounds.
    const std::wstring otherPort = std::to_wstring(other.Port());
    transfer.SetRedirectRule([&](std::wstring_view from, std::wstring_view to) {
        asked.emplace_back(from, to);
        return to.find(otherPort) == std::wstring_view::npos;
    });

    MoviePtr away = Movie("away");
    EXPECT_EQ(Download(*away), 1);
    EXPECT_EQ(other.RequestCount(), 0u);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].first, away->m_strVideoUrl);

    MoviePtr nearby = Movie("near");
    EXPECT_EQ(Download(*nearby), 0);
    EXPECT_TRUE(ReadAll(nearby->m_strFilePath) == Pattern(0, kSize));
    EXPECT_EQ(asked.back().second, site.WideRoot() + L"v");

    // A server that sends the transfer round in circles ends it.
    MoviePtr loop = Movie("loop");
    EXPECT_EQ(Download(*loop), 1);
    EXPECT_LE(site.RequestCount("/loop"), 2 * (kMaxRedirects + 1));
}

} // namespace
