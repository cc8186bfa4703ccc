#include "download/transfer.h"

#include <algorithm>
#include <cstdint>

void CRunGate::Close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bClosed) {
            for (auto& [owner, change] : m_lastChanges)
                change();
            m_lastChanges.clear();
        }
        m_bClosed = true;
    }
    m_cv.notify_all();
}

void CRunGate::SetLastChange(const void* owner, std::function<void()> change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bClosed)
        return;
    for (auto& [who, last] : m_lastChanges) {
        if (who == owner) {
            last = std::move(change);
            return;
        }
    }
    m_lastChanges.emplace_back(owner, std::move(change));
}

void CRunGate::ClearLastChange(const void* owner) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::erase_if(m_lastChanges, [owner](const auto& entry) { return entry.first == owner; });
}

bool CRunGate::IsClosed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bClosed;
}

bool CRunGate::WaitClosed(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [this] { return m_bClosed; });
}

void CRunGate::Signal() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nSignals;
    }
    m_cv.notify_all();
}

std::uint64_t CRunGate::Signals() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nSignals;
}

bool CRunGate::WaitSignal(std::uint64_t seen, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, timeout, [&] { return m_bClosed || m_nSignals != seen; });
    return m_bClosed;
}

void CTransferControl::SetAbort(std::function<void()> abort) {
    std::lock_guard<std::mutex> lock(m_abortMutex);
    if (m_bAborted) {
        abort();
        return;
    }
    m_abort = std::move(abort);
}

void CTransferControl::ClearAbort() {
    std::lock_guard<std::mutex> lock(m_abortMutex);
    m_abort = nullptr;
}

void CTransferControl::Abort() {
    std::lock_guard<std::mutex> lock(m_abortMutex);
    m_bAborted = true;
    if (m_abort) {
        m_abort();
        m_abort = nullptr;
    }
}

void CTransferControl::Pace(std::uint64_t bytes) {
    if (!m_limiter)
        return;
    using Clock = CRateLimiter::Clock;
    for (auto pause = m_limiter->Spend(bytes, Clock::now()); pause.count() > 0;
         pause = m_limiter->Pause(Clock::now())) {
        if (WaitStopped(std::chrono::ceil<std::chrono::milliseconds>(pause)))
            return;
    }
}

std::int32_t FinalPercent(std::uint64_t count, std::uint64_t size) {
    const std::uint64_t percent = count * 100 / size;
    return percent > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(percent);
}

std::int32_t RunningPercent(std::uint64_t count, std::uint64_t size) {
    return std::min(FinalPercent(count, size), 99);
}
