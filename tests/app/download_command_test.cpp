// "TorvaneBrenlow.exe /download project.torvane", as a scheduled task runs
// it: the program downloads the project's checked movies, saves the final
// statuses and says by its exit code how the run ended. With a copy already
// running, the project goes to that copy when it is free.
#include "model/movie_list.h"
#include "platform/archive.h"
#include "platform/disk_file.h"
#include "platform/errors.h"
#include "program_driver.h"
#include "res/resource.h"
#include "settings/program_key.h"
#include "standin/server.h"
#include "support/system_win.h"
#include "support/text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

using namespace tb_test;
using namespace std::chrono_literals;

namespace {

using tb::test::Widen;

class DownloadCommand : public ::testing::Test {
protected:
    // A project of `count` checked movies of the site at `path`; the movie at
    // `broken` (if any) has a video address the site answers with a server
    // error (a refused one would be read afresh from its watch page).
    // With `stale`, every movie's address holds a token the site does not
    // know; `fresh` is then the address its watch page gives.
    void WriteProject(const std::wstring& path, int count, int broken = -1, bool stale = false) {
        CYoutubeFileList list;
        for (int i = 0; i < count; ++i) {
            // 11 characters, as the watch-page reader takes them.
            const std::string id = "dlcmdmovie" + std::to_string(i);
            standin::Movie movie{id, "Tk1Tk2Tk3Tk4Tk5Tk6Tk7Tk8Tk9Tk0Tk1Tk2Tk3Tk4Tk",
                                 "Scheduled " + std::to_string(i), 32 * 1024};
            site.AddMovie(movie);
            auto record = std::make_shared<CYoutubeFile>();
            record->m_strUrl = site.WideRoot() + L"watch?v=" + Widen(id);
            record->m_strTitle = Widen(movie.title);
            std::wstring video = site.WideRoot() + Widen(standin::VideoTarget(movie));
            if (i == broken) {
                site.AddPage("/broken", "no", "text/plain", 500);
                video = site.WideRoot() + L"broken";
            }
            if (stale) {
                fresh = video;
                video.replace(video.find(L"&t=") + 3, 1, L"#");
            }
            record->m_strVideoUrl = video;
            record->m_bChecked = 1;
            list.InsertMovie(record);
        }
        SaveToFile(path, [&](CArchive& ar) { list.Serialize(ar); });
    }
    static std::vector<std::wstring> SavedVideoUrls(const std::wstring& path) {
        CYoutubeFileList saved;
        LoadFromFile(path, [&](CArchive& ar) { saved.Serialize(ar); });
        std::vector<std::wstring> urls;
        saved.Walk([&](const MoviePtr& movie) {
            urls.push_back(movie->m_strVideoUrl);
            return true;
        });
        return urls;
    }
    static std::vector<std::int32_t> SavedStatuses(const std::wstring& path) {
        CYoutubeFileList saved;
        LoadFromFile(path, [&](CArchive& ar) { saved.Serialize(ar); });
        std::vector<std::int32_t> statuses;
        saved.Walk([&](const MoviePtr& movie) {
            statuses.push_back(movie->m_nStatus.load());
            return true;
        });
        return statuses;
    }

    standin::Server site;
    std::wstring fresh;
};

TEST_F(DownloadCommand, TheExitCodeSaysWhetherEveryMovieCompletedAndTheProjectKeepsTheStatuses) {
    struct Case {
        int broken;
        int exitCode;
        std::vector<std::int32_t> statuses; // in enumeration order: newest first
    } cases[] = {
        {-1, 0, {Completed, Completed, Completed}},
        {1, 1, {Completed, Failed, Completed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broken);
        ProgramDriver program;
        const std::wstring project = program.PathIn(L"Nightly.torvane");
        WriteProject(project, 3, c.broken);
        ASSERT_TRUE(program.Start(L"/download \"" + project + L"\""));
        EXPECT_EQ(program.WaitExit(60s), c.exitCode);
        EXPECT_EQ(SavedStatuses(project), c.statuses);
        // The default project is not this run's business.
        EXPECT_FALSE(Exists(program.DefaultProject()));
    }
}

// A project saved long ago: the site no longer knows its movie's token. The
// program reads the watch page again, downloads the movie with the address
// it gives now and saves that address in the project.
TEST_F(DownloadCommand, AMovieWhoseTokenTheSiteNoLongerKnowsIsReadAfreshAndTheProjectKeepsIt) {
    struct SiteRoot {
        explicit SiteRoot(const std::wstring& root) {
            RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey.data(), L"SiteRoot", REG_SZ,
                            root.c_str(), static_cast<DWORD>((root.size() + 1) * sizeof(wchar_t)));
        }
        ~SiteRoot() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey.data(), L"SiteRoot"); }
    } root{site.WideRoot()};
    ProgramDriver program;
    const std::wstring project = program.PathIn(L"Old.torvane");
    WriteProject(project, 1, -1, true);
    ASSERT_TRUE(program.Start(L"/download \"" + project + L"\""));
    EXPECT_EQ(program.WaitExit(60s), 0);
    EXPECT_EQ(SavedStatuses(project), std::vector<std::int32_t>{Completed});
    EXPECT_EQ(SavedVideoUrls(project), std::vector<std::wstring>{fresh});
    EXPECT_EQ(site.RequestCount("/watch"), 1u);
}

// Started by a scheduled task, nobody is there to answer a message box: a run
// that cannot start or does not end by itself says so by its own exit code,
// with the reason on the standard error output.
TEST_F(DownloadCommand, ARunThatCannotStartOrIsClosedEndsWithItsOwnCodeAndNoMessageBox) {
    struct Case {
        const char* name;
        const wchar_t* args; // %p: the project
        bool bCloseDuringRun;
        int exitCode;
    } cases[] = {
        {"no project named", L"/download", false, 3},
        {"no such project", L"/download \"%p.missing.torvane\"", false, 3},
        {"not a project", L"/download \"%p.txt\"", false, 3},
        {"closed during its run", L"/download \"%p\"", true, 2},
    };
    site.SetFault("/get_video", {standin::Fault::Stall, "", 302, 1024});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramDriver program;
        const std::wstring project = program.PathIn(L"Nightly.torvane");
        WriteProject(project, 1);
        WriteBytes(project + L".txt", {'h', 'i'});
        std::wstring args = c.args;
        if (const std::size_t at = args.find(L"%p"); at != std::wstring::npos)
            args.replace(at, 2, project);
        ASSERT_TRUE(program.Start(args, true));
        if (c.bCloseDuringRun) {
            HWND main = program.WaitMainWindow();
            ASSERT_NE(main, nullptr);
            ASSERT_TRUE(site.WaitForStalls(1, 20s));
            PostMessageW(main, WM_CLOSE, 0, 0);
        }
        EXPECT_EQ(program.WaitExit(60s), c.exitCode);
        if (!c.bCloseDuringRun) {
            EXPECT_FALSE(program.ErrorOutput().empty());
        }
    }
    site.ReleaseStalls();
}

// "/download" while a copy runs: that copy downloads the project, and the new
// copy waits for its run and ends with its outcome, having said nothing
// before; a hand-over that is refused or not carried out to the end is never
// reported as done.
TEST_F(DownloadCommand, AHandedOverProjectEndsTheNewCopyWithTheOutcomeOfTheRunningCopysRun) {
    ProgramDriver running;
    ASSERT_TRUE(running.Start());
    HWND main = running.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    const std::wstring project = running.PathIn(L"Handed.torvane");
    WriteProject(project, 2, 0);

    // Busy: the running copy shows its About box. The new copy shows no box.
    PostMessageW(main, WM_COMMAND, ID_APP_ABOUT, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindowEnabled(main); }));
    {
        ProgramDriver second(running.Folder());
        ASSERT_TRUE(second.Start(L"/download \"" + project + L"\"", true));
        EXPECT_EQ(second.WaitExit(), 4);
        EXPECT_NE(second.ErrorOutput().find(L"busy"), std::wstring::npos)
            << tb::test::Utf8(second.ErrorOutput());
    }
    HWND about = running.WaitWindowTitled(L"About Torvane Brenlow");
    ASSERT_NE(about, nullptr);
    PostMessageW(about, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(main) != FALSE; }));

    // Free: the new copy ends once the run has ended and its statuses are
    // saved, with the run's code (one movie fails).
    {
        ProgramDriver second(running.Folder());
        ASSERT_TRUE(second.Start(L"/download \"" + project + L"\"", true));
        EXPECT_EQ(second.WaitExit(60s), 1);
        EXPECT_EQ(SavedStatuses(project), (std::vector<std::int32_t>{Completed, Failed}));
    }
    EXPECT_NE(ProgramDriver::TextOf(main).find(L"Handed.torvane"), std::wstring::npos);

    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(running.WaitExit(), 0);

    // Stopped in the running copy, or that copy closed, before its run ends.
    site.SetFault("/get_video", {standin::Fault::Stall, "", 302, 1024});
    for (const bool bClose : {false, true}) {
        SCOPED_TRACE(bClose ? "closed" : "stopped");
        ProgramDriver taker;
        ASSERT_TRUE(taker.Start());
        HWND window = taker.WaitMainWindow();
        ASSERT_NE(window, nullptr);
        const std::wstring stalled = taker.PathIn(L"Stalled.torvane");
        WriteProject(stalled, 1);
        const std::size_t requestsBefore = site.RequestCount("/get_video");
        ProgramDriver second(taker.Folder());
        ASSERT_TRUE(second.Start(L"/download \"" + stalled + L"\"", true));
        ASSERT_TRUE(WaitFor([&] { return site.RequestCount("/get_video") > requestsBefore; }));
        EXPECT_TRUE(second.Running());
        PostMessageW(window, bClose ? WM_CLOSE : WM_COMMAND, bClose ? 0 : ID_DOWNLOAD_STOP, 0);
        EXPECT_EQ(second.WaitExit(60s), 2);
    }
    site.ReleaseStalls();
}

// What another copy can be handed is an existing project file on this
// computer: another kind of file, a missing one and a share (which the
// running copy would reach with the user's sign-in) are refused unopened.
TEST_F(DownloadCommand, OnlyAnExistingProjectFileOnThisComputerIsHandedOver) {
    ProgramDriver running;
    ASSERT_TRUE(running.Start());
    HWND main = running.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    const std::wstring title = ProgramDriver::TextOf(main);
    const std::wstring text = running.PathIn(L"Addresses.txt");
    WriteProject(text, 1); // a project's bytes, under another name
    for (const std::wstring& path :
         {text, running.PathIn(L"Missing.torvane"), std::wstring(L"\\\\127.0.0.1\\c$\\x.torvane")}) {
        SCOPED_TRACE(tb::test::Utf8(path));
        ProgramDriver second(running.Folder());
        ASSERT_TRUE(second.Start(L"/download \"" + path + L"\"", true));
        EXPECT_EQ(second.WaitExit(), 3);
        EXPECT_FALSE(second.ErrorOutput().empty());
    }
    EXPECT_EQ(ProgramDriver::TextOf(main), title);
    EXPECT_EQ(site.RequestCount(), 0u);
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(running.WaitExit(), 0);
}

} // namespace
