// The project kept on disk while the user works: written in the background
// a few seconds after changes and at a steady pace while they go on, a failed
// write shown in the status bar rather than in a message box, and written at
// once, a run stopped first, when Windows ends the session.
#include "main_window_fixture.h"
#include "model/movie_list.h"
#include "platform/archive.h"
#include "platform/disk_file.h"
#include "res/resource.h"
#include "standin/server.h"
#include "support/poll.h"
#include "support/text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace tb::test;

class AutoSave : public MainWindowTest {
protected:
    AutoSave() : MainWindowTest(L"tb_autosave_") {}
    void ConfigureDocument(CPelgraneDoc& made) override {
        made.SetSite(&reader, nullptr, site.WideRoot());
        made.SetDefaultProjectPath(projectPath.empty() ? DefaultProject() : projectPath);
        UseScratchOutput(made);
    }
    void TearDown() override {
        if (doc)
            doc->StopDownload();
        MainWindowTest::TearDown();
    }
    // A checked movie of the site; its video trickles for about `ms` when given.
    MoviePtr AddMovie(const char* id, int ms = 0) {
        standin::Movie movie{id, "Tk1Tk2Tk3Tk4Tk5Tk6Tk7Tk8Tk9Tk0Tk1Tk2Tk3Tk4Tk",
                             std::string("Movie ") + id, 256 * 1024};
        site.AddMovie(movie);
        if (ms > 0) {
            standin::FaultSpec slow;
            slow.kind = standin::Fault::Trickle;
            slow.pieceBytes = 4096;
            slow.delay = std::chrono::milliseconds(ms / 64);
            site.SetFault("/" + standin::VideoTarget(movie), slow);
        }
        const std::wstring url = site.WideRoot() + L"watch?v=" + Widen(id);
        reader.m_pages[url] = {Widen(movie.title),
                               site.WideRoot() + Widen(standin::VideoTarget(movie))};
        MoviePtr added = doc->m_movies.AddMovie(url);
        added->m_bChecked = 1;
        doc->UpdateAllViews(nullptr);
        return added;
    }
    // The statuses of the project on disk, in file order; empty when there is none.
    std::vector<std::int32_t> SavedStatuses() const {
        std::vector<std::int32_t> statuses;
        if (!std::filesystem::exists(std::filesystem::path(doc->GetDefaultProjectPath())))
            return statuses;
        CYoutubeFileList saved;
        LoadFromFile(doc->GetDefaultProjectPath(), [&](CArchive& ar) { saved.Serialize(ar); });
        saved.Walk([&](const MoviePtr& movie) {
            statuses.push_back(movie->m_nStatus.load());
            return true;
        });
        return statuses;
    }
    std::uint64_t Saves() const { return doc->BackgroundSave().LastOutcome().nSaves; }
    bool Idle() const { return !doc->BackgroundSave().Busy(); }

    standin::Server site;
    PageMapReader reader;
    std::wstring projectPath;
};

// When a save happens, on a clock the test sets: after the list has held
// still for the quiet spell, or while it keeps changing once the longest
// wait has passed; nothing for a list as it was loaded or last written.
TEST_F(AutoSave, TheListIsWrittenAfterAQuietSpellOrAtASteadyPaceWhileItChanges) {
    doc->EnableSaveAtClose();
    const auto t0 = std::chrono::steady_clock::now();
    doc->OnSaveTick(t0);
    doc->OnSaveTick(t0 + 30s);
    EXPECT_EQ(Saves(), 0u) << "an untouched list is written";

    // One change: written once the list has held still for the quiet spell.
    MoviePtr movie = AddMovie("autosaveone");
    doc->OnSaveTick(t0 + 30s);
    doc->OnSaveTick(t0 + 30s + CPelgraneDoc::kQuietSpell - 100ms);
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    EXPECT_EQ(Saves(), 0u);
    doc->OnSaveTick(t0 + 30s + CPelgraneDoc::kQuietSpell);
    ASSERT_TRUE(WaitUntil([&] { return Idle() && Saves() == 1; }));
    EXPECT_EQ(SavedStatuses(), std::vector<std::int32_t>{Ready});
    doc->OnSaveTick(t0 + 60s);
    EXPECT_EQ(Saves(), 1u) << "a list already written is written again";

    // A change on every tick (a run's statuses): no quiet spell comes, and
    // the list is written once the longest wait has passed all the same,
    // with the statuses of that moment.
    const auto start = t0 + 100s;
    std::vector<std::uint64_t> savesSeen;
    for (int second = 0; second <= 5; ++second) {
        movie->m_nStatus = second % 2 ? Downloading : Waiting;
        doc->OnSaveTick(start + std::chrono::seconds(second));
        ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
        savesSeen.push_back(Saves());
    }
    static_assert(CPelgraneDoc::kLongestUnsaved == 5s && CPelgraneDoc::kQuietSpell > 1s);
    EXPECT_EQ(savesSeen, (std::vector<std::uint64_t>{1, 1, 1, 1, 1, 2}));
    EXPECT_EQ(SavedStatuses(), std::vector<std::int32_t>{Downloading});
}

// A save that fails in the background says so in the status bar, and goes
// on saying so without a message box on every try.
TEST_F(AutoSave, AFailedBackgroundSaveShowsInTheStatusBarNotInAMessageBox) {
    const std::wstring missing = (folder / L"gone" / L"p.torvane").wstring();
    doc->SetDefaultProjectPath(missing);
    doc->EnableSaveAtClose();
    AddMovie("autosavefail");
    const auto pane = [&] { return frame->m_wndStatusBar.GetPaneText(ID_STATUSBAR_SAVE); };
    ASSERT_TRUE(PumpUntil([&] { return !pane().empty(); }));
    EXPECT_EQ(pane(), L"Not saved: " + missing + L" contains an incorrect path.");
    EXPECT_TRUE(frame->m_wndStatusBar.FindElement(ID_STATUSBAR_SAVE)->IsVisible());
    EXPECT_EQ(FindWindowW(L"#32770", nullptr), nullptr);
}

// Windows ends the session during a run: the run ends as Stop ends it and
// the project is on disk, the running movie Cancelled and its file kept for
// the next run, before the window answers.
TEST_F(AutoSave, EndingTheSessionDuringARunStopsItAndSavesTheProgress) {
    doc->EnableSaveAtClose();
    MoviePtr movie = AddMovie("autosaveend", 20000);
    doc->StartDownload();
    ASSERT_TRUE(PumpUntil([&] { return movie->m_nStatus == Downloading; }));
    ASSERT_TRUE(PumpUntil([&] { return site.RequestCount() > 0; }));

    EXPECT_EQ(SendMessageW(frame->m_hWnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_EQ(doc->m_bDownloading.load(), 0);
    EXPECT_EQ(movie->m_nStatus.load(), Cancelled);
    EXPECT_EQ(SavedStatuses(), std::vector<std::int32_t>{Cancelled});
    EXPECT_TRUE(std::filesystem::exists(folder / L"Output" / L"Movie autosaveend.flv"));

    // The session ends: the project is written again as it stands.
    std::filesystem::remove(std::filesystem::path(doc->GetDefaultProjectPath()));
    SendMessageW(frame->m_hWnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_EQ(SavedStatuses(), std::vector<std::int32_t>{Cancelled});
}

// New in a running program keeps the list in hand in the default project,
// as the close would, and the new list is then written to a file of its
// own: neither its background saves nor its close replace the kept list.
TEST_F(AutoSave, NewNeverWritesOverTheListItKeptInTheDefaultProject) {
    doc->EnableSaveAtClose();
    AddMovie("keptbynew");
    App().OnFileNew();
    EXPECT_EQ(SavedStatuses(), std::vector<std::int32_t>{Ready}) << "the list in hand was not kept";
    const std::filesystem::path own = folder / L"Untitled.torvane";
    EXPECT_EQ(std::filesystem::path(doc->GetPathName()), own);
    EXPECT_TRUE(std::filesystem::exists(own));

    MoviePtr added = AddMovie("newlistone");
    added->m_nStatus = Completed;
    const auto t0 = std::chrono::steady_clock::now();
    doc->OnSaveTick(t0);
    doc->OnSaveTick(t0 + 60s);
    ASSERT_TRUE(WaitUntil([&] { return Idle() && Saves() >= 1; }));
    EXPECT_EQ(SavedStatuses(), std::vector<std::int32_t>{Ready}) << "the kept list was replaced";
    CYoutubeFileList written;
    LoadFromFile(own.wstring(), [&](CArchive& ar) { written.Serialize(ar); });
    EXPECT_EQ(written.GetCount(), 1u);

    // A second New finds that name taken and takes the next one.
    App().OnFileNew();
    EXPECT_EQ(std::filesystem::path(doc->GetPathName()), folder / L"Untitled (2).torvane");
}

} // namespace
