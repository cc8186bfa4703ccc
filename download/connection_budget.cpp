/*
 * A mutex-guarded tally of a run's connections: TakeFirst counts a movie's own, TryTakeMore grants
 * extras against the cap movies × per movie, Give returns them, and IsSurplus asks a movie to shed
 * some. The setters may change the caps between any two calls.
 */
#include "download/connection_budget.h"

#include <algorithm>

void CConnectionBudget::SetPerMovie(std::int32_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nPerMovie = std::clamp<std::int32_t>(count, 1, kMaxPerMovie);
}

std::int32_t CConnectionBudget::PerMovie() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nPerMovie;
}

void CConnectionBudget::SetMovies(std::int32_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nMovies = std::max<std::int32_t>(count, 1);
}

void CConnectionBudget::SetNothingWaiting(bool nothingWaiting) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bNothingWaiting = nothingWaiting;
}

void CConnectionBudget::TakeFirst() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_nInUse;
}

bool CConnectionBudget::TryTakeMore(std::int32_t held) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // One connection per movie is a single request: no movie is split then.
    if (m_nPerMovie <= 1 || m_nInUse >= m_nMovies * m_nPerMovie)
        return false;
    // For example, with 4 per movie and 2 movies the cap is 8: a movie holding 4 gets a fifth only
    // when nothing waits.
    if (held >= m_nPerMovie && !m_bNothingWaiting)
        return false;
    ++m_nInUse;
    return true;
}

void CConnectionBudget::Give(std::int32_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Clamped at zero, so returning more than was counted cannot drive the tally negative.
    m_nInUse = std::max<std::int32_t>(m_nInUse - count, 0);
}

bool CConnectionBudget::IsSurplus(std::int32_t held) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A movie's first connection is never surplus.
    if (held <= 1)
        return false;
    if (held > m_nPerMovie && !m_bNothingWaiting)
        return true;
    // For example, with the number per movie lowered from 4 to 2 and 2 movies, the cap is 4; with
    // 8 in use, any movie holding two or more is surplus.
    return m_nInUse > m_nMovies * m_nPerMovie;
}

std::int32_t CConnectionBudget::InUse() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nInUse;
}
