// The list survives the ways a program ends besides a tidy close: killed (it
// was written a few seconds after the last change), a close during a run (the
// run ends as Stop ends it before the save), and New and Open (the list in
// hand is saved before another takes its place). Each across two starts.
#include "model/movie_list.h"
#include "platform/archive.h"
#include "platform/disk_file.h"
#include "program_driver.h"
#include "res/resource.h"
#include "settings/output_folder.h"
#include "settings/program_key.h"
#include "standin/server.h"
#include "support/text.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace tb_test;
using namespace std::chrono_literals;

namespace {

using tb::test::Widen;

// The first window of a class among `parent`'s descendants.
HWND ChildOf(HWND parent, const wchar_t* cls) {
    struct Search {
        const wchar_t* cls;
        HWND found = nullptr;
    } search{cls};
    EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t name[64] = {};
            GetClassNameW(hwnd, name, 64);
            if (_wcsicmp(name, s->cls) != 0)
                return TRUE;
            s->found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

LRESULT Rows(HWND main) {
    return SendMessageW(ChildOf(main, WC_LISTVIEWW), LVM_GETITEMCOUNT, 0, 0);
}

// The addresses and statuses of a project on disk, in file order (none when
// there is no file).
struct Saved {
    std::vector<std::wstring> urls;
    std::vector<std::int32_t> statuses;
    std::vector<std::uint32_t> sizes;
};
Saved Load(const std::wstring& path) {
    Saved saved;
    if (!Exists(path))
        return saved;
    CYoutubeFileList list;
    try {
        LoadFromFile(path, [&](CArchive& ar) { list.Serialize(ar); });
    } catch (const CException&) {
        return saved; // caught half-way through a replace: read again later
    }
    list.Walk([&](const MoviePtr& movie) {
        saved.urls.push_back(movie->m_strUrl);
        saved.statuses.push_back(movie->m_nStatus.load());
        saved.sizes.push_back(movie->m_dwSize.load());
        return true;
    });
    return saved;
}

class Durability : public ::testing::Test {
protected:
    // The site, and the output folder in the program's own folder whatever
    // the user's setting.
    void SetUp() override {
        SetValue(L"SiteRoot", site.WideRoot());
        SetValue(kOutputFolderValue, program.PathIn(L"Output"));
    }
    void TearDown() override {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey.data(), L"SiteRoot");
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey.data(), kOutputFolderValue);
    }
    static void SetValue(const wchar_t* name, const std::wstring& text) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey.data(), name, REG_SZ,
                                  text.c_str(),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    std::wstring WatchOf(const standin::Movie& movie) const {
        return site.WideRoot() + L"watch?v=" + Widen(movie.id);
    }
    // Adds the watch page of `movie` through the Add dialog, as a user does,
    // and waits for its row.
    void Add(HWND main, const standin::Movie& movie) {
        const LRESULT before = Rows(main);
        ProgramDriver::PostKey(main, VK_INSERT);
        HWND add = program.WaitWindowTitled(L"Dialog");
        ASSERT_NE(add, nullptr);
        SetDlgItemTextW(add, 1007, WatchOf(movie).c_str());
        PostMessageW(add, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitFor([&] { return Rows(main) == before + 1; }));
    }
    // A project of one checked movie whose video the site sends slowly.
    std::wstring WriteSlowProject(const standin::Movie& movie) {
        standin::FaultSpec slow;
        slow.kind = standin::Fault::Trickle;
        slow.pieceBytes = 64 * 1024;
        slow.delay = 100ms;
        site.SetFault("/" + standin::VideoTarget(movie), slow);
        return WriteProject(movie, L"Slow.torvane");
    }
    // A project of one checked movie, served by the site.
    std::wstring WriteProject(const standin::Movie& movie, const std::wstring& name) {
        site.AddMovie(movie);
        auto record = std::make_shared<CYoutubeFile>();
        record->m_strUrl = WatchOf(movie);
        record->m_strTitle = Widen(movie.title);
        record->m_strVideoUrl = site.WideRoot() + Widen(standin::VideoTarget(movie));
        record->m_bChecked = 1;
        CYoutubeFileList list;
        list.InsertMovie(record);
        const std::wstring path = program.PathIn(name);
        SaveToFile(path, [&](CArchive& ar) { list.Serialize(ar); });
        return path;
    }

    standin::Server site;
    ProgramDriver program;
};

// Killed a few seconds after a movie was added: the next start shows it.
TEST_F(Durability, AKilledProgramKeepsTheMoviesAddedBeforeIt) {
    const standin::Movie& first = standin::Catalogue()[0];
    const standin::Movie& second = standin::Catalogue()[1];
    ASSERT_TRUE(program.Start());
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    Add(main, first);
    Add(main, second);
    ASSERT_TRUE(WaitFor([&] { return Load(program.DefaultProject()).urls.size() == 2; }, 30s));
    ASSERT_TRUE(program.Kill());

    ASSERT_TRUE(program.Start());
    main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(WaitFor([&] { return Rows(main) == 2; }));
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_EQ(Load(program.DefaultProject()).urls,
              (std::vector<std::wstring>{WatchOf(second), WatchOf(first)}));
}

// New, and Open of another project, right after a movie was added to an
// untitled list (sooner than the background save): the list goes to the
// default project first, where the next start finds it, though the program
// was killed rather than closed.
TEST_F(Durability, NewAndOpenSaveTheListInHandBeforeReplacingIt) {
    const standin::Movie& movie = standin::Catalogue()[2];
    for (const UINT command : {UINT{ID_FILE_NEW}, UINT{ID_FILE_OPEN}}) {
        SCOPED_TRACE(command == ID_FILE_NEW ? "New" : "Open");
        DeleteFileW(program.DefaultProject().c_str());
        const std::wstring other = program.PathIn(L"Other.torvane");
        SaveToFile(other, [](CArchive& ar) { ar << std::int32_t{0}; });
        ASSERT_TRUE(program.Start());
        HWND main = program.WaitMainWindow();
        ASSERT_NE(main, nullptr);
        Add(main, movie);
        PostMessageW(main, WM_COMMAND, command, 0);
        if (command == ID_FILE_OPEN) {
            HWND open = program.WaitWindowTitled(L"Open");
            ASSERT_NE(open, nullptr);
            SetWindowTextW(ChildOf(open, L"Edit"), other.c_str());
            PostMessageW(open, WM_COMMAND, IDOK, 0);
        }
        ASSERT_TRUE(WaitFor([&] { return Rows(main) == 0; }));
        ASSERT_TRUE(program.Kill());
        EXPECT_EQ(Load(program.DefaultProject()).urls, std::vector<std::wstring>{WatchOf(movie)});

        ASSERT_TRUE(program.Start());
        main = program.WaitMainWindow();
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(WaitFor([&] { return Rows(main) == 1; }));
        ASSERT_TRUE(program.Kill());
    }
}

// Closed during a run: the run ends as Stop ends it, so the project keeps the
// movie Cancelled with its file, for the next run to continue.
TEST_F(Durability, ClosingDuringARunSavesTheMovieCancelledWithItsFile) {
    const standin::Movie movie{"durableslow", "Tk1Tk2Tk3Tk4Tk5Tk6Tk7Tk8Tk9Tk0Tk1Tk2Tk3Tk4Tk",
                               "Slow one", 8 * 1024 * 1024};
    const std::wstring project = WriteSlowProject(movie);
    ASSERT_TRUE(program.Start(L"\"" + project + L"\""));
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_COMMAND, ID_DOWNLOAD_START, 0);
    ASSERT_TRUE(WaitFor([&] { return site.RequestCount("/get_video") > 0; }));
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_EQ(program.WaitExit(), 0);
    EXPECT_EQ(Load(project).statuses, std::vector<std::int32_t>{Cancelled});
    EXPECT_TRUE(Exists(program.PathIn(L"Output\\Slow one.flv")));

    // The next start shows it so, ready to continue.
    ASSERT_TRUE(program.Start(L"\"" + project + L"\""));
    main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(WaitFor([&] { return Rows(main) == 1; }));
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_EQ(Load(project).statuses, std::vector<std::int32_t>{Cancelled});
}

// A movie completed in one start keeps its file in the next: another movie
// of the same title, added to the list then, gets a file of its own.
TEST_F(Durability, ACompletedVideoKeepsItsFileWhenTheListIsOpenedAgain) {
    const standin::Movie first{"introfirst1", "Tf1Tf2Tf3Tf4Tf5Tf6Tf7Tf8Tf9Tf0Tf1Tf2Tf3Tf4Tf",
                               "Intro", 100000};
    const standin::Movie second{"introsecnd2", "Ts1Ts2Ts3Ts4Ts5Ts6Ts7Ts8Ts9Ts0Ts1Ts2Ts3Ts4Ts",
                                "Intro", 150000};
    site.AddMovie(second);
    const std::wstring project = WriteProject(first, L"Intro.torvane");
    const std::wstring firstFile = program.PathIn(L"Output\\Intro.flv");
    ASSERT_TRUE(program.Start(L"\"" + project + L"\""));
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_COMMAND, ID_DOWNLOAD_START, 0);
    ASSERT_TRUE(WaitFor(
        [&] { return Load(project).statuses == std::vector<std::int32_t>{Completed}; }, 30s));
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_EQ(program.WaitExit(), 0);
    ASSERT_EQ(ReadBytes(firstFile).size(), first.size);

    // The second movie joins the list the first start left, checked.
    {
        CYoutubeFileList list;
        LoadFromFile(project, [&](CArchive& ar) { list.Serialize(ar); });
        auto record = std::make_shared<CYoutubeFile>();
        record->m_strUrl = WatchOf(second);
        record->m_strTitle = Widen(second.title);
        record->m_strVideoUrl = site.WideRoot() + Widen(standin::VideoTarget(second));
        record->m_bChecked = 1;
        list.InsertMovie(record);
        SaveToFile(project, [&](CArchive& ar) { list.Serialize(ar); });
    }
    ASSERT_TRUE(program.Start(L"\"" + project + L"\""));
    main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_COMMAND, ID_DOWNLOAD_START, 0);
    ASSERT_TRUE(WaitFor(
        [&] {
            return Load(project).statuses == std::vector<std::int32_t>{Completed, Completed};
        },
        30s));
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_EQ(ReadBytes(firstFile).size(), first.size);
    EXPECT_EQ(ReadBytes(program.PathIn(L"Output\\Intro (2).flv")).size(), second.size);
}

// Save, close and open keep the list's order: a project of 700 movies built
// by adds and removals (its groups of sixteen share buckets) shows and saves
// its movies in the file's order at the next start, and from then on each
// start and close writes the same bytes.
TEST_F(Durability, TheListKeepsItsOrderAndItsBytesAcrossStarts) {
    CYoutubeFileList built;
    for (int i = 0; i < 700; ++i) {
        auto record = std::make_shared<CYoutubeFile>();
        record->m_strUrl = L"https://site.invalid/watch?v=" + std::to_wstring(i);
        record->m_strTitle = L"Movie " + std::to_wstring(i);
        record->m_nStatus = i % 3 == 0 ? Completed : Ready;
        record->m_bChecked = i % 2;
        built.InsertMovie(record);
    }
    built.RemoveByUrls({L"https://site.invalid/watch?v=5", L"https://site.invalid/watch?v=300"});
    const std::wstring project = program.PathIn(L"Order.torvane");
    SaveToFile(project, [&](CArchive& ar) { built.Serialize(ar); });
    const std::vector<std::wstring> order = Load(project).urls;
    ASSERT_EQ(order.size(), 698u);

    std::vector<std::uint8_t> bytes;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(program.Start(L"\"" + project + L"\""));
        HWND main = program.WaitMainWindow();
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(WaitFor([&] { return Rows(main) == 698; }));
        PostMessageW(main, WM_CLOSE, 0, 0);
        ASSERT_EQ(program.WaitExit(), 0);
        EXPECT_EQ(Load(project).urls, order);
        if (start == 0)
            bytes = ReadBytes(project);
        else
            EXPECT_TRUE(ReadBytes(project) == bytes);
    }
}

// Killed during a run, the program leaves the movie saved as Downloading
// with its bytes on disk: the next start's run asks only for the rest.
TEST_F(Durability, AKilledRunIsContinuedFromTheBytesOnDisk) {
    const standin::Movie movie{"killedslow1", "Tk1Tk2Tk3Tk4Tk5Tk6Tk7Tk8Tk9Tk0Tk1Tk2Tk3Tk4Tk",
                               "Killed one", 8 * 1024 * 1024};
    const std::wstring project = WriteSlowProject(movie);
    const std::wstring file = program.PathIn(L"Output\\Killed one.flv");
    constexpr std::uint32_t kSize = 8 * 1024 * 1024;
    ASSERT_TRUE(program.Start(L"\"" + project + L"\""));
    HWND main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_COMMAND, ID_DOWNLOAD_START, 0);
    ASSERT_TRUE(WaitFor(
        [&] {
            const Saved saved = Load(project);
            return saved.statuses == std::vector<std::int32_t>{Downloading} &&
                   saved.sizes == std::vector<std::uint32_t>{kSize} &&
                   ReadBytes(file).size() >= 256 * 1024;
        },
        30s));
    ASSERT_TRUE(program.Kill());
    const std::size_t kept = ReadBytes(file).size();

    site.ClearFaults();
    site.ClearRequests();
    ASSERT_TRUE(program.Start(L"\"" + project + L"\""));
    main = program.WaitMainWindow();
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_COMMAND, ID_DOWNLOAD_START, 0);
    ASSERT_TRUE(WaitFor(
        [&] { return Load(project).statuses == std::vector<std::int32_t>{Completed}; }, 30s));
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_EQ(ReadBytes(file).size(), movie.size);
    const std::string target = "/" + standin::VideoTarget(movie);
    bool asked = false;
    for (const auto& request : site.Requests()) {
        if (request.target != target)
            continue;
        asked = true;
        const std::string range = request.Header("Range");
        unsigned long long from = 0;
        ASSERT_EQ(std::sscanf(range.c_str(), "bytes=%llu-", &from), 1) << range;
        EXPECT_GE(from, kept) << range;
    }
    EXPECT_TRUE(asked);
}

} // namespace
