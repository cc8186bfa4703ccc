// The run's speed limit: readers that read as fast as the budget lets them,
// on a clock of the test's own, keep to the limit over any stretch of time,
// together as alone; a new limit holds from the next pause; a stop ends a
// pause at once.
#include "download/rate_limit.h"
#include "download/transfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = CRateLimiter::Clock;

// `readers` transfers running side by side, each reading `block` bytes
// whenever its pause is over, for `length` of simulated time; the bytes per
// second they received between `from` and the end. Events are taken in the
// order of their time, as the threads of a run would meet the limiter.
double SimulatedRate(CRateLimiter& limiter, int readers, std::uint64_t block,
                     std::chrono::milliseconds length, std::chrono::milliseconds from) {
    const Clock::time_point start{};
    struct Reader {
        Clock::time_point due;
        bool pausing = false;
    };
    std::vector<Reader> all(static_cast<std::size_t>(readers), Reader{start});
    std::uint64_t counted = 0;
    for (;;) {
        std::size_t next = 0;
        for (std::size_t i = 1; i < all.size(); ++i)
            if (all[i].due < all[next].due)
                next = i;
        Reader& reader = all[next];
        const Clock::time_point now = reader.due;
        if (now - start >= length)
            break;
        std::chrono::microseconds pause{};
        if (reader.pausing) {
            pause = limiter.Pause(now);
        } else {
            pause = limiter.Spend(block, now);
            if (now - start >= from)
                counted += block;
        }
        reader.pausing = pause.count() > 0;
        // Every read costs a little time of its own.
        reader.due = now + (reader.pausing ? pause : std::chrono::microseconds(50));
    }
    return static_cast<double>(counted) / std::chrono::duration<double>(length - from).count();
}

TEST(RateLimit, ReadersTogetherKeepTheLimitOverTheRun) {
    struct Case {
        std::uint32_t rate;
        int readers;
        std::uint64_t block;
    } cases[] = {
        {2'000'000, 1, 64 * 1024},  // one movie, blocks of the usual size
        {2'000'000, 4, 64 * 1024},  // four movies share the one limit
        {256 * 1024, 16, 8 * 1024}, // many connections on a slow limit
        {10'000'000, 2, 4 << 20},   // blocks larger than the bucket
        {300'000, 3, 30'000},       // reads of the size the limit leaves
    };
    for (const Case& c : cases) {
        CRateLimiter limiter;
        limiter.SetRate(c.rate);
        const double rate = SimulatedRate(limiter, c.readers, c.block, 20s, 5s);
        EXPECT_NEAR(rate / c.rate, 1.0, 0.02)
            << c.rate << " B/s, " << c.readers << " readers of " << c.block;
    }
}

TEST(RateLimit, UnlimitedNeverPausesAndCapsNoRead) {
    CRateLimiter limiter;
    const Clock::time_point now{};
    EXPECT_EQ(limiter.Spend(1ull << 40, now).count(), 0);
    EXPECT_EQ(limiter.ReadCap(), 0u);
    // A limit lifted while a debt stands leaves nothing to wait off.
    limiter.SetRate(1000);
    EXPECT_GT(limiter.Spend(1'000'000, now).count(), 0);
    limiter.SetRate(0);
    EXPECT_EQ(limiter.Pause(now).count(), 0);
}

TEST(RateLimit, ReadsStaySmallEnoughToKeepProgressMoving) {
    CRateLimiter limiter;
    const struct {
        std::uint32_t rate, cap;
    } cases[] = {{10'000'000, 1'000'000}, {256 * 1024, 26'214}, {1000, CRateLimiter::kMinRead}};
    for (const auto& c : cases) {
        limiter.SetRate(c.rate);
        EXPECT_EQ(limiter.ReadCap(), c.cap) << c.rate;
    }
}

TEST(RateLimit, ANewLimitHoldsFromTheNextPause) {
    CRateLimiter limiter;
    limiter.SetRate(100'000);
    Clock::time_point now{};
    // Ten seconds' worth at the slow limit: the reader keeps pausing.
    auto pause = limiter.Spend(1'000'000, now);
    EXPECT_EQ(pause, CRateLimiter::kLongestPause);
    now += pause;
    // The user raises the limit a hundredfold: the debt is paid off at the
    // new rate within the next pauses, not over the old ten seconds.
    limiter.SetRate(10'000'000);
    std::chrono::microseconds waited{};
    for (pause = limiter.Pause(now); pause.count() > 0; pause = limiter.Pause(now)) {
        waited += pause;
        now += pause;
    }
    EXPECT_LT(waited, 150ms);
}

TEST(RateLimit, AStopEndsAPauseAtOnce) {
    CRunGate gate;
    CRateLimiter limiter;
    limiter.SetRate(1000); // a megabyte owes about a quarter of an hour
    CTransferControl control(gate, nullptr, &limiter);
    const auto start = Clock::now();
    std::thread reader([&] { control.Pace(1'000'000); });
    std::this_thread::sleep_for(50ms);
    gate.Close();
    reader.join();
    EXPECT_LT(Clock::now() - start, 5s);
}

} // namespace
