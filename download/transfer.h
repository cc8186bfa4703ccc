#pragma once
// The HTTP transfer as the download run sees it, and the gate through which
// every change of a run passes.
//
// A stop closes the run's gate: from then on no thread of the run changes a
// record, a slot or a file, because each change of a record or a slot is
// made inside CRunGate::Apply and each file operation inside CRunGate::Write.
// It also aborts the running transfer (closing its connection makes a
// blocked read return) so its thread ends soon after.
//
// The window waits on the gate's lock when it closes the gate, so nothing
// slow happens under it: Apply is for changes in memory, and a file
// operation (which may wait seconds on a slow or filling disk) runs through
// Write, outside the lock. The close does not wait for a file operation in
// progress; the gate counts them, makes the run's last changes once the last
// has ended, and only then counts as settled: the next run touches no file
// before the runs before it have settled.
#include "download/connection_budget.h"
#include "download/output_names.h"
#include "download/rate_limit.h"
#include "model/movie.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CRunGate {
public:
    // Runs `change` unless the gate is closed; true when it ran.
    template <class F> bool Apply(F&& change) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bClosed)
            return false;
        change();
        return true;
    }
    // Runs the file operation `io` unless the gate is closed; true when it
    // ran. Outside the gate's lock: a close does not wait for it.
    template <class F> bool Write(F&& io) {
        if (!EnterWrite())
            return false;
        struct Leave {
            CRunGate& gate;
            ~Leave() { gate.LeaveWrite(); }
        } leave{*this};
        io();
        return true;
    }
    // Waits for a change in progress (never for a file operation), then
    // refuses every later change and wakes every waiter. The last changes
    // set below are made outside the lock, here when no file operation is
    // in progress, or else by the thread whose operation ends last.
    void Close();
    // A change for the gate to make once it is closed and no file operation
    // of the run is in progress any more: a movie fetched in parts lists
    // there what it has written, so a stop leaves no written byte to be
    // fetched again, and a transfer lets its file go. One per `owner`; it
    // must not throw, nor wait for anything a change of the run holds. Not
    // kept when the gate is closed already; made at most once.
    void SetLastChange(const void* owner, std::function<void()> change);
    // Removes it; when it is being made just now, returns once it is made.
    void ClearLastChange(const void* owner);
    bool IsClosed() const;
    // Closed, with no file operation in progress and the last changes made:
    // nothing of the run touches a file any more.
    bool IsSettled() const;
    // True once settled; false after `timeout`.
    bool WaitSettled(std::chrono::milliseconds timeout);
    // The run's pauses: true as soon as the gate closes, false after `timeout`.
    bool WaitClosed(std::chrono::milliseconds timeout);

    // Something the scheduler waits for happened (a worker ended, the number
    // of movies at once changed). Signals() is read before looking at the
    // run, and WaitSignal returns once a later signal came (or at once when
    // one came meanwhile), so none is ever missed.
    void Signal();
    std::uint64_t Signals() const;
    // True as soon as the gate closes; false after a signal beyond `seen` or
    // after `timeout`.
    bool WaitSignal(std::uint64_t seen, std::chrono::milliseconds timeout);

private:
    bool EnterWrite();
    void LeaveWrite();
    // Makes the last changes, when the gate is closed and no file operation
    // is in progress; called with the lock held, which it releases meanwhile.
    void SettleLocked(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bClosed = false;
    bool m_bSettled = false;
    bool m_bMakingLast = false;
    int m_nWriting = 0;
    std::uint64_t m_nSignals = 0;
    std::vector<std::pair<const void*, std::function<void()>>> m_lastChanges;
};

// What one transfer shares with the run that started it.
class CTransferControl {
public:
    // `received`, when given, is the run's count of bytes received;
    // `limiter`, when given, the run's speed limit; `connections`, when
    // given, the run's connections (none: one per movie).
    explicit CTransferControl(CRunGate& gate, std::atomic<std::uint64_t>* received = nullptr,
                              CRateLimiter* limiter = nullptr,
                              CConnectionBudget* connections = nullptr)
        : m_gate(gate), m_received(received), m_limiter(limiter), m_connections(connections) {}
    CTransferControl(const CTransferControl&) = delete;
    CTransferControl& operator=(const CTransferControl&) = delete;

    // Every change of the record goes through here, and every operation on
    // the output file or its side file through Write (see CRunGate).
    template <class F> bool Apply(F&& change) { return m_gate.Apply(std::forward<F>(change)); }
    template <class F> bool Write(F&& io) { return m_gate.Write(std::forward<F>(io)); }
    bool Stopped() const { return m_gate.IsClosed(); }
    // A pause that a stop cuts short: true as soon as the run is stopped.
    bool WaitStopped(std::chrono::milliseconds timeout) { return m_gate.WaitClosed(timeout); }

    // Installs how to cut the transfer short (from another thread), or the
    // worker's read of a watch page between transfers; when the run has
    // already been stopped it is called at once. ClearAbort removes it
    // and returns only when no call of it is in progress, so the transfer can
    // then release what the abort would have touched.
    void SetAbort(std::function<void()> abort);
    void ClearAbort();
    // Called by the stop: runs the installed abort once.
    void Abort();
    // The movie this control's transfers are for now; set inside the run's
    // gate as the movie is taken. Clears an earlier movie's drop.
    void SetMovie(const void* movie);
    // The movie left the list: aborts the transfer when it is still for
    // `movie`, and Dropped answers true until the next SetMovie.
    void Drop(const void* movie);
    bool Dropped() const;
    // What the transfer writes last when the run stops (see
    // CRunGate::SetLastChange); cleared before what it touches goes away.
    void SetLastChange(std::function<void()> change) {
        m_gate.SetLastChange(this, std::move(change));
    }
    void ClearLastChange() { m_gate.ClearLastChange(this); }
    // Adds bytes just read from the network to the run's count, from which
    // the window works out the run's speed.
    void CountReceived(std::uint64_t bytes) {
        if (m_received)
            m_received->fetch_add(bytes, std::memory_order_relaxed);
    }

    // Takes `bytes` just read from the run's speed limit and pauses while
    // the run is over it; a stop ends the pause at once.
    void Pace(std::uint64_t bytes);
    // The largest read the speed limit leaves worth asking for, or 0 when
    // none is set.
    std::size_t ReadCap() const { return m_limiter ? m_limiter->ReadCap() : 0; }
    // The run's connections, from which a movie fetched in parts takes its
    // own; nullptr when the movie comes over one connection.
    CConnectionBudget* Connections() const { return m_connections; }

    // The movie's file holds the start of the body that its last address
    // delivered before the site refused that address: the next transfer
    // continues it, as a stopped download is continued. Set only by the
    // worker that owns this control, before each transfer it starts.
    void SetContinueFile(bool on) { m_bContinueFile = on; }
    bool ContinueFile() const { return m_bContinueFile; }

    // Where the movie's bytes go: its own file, or a work file of the
    // transfer's that takes the own file's place only once it is complete
    // (a complete file downloaded again). `discard` removes the work file;
    // EndMovie calls it when the worker is done with the movie and the work
    // file has not taken its place. Kept between the transfers of one movie
    // (a fresh address continues the work file).
    void SetWorkFile(std::wstring path, std::function<void()> discard) {
        m_workFile = std::move(path);
        m_discardWork = std::move(discard);
    }
    // The work file, or else the movie's own file.
    std::wstring OutputPath(const CYoutubeFile& movie) const {
        return m_workFile.empty() ? movie.m_strFilePath : m_workFile;
    }
    bool HasWorkFile() const { return !m_workFile.empty(); }
    // The work file took the own file's place: nothing is left to discard.
    void WorkFileKept() { SetWorkFile({}, nullptr); }
    void EndMovie() {
        if (m_discardWork)
            m_discardWork();
        SetWorkFile({}, nullptr);
    }

private:
    CRunGate& m_gate;
    std::atomic<std::uint64_t>* m_received;
    CRateLimiter* m_limiter;
    CConnectionBudget* m_connections;
    mutable std::mutex m_abortMutex;
    std::function<void()> m_abort;
    bool m_bAborted = false;
    const void* m_movie = nullptr;
    bool m_bDropped = false;
    bool m_bContinueFile = false;
    std::wstring m_workFile;
    std::function<void()> m_discardWork;
};

// The percent done of `count` bytes of a `size`-byte body (size not 0),
// counted in 64 bits so large files cannot wrap. While the transfer runs it
// stops at 99: 100 means the file is complete, which only the end can say.
std::int32_t RunningPercent(std::uint64_t count, std::uint64_t size);
// The percent once the transfer has succeeded (above 100 for a body longer
// than a size left from an earlier download).
std::int32_t FinalPercent(std::uint64_t count, std::uint64_t size);

// What a transfer answers.
enum TransferResult : int {
    TransferDone = 0,
    TransferFailed = 1,
    // The site refused the video address (403, 404 or 410, or a page in place
    // of the video): its download token has run out. Nothing of the refusal
    // was written; the file keeps the bytes received before it, for a fresh
    // address from the watch page to continue.
    TransferExpired = 2,
};

// One implementation per platform (WinInet on Windows); tests give fakes.
class ITransferEngine {
public:
    virtual ~ITransferEngine() = default;
    // Downloads the record's video address into its m_strFilePath, keeping
    // m_dwSize and m_nProgress up to date. A TransferResult. Must not throw.
    // The file is the movie's own (see download/output_names.h): bytes on
    // disk that the movie's size says are a part are continued, a complete
    // file is replaced only by a complete one.
    virtual int DownloadVideo(CYoutubeFile& movie, CTransferControl& control) = 0;
    // Creates an empty output file at `path` unless a file of that name
    // exists there (as the file system compares names).
    virtual FileCreation CreateOutputFile(const std::wstring& path) = 0;
    // After a failure: removes the movie's file when it holds nothing (no
    // byte, no side file), and says so; a file with bytes stays for a later
    // run to continue.
    virtual bool DropEmptyOutputFile(const std::wstring& path) = 0;
    // Removes the output file and its side file of a movie that left the
    // list while it was downloading: nobody can continue them any more.
    virtual void DeleteOutputFile(const std::wstring& path) = 0;
    // Whether the output folder exists. It changes nothing, so the run asks
    // it outside its gate: on an unreachable network folder this is where a
    // worker waits, and a stop need not wait with it.
    virtual bool FolderExists(const std::wstring& folder) = 0;
    // Creates the last level of the output folder; failures are not reported
    // (the file creation that follows fails instead).
    virtual void CreateOutputFolder(const std::wstring& folder) = 0;
};
