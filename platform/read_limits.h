#pragma once
// How long a read over the network may take and how slowly it may go, so
// that no server can hold a page read, a transfer or an unattended run
// without end by sending a byte now and then.
//
// The reader counts what arrives in a CReadClock; a CReadWatch looks at the
// clock from a thread of its own, because a read blocked inside the system
// does not come back to look for itself. What the watch does when a limit
// is passed (cut the request) belongs to the reader.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

struct CReadLimits {
    // The whole read, from its first request to its last byte; 0: no end.
    std::chrono::milliseconds whole{0};
    // The slowest a read may go for `slowFor` before it counts as dropped;
    // 0: any rate.
    std::uint32_t minBytesPerSecond = 0;
    std::chrono::milliseconds slowFor{0};
};

enum class ReadVerdict {
    Going, // within its limits
    Slow,  // below the minimum rate for `slowFor`: a dropped connection
    Late,  // past its whole time: the read ends
};

// Thread-safe: the reader counts and restarts, the watch judges.
class CReadClock {
public:
    using Clock = std::chrono::steady_clock;
    explicit CReadClock(const CReadLimits& limits, Clock::time_point start = Clock::now());

    const CReadLimits& Limits() const { return m_limits; }
    void Count(std::uint64_t bytes);
    // A new request measures its rate afresh; the whole time runs on.
    void Restart(Clock::time_point now = Clock::now());
    // Time the reader spends in its own pauses (a speed limit) is not the
    // server's slowness.
    void Paused(Clock::duration spent);
    // Judges the read at `now`. A breach stays until the next Restart (Late
    // for good).
    ReadVerdict Judge(Clock::time_point now = Clock::now());
    // The last breach judged, Going when none.
    ReadVerdict Breach() const;
    // Whether the read has gone below the minimum rate since its rate's
    // measure began, however short that is (an answer that ended early).
    bool BelowMinimum(Clock::time_point now = Clock::now()) const;
    // Whether the whole time has run out at `now`.
    bool Expired(Clock::time_point now = Clock::now()) const;
    // Time left of the whole read (its `whole` when it has no end).
    Clock::duration Left(Clock::time_point now = Clock::now()) const;

private:
    const CReadLimits m_limits;
    const Clock::time_point m_start;
    mutable std::mutex m_mutex;
    std::uint64_t m_nBytes = 0;
    Clock::time_point m_markAt; // where the rate's current measure began
    std::uint64_t m_nMarkBytes = 0;
    Clock::duration m_paused{};
    ReadVerdict m_breach = ReadVerdict::Going;
};

// Calls `look` every `tick` from a thread of its own until it is destroyed.
class CReadWatch {
public:
    CReadWatch(std::chrono::milliseconds tick, std::function<void()> look);
    ~CReadWatch();
    CReadWatch(const CReadWatch&) = delete;
    CReadWatch& operator=(const CReadWatch&) = delete;

    // The tick that keeps a watch of `limits` within a fraction of them.
    static std::chrono::milliseconds TickFor(const CReadLimits& limits);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bStop = false;
    std::thread m_thread;
};
