#pragma once
// The run's speed limit: one budget of bytes per second shared by every
// transfer of the run (a token bucket). Each transfer reports the bytes it
// has just read and then waits as long as the run is over its budget, so the
// averaged rate of the whole run holds however many movies and connections
// share it. The limit can change at any time, also while transfers wait: a
// waiting transfer asks again at least every kLongestPause and so follows a
// new limit within that pause.
//
// Reads are kept small while a limit is set (ReadCap), so that a transfer
// waits often and briefly rather than rarely and long: the file and its
// progress keep moving on a slow limit.
#include <chrono>
#include <cstdint>
#include <mutex>

class CRateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    // What the bucket holds at most: the bytes of this much time at the
    // limit. A short burst after a quiet spell, no more.
    static constexpr std::chrono::milliseconds kBurst{250};
    // How long one pause lasts at most before the budget is asked again.
    static constexpr std::chrono::milliseconds kLongestPause{100};
    // The smallest read a limit leaves (one connection buffer).
    static constexpr std::uint32_t kMinRead = 8 * 1024;

    // Bytes per second; 0 means unlimited (the default).
    void SetRate(std::uint32_t bytesPerSecond);
    std::uint32_t Rate() const;

    // Takes `bytes` just received from the budget; how long the caller must
    // now pause (zero while within the budget). Call Pause again after each
    // pause: the limit may have changed meanwhile.
    std::chrono::microseconds Spend(std::uint64_t bytes, Clock::time_point now);
    // How long the caller must still pause for the budget spent so far.
    std::chrono::microseconds Pause(Clock::time_point now);
    // The largest read worth asking for under the limit: what arrives in a
    // tenth of a second at the limit (not below kMinRead); 0 when unlimited.
    std::uint32_t ReadCap() const;

private:
    // Adds what `now` has earned since the last visit. Caller holds m_mutex.
    void Refill(Clock::time_point now);
    double Capacity() const { return m_rate * (kBurst.count() / 1000.0); }

    mutable std::mutex m_mutex;
    std::uint32_t m_rate = 0;
    // Bytes that may still be read now; below zero, the debt the run must
    // wait off.
    double m_tokens = 0;
    Clock::time_point m_last{};
    bool m_bStarted = false;
};
