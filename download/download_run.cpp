#include "download/download_run.h"

#include "download/output_names.h"
#include "download/safe_name.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <unordered_set>

// ---- CRunThread ----

CRunThread::CRunThread(std::function<void()> body, std::function<void()> ended)
    : m_thread([this, body = std::move(body), ended = std::move(ended)] {
          body();
          {
              std::lock_guard<std::mutex> lock(m_mutex);
              m_bEnded = true;
          }
          m_cv.notify_all();
          if (ended)
              ended();
      }) {}

CRunThread::~CRunThread() {
    if (m_thread.joinable())
        m_thread.join();
}

void CRunThread::Detach() {
    if (m_thread.joinable())
        m_thread.detach();
}

bool CRunThread::WaitEnded(std::chrono::milliseconds timeout) {
    return WaitEndedUntil(std::chrono::steady_clock::now() + timeout);
}

bool CRunThread::WaitEndedUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_until(lock, deadline, [this] { return m_bEnded.load(); });
}

// ---- The run ----

struct CDownloadRun::Run {
    CRunGate gate;
    std::shared_ptr<ITransferEngine> transfer;
    std::function<std::wstring()> outputFolder;
    WatchPageRead pageRead;
    CRunTimings timings;
    // The count outlives its object when a stuck worker does.
    std::shared_ptr<std::atomic<std::uint64_t>> received;
    std::shared_ptr<CRateLimiter> limiter; // the same for every run
    std::shared_ptr<CConnectionBudget> connections; // the same for every run
    COutputNames names;
    // The records queued, in enumeration order, with their keys: one that
    // left the list (its key gone or given to another record) is passed by.
    struct Queued {
        std::uint16_t key;
        std::weak_ptr<CYoutubeFile> movie;
    };
    std::vector<Queued> queue;
    std::size_t next = 0; // the scheduler's place in `queue`
    // Runs stopped before this one started, whose gates had not settled.
    std::vector<std::weak_ptr<Run>> earlier;
};

struct CDownloadRun::Worker {
    Worker(CDownloadRun& owner, std::shared_ptr<Run> run, MoviePtr movie)
        : control(run->gate, run->received.get(), run->limiter.get(), run->connections.get()),
          thread([this, &owner, run,
                  movie = std::move(movie)] { owner.WorkerLoop(*run, movie, control); },
                 [run] { run->gate.Signal(); }) {}
    CTransferControl control;
    CRunThread thread;
};

CDownloadRun::CDownloadRun(CYoutubeFileList& movies, std::atomic<std::int32_t>& runFlag)
    : m_movies(movies), m_bDownloading(runFlag) {}

CDownloadRun::~CDownloadRun() {
    EndRun();
    // Threads that outlived every deadline. A scheduler reaches this object,
    // so it must be gone before it is; with its gate closed it is on its way
    // out. A worker uses only what its run shares, so one still stuck (in a
    // read that closing its handles did not end) is left behind instead of
    // holding the program's end up for as long as its server stays silent.
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::unique_ptr<CRunThread>> threads;
    {
        std::lock_guard<std::mutex> lock(m_slotMutex);
        workers.swap(m_stragglerWorkers);
        threads.swap(m_stragglers);
    }
    threads.clear(); // the scheduler may still want the slot lock on its way out
    for (auto& worker : workers) {
        if (!worker->thread.HasEnded())
            KeepUntilExit(std::move(worker));
    }
    workers.clear();
}

void CDownloadRun::KeepUntilExit(std::unique_ptr<Worker> worker) {
    // Never freed, so a kept worker can always finish (and the leak checker
    // sees it as reachable); the process's end takes what is still here.
    struct Kept {
        std::mutex mutex;
        std::vector<std::unique_ptr<Worker>> workers;
    };
    static Kept* const kept = new Kept;
    worker->thread.Detach();
    std::lock_guard<std::mutex> lock(kept->mutex);
    kept->workers.push_back(std::move(worker));
}

std::size_t CDownloadRun::Stragglers() const {
    std::lock_guard<std::mutex> lock(m_slotMutex);
    return std::count_if(m_stragglers.begin(), m_stragglers.end(),
                         [](const auto& t) { return !t->HasEnded(); }) +
           std::count_if(m_stragglerWorkers.begin(), m_stragglerWorkers.end(),
                         [](const auto& w) { return !w->thread.HasEnded(); });
}

bool CDownloadRun::OnDownload() {
    if (m_hScheduler && !m_hScheduler->HasEnded())
        StopDownload();
    EndRun(); // releases the ended scheduler of the last run
    m_bDownloading = 1;
    m_movies.MarkForDownload(true);
    m_runMovies.clear();
    auto run = std::make_shared<Run>();
    {
        auto lock = m_movies.Lock();
        for (auto pos = m_movies.GetStartPosition(); pos;) {
            std::uint16_t key = 0;
            MoviePtr movie;
            m_movies.GetNextAssoc(pos, key, movie);
            run->names.Keep(movie);
            if (movie->m_nStatus.load() == Waiting) {
                m_runMovies.push_back(movie);
                run->queue.push_back({key, movie});
            }
        }
    }
    run->received = m_received;
    run->limiter = m_limiter;
    run->connections = m_connections;
    m_connections->SetNothingWaiting(false);
    run->transfer = m_transfer;
    run->outputFolder = m_outputFolder;
    run->pageRead = m_pageRead;
    run->timings = m_timings;
    std::erase_if(m_earlierRuns, [](const std::weak_ptr<Run>& earlier) {
        const auto r = earlier.lock();
        return !r || r->gate.IsSettled();
    });
    run->earlier = m_earlierRuns;
    m_run = run;
    try {
        m_hScheduler = std::make_unique<CRunThread>([this, run] { SchedulerThreadProc(run); });
    } catch (const std::system_error&) {
        // As when the scheduler cannot be created: the run stays set with its
        // records Waiting until the user stops it.
        m_hScheduler.reset();
    }
    return true;
}

void CDownloadRun::SetMaxWorkers(std::int32_t count) {
    m_nMaxWorkers = std::clamp<std::int32_t>(count, 1, kWorkerSlots);
    m_connections->SetMovies(m_nMaxWorkers.load());
    if (m_run)
        m_run->gate.Signal();
}

void CDownloadRun::StopDownload() {
    m_bDownloading = 0;
    if (m_run)
        m_run->gate.Close();
    m_movies.MarkForDownload(false);
    EndRun();
}

void CDownloadRun::EndRemovedMovies() {
    if (!m_run)
        return;
    std::unordered_set<const CYoutubeFile*> listed;
    {
        auto lock = m_movies.Lock();
        for (auto pos = m_movies.GetStartPosition(); pos;) {
            std::uint16_t key = 0;
            MoviePtr movie;
            m_movies.GetNextAssoc(pos, key, movie);
            listed.insert(movie.get());
        }
    }
    const std::shared_ptr<Run> run = m_run;
    for (const auto& entry : m_runMovies) {
        const MoviePtr movie = entry.lock();
        if (!movie || listed.count(movie.get()))
            continue;
        // Inside the gate, where workers take their movies: none takes this
        // one after the look, and the worker that has it is found. Counted
        // as ended from now on; its worker leaves it so.
        run->gate.Apply([&] {
            std::int32_t downloading = Downloading;
            if (!movie->m_nStatus.compare_exchange_strong(downloading, Cancelled))
                return;
            std::lock_guard<std::mutex> lock(m_slotMutex);
            for (auto& worker : m_hWorkers) {
                if (worker)
                    worker->control.Drop(movie.get());
            }
        });
    }
}

void CDownloadRun::EndRun() {
    if (m_run) {
        m_run->gate.Close();
        m_earlierRuns.push_back(m_run);
    }
    {
        std::lock_guard<std::mutex> lock(m_slotMutex);
        for (auto& worker : m_hWorkers) {
            if (worker)
                worker->control.Abort();
        }
    }
    // One deadline for every thread of the run together.
    const auto deadline = std::chrono::steady_clock::now() + m_timings.stopDeadline;
    // The scheduler first: once it has ended, nothing else fills a slot.
    if (m_hScheduler) {
        if (!m_hScheduler->WaitEndedUntil(deadline)) {
            std::lock_guard<std::mutex> lock(m_slotMutex);
            m_stragglers.push_back(std::move(m_hScheduler));
        }
        m_hScheduler.reset();
    }
    std::array<std::unique_ptr<Worker>, kWorkerSlots> workers;
    {
        std::lock_guard<std::mutex> lock(m_slotMutex);
        workers.swap(m_hWorkers);
        for (auto& worker : workers) {
            if (worker)
                worker->control.Abort(); // a worker the scheduler started meanwhile
        }
    }
    for (auto& worker : workers) {
        if (worker && !worker->thread.WaitEndedUntil(deadline)) {
            std::lock_guard<std::mutex> lock(m_slotMutex);
            m_stragglerWorkers.push_back(std::move(worker));
        }
    }
    // Leftovers from an earlier stop that have ended by now are released.
    std::lock_guard<std::mutex> lock(m_slotMutex);
    std::erase_if(m_stragglerWorkers, [](const auto& w) { return w->thread.HasEnded(); });
    std::erase_if(m_stragglers, [](const auto& t) { return t->HasEnded(); });
    m_run.reset();
}

CRunFigures CDownloadRun::Figures() const {
    CRunFigures f;
    f.nTotal = static_cast<int>(m_runMovies.size());
    f.received = ReceivedBytes();
    f.speedLimit = m_limiter->Rate();
    int place = 0;
    for (const auto& entry : m_runMovies) {
        ++place;
        const MoviePtr movie = entry.lock();
        if (!movie) {
            ++f.nPosition;
            f.percentDone += 100;
            continue;
        }
        const std::int32_t status = movie->m_nStatus.load();
        const std::uint64_t size = movie->GetSize();
        if (status == Waiting) {
            if (size > 0) {
                f.remaining += size;
                ++f.nRemainingKnown;
            }
            continue;
        }
        ++f.nPosition;
        if (status == Downloading) {
            ++f.nRunning;
            if (f.nFirstRunning == 0)
                f.nFirstRunning = place;
            f.nLastRunning = place;
            const std::int32_t percent = std::clamp(movie->m_nProgress.load(), 0, 100);
            f.percentDone += static_cast<std::uint64_t>(percent);
            if (size > 0) {
                f.remaining += size - size * static_cast<std::uint64_t>(percent) / 100;
                ++f.nRemainingKnown;
            }
            continue;
        }
        f.percentDone += 100;
        if (status == Failed)
            ++f.nFailed;
    }
    return f;
}

bool CDownloadRun::SchedulerEnded() const {
    return !m_hScheduler || m_hScheduler->HasEnded();
}

int CDownloadRun::HeldSlots() const {
    std::lock_guard<std::mutex> lock(m_slotMutex);
    return static_cast<int>(std::count_if(m_hWorkers.begin(), m_hWorkers.end(),
                                          [](const auto& worker) { return worker != nullptr; }));
}

int CDownloadRun::FindFreeSlot() const {
    const int max = m_nMaxWorkers.load();
    std::lock_guard<std::mutex> lock(m_slotMutex);
    const auto held = std::count_if(m_hWorkers.begin(), m_hWorkers.end(),
                                    [](const auto& worker) { return worker != nullptr; });
    if (held >= max)
        return -1;
    // Fewer than `max` held: one of the first `max` slots is empty.
    for (int i = 0; i < max; ++i) {
        if (!m_hWorkers[i])
            return i;
    }
    return -1;
}

bool CDownloadRun::ReapEndedWorkers() {
    bool held = false;
    std::unique_ptr<Worker> ended[kWorkerSlots];
    {
        // Every slot: after the number fell, workers run above it too.
        std::lock_guard<std::mutex> lock(m_slotMutex);
        for (int i = 0; i < kWorkerSlots; ++i) {
            if (!m_hWorkers[i])
                continue;
            held = true;
            if (m_hWorkers[i]->thread.HasEnded())
                ended[i] = std::move(m_hWorkers[i]);
        }
    }
    // Joined outside the lock; each has already returned from its body.
    return held;
}

bool CDownloadRun::AllWorkersEnded() {
    return !ReapEndedWorkers();
}

MoviePtr CDownloadRun::NextWaiting(Run& run) const {
    for (;;) {
        {
            auto lock = m_movies.Lock();
            for (; run.next < run.queue.size(); ++run.next) {
                const Run::Queued& queued = run.queue[run.next];
                MoviePtr movie = queued.movie.lock();
                MoviePtr listed;
                if (movie && movie->m_nStatus.load() == Waiting &&
                    m_movies.Lookup(queued.key, listed) && listed == movie)
                    return movie; // stays the place: taken only once started
            }
        }
        // The queue is used up. Records queued since the start (a project
        // saved during a run and loaded during this one) are found by one
        // walk, and make a queue of their own; each is started before
        // another walk, so this ends.
        std::vector<Run::Queued> more;
        {
            auto lock = m_movies.Lock();
            for (auto pos = m_movies.GetStartPosition(); pos;) {
                std::uint16_t key = 0;
                MoviePtr movie;
                m_movies.GetNextAssoc(pos, key, movie);
                if (movie->m_nStatus.load() == Waiting)
                    more.push_back({key, movie});
            }
        }
        if (more.empty())
            return nullptr;
        run.queue = std::move(more);
        run.next = 0;
    }
}

MoviePtr CDownloadRun::TakeNext(Run& run) const {
    // A record whose status changed meanwhile is passed by at the next look.
    for (MoviePtr movie = NextWaiting(run); movie; movie = NextWaiting(run)) {
        std::int32_t expected = Waiting;
        if (movie->m_nStatus.compare_exchange_strong(expected, Downloading)) {
            movie->m_nProgress = 0;
            // Until a look finds none waiting, each movie keeps to its share.
            run.connections->SetNothingWaiting(false);
            return movie;
        }
    }
    // From now on the connections of movies that end may join the others.
    run.connections->SetNothingWaiting(true);
    return nullptr;
}

int CDownloadRun::StartNext(const std::shared_ptr<Run>& run, int slot) {
    int result = -1;
    run->gate.Apply([&] {
        // Taken before anyone looks again, so no second worker can get it.
        const MoviePtr movie = TakeNext(*run);
        if (!movie) {
            result = 0;
            return;
        }
        try {
            auto worker = std::make_unique<Worker>(*this, run, movie);
            worker->control.SetMovie(movie.get());
            std::lock_guard<std::mutex> lock(m_slotMutex);
            m_hWorkers[slot] = std::move(worker);
            result = 1;
        } catch (const std::system_error&) {
            // No thread: the record waits for the next look.
            movie->m_nStatus = Waiting;
        }
    });
    return result;
}

void CDownloadRun::SchedulerThreadProc(const std::shared_ptr<Run>& run) {
    const CRunTimings& t = run->timings;
    {
        // Slots left by an earlier run (normally already released).
        std::lock_guard<std::mutex> lock(m_slotMutex);
        for (auto& worker : m_hWorkers) {
            if (worker && worker->thread.HasEnded())
                worker.reset();
        }
    }
    for (;;) {
        // Read before looking, so a worker ending meanwhile wakes the wait.
        const std::uint64_t seen = run->gate.Signals();
        if (run->gate.IsClosed())
            return;
        ReapEndedWorkers();
        bool queueEmpty = false;
        for (int slot = FindFreeSlot(); slot >= 0; slot = FindFreeSlot()) {
            // Looked for only once a slot is free: a movie removed while the
            // slots were busy is never started.
            const int started = StartNext(run, slot);
            if (started == 0) {
                queueEmpty = true;
                break;
            }
            if (started < 0)
                break; // retried after `recheck`
            if (run->gate.IsClosed())
                return;
        }
        if (queueEmpty && HeldSlots() == 0)
            break;
        if (run->gate.WaitSignal(seen, t.recheck))
            return;
    }
    if (run->gate.WaitClosed(t.finalPause))
        return;
    run->gate.Apply([&] { m_bDownloading = 0; });
}

void CDownloadRun::WorkerLoop(Run& run, MoviePtr movie, CTransferControl& control) {
    while (movie) {
        WorkerThreadProc(run, movie, control);
        // The worker goes on with the next movie itself: a new thread would
        // cost more than a small movie. It ends instead when fewer movies at
        // once are wanted now, or when the run is stopped (then it touches
        // nothing of this object, which may be gone).
        MoviePtr next;
        run.gate.Apply([&] {
            if (HeldSlots() <= m_nMaxWorkers.load())
                next = TakeNext(run);
            control.SetMovie(next.get());
        });
        movie = std::move(next);
    }
}

bool CDownloadRun::EarlierRunsSettled(Run& run) {
    const auto deadline = std::chrono::steady_clock::now() + run.timings.settleDeadline;
    for (const auto& entry : run.earlier) {
        const std::shared_ptr<Run> earlier = entry.lock();
        if (!earlier)
            continue;
        // Looked at in short steps, so a stop of this run ends the wait.
        while (!earlier->gate.WaitSettled(std::chrono::milliseconds(20))) {
            if (run.gate.IsClosed() || std::chrono::steady_clock::now() >= deadline)
                return false;
        }
    }
    return true;
}

void CDownloadRun::WorkerThreadProc(Run& run, const MoviePtr& moviePtr, CTransferControl& control) {
    CYoutubeFile& movie = *moviePtr;
    // Downloading and 0 % were set when the scheduler took the record.
    // A worker of a stopped run may still be letting its file go.
    if (!EarlierRunsSettled(run)) {
        control.Apply([&] {
            if (!control.Dropped())
                movie.m_nStatus = Failed;
        });
        return;
    }
    const std::wstring folder = run.outputFolder ? run.outputFolder() : std::wstring();
    // Looked at outside the gate (it may take long and changes nothing), then
    // created through it, so a worker that outlived a stop creates nothing.
    if (run.transfer && !run.transfer->FolderExists(folder) &&
        !control.Write([&] { run.transfer->CreateOutputFolder(folder); }))
        return;
    std::wstring path;
    const CreateNewFile create = [&run](const std::wstring& name) {
        return run.transfer ? run.transfer->CreateOutputFile(name) : FileCreation::Failed;
    };
    // The name is chosen and its file made outside the gate's lock (a slow
    // disk or share must not hold up a Stop), then stored in the record
    // through the gate.
    std::wstring title, kept;
    if (!control.Apply([&] {
            title = movie.m_strTitle;
            kept = movie.m_strFilePath;
        }) ||
        !control.Write([&] { path = run.names.Claim(moviePtr, folder, title, kept, create); }))
        return;
    if (!control.Apply([&] {
            if (!path.empty())
                run.names.Take(moviePtr, folder, path);
        })) {
        // Stopped while the file was being made: the record never learnt of
        // it, so a file made anew just now, still empty, is nobody's.
        if (!path.empty() && path != kept && run.transfer)
            run.transfer->DropEmptyOutputFile(path);
        return;
    }
    const int result =
        path.empty() ? TransferFailed : DownloadWithFreshAddresses(run, movie, control);
    bool failed = false;
    control.Apply([&] {
        if (control.Dropped())
            return; // left as the removal set it
        if (result == TransferDone) {
            movie.m_nStatus = Completed;
            movie.m_bChecked = 0;
            return;
        }
        movie.m_nStatus = Failed;
        failed = true;
    });
    if (path.empty() || !run.transfer)
        return;
    if (control.Dropped()) {
        // A movie removed from the list cannot come back to continue its
        // bytes; a file that was complete before this run is the user's video.
        if (movie.m_nPrevStatus != Completed)
            control.Write([&] { run.transfer->DeleteOutputFile(path); });
        return;
    }
    // The bytes on disk stay for a later run to continue; only a file that
    // holds nothing goes, and with it the movie's claim to the name.
    bool dropped = false;
    if (failed && control.Write([&] { dropped = run.transfer->DropEmptyOutputFile(path); }) &&
        dropped)
        control.Apply([&] { run.names.Release(moviePtr); });
}

int CDownloadRun::DownloadWithFreshAddresses(Run& run, CYoutubeFile& movie,
                                             CTransferControl& control) {
    if (!run.transfer)
        return TransferFailed;
    control.SetContinueFile(false);
    control.SetWorkFile({}, nullptr);
    int result = run.transfer->DownloadVideo(movie, control);
    for (int fresh = 0; result == TransferExpired && fresh < kFreshAddresses; ++fresh) {
        if (!run.pageRead || control.Stopped() || control.Dropped())
            break;
        std::wstring url;
        try {
            url = run.pageRead(movie.m_strUrl, control);
        } catch (const std::exception&) {
            // A watch page that cannot be read fails the movie, as the refused
            // address alone would have.
            break;
        }
        if (url.empty() || !control.Apply([&] { movie.SetVideoUrl(std::move(url)); }))
            break;
        // The file holds what the refused address delivered: the fresh one
        // continues it, if the site sends the rest of the same body.
        control.SetContinueFile(true);
        result = run.transfer->DownloadVideo(movie, control);
    }
    control.SetContinueFile(false);
    control.EndMovie();
    return result;
}
