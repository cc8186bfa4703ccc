/*
 * Tracks how a read is going against its limits and watches it from a thread of its own. Under its
 * mutex, CReadClock keeps the byte count, the mark where the current rate measure began, the
 * paused time and a sticky breach; the reader calls Count, Restart and Paused, and the watch calls
 * Judge. CReadWatch calls its callback on each tick until its destructor stops and joins the
 * thread. TickFor picks a tick short enough to catch a limit soon after it is passed.
 */
#include "platform/read_limits.h"

#include <algorithm>

CReadClock::CReadClock(const CReadLimits& limits, Clock::time_point start)
    : m_limits(limits), m_start(start), m_markAt(start) {}

void CReadClock::Count(std::uint64_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nBytes += bytes;
}

// Clears a Slow breach but never a Late one, and starts the rate measure again from the current
// count.
void CReadClock::Restart(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_markAt = now;
    m_nMarkBytes = m_nBytes;
    m_paused = {};
    if (m_breach == ReadVerdict::Slow)
        m_breach = ReadVerdict::Going;
}

void CReadClock::Paused(Clock::duration spent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused += spent;
}

// Takes no lock: it reads only m_limits and m_start, which are const.
bool CReadClock::Expired(Clock::time_point now) const {
    return m_limits.whole.count() > 0 && now - m_start >= m_limits.whole;
}

CReadClock::Clock::duration CReadClock::Left(Clock::time_point now) const {
    if (m_limits.whole.count() <= 0)
        return Clock::duration::max();
    return std::max(Clock::duration::zero(), m_start + m_limits.whole - now);
}

// Late is final, and Slow stays until Restart. The rate is checked only once slowFor of unpaused
// time has gone by. For example, with a minimum of 1000 B/s and slowFor 10 s, 8000 bytes over 10 s
// falls below 10000 and gives Slow.
ReadVerdict CReadClock::Judge(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_breach == ReadVerdict::Late || Expired(now))
        return m_breach = ReadVerdict::Late;
    if (m_breach == ReadVerdict::Slow)
        return m_breach;
    if (m_limits.minBytesPerSecond == 0 || m_limits.slowFor.count() <= 0)
        return ReadVerdict::Going;
    const auto measured = now - m_markAt - m_paused;
    if (measured < m_limits.slowFor)
        return ReadVerdict::Going;
    const double seconds = std::chrono::duration<double>(measured).count();
    if (static_cast<double>(m_nBytes - m_nMarkBytes) < m_limits.minBytesPerSecond * seconds)
        return m_breach = ReadVerdict::Slow;
    // Fast enough over this measure: the next one starts here.
    m_markAt = now;
    m_nMarkBytes = m_nBytes;
    m_paused = {};
    return ReadVerdict::Going;
}

// Unlike Judge, this waits for no slowFor span and changes no state.
bool CReadClock::BelowMinimum(Clock::time_point now) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_limits.minBytesPerSecond == 0)
        return false;
    const double seconds = std::chrono::duration<double>(now - m_markAt - m_paused).count();
    return static_cast<double>(m_nBytes - m_nMarkBytes) < m_limits.minBytesPerSecond * seconds;
}

ReadVerdict CReadClock::Breach() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_breach;
}

CReadWatch::CReadWatch(std::chrono::milliseconds tick, std::function<void()> look) {
    m_thread = std::thread([this, tick, look = std::move(look)] {
        // The lock is released while `look` runs, so the destructor can set the stop flag without
        // waiting for `look` to return.
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_cv.wait_for(lock, tick, [this] { return m_bStop; })) {
            lock.unlock();
            look();
            lock.lock();
        }
    });
}

// The flag is set under the lock and then notified, so the wait wakes at once; join still waits
// for a `look` already running.
CReadWatch::~CReadWatch() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

// Each limit above 0 caps the tick at an eighth of itself, but never below 10 ms. For example,
// whole 1000 ms gives 125 ms, slowFor 40 ms gives 10 ms, and no limits give 250 ms.
std::chrono::milliseconds CReadWatch::TickFor(const CReadLimits& limits) {
    using std::chrono::milliseconds;
    milliseconds tick{250};
    for (milliseconds span : {limits.whole, limits.slowFor}) {
        if (span.count() > 0)
            tick = std::min(tick, std::max(milliseconds(10), span / 8));
    }
    return tick;
}
