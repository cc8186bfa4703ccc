#include "download/rate_limit.h"

#include <algorithm>

void CRateLimiter::SetRate(std::uint32_t bytesPerSecond) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (bytesPerSecond == m_rate)
        return;
    m_rate = bytesPerSecond;
    // A debt built up under the old limit is worth its bytes under the new
    // one; only a surplus beyond the new bucket's size is dropped.
    m_tokens = std::min(m_tokens, Capacity());
}

std::uint32_t CRateLimiter::Rate() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rate;
}

void CRateLimiter::Refill(Clock::time_point now) {
    if (!m_bStarted) {
        // The first bytes of a run start from an empty bucket: a run that
        // began with a full one would exceed its limit at once.
        m_bStarted = true;
        m_last = now;
        return;
    }
    // Threads read the clock before they take the lock, so a visit may come
    // with a time a little before the last one's; that time is paid for.
    if (now <= m_last)
        return;
    const double seconds = std::chrono::duration<double>(now - m_last).count();
    m_last = now;
    m_tokens = std::min(m_tokens + seconds * m_rate, Capacity());
}

std::chrono::microseconds CRateLimiter::Spend(std::uint64_t bytes, Clock::time_point now) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_rate == 0) {
            m_tokens = 0;
            m_bStarted = false;
            return {};
        }
        Refill(now);
        m_tokens -= static_cast<double>(bytes);
    }
    return Pause(now);
}

std::chrono::microseconds CRateLimiter::Pause(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_rate == 0) {
        m_tokens = 0;
        return {};
    }
    Refill(now);
    if (m_tokens >= 0)
        return {};
    const auto owed =
        std::chrono::microseconds(static_cast<std::int64_t>(-m_tokens * 1'000'000.0 / m_rate) + 1);
    return std::min<std::chrono::microseconds>(owed, kLongestPause);
}

std::uint32_t CRateLimiter::ReadCap() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_rate == 0)
        return 0;
    return std::max(kMinRead, m_rate / 10);
}
