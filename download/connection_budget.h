#pragma once
// The connections of a download run: every movie may use up to the number
// per movie, and the run as a whole no more than that number for each movie
// it downloads at once. A movie that comes over a single request counts its
// one connection too. When no movie is left waiting, the connections that
// finished movies free join the movies still running (beyond their number
// per movie), so the last movies of a run are not fetched over fewer
// connections than the run was allowed. When the numbers fall during a run,
// a movie's surplus connections end as each finishes its piece.
//
// Thread-safe; the numbers may change at any time, also during a run.
#include <cstdint>
#include <mutex>

class CConnectionBudget {
public:
    static constexpr std::int32_t kMaxPerMovie = 8;

    // Connections per movie, clamped to 1..kMaxPerMovie; 1 means a movie
    // comes over one connection, as a single request.
    void SetPerMovie(std::int32_t count);
    std::int32_t PerMovie() const;
    // Movies downloaded at once (the run's share is per movie).
    void SetMovies(std::int32_t count);
    // Whether movies still wait for their turn in the run.
    void SetNothingWaiting(bool nothingWaiting);

    // A movie's first connection: always granted (its worker's own).
    void TakeFirst();
    // One more connection for a movie that holds `held`: granted while the
    // run has one to spare, up to the number per movie; beyond that only
    // when no movie is left waiting.
    bool TryTakeMore(std::int32_t held);
    // Connections a movie no longer uses.
    void Give(std::int32_t count = 1);
    // Whether a movie that holds `held` connections holds more than it may
    // now: more than the number per movie while movies wait, or any beyond
    // its first while the run uses more than it is allowed.
    bool IsSurplus(std::int32_t held) const;
    std::int32_t InUse() const;

private:
    mutable std::mutex m_mutex;
    std::int32_t m_nPerMovie = 1;
    std::int32_t m_nMovies = 1;
    std::int32_t m_nInUse = 0;
    bool m_bNothingWaiting = false;
};
