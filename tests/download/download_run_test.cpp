// The scheduler, the workers and Stop with a fake transfer: ordering, one
// record per worker, the slot rules, and that nothing of a stopped run moves
// afterwards. Runs natively under ThreadSanitizer as well.
#include "download/download_run.h"
#include "fake_transfer.h"
#include "platform/archive.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "support/poll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;

class TitleReader : public IWatchPageReader {
public:
    std::wstring GetVideoUrl(const std::wstring& url, std::wstring& title) override {
        title = url;
        return L"http://127.0.0.1/get_video?video_id=" + url;
    }
};

using tb::test::WaitUntil;

class DownloadRunTest : public ::testing::Test {
protected:
    DownloadRunTest() {
        run.SetTransfer(transfer);
        run.SetOutputFolder([] { return std::wstring(L"C:\\Out"); });
        run.SetTimings({2ms, 5ms, 10s});
    }
    MoviePtr Add(const std::wstring& title, bool checked = true) {
        MoviePtr movie = movies.AddMovie(title);
        movie->m_bChecked = checked ? 1 : 0;
        return movie;
    }
    // True when the run has ended by itself.
    bool RunEnds() {
        return WaitUntil([&] { return flag.load() == 0; }) &&
               WaitUntil([&] { return run.SchedulerEnded(); });
    }
    void ExpectNothingOfTheRunAlive() {
        EXPECT_TRUE(run.SchedulerEnded());
        EXPECT_EQ(transfer->Active(), 0);
        EXPECT_EQ(run.Stragglers(), 0u);
    }

    TitleReader reader;
    CYoutubeFileList movies{&reader};
    std::atomic<std::int32_t> flag{0};
    std::shared_ptr<FakeTransfer> transfer = std::make_shared<FakeTransfer>();
    CDownloadRun run{movies, flag};
};

std::vector<std::wstring> TitlesInOrder(const CYoutubeFileList& movies, std::int32_t status) {
    std::vector<std::wstring> titles;
    auto lock = movies.Lock();
    for (auto pos = movies.GetStartPosition(); pos;) {
        std::uint16_t key;
        MoviePtr movie;
        movies.GetNextAssoc(pos, key, movie);
        if (movie->m_nStatus == status)
            titles.push_back(movie->m_strTitle);
    }
    return titles;
}

TEST_F(DownloadRunTest, CheckedMoviesOneAfterTheOtherInEnumerationOrder) {
    // Keys 0..19 land in two buckets, so enumeration order differs from insertion order.
    for (int i = 0; i < 20; ++i)
        Add(L"m" + std::to_wstring(i), i % 3 != 0);
    const auto expected = TitlesInOrder(movies, Ready);
    std::vector<std::wstring> checked;
    for (const auto& t : expected) {
        if (std::stoi(t.substr(1)) % 3 != 0)
            checked.push_back(t);
    }
    run.OnDownload();
    EXPECT_EQ(flag.load(), 1);
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(transfer->Started(), checked);
    EXPECT_EQ(transfer->maxActive, 1);
    EXPECT_EQ(TitlesInOrder(movies, Completed), checked);
    MoviePtr movie;
    ASSERT_TRUE(movies.Lookup(1, movie));
    EXPECT_EQ(movie->m_bChecked.load(), 0);
    EXPECT_EQ(movie->m_nProgress.load(), 100);
    EXPECT_EQ(movie->m_strFolder, L"C:\\Out");
    EXPECT_EQ(movie->m_strFilePath, L"C:\\Out\\m1.flv");
}

// A failure keeps the bytes received for a later run; only a file that got
// none goes, and with it the movie's claim to the name.
TEST_F(DownloadRunTest, FailureKeepsTheBytesAndTheCheckMark) {
    MoviePtr bad = Add(L"bad");
    MoviePtr good = Add(L"good");
    MoviePtr none = Add(L"none");
    transfer->failTitles = {L"bad"};
    transfer->refuseFrom[none->GetVideoUrl()] = 0; // fails before its first block
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(bad->m_nStatus.load(), Failed);
    EXPECT_EQ(bad->m_bChecked.load(), 1);
    EXPECT_EQ(transfer->Files().at(L"C:\\Out\\bad.flv"), "abcd");
    EXPECT_EQ(none->m_nStatus.load(), Failed);
    EXPECT_EQ(transfer->deleted, std::vector<std::wstring>{L"C:\\Out\\none.flv"});
    EXPECT_TRUE(none->m_strFilePath.empty());
    EXPECT_EQ(good->m_nStatus.load(), Completed);
    EXPECT_EQ(transfer->Files().count(L"C:\\Out\\good.flv"), 1u);
}

TEST_F(DownloadRunTest, WaitingRecordsRunWhateverTheirCheckMarkAndOrphanDownloadingNever) {
    MoviePtr waiting = Add(L"waiting", false);
    waiting->m_nStatus = Waiting; // as loaded from a project saved during a run
    MoviePtr orphan = Add(L"orphan", false);
    orphan->m_nStatus = Downloading; // likewise: shown as downloading, but no worker has it
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(waiting->m_nStatus.load(), Completed);
    EXPECT_EQ(orphan->m_nStatus.load(), Downloading);
    for (const auto& t : transfer->Started())
        EXPECT_NE(t, L"orphan");
}

TEST_F(DownloadRunTest, SeveralAtOnceStartEachRecordOnce) {
    run.SetTimings({1ms, 0ms, 10s});
    run.SetMaxWorkers(4);
    for (int i = 0; i < 30; ++i)
        Add(L"m" + std::to_wstring(i));
    transfer->blockTime = 2ms;
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(transfer->Started().size(), 30u);
    EXPECT_FALSE(transfer->sameRecordTwice);
    EXPECT_LE(transfer->maxActive, 4);
    EXPECT_EQ(TitlesInOrder(movies, Completed).size(), 30u);
    EXPECT_EQ(run.HeldSlots(), 0);
}

// With every transfer held, the run shows exactly which records it started:
// N of them, the first N in enumeration order; each one released lets the
// next one in that order start in its place.
TEST_F(DownloadRunTest, NAtOnceStartInEnumerationOrderAndNeverMore) {
    for (const int n : {1, 3, 16}) {
        SCOPED_TRACE(n);
        movies.RemoveAll();
        for (int i = 0; i < 20; ++i)
            transfer->Hold(Add(L"n" + std::to_wstring(n) + L"m" + std::to_wstring(i))->m_strTitle);
        const auto order = TitlesInOrder(movies, Ready);
        const std::size_t at = static_cast<std::size_t>(n);
        auto startedSet = [&] {
            auto started = transfer->Started();
            std::sort(started.begin(), started.end());
            return started;
        };
        auto firstOf = [&](std::size_t count) {
            std::vector<std::wstring> first(order.begin(), order.begin() + count);
            std::sort(first.begin(), first.end());
            return first;
        };
        transfer->started.clear();
        transfer->maxActive = 0;
        run.SetMaxWorkers(n);
        run.OnDownload();
        ASSERT_TRUE(WaitUntil([&] { return transfer->Active() == n; }));
        EXPECT_EQ(startedSet(), firstOf(at));
        for (std::size_t k = 0; k + at < order.size(); ++k) {
            transfer->Release(order[k]);
            ASSERT_TRUE(WaitUntil([&] { return transfer->Started().size() == at + k + 1; }));
            EXPECT_EQ(startedSet(), firstOf(at + k + 1));
        }
        for (const auto& title : order)
            transfer->Release(title);
        ASSERT_TRUE(RunEnds());
        EXPECT_EQ(transfer->maxActive, n);
        EXPECT_EQ(TitlesInOrder(movies, Completed).size(), 20u);
    }
}

TEST_F(DownloadRunTest, TheNumberAtOnceChangesDuringTheRun) {
    for (int i = 0; i < 10; ++i)
        transfer->Hold(Add(L"m" + std::to_wstring(i))->m_strTitle);
    const auto order = TitlesInOrder(movies, Ready);
    run.OnDownload();
    ASSERT_TRUE(WaitUntil([&] { return transfer->Active() == 1; }));
    // Larger: more start at once, without waiting for the running one.
    run.SetMaxWorkers(4);
    ASSERT_TRUE(WaitUntil([&] { return transfer->Active() == 4; }));
    // Smaller: the four run on; the first two ending (the lowest slots, now
    // empty below the new number) start nothing while two still run.
    run.SetMaxWorkers(2);
    transfer->Release(order[0]);
    transfer->Release(order[1]);
    ASSERT_TRUE(WaitUntil([&] { return run.HeldSlots() == 2 && transfer->Active() == 2; }));
    EXPECT_EQ(transfer->Started().size(), 4u);
    // One more ends: now fewer run than two, so the next one starts.
    transfer->Release(order[2]);
    ASSERT_TRUE(WaitUntil([&] { return transfer->Started().size() == 5u; }));
    EXPECT_EQ(transfer->Started().back(), order[4]);
    EXPECT_EQ(transfer->Active(), 2);
    EXPECT_EQ(run.HeldSlots(), 2);
    for (const auto& title : order)
        transfer->Release(title);
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(transfer->maxActive, 4);
}

TEST_F(DownloadRunTest, StopWithSeveralRunningCancelsEachAndKeepsEachFile) {
    run.SetMaxWorkers(4);
    transfer->blocks = 100;
    std::vector<MoviePtr> all;
    for (int i = 0; i < 6; ++i) {
        all.push_back(Add(L"m" + std::to_wstring(i)));
        transfer->Hold(all.back()->m_strTitle);
    }
    run.OnDownload();
    ASSERT_TRUE(
        WaitUntil([&] { return transfer->Active() == 4 && transfer->Files().size() == 4; }));
    run.StopDownload();
    ExpectNothingOfTheRunAlive();
    EXPECT_EQ(run.HeldSlots(), 0);
    int cancelled = 0;
    for (const auto& movie : all) {
        if (movie->m_nStatus.load() == Cancelled) {
            ++cancelled;
            EXPECT_EQ(transfer->Files().count(movie->m_strFilePath), 1u);
        } else {
            EXPECT_EQ(movie->m_nStatus.load(), Ready); // the two still waiting
        }
    }
    EXPECT_EQ(cancelled, 4);
    EXPECT_TRUE(transfer->deleted.empty());
}

// Movies whose titles give one file name get files of their own, whether they
// run at once or one after the other; a movie downloaded again keeps its own
// file, and a failed one keeps its file (its bytes are continued later).
TEST_F(DownloadRunTest, TwoMoviesNeverWriteOneFile) {
    for (const int n : {1, 3}) {
        SCOPED_TRACE(n);
        movies.RemoveAll();
        run.SetMaxWorkers(n);
        MoviePtr third = Add(L"SAME");
        MoviePtr second = Add(L"Same");
        MoviePtr first = Add(L"same"); // enumerated first; the names differ in case only
        run.OnDownload();
        ASSERT_TRUE(RunEnds());
        std::set<std::wstring> paths{first->m_strFilePath, second->m_strFilePath,
                                     third->m_strFilePath};
        EXPECT_EQ(paths.size(), 3u);
        EXPECT_EQ(transfer->Files().count(first->m_strFilePath), 1u);
        if (n == 1) {
            EXPECT_EQ(first->m_strFilePath, L"C:\\Out\\same.flv");
            EXPECT_EQ(second->m_strFilePath, L"C:\\Out\\Same (2).flv");
            EXPECT_EQ(third->m_strFilePath, L"C:\\Out\\SAME (3).flv");
        }
        // One again: its own file, whatever is free.
        const std::wstring own = second->m_strFilePath;
        second->m_bChecked = 1;
        run.OnDownload();
        ASSERT_TRUE(RunEnds());
        EXPECT_EQ(second->m_strFilePath, own);
        EXPECT_EQ(second->m_nStatus.load(), Completed);
    }
    movies.RemoveAll();
    transfer->failTitles = {L"x"};
    MoviePtr failed = Add(L"x");
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    transfer->failTitles.clear();
    failed->m_bChecked = 0;
    MoviePtr next = Add(L"x");
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(next->m_strFilePath, L"C:\\Out\\x (2).flv");
    // A name the file system already has (another spelling of one file, a
    // file put there beforehand) is passed by as well.
    transfer->sameFile.insert({L"C:\\Out\\x (2).flv", L"C:\\Out\\X (3).flv"});
    MoviePtr third = Add(L"X");
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(third->m_strFilePath, L"C:\\Out\\X (4).flv");
}

TEST_F(DownloadRunTest, AStoppedMoviesPartialFileIsNotTakenByAnother) {
    transfer->blocks = 100;
    MoviePtr stopped = Add(L"t");
    transfer->Hold(L"t");
    run.OnDownload();
    ASSERT_TRUE(WaitUntil([&] { return transfer->Files().count(L"C:\\Out\\t.flv") == 1; }));
    run.StopDownload();
    ASSERT_EQ(stopped->m_nStatus.load(), Cancelled);
    transfer->Release(L"t");
    transfer->blocks = 2;
    // Another movie of the same title first, then the stopped one queued
    // again (its partial file is what it continues).
    stopped->m_bChecked = 0;
    MoviePtr other = Add(L"t");
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(other->m_strFilePath, L"C:\\Out\\t (2).flv");
    stopped->m_bChecked = 1;
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(stopped->m_strFilePath, L"C:\\Out\\t.flv");
}

TEST_F(DownloadRunTest, StopCancelsTheTransferRestoresTheQueueAndLeavesThePartialFile) {
    // Within a bucket the newest entry comes first.
    MoviePtr second = Add(L"second");
    MoviePtr first = Add(L"first");
    second->m_nStatus = Failed; // its status before the run
    transfer->blocks = 100;
    transfer->Hold(L"first");
    run.OnDownload();
    // Started, with its (partial) file created.
    ASSERT_TRUE(WaitUntil([&] { return transfer->Files().count(L"C:\\Out\\first.flv") == 1; }));
    ASSERT_EQ(first->m_nStatus.load(), Downloading);
    ASSERT_EQ(second->m_nStatus.load(), Waiting);
    run.StopDownload();
    EXPECT_EQ(flag.load(), 0);
    ExpectNothingOfTheRunAlive();
    EXPECT_EQ(first->m_nStatus.load(), Cancelled);
    EXPECT_EQ(second->m_nStatus.load(), Failed);
    EXPECT_TRUE(transfer->deleted.empty());
    EXPECT_EQ(transfer->Files().count(L"C:\\Out\\first.flv"), 1u);
    // A new run starts afresh, with the slots of the stopped one emptied.
    transfer->Release(L"first");
    transfer->blocks = 2;
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(first->m_nStatus.load(), Completed);
    EXPECT_EQ(second->m_nStatus.load(), Completed);
}

TEST_F(DownloadRunTest, AWorkerThatOutlivesAStopChangesNothingAndANewRunStartsBesideIt) {
    // The output folder is missing and answers slowly (an unreachable network
    // folder): the worker is still looking at it when the stop's deadline ends.
    run.SetTimings({2ms, 5ms, 50ms});
    MoviePtr movie = Add(L"late");
    transfer->HoldFolder(true);
    EXPECT_TRUE(run.OnDownload());
    ASSERT_TRUE(transfer->WaitFolderLooks(1));
    run.StopDownload();
    EXPECT_GE(run.Stragglers(), 1u); // the scheduler too, on a busy machine
    EXPECT_EQ(movie->m_nStatus.load(), Cancelled);
    // A second run starts at once beside the old worker.
    movie->m_bChecked = 1;
    EXPECT_TRUE(run.OnDownload());
    EXPECT_EQ(flag.load(), 1);
    ASSERT_TRUE(transfer->WaitFolderLooks(2));
    // The folder answers; the old worker goes without creating the folder,
    // naming or opening a file or touching its record, and the new run
    // creates the folder once and downloads.
    transfer->HoldFolder(false);
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(movie->m_nStatus.load(), Completed);
    EXPECT_EQ(transfer->Started(), std::vector<std::wstring>{L"late"});
    EXPECT_EQ(transfer->CreatedFolders(), std::vector<std::wstring>{L"C:\\Out"});
    EXPECT_TRUE(WaitUntil([&] { return run.Stragglers() == 0; }));
    EXPECT_EQ(transfer->folderLooks, 2);
}

// Sixteen movies at once, each on a server that stalls after its headers (a
// read that no abort ends): the stop waits one deadline for all of them, not
// one each; a new run starts at once and downloads the same movies into the
// same files, and the stalled reads, arriving late, write nothing into them.
TEST_F(DownloadRunTest, AStopOfStalledTransfersWaitsOneDeadlineAndTheLateReadsWriteNothing) {
    run.SetTimings({2ms, 5ms, 2s}); // waited for each, sixteen would take 32 s
    run.SetMaxWorkers(CDownloadRun::kWorkerSlots);
    std::vector<MoviePtr> all;
    for (int i = 0; i < CDownloadRun::kWorkerSlots; ++i) {
        all.push_back(Add(L"m" + std::to_wstring(i)));
        transfer->Stall(all.back()->m_strTitle);
    }
    run.OnDownload();
    ASSERT_TRUE(transfer->WaitStalled(CDownloadRun::kWorkerSlots));
    std::atomic<bool> stopped{false};
    std::thread stop([&] {
        run.StopDownload();
        stopped = true;
    });
    const bool answered = WaitUntil([&] { return stopped.load(); }, 15s);
    stop.join();
    EXPECT_TRUE(answered);
    EXPECT_GE(run.Stragglers(), std::size_t(CDownloadRun::kWorkerSlots));
    for (const MoviePtr& movie : all) {
        EXPECT_EQ(movie->m_nStatus.load(), Cancelled);
        movie->m_bChecked = 1;
    }
    // At once, while every old read still stalls.
    ASSERT_TRUE(run.OnDownload());
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(transfer->LateBlocks(), 0);
    transfer->Unstall();
    EXPECT_TRUE(WaitUntil([&] { return run.Stragglers() == 0; }));
    EXPECT_EQ(transfer->LateBlocks(), CDownloadRun::kWorkerSlots);
    for (const MoviePtr& movie : all) {
        EXPECT_EQ(movie->m_nStatus.load(), Completed);
        EXPECT_EQ(transfer->Files().at(movie->m_strFilePath), FakeTransfer::Body(4));
    }
    EXPECT_TRUE(transfer->deleted.empty());
}

// A write that the disk holds (the first write of a far part fills the gap
// before it, seconds on some disks) does not hold the stop: the window gets
// the gate closed while the write goes on. A new run touches the movie's file
// only once that write has ended.
TEST_F(DownloadRunTest, AStopDoesNotWaitForAWriteInProgress) {
    run.SetTimings({2ms, 5ms, 50ms});
    MoviePtr movie = Add(L"slow disk");
    transfer->HoldWrites(true); // for up to 30 s
    run.OnDownload();
    ASSERT_TRUE(transfer->WaitWritesHeld(1));
    std::atomic<bool> stopped{false};
    std::thread stop([&] {
        run.StopDownload();
        stopped = true;
    });
    const bool answered = WaitUntil([&] { return stopped.load(); }, 10s);
    EXPECT_TRUE(answered);
    EXPECT_EQ(movie->m_nStatus.load(), Cancelled);
    movie->m_bChecked = 1;
    if (answered) {
        EXPECT_TRUE(run.OnDownload());
    }
    transfer->HoldWrites(false);
    stop.join();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(movie->m_nStatus.load(), Completed);
    EXPECT_EQ(transfer->Files().at(movie->m_strFilePath), FakeTransfer::Body(4));
    EXPECT_TRUE(WaitUntil([&] { return run.Stragglers() == 0; }));
}

// The same while the output file is being made (a slow share): the file the
// late worker made is nobody's, so it goes, and the record never names it.
TEST_F(DownloadRunTest, AStopDoesNotWaitForAnOutputFileBeingMade) {
    run.SetTimings({2ms, 5ms, 50ms});
    MoviePtr movie = Add(L"slow share");
    transfer->HoldCreates(true); // for up to 30 s
    run.OnDownload();
    ASSERT_TRUE(transfer->WaitCreatesHeld(1));
    std::atomic<bool> stopped{false};
    std::thread stop([&] {
        run.StopDownload();
        stopped = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return stopped.load(); }, 10s));
    EXPECT_EQ(movie->m_nStatus.load(), Cancelled);
    transfer->HoldCreates(false);
    stop.join();
    EXPECT_TRUE(WaitUntil([&] { return run.Stragglers() == 0; }));
    EXPECT_TRUE(movie->m_strFilePath.empty());
    EXPECT_TRUE(transfer->Files().empty());
}

// The program ends (its run object goes) while a worker is stuck in a call
// that nothing interrupts: the end is not held up, and the worker, left to
// itself, later ends without touching anything and lets its record go.
TEST_F(DownloadRunTest, AWorkerStuckPastEveryDeadlineDoesNotHoldUpTheEnd) {
    auto ending = std::make_unique<CDownloadRun>(movies, flag);
    ending->SetTransfer(transfer);
    ending->SetOutputFolder([] { return std::wstring(L"C:\\Out"); });
    ending->SetTimings({2ms, 5ms, 50ms});
    MoviePtr movie = Add(L"stuck");
    transfer->HoldFolder(true); // for up to 30 s
    ASSERT_TRUE(ending->OnDownload());
    ASSERT_TRUE(transfer->WaitFolderLooks(1));
    std::atomic<bool> gone{false};
    std::thread closing([&] {
        ending.reset();
        gone = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return gone.load(); }, 5s));
    EXPECT_GE(movie.use_count(), 3); // the list, this test and the stuck worker
    transfer->HoldFolder(false);
    closing.join();
    EXPECT_TRUE(WaitUntil([&] { return movie.use_count() == 2; }));
    EXPECT_TRUE(transfer->CreatedFolders().empty());
    EXPECT_TRUE(transfer->Started().empty());
}

TEST_F(DownloadRunTest, DeletingTheDownloadingMovieAndEmptyingTheListAreSafe) {
    Add(L"next");
    MoviePtr movie = Add(L"gone"); // newest: enumerated first
    transfer->Hold(L"gone");
    run.OnDownload();
    ASSERT_TRUE(WaitUntil([&] { return transfer->Active() == 1; }));
    std::weak_ptr<CYoutubeFile> watch = movie;
    movies.RemoveByUrl(L"gone");
    movie.reset();
    EXPECT_FALSE(watch.expired()); // the worker still holds it
    movies.RemoveAll();            // New or Open
    transfer->Release(L"gone");
    ASSERT_TRUE(RunEnds());
    // The record goes when the worker lets go of it, which may be a moment
    // after the run's end was seen.
    EXPECT_TRUE(WaitUntil([&] { return watch.expired(); }));
    // The list was emptied before "next" could start.
    EXPECT_EQ(transfer->Started(), std::vector<std::wstring>{L"gone"});
}

// Stops, restarts, deletes and adds at random moments while runs go on; the
// sanitizers watch the threads, the checks watch the end of each stop.
// A downloading movie removed from the list: its transfer ends at once
// (nothing releases it here), the run counts it as ended, its partial file
// goes (nothing can bring the movie back to continue it), and its worker goes
// on with the next movie.
TEST_F(DownloadRunTest, RemovingTheDownloadingMovieEndsItsTransferAndItsFile) {
    transfer->blocks = 100;
    MoviePtr next = Add(L"next");
    MoviePtr gone = Add(L"gone"); // newest: enumerated first
    transfer->Hold(L"gone");
    // Held too, so the figures below are read while "next" waits in its
    // first block and not at whatever moment its transfer has reached.
    transfer->Hold(L"next");
    run.OnDownload();
    ASSERT_TRUE(WaitUntil([&] { return transfer->Files().count(gone->m_strFilePath) == 1; }));
    const std::wstring file = gone->m_strFilePath;
    EXPECT_EQ(run.Figures().nRunning, 1);
    movies.RemoveByUrl(L"gone");
    run.EndRemovedMovies();
    ASSERT_TRUE(WaitUntil([&] { return transfer->Started().size() == 2 && run.Figures().nRunning == 1; }));
    const CRunFigures f = run.Figures();
    EXPECT_EQ(f.nFirstRunning, 2); // only "next"; the removed movie counts as ended
    EXPECT_EQ(f.nFailed, 0);
    EXPECT_GE(f.percentDone, 100u); // the removed movie's 100 and what "next" has
    EXPECT_LT(f.percentDone, 200u);
    transfer->Release(L"next");
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(next->m_nStatus.load(), Completed);
    EXPECT_EQ(transfer->Started(), (std::vector<std::wstring>{L"gone", L"next"}));
    EXPECT_EQ(transfer->Files().count(file), 0u);
    EXPECT_EQ(transfer->deleted, std::vector<std::wstring>{file});
    EXPECT_EQ(gone->m_nStatus.load(), Cancelled);
}

// A completed movie downloaded again and removed from the list meanwhile:
// its file was the user's whole video before this run, and stays.
TEST_F(DownloadRunTest, RemovingACompletedMovieDownloadedAgainKeepsItsFile) {
    transfer->blocks = 100;
    MoviePtr done = Add(L"done");
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    ASSERT_EQ(done->m_nStatus.load(), Completed);
    const std::wstring file = done->m_strFilePath;
    done->m_bChecked = 1;
    transfer->Hold(L"done");
    run.OnDownload();
    ASSERT_TRUE(WaitUntil([&] { return run.Figures().nRunning == 1; }));
    movies.RemoveByUrl(L"done");
    run.EndRemovedMovies();
    ASSERT_TRUE(RunEnds());
    EXPECT_TRUE(transfer->deleted.empty());
    EXPECT_EQ(transfer->Files().count(file), 1u);
}

TEST_F(DownloadRunTest, RandomStopsAndChangesDuringRuns) {
    std::mt19937 rng(12345);
    transfer->blocks = 3;
    for (int i = 0; i < 12; ++i)
        Add(L"m" + std::to_wstring(i));
    for (int round = 0; round < 40; ++round) {
        {
            auto lock = movies.Lock();
            for (auto pos = movies.GetStartPosition(); pos;) {
                std::uint16_t key;
                MoviePtr m;
                movies.GetNextAssoc(pos, key, m);
                m->m_bChecked = 1;
            }
        }
        run.SetMaxWorkers(1 + static_cast<int>(rng() % 4));
        run.OnDownload();
        // On a busy machine forty quick rounds could all stop before any
        // transfer starts; the first round waits for one, so the check of
        // at-once bound below always has a run to speak of.
        if (round == 0) {
            ASSERT_TRUE(WaitUntil([&] { return !transfer->Started().empty(); }));
        }
        const int steps = static_cast<int>(rng() % 6);
        for (int s = 0; s < steps; ++s) {
            std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 4));
            switch (rng() % 3) {
            case 0:
                movies.RemoveByUrl(L"m" + std::to_wstring(rng() % 12));
                break;
            case 1:
                if (movies.GetCount() < 12)
                    movies.AddMovie(L"m" + std::to_wstring(rng() % 12))->m_bChecked = 1;
                break;
            default:
                if (rng() % 4 == 0)
                    movies.RemoveAll();
                break;
            }
        }
        run.StopDownload();
        ExpectNothingOfTheRunAlive();
        EXPECT_EQ(flag.load(), 0);
        EXPECT_FALSE(transfer->sameRecordTwice);
        // Every record was checked when queued: none is left queued or running.
        EXPECT_TRUE(TitlesInOrder(movies, Waiting).empty());
        EXPECT_TRUE(TitlesInOrder(movies, Downloading).empty());
    }
    EXPECT_LE(transfer->maxActive, 4);
}

} // namespace

namespace {

TEST_F(DownloadRunTest, FiguresFollowTheQueuedMoviesAndTheBytesReceived) {
    // Enumeration order is newest first: a, b, c.
    MoviePtr c = Add(L"c");
    MoviePtr b = Add(L"b");
    MoviePtr a = Add(L"a");
    Add(L"unchecked", false)->m_dwSize = 999;
    c->m_dwSize = 1000; // known from an earlier download
    transfer->failTitles = {L"a"};
    transfer->Hold(L"b");
    const std::uint64_t before = run.ReceivedBytes();
    run.OnDownload();
    ASSERT_TRUE(WaitUntil([&] { return b->m_nStatus.load() == Downloading && b->m_dwSize == 4; }));
    CRunFigures f = run.Figures();
    EXPECT_EQ(f.nTotal, 3);
    EXPECT_EQ(f.nPosition, 2);
    EXPECT_EQ(f.nFailed, 1);
    EXPECT_EQ(f.percentDone, 100u);
    EXPECT_EQ(f.remaining, 4u + 1000u);
    EXPECT_EQ(f.nRemainingKnown, 2);
    EXPECT_EQ(f.received - before, 4u); // the failed movie's blocks

    // A waiting movie removed from the list will not come: it counts as done.
    // (The scheduler may be looking at it for a moment as it goes.)
    std::weak_ptr<CYoutubeFile> removed = c;
    c.reset();
    movies.RemoveByUrl(L"c");
    ASSERT_TRUE(WaitUntil([&] { return removed.expired(); }));
    f = run.Figures();
    EXPECT_EQ(f.nPosition, 3);
    EXPECT_EQ(f.percentDone, 200u);
    EXPECT_EQ(f.remaining, 4u);

    transfer->Release(L"b");
    ASSERT_TRUE(RunEnds());
    f = run.Figures();
    EXPECT_EQ(f.nPosition, 3);
    EXPECT_EQ(f.percentDone, 300u);
    EXPECT_EQ(f.remaining, 0u);
    EXPECT_EQ(f.nRemainingKnown, 0);
    EXPECT_EQ(f.received - before, 8u); // a and b; c never came
}

// An early long movie still runs while the ones after it have ended: the
// figures name the places of the first and the last movie running.
TEST_F(DownloadRunTest, FiguresNameTheFirstAndTheLastMovieRunning) {
    run.SetMaxWorkers(2);
    for (int i = 0; i < 5; ++i)
        Add(L"m" + std::to_wstring(i));
    const auto order = TitlesInOrder(movies, Ready);
    transfer->Hold(order[0]);
    transfer->Hold(order[4]);
    run.OnDownload();
    ASSERT_TRUE(
        WaitUntil([&] { return transfer->Started().size() == 5 && transfer->Active() == 2; }));
    const CRunFigures f = run.Figures();
    EXPECT_EQ(f.nPosition, 5);
    EXPECT_EQ(f.nRunning, 2);
    EXPECT_EQ(f.nFirstRunning, 1);
    EXPECT_EQ(f.nLastRunning, 5);
    transfer->Release(order[0]);
    transfer->Release(order[4]);
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(run.Figures().nLastRunning, 0);
}

} // namespace

// ---- Fresh video addresses when the site refuses the one a movie has ----

namespace {

// The watch pages of the fake site: every read of a movie's page hands out
// its next address, "<watch>#fresh<n>", unless the test gives its own read.
class FreshAddressTest : public DownloadRunTest {
protected:
    FreshAddressTest() {
        transfer->blocks = 8;
        run.SetPageRead([this](const std::wstring& watch, CTransferControl& control) {
            const int n = ++pageReads;
            return read ? read(watch, control, n) : Fresh(watch, n);
        });
    }
    static std::wstring Fresh(const std::wstring& watch, int n) {
        return watch + L"#fresh" + std::to_wstring(n);
    }
    static std::vector<std::uint8_t> Saved(const CYoutubeFileList& list) {
        CMemFile file;
        CArchive ar(file, CArchive::store);
        const_cast<CYoutubeFileList&>(list).Serialize(ar);
        ar.Close();
        return file.Data();
    }
    static std::wstring SavedVideoUrl(const std::vector<std::uint8_t>& bytes) {
        CYoutubeFileList loaded;
        CMemFile file(bytes);
        CArchive ar(file, CArchive::load);
        loaded.Serialize(ar);
        MoviePtr movie;
        return loaded.Lookup(0, movie) ? movie->m_strVideoUrl : L"(none)";
    }

    std::atomic<int> pageReads{0};
    std::function<std::wstring(const std::wstring&, CTransferControl&, int)> read;
};

// Refused at once (a movie added in the morning, downloaded at night) or
// after some blocks (the token ran out mid-download): one page read, the new
// address in the record and in a project saved afterwards, and the file
// continued from its blocks to the whole body. The project is saved over and
// over meanwhile, as a save during a run does, while the address changes.
TEST_F(FreshAddressTest, ARefusedAddressIsReadAfreshAndTheFileContinuesToTheWholeBody) {
    for (const int refusedAt : {0, 3}) {
        SCOPED_TRACE(refusedAt);
        movies.RemoveAll();
        pageReads = 0;
        transfer->asked.clear();
        MoviePtr movie = Add(L"m" + std::to_wstring(refusedAt));
        const std::wstring first = movie->GetVideoUrl();
        transfer->RefuseFrom(first, refusedAt);
        std::atomic<bool> saving{true};
        std::thread saver([&] {
            while (saving)
                Saved(movies);
        });
        run.OnDownload();
        const bool ended = RunEnds();
        saving = false;
        saver.join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(movie->m_nStatus.load(), Completed);
        EXPECT_EQ(pageReads.load(), 1);
        const std::wstring fresh = Fresh(movie->m_strUrl, 1);
        EXPECT_EQ(movie->GetVideoUrl(), fresh);
        EXPECT_EQ(SavedVideoUrl(Saved(movies)), fresh);
        EXPECT_EQ(transfer->Files().at(movie->m_strFilePath), FakeTransfer::Body(8));
        const std::vector<FakeTransfer::Asked> asked{{first, false}, {fresh, true}};
        EXPECT_EQ(transfer->AskedFor(), asked);
        EXPECT_TRUE(transfer->deleted.empty());
    }
}

// The page hands out addresses that are refused too: two fresh ones are
// tried, then the movie fails as before (its bytes and check mark kept), and
// the run goes on with the next movie.
TEST_F(FreshAddressTest, APageThatKeepsGivingRefusedAddressesFailsTheMovieAfterTwo) {
    MoviePtr next = Add(L"next");
    MoviePtr movie = Add(L"stale"); // enumerated first
    transfer->RefuseFrom(movie->GetVideoUrl(), 2);
    for (int n = 1; n <= 3; ++n)
        transfer->RefuseFrom(Fresh(movie->m_strUrl, n), 0);
    run.OnDownload();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(movie->m_nStatus.load(), Failed);
    EXPECT_EQ(movie->m_bChecked.load(), 1);
    EXPECT_EQ(pageReads.load(), CDownloadRun::kFreshAddresses);
    EXPECT_EQ(transfer->AskedFor().size(), 1u + CDownloadRun::kFreshAddresses + 1u); // + next
    EXPECT_TRUE(transfer->deleted.empty());
    EXPECT_EQ(transfer->Files().at(movie->m_strFilePath), "ab");
    EXPECT_EQ(next->m_nStatus.load(), Completed);
}

// A page that cannot be read, or that gives no address, fails the movie at
// once; so does a refused address in a run that has no way to read pages.
TEST_F(FreshAddressTest, APageReadThatFailsOrGivesNoAddressFailsTheMovie) {
    struct Case {
        const char* what;
        std::function<std::wstring(const std::wstring&, CTransferControl&, int)> read;
        bool noReader;
        int reads;
    } cases[] = {
        {"read raises",
         [](const std::wstring&, CTransferControl&, int) -> std::wstring {
             throw CException(L"The server name could not be resolved.");
         },
         false, 1},
        {"no address", [](const std::wstring&, CTransferControl&, int) { return std::wstring(); },
         false, 1},
        {"no page reader", nullptr, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        movies.RemoveAll();
        pageReads = 0;
        read = c.read;
        if (c.noReader)
            run.SetPageRead(nullptr);
        MoviePtr movie = Add(L"m");
        const std::wstring first = movie->GetVideoUrl();
        transfer->RefuseFrom(first, 1);
        run.OnDownload();
        ASSERT_TRUE(RunEnds());
        EXPECT_EQ(movie->m_nStatus.load(), Failed);
        EXPECT_EQ(pageReads.load(), c.reads);
        EXPECT_EQ(movie->GetVideoUrl(), first);
        EXPECT_EQ(transfer->Files().at(movie->m_strFilePath), "a"); // kept for a later run
    }
}

// A stop while the page is being read: a read that the stop can cut short
// ends at once, and one that it cannot is not waited for past the stop's
// deadline. Either way the movie is Cancelled with its partial file kept,
// and an address that arrives after the stop changes nothing.
TEST_F(FreshAddressTest, AStopDuringThePageReadEndsPromptlyAndTheLateAddressChangesNothing) {
    for (const bool cuttable : {true, false}) {
        SCOPED_TRACE(cuttable);
        movies.RemoveAll();
        transfer->asked.clear();
        std::mutex mutex;
        std::condition_variable cv;
        bool reading = false, aborted = false, released = false;
        read = [&](const std::wstring& watch, CTransferControl& control, int n) {
            if (cuttable)
                control.SetAbort([&] {
                    std::lock_guard<std::mutex> lock(mutex);
                    aborted = true;
                    cv.notify_all();
                });
            std::unique_lock<std::mutex> lock(mutex);
            reading = true;
            cv.notify_all();
            cv.wait_for(lock, 30s, [&] { return aborted || released; });
            const bool cut = aborted;
            lock.unlock();
            if (cuttable)
                control.ClearAbort();
            if (cut)
                throw CException(L"The operation was cancelled.");
            return Fresh(watch, n);
        };
        // A short deadline shows that the uncuttable read is not waited for;
        // the cuttable one ends well within it.
        run.SetTimings({2ms, 5ms, cuttable ? 10s : 50ms});
        MoviePtr movie = Add(L"m");
        const std::wstring first = movie->GetVideoUrl();
        transfer->RefuseFrom(first, 3);
        run.OnDownload();
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return reading; }));
        }
        run.StopDownload();
        if (!cuttable) {
            EXPECT_GE(run.Stragglers(), 1u);
        }
        EXPECT_EQ(movie->m_nStatus.load(), Cancelled);
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
            cv.notify_all();
        }
        // The uncuttable read returns an address now, to a stopped run.
        EXPECT_TRUE(WaitUntil([&] { return run.Stragglers() == 0; }));
        movie->m_bChecked = 0;
        ASSERT_TRUE(run.OnDownload()); // nothing to download
        ASSERT_TRUE(RunEnds());
        EXPECT_EQ(movie->m_nStatus.load(), Cancelled);
        EXPECT_EQ(movie->GetVideoUrl(), first);
        EXPECT_EQ(transfer->Files().at(movie->m_strFilePath), FakeTransfer::Body(3));
        EXPECT_TRUE(transfer->deleted.empty());
        EXPECT_EQ(transfer->AskedFor().size(), 1u);
    }
}

} // namespace
