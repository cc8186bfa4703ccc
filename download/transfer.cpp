/*
 * Two kinds of shared state for a download run: CRunGate lets changes of a run through until a
 * stop closes it, counts file operations passing through it, and once closed with none in progress
 * makes the last changes, then counts as settled. CTransferControl holds one worker's abort hook,
 * the movie it is on and its drop, and paces reads against the run's speed limit, waiting on the
 * gate so a stop cuts pauses short. The percent helpers turn byte counts into progress.
 */
#include "download/transfer.h"

#include <algorithm>
#include <cstdint>

void CRunGate::Close() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_bClosed)
        return;
    m_bClosed = true;
    m_cv.notify_all();
    // With no file operation in progress the last changes are made here; otherwise the LeaveWrite
    // that brings the count to 0 makes them.
    SettleLocked(lock);
}

bool CRunGate::EnterWrite() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bClosed)
        return false;
    ++m_nWriting;
    return true;
}

void CRunGate::LeaveWrite() {
    std::unique_lock<std::mutex> lock(m_mutex);
    --m_nWriting;
    SettleLocked(lock);
}

void CRunGate::SettleLocked(std::unique_lock<std::mutex>& lock) {
    // m_bMakingLast keeps a second call from making the changes again while the lock is released
    // below.
    if (!m_bClosed || m_nWriting > 0 || m_bSettled || m_bMakingLast)
        return;
    // Taken out first: nothing can be added once the gate is closed, and a
    // clear of one of them waits until they are made.
    std::vector<std::pair<const void*, std::function<void()>>> last;
    last.swap(m_lastChanges);
    m_bMakingLast = true;
    lock.unlock();
    for (auto& [owner, change] : last)
        change();
    // The changes are destroyed before the lock is taken again, so whatever they capture is
    // released outside it.
    last.clear();
    lock.lock();
    m_bMakingLast = false;
    m_bSettled = true;
    m_cv.notify_all();
}

// A second call for the same owner replaces its change rather than adding one, so each owner has
// at most one.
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
    std::unique_lock<std::mutex> lock(m_mutex);
    std::erase_if(m_lastChanges, [owner](const auto& entry) { return entry.first == owner; });
    // A last change being made touches what its owner is about to let go;
    // it is a few small file operations.
    m_cv.wait(lock, [this] { return !m_bMakingLast; });
}

bool CRunGate::IsClosed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bClosed;
}

bool CRunGate::IsSettled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bSettled;
}

bool CRunGate::WaitSettled(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [this] { return m_bSettled; });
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
    // Tells a close apart from a signal or timeout; a signal that came before the call returns at
    // once, since m_nSignals already differs from `seen`.
    return m_bClosed;
}

void CTransferControl::SetAbort(std::function<void()> abort) {
    std::lock_guard<std::mutex> lock(m_abortMutex);
    // A stop that came before the hook was installed still cuts the transfer short: the hook runs
    // now and is not kept.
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

void CTransferControl::SetMovie(const void* movie) {
    std::lock_guard<std::mutex> lock(m_abortMutex);
    m_movie = movie;
    // Inside the open gate no stop has aborted anything yet: an abort is the
    // drop of the movie before.
    if (m_bDropped)
        m_bAborted = false;
    m_bDropped = false;
}

void CTransferControl::Drop(const void* movie) {
    std::lock_guard<std::mutex> lock(m_abortMutex);
    // A drop for another or a null movie is ignored, so a late drop never aborts the next movie's
    // transfer.
    if (!movie || movie != m_movie)
        return;
    m_bDropped = true;
    m_bAborted = true;
    if (m_abort) {
        m_abort();
        m_abort = nullptr;
    }
}

bool CTransferControl::Dropped() const {
    std::lock_guard<std::mutex> lock(m_abortMutex);
    return m_bDropped;
}

void CTransferControl::Pace(std::uint64_t bytes) {
    if (!m_limiter)
        return;
    using Clock = CRateLimiter::Clock;
    for (auto pause = m_limiter->Spend(bytes, Clock::now()); pause.count() > 0;
         pause = m_limiter->Pause(Clock::now())) {
        // Rounded up so a pause under a millisecond still waits instead of spinning; returns as
        // soon as the run stops.
        if (WaitStopped(std::chrono::ceil<std::chrono::milliseconds>(pause)))
            return;
    }
}

std::int32_t FinalPercent(std::uint64_t count, std::uint64_t size) {
    // A body longer than the size gives more than 100: 1,500 bytes of 1,000 gives 150.
    const std::uint64_t percent = count * 100 / size;
    return percent > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(percent);
}

std::int32_t RunningPercent(std::uint64_t count, std::uint64_t size) {
    // 1,000 of 1,000 bytes gives 99 here; only FinalPercent reports 100.
    return std::min(FinalPercent(count, size), 99);
}
