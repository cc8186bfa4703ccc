// "TorvaneBrenlow.exe /download project.torvane", as a scheduled task runs
// it: the program downloads the project's checked movies, saves the final
// statuses and says by its exit code whether every one completed. With a copy
// already running, the project goes to that copy when it is free.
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

TEST_F(DownloadCommand, ARunningCopyTakesTheProjectWhenFreeAndABusyOneIsReportedByTheNewCopy) {
    ProgramDriver running;
    ASSERT_TRUE(running.Start());
    HWND main = running.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    const std::wstring project = running.PathIn(L"Handed.torvane");
    WriteProject(project, 2);

    // Busy: the running copy shows its About box.
    PostMessageW(main, WM_COMMAND, ID_APP_ABOUT, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindowEnabled(main); }));
    {
        ProgramDriver second(running.Folder());
        ASSERT_TRUE(second.Start(L"/download \"" + project + L"\""));
        HWND box = second.WaitWindowTitled(L"Torvane Brenlow");
        ASSERT_NE(box, nullptr);
        EXPECT_NE(ProgramDriver::MessageBoxText(box).find(L"busy"), std::wstring::npos)
            << tb::test::Utf8(ProgramDriver::MessageBoxText(box));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(second.WaitExit(), 1);
    }
    HWND about = running.WaitWindowTitled(L"About Torvane Brenlow");
    ASSERT_NE(about, nullptr);
    PostMessageW(about, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(main) != FALSE; }));

    // Free: the new copy hands the project over and ends at once; the running
    // copy opens it, downloads it and saves the statuses when the run ends.
    {
        ProgramDriver second(running.Folder());
        ASSERT_TRUE(second.Start(L"/download \"" + project + L"\""));
        EXPECT_EQ(second.WaitExit(), 0);
    }
    EXPECT_TRUE(WaitFor(
        [&] {
            // The running copy may be writing the project at this very moment.
            try {
                return SavedStatuses(project) == std::vector<std::int32_t>{Completed, Completed};
            } catch (const CException&) {
                return false;
            }
        },
        60s));
    EXPECT_NE(ProgramDriver::TextOf(main).find(L"Handed.torvane"), std::wstring::npos);
    EXPECT_TRUE(running.Running());
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(running.WaitExit(), 0);
}

} // namespace
