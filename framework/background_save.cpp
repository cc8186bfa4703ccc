/*
 * Runs save jobs on one writer thread and keeps at most one job waiting: a newer Post replaces a
 * job not yet started. All state lives in a shared State guarded by one mutex and condition
 * variable, so a detached writer can outlive this object. RunNow instead runs a job on the
 * caller's thread once the writer is idle and rethrows its failure. Both paths record the outcome
 * in the same way.
 */
#include "framework/background_save.h"

#include "platform/errors.h"

#include <exception>

CBackgroundSave::~CBackgroundSave() {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // A waiting job is dropped, the writer is told to end, and a job already running gets up to
    // kEndDeadline to finish.
    m_state->waiting = nullptr;
    m_state->bEnd = true;
    m_state->changed.notify_all();
    const bool idle =
        m_state->changed.wait_for(lock, kEndDeadline, [&] { return !m_state->bRunning; });
    lock.unlock();
    if (!m_writer.joinable())
        return;
    // A writer held by the disk past the deadline keeps the state it shares
    // and ends by itself once the system lets it go.
    if (idle)
        m_writer.join();
    else
        m_writer.detach();
}

void CBackgroundSave::Post(Job job) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->waiting = std::move(job);
    // The thread starts with the first Post.
    if (!m_writer.joinable())
        m_writer = std::thread(WriterLoop, m_state);
    m_state->changed.notify_all();
}

bool CBackgroundSave::RunNow(const Job& job, std::chrono::milliseconds deadline) {
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        // What waits is older than what is written now.
        m_state->waiting = nullptr;
        // False when a job is still running past the deadline; the waiting job has been dropped
        // all the same.
        if (!m_state->changed.wait_for(lock, deadline, [&] { return !m_state->bRunning; }))
            return false;
        m_state->bRunning = true;
    }
    RunRecorded(*m_state, job, true);
    return true;
}

bool CBackgroundSave::Busy() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->bRunning || m_state->waiting;
}

CBackgroundSave::Outcome CBackgroundSave::LastOutcome() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->outcome;
}

void CBackgroundSave::WriterLoop(std::shared_ptr<State> state) {
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        // Wakes only to end, or for a job while nothing runs, so a RunNow job and a writer job
        // never run at once.
        state->changed.wait(lock, [&] { return state->bEnd || (state->waiting && !state->bRunning); });
        if (state->bEnd)
            return;
        Job job = std::move(state->waiting);
        state->waiting = nullptr;
        state->bRunning = true;
        // Unlocked while the job runs, so Post, Busy and LastOutcome do not wait for it.
        lock.unlock();
        RunRecorded(*state, job, false);
        lock.lock();
    }
}

void CBackgroundSave::RunRecorded(State& state, const Job& job, bool bRethrow) {
    std::exception_ptr failure;
    std::wstring text;
    try {
        job();
    } catch (const CException& e) {
        failure = std::current_exception();
        text = e.GetErrorMessage();
    } catch (const std::exception&) {
        // Only a CException supplies text; other failures are recorded with empty text.
        failure = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        ++state.outcome.nSaves;
        state.outcome.bFailed = failure != nullptr;
        state.outcome.strError = std::move(text);
        state.bRunning = false;
        state.changed.notify_all();
    }
    // A writer job's failure is only recorded; a RunNow job's failure also reaches its caller.
    if (failure && bRethrow)
        std::rethrow_exception(failure);
}
