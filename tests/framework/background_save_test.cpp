// The document's one writer: saves asked for while the user works run on a
// thread of their own, one at a time, the newest replacing an older one
// still waiting; a save made now waits for the one under way and drops what
// waits.
#include "framework/background_save.h"
#include "platform/errors.h"
#include "support/poll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tb::test::WaitUntil;

// Jobs that note what ran, on which thread, and how many ran at once; a job
// made with `held` waits until Release.
class Jobs {
public:
    CBackgroundSave::Job Make(int id, bool held = false, bool fail = false) {
        return [this, id, held, fail] {
            const int inside = ++m_inside;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_most = std::max(m_most, inside);
                m_started.push_back(id);
                m_threads.push_back(std::this_thread::get_id());
                if (held)
                    m_gate.wait_for(lock, 20s, [&] { return m_open; });
            }
            --m_inside;
            if (fail)
                throw CException(L"The disk is full.");
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done.push_back(id);
        };
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_gate.notify_all();
    }
    std::vector<int> Started() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_started;
    }
    std::vector<int> Done() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_done;
    }
    std::thread::id ThreadOf(std::size_t i) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads.at(i);
    }
    int MostAtOnce() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_most;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_gate;
    bool m_open = false;
    std::atomic<int> m_inside{0};
    int m_most = 0;
    std::vector<int> m_started, m_done;
    std::vector<std::thread::id> m_threads;
};

} // namespace

// While one save is written, newer ones replace each other: only the newest
// is written after it, on the writer thread, never two at once.
TEST(BackgroundSave, NewestWaitingSaveReplacesOlderOnesAndNoneOverlap) {
    Jobs jobs;
    CBackgroundSave save;
    save.Post(jobs.Make(1, true));
    ASSERT_TRUE(WaitUntil([&] { return jobs.Started().size() == 1; }));
    save.Post(jobs.Make(2));
    save.Post(jobs.Make(3));
    EXPECT_TRUE(save.Busy());
    jobs.Release();
    ASSERT_TRUE(WaitUntil([&] { return !save.Busy(); }));
    EXPECT_EQ(jobs.Done(), (std::vector<int>{1, 3}));
    EXPECT_NE(jobs.ThreadOf(0), std::this_thread::get_id());
    EXPECT_EQ(jobs.MostAtOnce(), 1);
    EXPECT_EQ(save.LastOutcome().nSaves, 2u);
    EXPECT_FALSE(save.LastOutcome().bFailed);
}

// A save made now waits for the one being written (released from another
// thread while it waits) and runs on the caller's thread.
TEST(BackgroundSave, SaveNowWaitsForTheOneBeingWrittenAndRunsHere) {
    Jobs jobs;
    CBackgroundSave save;
    save.Post(jobs.Make(1, true));
    ASSERT_TRUE(WaitUntil([&] { return jobs.Started().size() == 1; }));
    std::thread releaser([&] { jobs.Release(); });
    EXPECT_TRUE(save.RunNow(jobs.Make(2)));
    releaser.join();
    EXPECT_EQ(jobs.Done(), (std::vector<int>{1, 2}));
    EXPECT_EQ(jobs.ThreadOf(1), std::this_thread::get_id());
    EXPECT_EQ(jobs.MostAtOnce(), 1);
    EXPECT_FALSE(save.Busy());
}

// A save stuck in the disk past the deadline: the save asked for now runs
// nothing and says so, rather than writing beside it or waiting for ever;
// the save that waited behind the stuck one is dropped all the same, being
// older than the one asked for now.
TEST(BackgroundSave, SaveNowGivesUpAtItsDeadlineAndDropsTheWaitingOne) {
    Jobs jobs;
    CBackgroundSave save;
    save.Post(jobs.Make(1, true));
    ASSERT_TRUE(WaitUntil([&] { return jobs.Started().size() == 1; }));
    save.Post(jobs.Make(2));
    EXPECT_FALSE(save.RunNow(jobs.Make(3), 50ms));
    jobs.Release();
    ASSERT_TRUE(WaitUntil([&] { return !save.Busy(); }));
    EXPECT_EQ(jobs.Started(), std::vector<int>{1});
    EXPECT_TRUE(save.RunNow(jobs.Make(4)));
    EXPECT_EQ(jobs.Done(), (std::vector<int>{1, 4}));
}

// A failed background save is kept for the window to show, with its text; a
// save made now raises its failure to the caller; the next success clears it.
TEST(BackgroundSave, FailuresAreRecordedAndTheNextSuccessClearsThem) {
    Jobs jobs;
    CBackgroundSave save;
    save.Post(jobs.Make(1, false, true));
    ASSERT_TRUE(WaitUntil([&] { return save.LastOutcome().nSaves == 1; }));
    EXPECT_TRUE(save.LastOutcome().bFailed);
    EXPECT_EQ(save.LastOutcome().strError, L"The disk is full.");

    EXPECT_THROW(save.RunNow(jobs.Make(2, false, true)), CException);
    EXPECT_EQ(save.LastOutcome().nSaves, 2u);
    EXPECT_TRUE(save.LastOutcome().bFailed);

    save.Post(jobs.Make(3));
    ASSERT_TRUE(WaitUntil([&] { return save.LastOutcome().nSaves == 3; }));
    EXPECT_FALSE(save.LastOutcome().bFailed);
    EXPECT_TRUE(save.LastOutcome().strError.empty());
}
