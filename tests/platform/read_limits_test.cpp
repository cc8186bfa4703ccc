// The clock that judges a network read against its limits, at time points
// the test chooses.
#include "platform/read_limits.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = CReadClock::Clock;

TEST(ReadClock, JudgesTheRateOverItsSpanAndTheWholeTime) {
    const Clock::time_point t0{};
    // At least 1,000 bytes a second for 2 s; 10 s in all.
    CReadClock clock(CReadLimits{10s, 1000, 2s}, t0);

    // Nothing judged before a whole span has passed, however little came.
    EXPECT_EQ(clock.Judge(t0 + 1900ms), ReadVerdict::Going);
    clock.Count(2500);
    // 2,500 bytes in 2.5 s is fast enough: the next span starts there.
    EXPECT_EQ(clock.Judge(t0 + 2500ms), ReadVerdict::Going);
    clock.Count(1000);
    EXPECT_EQ(clock.Judge(t0 + 4000ms), ReadVerdict::Going); // span not over
    // 1,000 bytes in the 2.1 s since the new span began is too slow, and
    // stays so until the next request restarts the measure.
    EXPECT_EQ(clock.Judge(t0 + 4600ms), ReadVerdict::Slow);
    EXPECT_EQ(clock.Breach(), ReadVerdict::Slow);
    EXPECT_EQ(clock.Judge(t0 + 4700ms), ReadVerdict::Slow);
    clock.Restart(t0 + 5000ms);
    EXPECT_EQ(clock.Breach(), ReadVerdict::Going);
    // The reader's own pauses are not the server's slowness.
    clock.Count(1000);
    clock.Paused(1500ms);
    EXPECT_EQ(clock.Judge(t0 + 7500ms), ReadVerdict::Going);
    // The whole time is up for good, a restart notwithstanding.
    EXPECT_FALSE(clock.Expired(t0 + 9999ms));
    EXPECT_EQ(clock.Judge(t0 + 10s), ReadVerdict::Late);
    clock.Restart(t0 + 10s);
    EXPECT_EQ(clock.Judge(t0 + 10100ms), ReadVerdict::Late);
    EXPECT_EQ(clock.Left(t0 + 11s), Clock::duration::zero());
}

TEST(ReadClock, AnAnswerThatEndsEarlyIsJudgedByWhatItBrought) {
    const Clock::time_point t0{};
    CReadClock clock(CReadLimits{0s, 1000, 60s}, t0);
    clock.Count(300);
    EXPECT_TRUE(clock.BelowMinimum(t0 + 400ms));
    EXPECT_FALSE(clock.BelowMinimum(t0 + 200ms));
    // No limits: never slow, never late.
    CReadClock unlimited(CReadLimits{}, t0);
    EXPECT_FALSE(unlimited.BelowMinimum(t0 + 1h));
    EXPECT_EQ(unlimited.Judge(t0 + 24h), ReadVerdict::Going);
    EXPECT_EQ(unlimited.Left(t0 + 24h), Clock::duration::max());
}

} // namespace
