// The bookkeeping of a movie fetched in parts: how parts are handed out and
// split, what counts as on disk, the side file's record, and the run's
// budget of connections.
#include "download/connection_budget.h"
#include "download/parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t kMin = 100; // the smallest part in these plans

// Reads and writes `bytes` of a part, as its connection does.
void Fetch(CPartPlan& plan, int part, std::uint64_t bytes) {
    std::uint64_t offset = 0;
    const std::uint64_t taken = plan.Claim(part, bytes, offset);
    plan.Written(part, offset + taken);
}

std::vector<CByteRange> Parts(const CPartPlan& plan, const std::vector<int>& ids) {
    std::vector<CByteRange> ranges;
    for (int id : ids)
        ranges.push_back({plan.Next(id), plan.End(id)});
    return ranges;
}

TEST(PartPlan, ConnectionsJoiningOneByOneSplitTheBusiestPartInHalves) {
    CPartPlan plan(1600, {}, kMin);
    std::vector<int> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(plan.Assign());
    // 4 connections: 4 quarters; every byte in exactly one part.
    EXPECT_EQ(Parts(plan, ids),
              (std::vector<CByteRange>{{0, 400}, {800, 1200}, {400, 800}, {1200, 1600}}));
    // A part already read from is split from where its connection stands.
    Fetch(plan, ids[0], 300);
    Fetch(plan, ids[1], 250);
    Fetch(plan, ids[2], 250);
    Fetch(plan, ids[3], 250);
    // Every part has less than two smallest parts left: none to split.
    EXPECT_EQ(plan.Assign(), -1);
    EXPECT_FALSE(plan.HasWork());
    // A part that finishes early takes half of the largest rest.
    Fetch(plan, ids[0], 100);
    ASSERT_TRUE(plan.Finished(ids[0]));
    CPartPlan big(10000, {}, kMin);
    const int a = big.Assign();
    Fetch(big, a, 1000);
    const int b = big.Assign(); // [5500, 10000)
    EXPECT_EQ(big.Next(b), 5500u);
    EXPECT_EQ(big.End(a), 5500u);
    Fetch(big, b, 4500);
    const int c = big.Assign(); // half of a's 4500 left
    EXPECT_EQ(big.Next(c), 3250u);
    EXPECT_EQ(big.End(c), 5500u);
    EXPECT_EQ(big.End(a), 3250u);
}

TEST(PartPlan, ClaimsStopAtAnEndASplitMovedAndOnlyWrittenBytesCount) {
    CPartPlan plan(1000, {}, kMin);
    const int a = plan.Assign();
    std::uint64_t offset = 0;
    EXPECT_EQ(plan.Claim(a, 300, offset), 300u);
    EXPECT_EQ(offset, 0u);
    // Claimed, not yet written: not on disk, and the split respects it.
    const int b = plan.Assign();
    EXPECT_EQ(plan.Next(b), 650u);
    EXPECT_TRUE(plan.OnDisk().empty());
    plan.Written(a, 300);
    // The answer of `a` runs on past 650: the bytes beyond belong to `b`.
    EXPECT_EQ(plan.Claim(a, 500, offset), 350u);
    EXPECT_EQ(offset, 300u);
    plan.Written(a, 650);
    EXPECT_TRUE(plan.Finished(a));
    EXPECT_EQ(plan.OnDisk(), (std::vector<CByteRange>{{0, 650}}));
    EXPECT_FALSE(plan.Complete());
    Fetch(plan, b, 350);
    EXPECT_TRUE(plan.Complete());
    EXPECT_EQ(plan.OnDisk(), (std::vector<CByteRange>{{0, 1000}}));
    EXPECT_EQ(plan.WrittenBytes(), 1000u);
}

TEST(PartPlan, AGivenBackPartIsTakenAgainFromItsLastWrittenByte) {
    CPartPlan plan(1000, {}, kMin);
    const int a = plan.Assign();
    const int b = plan.Assign(); // [500, 1000)
    Fetch(plan, b, 120);
    std::uint64_t offset = 0;
    plan.Claim(b, 80, offset); // read, but the write never happened
    plan.Release(b);
    // Nobody has it: the next connection takes it before splitting anything.
    EXPECT_TRUE(plan.HasWork());
    const int again = plan.Assign();
    EXPECT_EQ(again, b);
    EXPECT_EQ(plan.Next(b), 620u);
    EXPECT_EQ(plan.OnDisk(), (std::vector<CByteRange>{{500, 620}}));
    (void)a;
}

TEST(PartPlan, ASplitNeverCutsIntoThePieceAlreadyAskedFor) {
    CPartPlan plan(2000, {}, 300);
    const int a = plan.Assign();
    EXPECT_EQ(plan.Ask(a, 1200), 1200u);
    // Of the 800 bytes not asked for, the second half goes.
    const int b = plan.Assign();
    EXPECT_EQ(plan.Next(b), 1600u);
    EXPECT_EQ(plan.End(a), 1600u);
    // 400 left unasked in a, 400 in b: neither is worth two parts of 300.
    EXPECT_EQ(plan.Assign(), -1);
    EXPECT_FALSE(plan.HasWork());
    // A piece never runs past the part's end.
    Fetch(plan, a, 1200);
    EXPECT_EQ(plan.Ask(a, 1000), 1600u);
    // A part given back has nothing asked for any more.
    plan.Release(a);
    EXPECT_EQ(plan.Assign(), a);
    EXPECT_EQ(plan.Next(a), 1200u);
    EXPECT_EQ(plan.Ask(a, 100), 1300u);
}

TEST(PartPlan, RangesOnDiskLeaveOnlyTheGapsToFetch) {
    CPartPlan plan(1000, {{0, 200}, {500, 600}, {900, 1000}}, kMin);
    std::vector<CByteRange> gaps;
    for (int id = plan.Assign(); id >= 0 && gaps.size() < 10; id = plan.Assign())
        gaps.push_back({plan.Next(id), plan.End(id)});
    // The gaps first, in order, then the halves of each.
    EXPECT_EQ(gaps,
              (std::vector<CByteRange>{{200, 500}, {600, 900}, {350, 500}, {750, 900}}));
    EXPECT_EQ(plan.WrittenBytes(), 400u);
    EXPECT_EQ(plan.OnDisk(), (std::vector<CByteRange>{{0, 200}, {500, 600}, {900, 1000}}));
    CPartPlan whole(1000, {{0, 1000}}, kMin);
    EXPECT_TRUE(whole.Complete());
    EXPECT_EQ(whole.Assign(), -1);
}

// Connections on threads of their own, as the transfer runs them: every byte
// is claimed by exactly one of them and the file ends complete.
TEST(PartPlan, ConnectionsOnThreadsClaimEveryByteExactlyOnce) {
    constexpr std::uint64_t kTotal = 200000;
    CPartPlan plan(kTotal, {}, 1000);
    std::vector<std::atomic<int>> claims(kTotal);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int part = plan.Assign(); part >= 0; part = plan.Assign()) {
                while (!plan.Finished(part)) {
                    std::uint64_t offset = 0;
                    const std::uint64_t taken = plan.Claim(part, 97 + t * 31, offset);
                    for (std::uint64_t i = offset; i < offset + taken; ++i)
                        claims[i].fetch_add(1);
                    plan.Written(part, offset + taken);
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(plan.Complete());
    EXPECT_TRUE(std::all_of(claims.begin(), claims.end(), [](const auto& n) { return n == 1; }));
}

TEST(PartsRecord, ReadsBackWhatItWrote) {
    const CPartsRecord record{268435456, {{0, 1048576}, {4194304, 5242880}}};
    const std::string text = FormatPartsRecord(record);
    EXPECT_EQ(text, "Torvane Brenlow parts 1\nsize 268435456\n0 1048576\n4194304 5242880\n");
    const auto back = ParsePartsRecord(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->total, record.total);
    EXPECT_EQ(back->onDisk, record.onDisk);
    const auto crlf = ParsePartsRecord("Torvane Brenlow parts 1\r\nsize 10\r\n0 5\r\n");
    ASSERT_TRUE(crlf);
    EXPECT_EQ(crlf->onDisk, (std::vector<CByteRange>{{0, 5}}));
}

TEST(PartsRecord, TextThatIsNotARecordIsRefused) {
    const char* bad[] = {
        "",
        "Torvane Brenlow parts 2\nsize 10\n",
        "Torvane Brenlow parts 1\n",
        "Torvane Brenlow parts 1\nsize\n",
        "Torvane Brenlow parts 1\nsize 10x\n",
        "Torvane Brenlow parts 1\nsize 10\n0-5\n",
        "Torvane Brenlow parts 1\nsize 10\n0 5 7\n",
        "Torvane Brenlow parts 1\nsize 10\n 0 5\n",
        "Torvane Brenlow parts 1\nsize 10\n0 \n",
        "Torvane Brenlow parts 1\nsize 99999999999999999999\n", // past 64 bits
        "\x89PNG garbage\nsize 10\n",
    };
    for (const char* text : bad)
        EXPECT_FALSE(ParsePartsRecord(text)) << text;
    EXPECT_FALSE(ParsePartsRecord(std::string(kMaxPartsRecordBytes + 1, '1')));
}

TEST(PartsRecord, FitsOnlyTheSameSizeWithRangesInOrderInsideMovieAndFile) {
    struct Case {
        const char* what;
        CPartsRecord record;
        std::uint64_t fileSize;
        bool fits;
    } cases[] = {
        {"fits", {1000, {{0, 100}, {500, 700}}}, 700, true},
        {"nothing on disk yet", {1000, {}}, 0, true},
        {"another size", {1001, {{0, 100}}}, 1000, false},
        {"range past the movie", {1000, {{0, 100}, {900, 1001}}}, 1001, false},
        {"range past the file", {1000, {{0, 100}, {500, 700}}}, 699, false},
        {"empty range", {1000, {{100, 100}}}, 1000, false},
        {"overlapping", {1000, {{0, 300}, {200, 400}}}, 1000, false},
        {"out of order", {1000, {{500, 600}, {0, 100}}}, 1000, false},
        {"movie of no size", {0, {}}, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PartsRecordFits(c.record, 1000, c.fileSize), c.fits) << c.what;
    EXPECT_FALSE(PartsRecordFits({0, {}}, 0, 0));
}

TEST(ConnectionBudget, MoviesKeepToTheirShareWhileOthersWaitAndShareTheRestAfter) {
    CConnectionBudget budget;
    budget.SetMovies(2);
    budget.SetPerMovie(3);
    // Two movies: each to 3, the run to 6.
    budget.TakeFirst();
    budget.TakeFirst();
    EXPECT_TRUE(budget.TryTakeMore(1));
    EXPECT_TRUE(budget.TryTakeMore(2));
    EXPECT_FALSE(budget.TryTakeMore(3)); // its share, while movies wait
    EXPECT_TRUE(budget.TryTakeMore(1));
    EXPECT_EQ(budget.InUse(), 5);
    // The second movie ends; nothing waits: the first takes what it freed.
    budget.Give(2);
    budget.SetNothingWaiting(true);
    EXPECT_TRUE(budget.TryTakeMore(3));
    EXPECT_TRUE(budget.TryTakeMore(4));
    EXPECT_TRUE(budget.TryTakeMore(5));
    EXPECT_FALSE(budget.TryTakeMore(6)); // the run's 2 x 3
    EXPECT_EQ(budget.InUse(), 6);
    // One connection per movie is a single request: never more.
    CConnectionBudget single;
    single.SetMovies(4);
    single.SetNothingWaiting(true);
    single.TakeFirst();
    EXPECT_FALSE(single.TryTakeMore(1));
    single.SetPerMovie(99);
    EXPECT_EQ(single.PerMovie(), CConnectionBudget::kMaxPerMovie);
    single.SetPerMovie(0);
    EXPECT_EQ(single.PerMovie(), 1);
}

// The numbers fall during a run: what a movie holds beyond them is surplus,
// never its first connection.
TEST(ConnectionBudget, ConnectionsBeyondALoweredNumberAreSurplus) {
    CConnectionBudget budget;
    budget.SetMovies(2);
    budget.SetPerMovie(4);
    budget.TakeFirst();
    for (int held = 1; held < 4; ++held)
        ASSERT_TRUE(budget.TryTakeMore(held));
    EXPECT_FALSE(budget.IsSurplus(4));
    budget.SetPerMovie(2); // movies wait: each to its two
    EXPECT_TRUE(budget.IsSurplus(4));
    EXPECT_TRUE(budget.IsSurplus(3));
    EXPECT_FALSE(budget.IsSurplus(2));
    // Nothing waits: beyond its two while the run's 2 x 2 allow it.
    budget.SetNothingWaiting(true);
    EXPECT_FALSE(budget.IsSurplus(4));
    budget.SetMovies(1);
    EXPECT_TRUE(budget.IsSurplus(4));
    budget.Give(2);
    EXPECT_FALSE(budget.IsSurplus(2));
    budget.SetPerMovie(1);
    EXPECT_TRUE(budget.IsSurplus(2));
    EXPECT_FALSE(budget.IsSurplus(1));
}

} // namespace
