// The portable parts of the transfer: how the read size follows the link,
// the percent shown while a body arrives, the write-behind ring, and the
// run's gate.
#include "download/decimal.h"
#include "download/read_size.h"
#include "download/transfer.h"
#include "download/transfer_rules.h"
#include "download/write_behind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Sizer = CReadSizer;

TEST(ReadSize, TakesWhatASlowLinkHoldsAndTheBlockWhenDataFlows) {
    const Sizer sizer;
    struct Case {
        std::size_t buffered, expected;
    } cases[] = {
        {512, 512}, // a trickle: read at once what is there
        {Sizer::kFlowingBytes - 1, Sizer::kFlowingBytes - 1},
        {Sizer::kFlowingBytes, Sizer::kFirstBlock}, // a full connection buffer: data flows
        {10 << 20, Sizer::kFirstBlock},
        {0, Sizer::kFirstBlock}, // nothing said (end of body, or no answer)
    };
    for (const Case& c : cases)
        EXPECT_EQ(sizer.Next(c.buffered), c.expected) << c.buffered;
}

TEST(ReadSize, BlockGrowsOnAFastLinkAndShrinksToTheTargetOnASlowOne) {
    Sizer sizer;
    // Quick full reads double the block up to the largest one.
    for (int i = 0; i < 20; ++i)
        sizer.Record(sizer.Block(), sizer.Block(), 1ms);
    EXPECT_EQ(sizer.Block(), Sizer::kMaxBlock);
    // A read that took 2 s for 4 MiB: ~2 MB/s, so about 200 KiB per 100 ms.
    sizer.Record(sizer.Block(), sizer.Block(), 2s);
    EXPECT_EQ(sizer.Block(), Sizer::kMaxBlock / 20 / 4096 * 4096);
    // A crawl never takes the block below its floor.
    sizer.Record(sizer.Block(), 100, 10s);
    EXPECT_EQ(sizer.Block(), Sizer::kMinBlock);
    // Only a full block read in good time means data is flowing.
    EXPECT_FALSE(sizer.Flowing());
    sizer.Record(sizer.Block(), sizer.Block(), 50ms);
    EXPECT_TRUE(sizer.Flowing());
    // Reads of what was already there, short reads and in-between times
    // teach nothing about the block.
    const std::size_t before = sizer.Block();
    sizer.Record(512, 512, 1ms);
    sizer.Record(before, before / 2, 1ms);
    EXPECT_FALSE(sizer.Flowing());
    sizer.Record(before, before, 50ms);
    EXPECT_EQ(sizer.Block(), before);

    // A sizer of smaller reads grows to its own largest and, reading it in
    // good time, still knows that data flows.
    Sizer small(256 * 1024);
    for (int i = 0; i < 20; ++i)
        small.Record(small.Block(), small.Block(), 1ms);
    EXPECT_EQ(small.Block(), 256u * 1024);
    EXPECT_TRUE(small.Flowing());
    EXPECT_EQ(small.Next(10 << 20), 256u * 1024);
}

TEST(Percent, NeverReaches100BeforeTheEndAndCountsPast32Bits) {
    struct Case {
        std::uint64_t count;
        std::uint64_t size;
        std::int32_t running, final;
    } cases[] = {
        {1024, 2048, 50, 50},
        {2048, 2048, 99, 100},
        {2047, 2048, 99, 99},
        {4294967295ull, 4294967295u, 99, 100},
        {3000000000ull, 4294967295u, 69, 69}, // count x 100 needs 64 bits
        {5000, 2500, 99, 200},                // a size left from an earlier download
        {3ull << 31, 6ull << 31, 50, 50},     // 3 GiB of 6 GiB
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunningPercent(c.count, c.size), c.running) << c.count;
        EXPECT_EQ(FinalPercent(c.count, c.size), c.final) << c.count;
    }
}

TEST(ContentRange, OnlyAWholeByteRangeWithItsTotalIsTaken) {
    struct Case {
        const wchar_t* text;
        bool valid;
        std::uint64_t first, last, total;
    } cases[] = {
        {L"bytes 400-999/1000", true, 400, 999, 1000},
        {L"bytes 0-0/1", true, 0, 0, 1},
        {L"bytes 5000000000-5000000009/5000000010", true, 5000000000ull, 5000000009ull,
         5000000010ull},
        {L"bytes 400-999/*", false, 0, 0, 0},     // total unknown
        {L"bytes */1000", false, 0, 0, 0},        // the answer to an unsatisfiable range
        {L"bytes 400-1000/1000", false, 0, 0, 0}, // past the end
        {L"bytes 500-400/1000", false, 0, 0, 0},
        {L"items 1-2/3", false, 0, 0, 0},
        {L"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto range = ParseContentRange(c.text);
        ASSERT_EQ(range.has_value(), c.valid) << std::wstring(c.text).size();
        if (range) {
            EXPECT_EQ(range->first, c.first);
            EXPECT_EQ(range->last, c.last);
            EXPECT_EQ(range->total, c.total);
        }
    }
}

// Both ways of fetching a movie take an answer only for what they asked:
// the whole body with its 64-bit length, or a 206 for exactly the bytes
// asked of a body of the size known.
TEST(Answer, OnlyTheBytesAskedForOfTheBodyKnownAreTaken) {
    constexpr std::uint64_t kMiB = 1 << 20;
    constexpr std::uint64_t kGiB = 1ull << 30;
    const std::optional<std::wstring> none;
    using Asked = std::optional<CAskedRange>;
    struct Case {
        const char* what;
        std::int32_t status;
        std::optional<std::wstring> length, range;
        Asked asked;
        AnswerKind kind;
        std::optional<std::uint64_t> total;
        bool page = false;
    } cases[] = {
        {"whole body", 200, L"2048", none, {}, AnswerKind::Whole, 2048},
        {"whole body of 3 GiB", 200, L"3221225472", none, {}, AnswerKind::Whole, 3 * kGiB},
        {"whole body of 5 GiB", 200, L"5368709120", none, {}, AnswerKind::Whole, 5 * kGiB},
        {"length -1 is unknown", 200, L"-1", none, {}, AnswerKind::Whole, std::nullopt},
        {"length not a number", 200, L"12ab", none, {}, AnswerKind::Whole, std::nullopt},
        {"no length", 200, none, none, {}, AnswerKind::Whole, std::nullopt},
        {"whole body to a range", 200, L"1000", none, CAskedRange{400, 0, 1000},
         AnswerKind::Whole, 1000},
        {"the rest asked", 206, L"600", L"bytes 400-999/1000", CAskedRange{400, 0, 1000},
         AnswerKind::Range, 1000},
        {"a piece asked", 206, L"1048576", L"bytes 0-1048575/8388608", CAskedRange{0, kMiB, 0},
         AnswerKind::Range, 8 * kMiB},
        {"a piece past the end of a body not yet known", 206, L"1000", L"bytes 0-999/1000",
         CAskedRange{0, kMiB, 0}, AnswerKind::Range, 1000},
        {"a piece answered to the end of the body", 206, L"8388608",
         L"bytes 0-8388607/8388608", CAskedRange{0, kMiB, 0}, AnswerKind::Foreign,
         std::nullopt},
        {"the rest cut short", 206, L"100", L"bytes 400-499/1000", CAskedRange{400, 0, 1000},
         AnswerKind::Foreign, std::nullopt},
        {"another first byte", 206, L"601", L"bytes 399-999/1000", CAskedRange{400, 0, 1000},
         AnswerKind::Foreign, std::nullopt},
        {"another size", 206, L"601", L"bytes 400-1000/1001", CAskedRange{400, 0, 1000},
         AnswerKind::Foreign, std::nullopt},
        {"a length that is not the range's", 206, L"700", L"bytes 400-999/1000",
         CAskedRange{400, 0, 1000}, AnswerKind::Foreign, std::nullopt},
        {"no Content-Range", 206, L"600", none, CAskedRange{400, 0, 1000}, AnswerKind::Foreign,
         std::nullopt},
        {"a range nobody asked for", 206, L"600", L"bytes 400-999/1000", {}, AnswerKind::Foreign,
         std::nullopt},
        {"416", 416, none, L"bytes */300", CAskedRange{400, 0, 1000}, AnswerKind::Foreign,
         std::nullopt},
        {"416 without a range", 416, none, none, {}, AnswerKind::Error, std::nullopt},
        // The project file keeps "4 GiB or more" of a larger movie: any such
        // body fits it, an exact size only itself.
        {"5 GiB known as 4 GiB or more", 206, L"1",
         L"bytes 5368709119-5368709119/5368709120", CAskedRange{5 * kGiB - 1, 0, kSizeAtLeast},
         AnswerKind::Range, 5 * kGiB},
        {"3 GiB known as 4 GiB or more", 206, L"1", L"bytes 1-1/3221225472",
         CAskedRange{1, 2, kSizeAtLeast}, AnswerKind::Foreign, std::nullopt},
        {"5 GiB known as 6 GiB", 206, L"1", L"bytes 1-1/5368709120", CAskedRange{1, 2, 6 * kGiB},
         AnswerKind::Foreign, std::nullopt},
        {"refused 403", 403, none, none, {}, AnswerKind::Expired, std::nullopt},
        {"refused 404", 404, none, none, CAskedRange{400, 0, 1000}, AnswerKind::Expired,
         std::nullopt},
        {"refused 410", 410, none, none, {}, AnswerKind::Expired, std::nullopt},
        {"a page in place of the video", 200, L"500", none, {}, AnswerKind::Expired,
         std::nullopt, true},
        {"a page in place of a range", 206, L"600", L"bytes 400-999/1000",
         CAskedRange{400, 0, 1000}, AnswerKind::Expired, std::nullopt, true},
        {"server error", 500, L"10", none, {}, AnswerKind::Error, std::nullopt},
        {"busy", 503, L"10", none, CAskedRange{0, kMiB, 0}, AnswerKind::Error, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAnswerHead head;
        head.status = c.status;
        head.page = c.page;
        head.contentLength = c.length;
        head.contentRange = c.range;
        const CAnswer answer = JudgeAnswer(head, c.asked);
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.total, c.total);
    }
}

TEST(Answer, AFileContinuesOnlyWhenItIsShorterThanTheBodyKnown) {
    constexpr std::uint64_t kGiB = 1ull << 30;
    struct Case {
        std::uint64_t known, file, from;
    } cases[] = {
        {1000, 400, 400},
        {1000, 0, 0},    // nothing to continue
        {0, 400, 0},     // no size known: no way to tell the rest
        {1000, 1000, 0}, // as long as the body: starts over
        {1000, 1200, 0},
        {3 * kGiB, 2 * kGiB + 5, 2 * kGiB + 5}, // past 2 GiB
        {kSizeAtLeast, 5 * kGiB, 5 * kGiB},     // "4 GiB or more": the site decides
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContinueFrom(c.known, c.file), c.from) << c.known << " " << c.file;
}

// A file operation runs outside the gate's lock: a close does not wait for
// it and refuses every later change, and the last changes are made only once
// the operation has ended; from then on the gate is settled.
TEST(RunGate, ACloseDoesNotWaitForAFileOperationAndSettlesAfterIt) {
    CRunGate gate;
    std::mutex mutex;
    std::condition_variable cv;
    bool inside = false, release = false;
    std::atomic<bool> written{false}, lastMade{false}, lastAfterWrite{false};
    gate.SetLastChange(&gate, [&] {
        lastAfterWrite = written.load();
        lastMade = true;
    });
    std::thread writer([&] {
        gate.Write([&] {
            std::unique_lock<std::mutex> lock(mutex);
            inside = true;
            cv.notify_all();
            cv.wait_for(lock, 30s, [&] { return release; });
            written = true;
        });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return inside; }));
    }
    gate.Close(); // with the write still going on
    EXPECT_FALSE(gate.Write([] {}));
    EXPECT_FALSE(gate.Apply([] {}));
    EXPECT_FALSE(lastMade.load());
    EXPECT_FALSE(gate.IsSettled());
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        cv.notify_all();
    }
    EXPECT_TRUE(gate.WaitSettled(10s));
    writer.join();
    EXPECT_TRUE(lastMade.load());
    EXPECT_TRUE(lastAfterWrite.load());
}

// Writes everything in order through a few buffers while the reader runs ahead.
// A stop makes each transfer's last change once, after every change let
// through and before any later one is refused; a cleared one or one set too
// late is never made.
TEST(RunGate, LastChangesAreMadeOnceAsTheGateCloses) {
    CRunGate gate;
    std::atomic<int> changes{0};
    std::vector<int> lastSaw;
    int a = 0, b = 0, c = 0;
    gate.SetLastChange(&a, [&] { lastSaw.push_back(-1); }); // replaced below
    gate.SetLastChange(&a, [&] { lastSaw.push_back(changes.load()); });
    gate.SetLastChange(&b, [&] { lastSaw.push_back(100 + changes.load()); });
    gate.SetLastChange(&c, [&] { lastSaw.push_back(-3); });
    gate.ClearLastChange(&c);
    std::thread writer([&] {
        while (gate.Apply([&] { ++changes; })) {
        }
    });
    while (changes.load() < 100)
        std::this_thread::yield();
    gate.Close();
    writer.join();
    // Both saw every change the gate let through.
    EXPECT_EQ(lastSaw, (std::vector<int>{changes.load(), 100 + changes.load()}));
    gate.Close();
    gate.SetLastChange(&a, [&] { lastSaw.push_back(-4); });
    gate.Close();
    EXPECT_EQ(lastSaw.size(), 2u);
}

TEST(WriteBehind, WritesEveryBlockInOrder) {
    std::string out;
    std::string expected;
    {
        CWriteBehind writer(3, 64, [&](const char* data, std::size_t size) {
            std::this_thread::sleep_for(100us); // a disk slower than the reader
            out.append(data, size);
            return true;
        });
        for (int i = 0; i < 200; ++i) {
            char* buffer = writer.Acquire();
            ASSERT_NE(buffer, nullptr);
            const std::string block(static_cast<std::size_t>(i % 64 + 1),
                                    static_cast<char>('a' + i % 26));
            std::memcpy(buffer, block.data(), block.size());
            expected += block;
            writer.Submit(block.size());
        }
        EXPECT_TRUE(writer.Finish());
        EXPECT_EQ(out, expected);
    }
}

// Blocks go to the disk at once while writing is quick next to their
// arrival, to the writing thread while the disk is slow, and back; the file
// gets them in order throughout.
TEST(WriteBehind, QuickWritesAreMadeAtOnceAndASlowDiskOverlapsTheReads) {
    constexpr int kBlocks = 50;
    std::vector<std::pair<int, std::thread::id>> written; // block, writing thread
    auto slow = [](int block) { return block >= 20 && block < 30; };
    CWriteBehind writer(3, 8, [&](const char* data, std::size_t) {
        const int block = static_cast<unsigned char>(data[0]);
        if (slow(block))
            std::this_thread::sleep_for(50ms); // longer than a block takes to arrive
        written.emplace_back(block, std::this_thread::get_id());
        return true;
    });
    for (int block = 0; block < kBlocks; ++block) {
        char* buffer = writer.Acquire();
        ASSERT_NE(buffer, nullptr);
        buffer[0] = static_cast<char>(block);
        writer.Submit(8, 20ms);
        // The first quick write after the slow ones goes to the writing
        // thread; once it is done, writing is known to be quick again.
        if (block == 29 || block == 30) {
            ASSERT_TRUE(writer.Finish());
        }
    }
    ASSERT_TRUE(writer.Finish());
    ASSERT_EQ(written.size(), static_cast<std::size_t>(kBlocks));
    const std::thread::id reader = std::this_thread::get_id();
    for (int block = 0; block < kBlocks; ++block) {
        EXPECT_EQ(written[block].first, block);
        // Block 20 is the write that shows the disk has become slow.
        const bool atOnce = block <= 20 || block > 30;
        EXPECT_EQ(written[block].second == reader, atOnce) << "block " << block;
    }
}

TEST(WriteBehind, TheNextRingStartsWithTheBufferTheLastOneUsed) {
    CBlockBuffers kept;
    auto sink = [](const char*, std::size_t) { return true; };
    char* first = nullptr;
    {
        CWriteBehind writer(&kept, 3, 16, sink);
        first = writer.Acquire();
        first[0] = 'x';
        writer.Submit(1);
        EXPECT_TRUE(writer.Finish());
    }
    {
        CWriteBehind writer(&kept, 3, 16, sink);
        EXPECT_EQ(writer.Acquire(), first);
    }
    EXPECT_EQ(kept.blocks.size(), 3u);
    // Buffers of another size are not handed out as if they were large enough.
    CWriteBehind larger(&kept, 2, 32, sink);
    EXPECT_EQ(kept.bytes, 32u);
    EXPECT_EQ(kept.blocks.size(), 2u);
}

TEST(WriteBehind, ABufferTakenAndNotHandedOverIsTakenAgain) {
    // Each read that ends a body takes a buffer and submits nothing; a
    // transfer that retries must not run out of buffers that way.
    CWriteBehind writer(2, 16, [](const char*, std::size_t) { return true; });
    char* first = writer.Acquire();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(writer.Acquire(), first);
    writer.Submit(1);
    EXPECT_NE(writer.Acquire(), nullptr);
    EXPECT_TRUE(writer.Finish());
}

TEST(WriteBehind, AFailedWriteStopsTheRingAndCallsForTheReadToEnd) {
    std::atomic<int> writes{0};
    std::atomic<int> failures{0};
    CWriteBehind writer(
        2, 16, [&](const char*, std::size_t) { return ++writes < 3; }, [&] { ++failures; });
    // The reader keeps going until the ring refuses it.
    int submitted = 0;
    while (char* buffer = writer.Acquire()) {
        buffer[0] = 'x';
        writer.Submit(1);
        ASSERT_LT(++submitted, 1000);
    }
    EXPECT_FALSE(writer.Finish());
    EXPECT_EQ(writes.load(), 3); // nothing written after the failure
    EXPECT_EQ(failures.load(), 1);
}

} // namespace
