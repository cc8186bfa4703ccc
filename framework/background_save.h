#pragma once
// The one writer of a document's file. Saves asked for while the user works
// are written on a thread of their own, so the window never waits for the
// disk; a save asked for while another is being written replaces any older
// one still waiting, so at most one save is written at a time and an older
// state never lands after a newer one. A save made now (Save, the close's)
// drops what waits, waits for the one being written, and runs on the caller's
// thread, its error going to the caller.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CBackgroundSave {
public:
    // Writes one save; a failure raises (CException's text is kept for the
    // user). A job holds everything it writes: it may run after the caller
    // has moved on.
    using Job = std::function<void()>;

    // What became of the last save that ended (in the background or now).
    struct Outcome {
        std::uint64_t nSaves = 0; // how many saves have ended so far
        bool bFailed = false;
        std::wstring strError;    // the failure's text for the user; may be empty
    };

    CBackgroundSave() = default;
    // Drops a save still waiting and waits, within `kEndDeadline`, for the
    // one being written; a writer that outlives that is left to end alone.
    ~CBackgroundSave();
    CBackgroundSave(const CBackgroundSave&) = delete;
    CBackgroundSave& operator=(const CBackgroundSave&) = delete;

    // Queues `job` for the writer thread in place of any job still waiting.
    void Post(Job job);
    // Drops a waiting job, waits until no job runs (at most `deadline`), then
    // runs `job` here. False, with nothing run, when a save still runs after
    // the deadline. A failure of `job` raises here, after it is recorded.
    bool RunNow(const Job& job, std::chrono::milliseconds deadline = kEndDeadline);
    // True while a job waits or runs.
    bool Busy() const;
    Outcome LastOutcome() const;

    static constexpr std::chrono::milliseconds kEndDeadline{10000};

private:
    // Shared with the writer thread, which may outlive this object.
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        Job waiting;
        bool bRunning = false;
        bool bEnd = false;
        Outcome outcome;
    };
    static void WriterLoop(std::shared_ptr<State> state);
    // Runs `job` (marked running by the caller), records how it ended and
    // marks it done; rethrows its failure when asked.
    static void RunRecorded(State& state, const Job& job, bool bRethrow);

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_writer;
};
