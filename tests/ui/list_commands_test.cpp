// The list's commands on many movies and on what was fetched, in the real
// main window of this process: Ctrl+Z after Delete and Remove completed, a
// run's movies deleted and brought back, Check failed, Ctrl+C, and Enter and
// Show in folder on a completed movie (a test association of .flv files
// starts a program the shell finds, as a user's video player).
#include "main_window_fixture.h"
#include "platform/archive.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "res/resource.h"
#include "standin/server.h"
#include "support/input_win.h"
#include "support/memory_folder.h"
#include "support/pump_win.h"
#include "support/text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace tb::test;

class ListCommands : public MainWindowTest {
protected:
    ListCommands() : MainWindowTest(L"tb_cmds_") {}
    void ConfigureDocument(CPelgraneDoc& made) override {
        made.SetSite(&reader, nullptr, site.WideRoot());
        made.SetDefaultProjectPath(DefaultProject());
        UseScratchOutput(made);
        made.SetOutputFolderSystem(&output);
    }
    void SetUp() override {
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        output.stored = Output().wstring();
        std::filesystem::create_directories(Output());
        list = &view->m_listMovies;
        SetWindowPos(frame->m_hWnd, nullptr, 0, 0, 900, 600, SWP_NOZORDER | SWP_NOMOVE);
        frame->ShowWindow(SW_SHOW);
        SetForegroundWindow(frame->m_hWnd);
        App().PumpWaitingMessages();
    }
    void TearDown() override {
        if (helper.joinable())
            helper.join();
        if (doc)
            doc->StopDownload();
        MainWindowTest::TearDown();
    }
    std::filesystem::path Output() const { return folder / L"Output"; }

    std::vector<MoviePtr> AddMovies(const std::vector<std::wstring>& urls) {
        std::vector<MoviePtr> added;
        for (const std::wstring& url : urls) {
            reader.m_pages[url] = {L"T" + url, L""};
            added.push_back(doc->m_movies.AddMovie(url));
        }
        doc->UpdateAllViews(nullptr);
        return added;
    }
    // A movie whose video the stand-in site sends, slowly when asked.
    MoviePtr AddSiteMovie(const standin::Movie& movie, std::chrono::milliseconds delay = 0ms) {
        site.AddMovie(movie);
        if (delay > 0ms) {
            standin::FaultSpec rate;
            rate.kind = standin::Fault::Trickle;
            rate.pieceBytes = 65536;
            rate.delay = delay;
            site.SetFault("/" + standin::VideoTarget(movie), rate);
        }
        const std::wstring url = site.WideRoot() + L"watch?v=" + Widen(movie.id);
        reader.m_pages[url] = {Widen(movie.title), site.WideRoot() + Widen(standin::VideoTarget(movie))};
        return doc->m_movies.AddMovie(url);
    }

    // Each row as "address|check|status".
    std::vector<std::wstring> Rows() const {
        std::vector<std::wstring> rows;
        for (int row = 0; row < list->GetItemCount(); ++row)
            rows.push_back(list->GetCellText(row, 1) + L"|" +
                           std::to_wstring(list->GetCellCheck(row, 0)) + L"|" +
                           list->GetCellText(row, 4));
        return rows;
    }
    std::vector<std::uint8_t> Stored() const {
        CMemFile file;
        CArchive ar(file, CArchive::store);
        doc->m_movies.Serialize(ar);
        ar.Close();
        return file.Data();
    }
    // Selects `rows`, the first of them focused.
    void Select(const std::vector<int>& rows) {
        LVITEMW none{};
        none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list->m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(&none));
        for (int row : rows) {
            LVITEMW item{};
            item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            item.state = LVIS_SELECTED | (row == rows.front() ? LVIS_FOCUSED : 0);
            SendMessageW(list->m_hWnd, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
        }
    }
    // A key posted to the list with the modifiers before it held down (as
    // this thread's keyboard state says), as the program's loop takes it.
    void Keys(std::initializer_list<WORD> keys) {
        SetFocus(list->m_hWnd);
        BYTE saved[256] = {}, held[256] = {};
        GetKeyboardState(saved);
        std::copy(std::begin(saved), std::end(saved), std::begin(held));
        const WORD key = *(keys.end() - 1);
        for (auto it = keys.begin(); it + 1 != keys.end(); ++it)
            held[*it] = 0x80;
        SetKeyboardState(held);
        PostMessageW(list->m_hWnd, WM_KEYDOWN, key, 1);
        PostMessageW(list->m_hWnd, WM_KEYUP, key, 0xC0000001);
        App().PumpWaitingMessages();
        SetKeyboardState(saved);
    }
    // Runs `act`, answering the message box it shows; its text.
    std::wstring MessageOf(const std::function<void()>& act) {
        std::wstring message;
        helper = std::thread([&] {
            WaitUntil([&] { return FindWindowW(L"#32770", L"Torvane Brenlow") != nullptr; }, 10s);
            if (HWND box = FindWindowW(L"#32770", L"Torvane Brenlow")) {
                EnumChildWindows(
                    box,
                    [](HWND child, LPARAM data) {
                        wchar_t cls[16] = {};
                        GetClassNameW(child, cls, 16);
                        if (_wcsicmp(cls, L"Static") == 0)
                            *reinterpret_cast<std::wstring*>(data) += TextOf(child);
                        return TRUE;
                    },
                    reinterpret_cast<LPARAM>(&message));
                PostMessageW(box, WM_COMMAND, IDOK, 0);
            }
        });
        act();
        helper.join();
        return message;
    }

    standin::Server site;
    PageMapReader reader;
    MemoryOutputFolder output;
    CXListCtrl* list = nullptr;
    std::thread helper;
};

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two Deletes and a Remove completed, then Ctrl+Z three times: each step
// brings back its movies with their check marks and statuses at their
// places, the rows selected, until the list (and what a save writes) is as
// it was; with nothing left to undo, Ctrl+Z does nothing.
TEST_F(ListCommands, CtrlZBringsBackWhatEachRemovalTookStepByStep) {
    std::vector<std::wstring> urls;
    for (int i = 0; i < 40; ++i) // two groups of sixteen and a third
        urls.push_back(L"m" + std::to_wstring(i));
    auto movies = AddMovies(urls);
    for (int i = 0; i < 40; ++i) {
        movies[i]->m_bChecked = i % 3 == 0;
        movies[i]->m_nStatus = i % 4 == 0 ? Completed : i % 4 == 1 ? Failed : Ready;
    }
    doc->UpdateAllViews(nullptr);
    const auto whole = Rows();
    const auto bytes = Stored();

    Select({1, 5, 17, 18, 39});
    Keys({VK_DELETE});
    ASSERT_EQ(list->GetItemCount(), 35);
    const auto afterDelete = Rows();
    frame->RunCommand(ID_MOVIES_REMOVE_COMPLETED);
    const auto afterRemove = Rows();
    ASSERT_LT(afterRemove.size(), afterDelete.size());
    for (const auto& row : afterRemove)
        EXPECT_EQ(row.find(L"Completed"), std::wstring::npos) << row;
    Select({0, 2});
    Keys({VK_DELETE});

    Keys({VK_CONTROL, 'Z'});
    EXPECT_EQ(Rows(), afterRemove);
    EXPECT_EQ(list->GetSelectedRows(), (std::vector<int>{0, 2}));
    Keys({VK_CONTROL, 'Z'});
    EXPECT_EQ(Rows(), afterDelete);
    Keys({VK_CONTROL, 'Z'});
    EXPECT_EQ(Rows(), whole);
    EXPECT_EQ(list->GetSelectedRows(), (std::vector<int>{1, 5, 17, 18, 39}));
    EXPECT_TRUE(Stored() == bytes);
    for (int row = 0; row < list->GetItemCount(); ++row)
        EXPECT_EQ(view->GetRowMovie(row)->GetUrl(), list->GetCellText(row, 1));

    Keys({VK_CONTROL, 'Z'});
    EXPECT_EQ(Rows(), whole);
    // New forgets the steps: the movies of one list never come into another.
    App().OnFileNew();
    ASSERT_EQ(list->GetItemCount(), 0);
    Keys({VK_CONTROL, 'Z'});
    EXPECT_EQ(list->GetItemCount(), 0);
}

// During a run, a downloading movie and a waiting one are deleted: the run
// ends the transfer and goes on. Undo brings the downloading one back
// Cancelled (its partial file went with the Delete) and the waiting one with
// the status it had before the run, both still checked, neither taken by
// the run; the next Download fetches both whole.
TEST_F(ListCommands, UndoAfterDeletingARunsMoviesBringsThemBackOutOfTheRun) {
    const standin::Movie slowMovie{"undoslow001", "Tk1Tk2Tk3Tk4Tk5Tk6Tk7Tk8Tk9Tk0Tk1Tk2Tk3Tk4Tk",
                                   "Undo slow", 2 * 1048576};
    const standin::Movie waitingMovie{"undowait001", "Tw1Tw2Tw3Tw4Tw5Tw6Tw7Tw8Tw9Tw0Tw1Tw2Tw3Tw4Tw",
                                      "Undo waiting", 300000};
    const standin::Movie lastMovie{"undolast001", "Tl1Tl2Tl3Tl4Tl5Tl6Tl7Tl8Tl9Tl0Tl1Tl2Tl3Tl4Tl",
                                   "Undo last", 200000};
    MoviePtr last = AddSiteMovie(lastMovie);
    MoviePtr waiting = AddSiteMovie(waitingMovie);
    MoviePtr slow = AddSiteMovie(slowMovie, 40ms); // rows: slow, waiting, last
    waiting->m_nStatus = Failed;
    for (const MoviePtr& m : {slow, waiting, last})
        m->m_bChecked = 1;
    doc->UpdateAllViews(nullptr);
    frame->RunCommand(ID_DOWNLOAD_START);
    ASSERT_TRUE(PumpUntil([&] { return list->IsCellProgressShown(0, 4) == 1; }));
    const std::wstring partial = slow->GetFilePath();
    ASSERT_FALSE(partial.empty());

    Select({0, 1});
    Keys({VK_DELETE});
    ASSERT_EQ(list->GetItemCount(), 1);
    ASSERT_TRUE(PumpUntil([&] { return view->m_bRunning == 0; }));
    EXPECT_EQ(last->m_nStatus.load(), Completed);
    EXPECT_FALSE(std::filesystem::exists(partial));

    Keys({VK_CONTROL, 'Z'});
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{slow->GetUrl() + L"|1|Cancelled",
                                                 waiting->GetUrl() + L"|1|Failed",
                                                 last->GetUrl() + L"|0|Completed"}));

    frame->RunCommand(ID_DOWNLOAD_START);
    ASSERT_TRUE(PumpUntil([&] { return view->m_bRunning == 0; }, 60s));
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{slow->GetUrl() + L"|0|Completed",
                                                 waiting->GetUrl() + L"|0|Completed",
                                                 last->GetUrl() + L"|0|Completed"}));
    EXPECT_EQ(FileBytes(slow->GetFilePath()).size(), slowMovie.size);
    EXPECT_EQ(FileBytes(waiting->GetFilePath()).size(), waitingMovie.size);
}

// Check failed marks exactly the failed movies; Ctrl+C puts the selected
// movies' addresses on the clipboard, one a line, in the order of the rows.
TEST_F(ListCommands, CheckFailedMarksTheFailedOnesAndCtrlCCopiesTheAddresses) {
    auto movies = AddMovies({L"https://a.example/watch?v=1", L"https://a.example/watch?v=2",
                             L"https://a.example/watch?v=3", L"https://a.example/watch?v=4"});
    movies[0]->m_nStatus = Failed;
    movies[1]->m_bChecked = 1;
    movies[2]->m_nStatus = Failed;
    movies[3]->m_nStatus = Completed;
    doc->UpdateAllViews(nullptr);
    frame->RunCommand(ID_MOVIES_CHECK_FAILED);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"https://a.example/watch?v=4|0|Completed",
                                                 L"https://a.example/watch?v=3|1|Failed",
                                                 L"https://a.example/watch?v=2|0|Ready",
                                                 L"https://a.example/watch?v=1|1|Failed"}));
    for (int i : {0, 2})
        EXPECT_EQ(movies[i]->m_bChecked.load(), 1);
    EXPECT_EQ(movies[1]->m_bChecked.load(), 0);

    Select({1, 3});
    Keys({VK_CONTROL, 'C'});
    std::wstring text;
    bool cut = false;
    ASSERT_TRUE(ReadClipboardText(frame->m_hWnd, text, cut));
    EXPECT_EQ(text, L"https://a.example/watch?v=3\r\nhttps://a.example/watch?v=1\r\n");
}

// A test association of .flv files whose program copies the file it is
// given to `marker`: the shell runs it as it would run the user's video
// player. Written for the user and for the machine (this Wine's shell reads
// only the machine's classes; the prefix is the test's own); taken away
// afterwards.
class FlvAssociation {
public:
    explicit FlvAssociation(const std::wstring& marker) {
        wchar_t system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        const std::wstring command =
            L"\"" + std::wstring(system) + L"\\cmd.exe\" /c copy /y \"%1\" \"" + marker + L"\"";
        for (const auto root : {CRegKey::CurrentUser, CRegKey::LocalMachine}) {
            Put(root, L".flv", L"TbTest.Video");
            Put(root, L"TbTest.Video\\shell\\open\\command", command);
        }
    }
    ~FlvAssociation() {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            RegDeleteTreeW(root, L"Software\\Classes\\TbTest.Video");
            RegDeleteTreeW(root, L"Software\\Classes\\.flv");
        }
    }

private:
    static void Put(CRegKey::Root root, const std::wstring& key, const std::wstring& value) {
        CRegKey k;
        ASSERT_TRUE(k.Create(L"Software\\Classes\\" + key, root));
        ASSERT_TRUE(k.SetString(L"", value));
    }
};

// Enter on a completed movie opens its video with the associated program;
// Show in folder hands the shell the same checked path; a file that is gone,
// a movie not downloaded and a path outside the output folder are said, and
// nothing reaches the shell for them. A double-click still opens the watch page.
TEST_F(ListCommands, EnterOpensACompletedMoviesVideoAndWhatCannotBeOpenedIsSaid) {
    const std::filesystem::path video = Output() / L"Tdone.flv";
    { std::ofstream(video, std::ios::binary) << "video bytes"; }
    const std::filesystem::path marker = folder / L"opened.flv";
    FlvAssociation association(marker.wstring());
    auto movies = AddMovies({L"https://a.example/watch?v=other", L"done"}); // rows: done, other
    movies[1]->m_nStatus = Completed;
    movies[1]->SetFilePath(video.wstring());
    std::vector<std::wstring> opened;
    view->m_shellOpen = [&](const std::wstring& address) { opened.push_back(address); };
    doc->UpdateAllViews(nullptr);

    Select({0});
    // A message box would say why the shell was not asked.
    EXPECT_EQ(MessageOf([&] { Keys({VK_RETURN}); }), L"");
    ASSERT_TRUE(PumpUntil([&] { return FileBytes(marker) == "video bytes"; }, 20s));
    EXPECT_TRUE(opened.empty());

    std::vector<std::wstring> shown;
    view->m_showInFolder = [&](const std::wstring& path) {
        shown.push_back(path);
        return true;
    };
    frame->RunCommand(ID_MOVIES_SHOW_IN_FOLDER);
    EXPECT_EQ(shown, std::vector<std::wstring>{video.wstring()});

    std::vector<std::wstring> handed;
    view->m_openVideo = [&](const std::wstring& path) {
        handed.push_back(path);
        return true;
    };
    std::filesystem::remove(video);
    std::wstring message = MessageOf([&] { frame->RunCommand(ID_MOVIES_OPEN_VIDEO); });
    EXPECT_NE(message.find(L"is no longer there"), std::wstring::npos) << message;
    EXPECT_NE(message.find(video.wstring()), std::wstring::npos) << message;
    message = MessageOf([&] { frame->RunCommand(ID_MOVIES_SHOW_IN_FOLDER); });
    EXPECT_NE(message.find(L"is no longer there"), std::wstring::npos) << message;

    // What a crafted project can name as a movie's file.
    for (const std::wstring& path :
         {(folder / L"Tdone.flv").wstring(), std::wstring(L"C:\\Windows\\System32\\calc.exe"),
          (Output() / L"setup.exe").wstring(), (Output() / L"x.flv:evil.exe").wstring()}) {
        movies[1]->SetFilePath(path);
        message = MessageOf([&] { Keys({VK_RETURN}); });
        EXPECT_NE(message.find(L"is not opened"), std::wstring::npos) << message;
    }

    Select({1});
    message = MessageOf([&] { Keys({VK_RETURN}); });
    EXPECT_NE(message.find(L"has not been downloaded"), std::wstring::npos) << message;
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(shown.size(), 1u);

    NMITEMACTIVATE dbl{};
    dbl.hdr = {list->m_hWnd, IDC_MOVIE_LIST, static_cast<UINT>(NM_DBLCLK)};
    dbl.iItem = 1;
    SendMessageW(view->m_hWnd, WM_NOTIFY, IDC_MOVIE_LIST, reinterpret_cast<LPARAM>(&dbl));
    EXPECT_EQ(opened, std::vector<std::wstring>{L"https://a.example/watch?v=other"});
}

} // namespace
