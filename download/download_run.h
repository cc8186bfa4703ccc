#pragma once
// The state of a download run, as the project document embeds it, and the
// scheduler and worker threads that do the work.
//
// How a document uses it:
//
//   CYoutubeFileList m_movies;
//   std::atomic<std::int32_t> m_bDownloading{0};
//   CDownloadRun m_run{m_movies, m_bDownloading};   // declared after both
//   ...
//   m_run.SetTransfer(std::make_shared<CWinInetTransfer>());
//   m_run.SetOutputFolder([] { return ResolveOutputFolder(ProgramOutputFolder()); });
//   m_run.SetPageRead(InternetWatchPageRead(siteRoot));   // download/internet_page_read.h
//   Download command:  if m_run.OnDownload(), the view sets its m_bRunning
//   Stop command:      m_run.StopDownload(); UpdateAllViews(); the view clears m_bRunning
//
// One scheduler thread per run hands the Waiting records, in enumeration
// order, to workers in free slots (16 slots, m_nMaxWorkers of them in use:
// that many movies download at the same time); a worker resolves the output
// folder, names the file after the title (never a file another movie of the
// list has, nor one that was in the folder before; download/output_names.h)
// and runs the transfer. A failure keeps the bytes on disk for a later run
// to continue; only a file that holds nothing is removed. A worker tells
// the scheduler when it ends, so its slot is filled again at once. When
// nothing is Waiting and no worker is left, the scheduler clears the run flag
// after a pause and ends.
//
// A video address carries a download token that the site honours only for a
// while. When the site refuses the address (TransferExpired), the worker
// reads the movie's watch page again for a fresh one, stores it in the record
// (so the project saves it) and continues the file from its bytes on disk; at
// most kFreshAddresses times per movie and run, after which the movie fails.
//
// Threads belong to this object; none is ever killed. Stop closes the run's
// gate (see download/transfer.h), so from then on no thread of the run
// changes a record, a slot or a file, aborts the transfers and waits for the
// run's threads under one deadline for the whole stop (half a second), not
// one per thread: a read on a server that stalls after its headers does not
// end when its connection closes, and the window must not wait for it. A
// thread still busy after the deadline is left to end by itself, fenced off
// by its closed gate; a new run starts at once beside it, and its workers
// touch no file before every earlier run's gate has settled (no file
// operation of that run in progress any more, its files let go). When this
// object goes, a worker still stuck is left to end by itself or with the
// process. Records are shared pointers: a worker keeps its record alive even
// when the movie is removed or the collection emptied (New, Open) during the
// run. A movie removed from the list while it downloads has its transfer
// ended at once (EndRemovedMovies).
//
// All member functions are for the user-interface thread, except that
// FindFreeSlot and AllWorkersEnded are also what the scheduler calls.
#include "download/run_summary.h"
#include "download/transfer.h"
#include "model/movie_list.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The run's fixed waits; tests of the thread logic may shorten them.
struct CRunTimings {
    // The scheduler wakes when a worker ends or the number at once changes;
    // it also looks again after this long without either, and waits this
    // long before retrying a worker that could not be created.
    std::chrono::milliseconds recheck{1000};
    std::chrono::milliseconds finalPause{1000}; // before the run flag clears
    // The whole stop: the longest the window waits for the run's threads.
    std::chrono::milliseconds stopDeadline{500};
    // The longest a worker waits for an earlier run to let its files go
    // before it gives its movie up as failed.
    std::chrono::milliseconds settleDeadline{30000};
};

// A thread owned by an object: it records its own end, which can be waited
// for with a deadline. Destroying it joins the thread.
class CRunThread {
public:
    // Throws std::system_error when no thread could be created. `ended`, when
    // given, runs on the thread once HasEnded answers true.
    explicit CRunThread(std::function<void()> body, std::function<void()> ended = nullptr);
    ~CRunThread();
    CRunThread(const CRunThread&) = delete;
    CRunThread& operator=(const CRunThread&) = delete;

    // The body has returned (the thread's exit code is no longer "still active").
    bool HasEnded() const { return m_bEnded.load(); }
    bool WaitEnded(std::chrono::milliseconds timeout);
    bool WaitEndedUntil(std::chrono::steady_clock::time_point deadline);
    // Lets the thread run on by itself; this object must then outlive it.
    void Detach();

private:
    std::atomic<bool> m_bEnded{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::thread m_thread; // last: starts once everything above exists
};

// Reads the watch page at `watchUrl` again and returns the video address it
// gives now (empty when it gives none); raises the reader's error when the
// page cannot be read. Called on a worker's thread, outside the run's gate
// (it changes nothing). A stop cuts it short through `control`'s abort
// (SetAbort; ClearAbort before returning), or else does not wait for it
// past the stop's deadline.
using WatchPageRead =
    std::function<std::wstring(const std::wstring& watchUrl, CTransferControl& control)>;

class CDownloadRun {
public:
    static constexpr int kWorkerSlots = 16;
    static constexpr std::int32_t kDefaultMaxWorkers = 1;
    // Fresh video addresses one movie may get in one run.
    static constexpr int kFreshAddresses = 2;

    CDownloadRun(CYoutubeFileList& movies, std::atomic<std::int32_t>& runFlag);
    // A run still going is ended like a stop, but no status is rewritten: the
    // document has already saved what the records showed.
    ~CDownloadRun();
    CDownloadRun(const CDownloadRun&) = delete;
    CDownloadRun& operator=(const CDownloadRun&) = delete;

    void SetTransfer(std::shared_ptr<ITransferEngine> transfer) {
        m_transfer = std::move(transfer);
    }
    // Resolves the output folder afresh for each movie (on the worker's
    // thread), without creating it: the worker creates a missing folder
    // through the run's gate.
    void SetOutputFolder(std::function<std::wstring()> folder) {
        m_outputFolder = std::move(folder);
    }
    // How a worker reads a watch page again when the site has refused a
    // video address; without one, such a movie fails.
    void SetPageRead(WatchPageRead read) { m_pageRead = std::move(read); }
    void SetTimings(const CRunTimings& timings) { m_timings = timings; }
    // The speed limit of every run, over all its transfers together, in
    // bytes per second (0: none). Takes effect at once, also during a run.
    void SetSpeedLimit(std::uint32_t bytesPerSecond) { m_limiter->SetRate(bytesPerSecond); }
    std::uint32_t SpeedLimit() const { return m_limiter->Rate(); }
    // How many movies download at the same time (clamped to 1..16), also
    // during a run: a larger number starts more at once, a smaller one lets
    // the running movies finish and starts none until fewer run.
    void SetMaxWorkers(std::int32_t count);
    // Over how many connections one movie is fetched (clamped to 1..8), also
    // during a run: a movie whose server answers byte ranges comes in parts
    // over that many at once (see download/connection_budget.h).
    void SetConnectionsPerMovie(std::int32_t count) { m_connections->SetPerMovie(count); }
    std::int32_t ConnectionsPerMovie() const { return m_connections->PerMovie(); }

    // The Download command: sets the run flag, queues the checked records and
    // starts the scheduler. A run still going is stopped first. Threads of an
    // earlier run that outlived their stop do not hold it up. True: the run
    // is on (when no scheduler could be created, its records wait until Stop).
    bool OnDownload();
    // The Stop command: clears the run flag, closes the run's gate, rewrites
    // the statuses (Downloading -> Cancelled, Waiting -> saved status), aborts
    // the transfers and waits for the run's threads, all of them together no
    // longer than the stop's deadline. The stopped transfer's partial file
    // stays; its file and connection are released.
    void StopDownload();
    // Movies just removed from the list: the transfer of each that is
    // downloading ends at once, the run no longer counts it, and once the
    // transfer has ended its worker deletes its partial file and side file
    // (nothing can bring the movie back to continue them) and goes on with
    // the next movie.
    void EndRemovedMovies();

    // The lowest empty slot below m_nMaxWorkers, or -1; -1 too while as many
    // workers as that run (some in slots above it, after the number fell).
    int FindFreeSlot() const;
    // Empties each slot whose worker has ended; true only when no slot held a
    // worker at the time of the visit (the call that empties the last slot
    // still answers false, the next one true).
    bool AllWorkersEnded();
    // Workers whose slot is held now (ended ones not yet emptied included).
    int HeldSlots() const;

    // The run as the window's timer sees it: position, failures, progress,
    // bytes received and bytes still to come (see download/run_summary.h).
    // The movies counted are those the last Download command queued; one
    // removed from the list since counts as done.
    CRunFigures Figures() const;
    // Bytes received by every transfer of this object's runs so far.
    std::uint64_t ReceivedBytes() const { return m_received->load(std::memory_order_relaxed); }

    // For tests: the scheduler of the last run has ended (or none was started).
    bool SchedulerEnded() const;
    // For tests: threads that outlived a stop's deadline and still run.
    std::size_t Stragglers() const;

    std::atomic<std::int32_t> m_nMaxWorkers{kDefaultMaxWorkers};

private:
    struct Run;
    struct Worker;

    void SchedulerThreadProc(const std::shared_ptr<Run>& run);
    static void WorkerThreadProc(Run& run, const MoviePtr& movie, CTransferControl& control);
    // Waits until every run before `run` has settled (see CRunGate): false
    // when `run` is stopped meanwhile or the settle deadline passes.
    static bool EarlierRunsSettled(Run& run);
    // The transfer of one movie, with a fresh address from its watch page
    // each time the site refuses the one it has: a TransferResult.
    static int DownloadWithFreshAddresses(Run& run, CYoutubeFile& movie, CTransferControl& control);
    // A worker's thread: its movie, then the next Waiting one, and so on,
    // while no fewer movies at once are wanted.
    void WorkerLoop(Run& run, MoviePtr movie, CTransferControl& control);
    // The next Waiting record of the run in enumeration order, from where the
    // last search stopped; a walk of the whole list only when the run's
    // queue is used up, for records queued since (a project loaded mid-run).
    MoviePtr NextWaiting(Run& run) const;
    // Takes the next Waiting record (marks it Downloading); called under the
    // run's gate, which orders the takes of the scheduler and the workers.
    MoviePtr TakeNext(Run& run) const;
    // Starts a worker in `slot` on the next Waiting record: 1 started, 0
    // none is waiting, -1 no thread could be created (the record waits on)
    // or the run was stopped.
    int StartNext(const std::shared_ptr<Run>& run, int slot);
    // Empties the slots whose worker has ended; true when any slot held one.
    bool ReapEndedWorkers();
    // Closes the gate, aborts the transfers and waits for the run's threads.
    void EndRun();
    // A worker still stuck when this object goes (a call that nothing could
    // interrupt): it can change nothing, and it is left to end by itself or
    // with the process, instead of holding the program's end up.
    static void KeepUntilExit(std::unique_ptr<Worker> worker);

    CYoutubeFileList& m_movies;
    std::atomic<std::int32_t>& m_bDownloading;
    std::shared_ptr<ITransferEngine> m_transfer;
    std::function<std::wstring()> m_outputFolder;
    WatchPageRead m_pageRead;
    CRunTimings m_timings;

    std::shared_ptr<Run> m_run;
    // Runs stopped whose gates may not have settled yet.
    std::vector<std::weak_ptr<Run>> m_earlierRuns;
    // The records the last Download command queued, in enumeration order.
    // Not owned: a movie removed meanwhile goes as it would without a run,
    // and counts as done.
    std::vector<std::weak_ptr<CYoutubeFile>> m_runMovies;
    std::shared_ptr<std::atomic<std::uint64_t>> m_received =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<CRateLimiter> m_limiter = std::make_shared<CRateLimiter>();
    std::shared_ptr<CConnectionBudget> m_connections = std::make_shared<CConnectionBudget>();
    std::unique_ptr<CRunThread> m_hScheduler;
    mutable std::mutex m_slotMutex;
    std::array<std::unique_ptr<Worker>, kWorkerSlots> m_hWorkers;
    // Threads that did not end within a stop's deadline; they can change
    // nothing (their gate is closed) and are joined later, or, when this
    // object goes first, kept until the process ends (KeepUntilExit).
    std::vector<std::unique_ptr<Worker>> m_stragglerWorkers;
    std::vector<std::unique_ptr<CRunThread>> m_stragglers;
};
