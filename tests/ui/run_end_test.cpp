// What the program does when a run ends by itself: the project is saved, a
// window counts down with Cancel, and only then the computer sleeps or shuts
// down (seen here through a recorder in place of the system's). The choice
// is offered once; a stopped run offers nothing.
#include "main_window_fixture.h"
#include "platform/power.h"
#include "res/resource.h"
#include "standin/server.h"
#include "support/poll.h"
#include "support/pump_win.h"
#include "support/text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace tb::test;

class PowerRecorder : public ISystemPower {
public:
    bool Sleep() override {
        calls.push_back(L"sleep");
        return true;
    }
    bool ShutDown() override {
        calls.push_back(L"shut down");
        return true;
    }
    std::vector<std::wstring> calls;
};

// Stands in for the program's main window while a case runs, so that the
// close the action asks for is seen rather than carried out.
class CloseRecorder : public CFrameWnd {
public:
    explicit CloseRecorder(std::vector<std::wstring>& calls) : m_calls(calls) {}

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_CLOSE) {
            m_calls.push_back(L"close");
            return 0;
        }
        return CFrameWnd::WindowProc(msg, wParam, lParam);
    }

private:
    std::vector<std::wstring>& m_calls;
};

class RunEnd : public MainWindowTest {
protected:
    RunEnd() : MainWindowTest(L"tb_runend_") {}
    void ConfigureDocument(CPelgraneDoc& made) override {
        made.SetSite(&reader, nullptr, site.WideRoot());
        made.SetDefaultProjectPath(DefaultProject());
        UseScratchOutput(made);
        made.SetSystemPower(&power);
        made.SetRunEndCountdown(2);
    }
    void TearDown() override {
        if (doc)
            doc->StopDownload();
        MainWindowTest::TearDown();
    }
    // A checked movie of the site; its video trickles for about `ms` when given.
    void AddMovie(const char* id, int ms = 0) {
        standin::Movie movie{id, "Tk1Tk2Tk3Tk4Tk5Tk6Tk7Tk8Tk9Tk0Tk1Tk2Tk3Tk4Tk",
                             std::string("Movie ") + id, 64 * 1024};
        site.AddMovie(movie);
        if (ms > 0) {
            standin::FaultSpec slow;
            slow.kind = standin::Fault::Trickle;
            slow.pieceBytes = 4096;
            slow.delay = std::chrono::milliseconds(ms / 16);
            site.SetFault("/" + standin::VideoTarget(movie), slow);
        }
        const std::wstring url = site.WideRoot() + L"watch?v=" + Widen(id);
        reader.m_pages[url] = {Widen(movie.title),
                               site.WideRoot() + Widen(standin::VideoTarget(movie))};
        doc->m_movies.AddMovie(url)->m_bChecked = 1;
        doc->UpdateAllViews(nullptr);
    }
    bool Running() const { return view->m_bRunning != 0; }
    static HWND Countdown() { return FindWindowW(L"#32770", L"Torvane Brenlow"); }
    static std::wstring TextOf(HWND dlg) {
        wchar_t text[256] = {};
        GetDlgItemTextW(dlg, IDC_RUN_END_TEXT, text, 256);
        return text;
    }

    standin::Server site;
    PageMapReader reader;
    PowerRecorder power;
};

TEST_F(RunEnd, TheActionComesAfterTheSaveAndTheCountdownOrNotAtAllWhenCancelled) {
    struct Case {
        RunEndAction action;
        bool cancel;
        const wchar_t* firstText;
        std::vector<std::wstring> calls;
    } cases[] = {
        {RunEndAction::ShutDown,
         false,
         L"The downloads have ended. The computer shuts down in 2 seconds.",
         {L"shut down"}},
        {RunEndAction::Sleep,
         false,
         L"The downloads have ended. The computer goes to sleep in 2 seconds.",
         {L"sleep"}},
        {RunEndAction::Close,
         false,
         L"The downloads have ended. Torvane Brenlow closes in 2 seconds.",
         {L"close"}},
        // Cancel is the default button: Enter cancels as Esc does.
        {RunEndAction::ShutDown,
         true,
         L"The downloads have ended. The computer shuts down in 2 seconds.",
         {}},
    };
    CloseRecorder mainWindow(power.calls);
    ASSERT_TRUE(mainWindow.CreateEx(0, L"", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    CFrameWnd* const realMain = App().m_pMainWnd;
    App().m_pMainWnd = &mainWindow;
    struct Restore {
        CFrameWnd* main;
        ~Restore() { App().m_pMainWnd = main; }
    } restore{realMain};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        power.calls.clear();
        std::error_code none;
        const auto before = std::filesystem::last_write_time(DefaultProject(), none);
        AddMovie(("runend00" + std::to_string(n++)).c_str());
        doc->SetRunEndAction(c.action);
        // The countdown is modal: it is watched from another thread while
        // this one runs it.
        std::wstring text;
        bool saved = false, quiet = false;
        std::thread watcher([&] {
            HWND countdown = nullptr;
            if (!WaitUntil([&] { return (countdown = Countdown()) != nullptr; }, 20s) ||
                !WaitUntil([&] { return !(text = TextOf(countdown)).empty(); }, 5s)) {
                return;
            }
            // Saved before anything happens, with the run's final statuses.
            std::error_code error;
            saved = std::filesystem::last_write_time(DefaultProject(), error) > before && !error;
            quiet = power.calls.empty();
            if (c.cancel) {
                PostMessageW(GetDlgItem(countdown, IDCANCEL), WM_KEYDOWN, VK_RETURN, 1);
                PostMessageW(GetDlgItem(countdown, IDCANCEL), WM_KEYUP, VK_RETURN, 0xC0000001);
            }
        });
        frame->RunCommand(ID_DOWNLOAD_START);
        const bool ended = PumpUntil([&] { return !Running() && Countdown() == nullptr; }, 30s);
        watcher.join();
        ASSERT_TRUE(ended);
        PumpUntil([&] { return power.calls.size() >= c.calls.size(); }, 3s);
        EXPECT_EQ(text, c.firstText);
        EXPECT_TRUE(saved);
        EXPECT_TRUE(quiet);
        EXPECT_EQ(power.calls, c.calls);
        // Offered once: the next run does nothing unless asked again.
        EXPECT_EQ(doc->GetRunEndAction(), RunEndAction::Nothing);
    }
}

// A message box of the program is open as the run ends: the countdown does
// not come over it; it comes once the box is closed, and the action follows.
TEST_F(RunEnd, TheCountdownWaitsWhileADialogIsOpen) {
    AddMovie("runend200");
    doc->SetRunEndAction(RunEndAction::ShutDown);
    const HWND main = App().m_pMainWnd->m_hWnd;
    bool overTheBox = false, ended = false;
    std::thread watcher([&] {
        HWND box = nullptr;
        if (!WaitUntil([&] { return (box = FindWindowW(L"#32770", L"Open dialog")) != nullptr; },
                       20s))
            return;
        // The run ends and the view's ticks see it while the box is open.
        ended = WaitUntil([&] { return doc->m_bDownloading.load() == 0; }, 30s);
        WaitUntil([] { return Countdown() != nullptr; }, 3s);
        overTheBox = Countdown() != nullptr || !power.calls.empty();
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    frame->RunCommand(ID_DOWNLOAD_START);
    MessageBoxW(main, L"A dialog of the program", L"Open dialog", MB_OK);
    watcher.join();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(overTheBox);
    EXPECT_TRUE(PumpUntil([&] { return !power.calls.empty(); }, 20s));
    EXPECT_EQ(power.calls, std::vector<std::wstring>{L"shut down"});
}

TEST_F(RunEnd, AStoppedRunOffersNothingAndKeepsTheChoice) {
    AddMovie("runend100", 20000);
    doc->SetRunEndAction(RunEndAction::ShutDown);
    frame->RunCommand(ID_DOWNLOAD_START);
    ASSERT_TRUE(PumpUntil([&] { return site.RequestCount() > 0; }, 20s));
    frame->RunCommand(ID_DOWNLOAD_STOP);
    PumpUntil([] { return Countdown() != nullptr; }, 3s);
    EXPECT_EQ(Countdown(), nullptr);
    EXPECT_TRUE(power.calls.empty());
    EXPECT_EQ(doc->GetRunEndAction(), RunEndAction::ShutDown);
}

// The countdown's line never wraps ("24 / seconds."): for each action, at a
// count of two digits and of three, the window is as wide as its text, the
// text one line high, and Cancel inside it in the middle.
struct CountdownLook {
    bool seen = false;
    std::wstring text;
    int lines = 0;
    RECT client{}, textRc{}, cancel{};
};
CountdownLook g_look;

void CALLBACK LookAtCountdown(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dlg = FindWindowW(L"#32770", L"Torvane Brenlow");
    if (!dlg)
        return;
    KillTimer(nullptr, id);
    HWND text = GetDlgItem(dlg, IDC_RUN_END_TEXT);
    g_look.seen = true;
    g_look.text = tb::test::TextOf(text);
    GetClientRect(dlg, &g_look.client);
    GetWindowRect(text, &g_look.textRc);
    GetWindowRect(GetDlgItem(dlg, IDCANCEL), &g_look.cancel);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&g_look.textRc), 2);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&g_look.cancel), 2);
    // The height the static's own width gives its text, in lines.
    HDC dc = GetDC(text);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    RECT calc{0, 0, g_look.textRc.right - g_look.textRc.left, 0};
    DrawTextW(dc, g_look.text.c_str(), -1, &calc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(text, dc);
    g_look.lines = tm.tmHeight > 0 ? (calc.bottom - calc.top) / tm.tmHeight : 0;
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
}

TEST(RunEndWindow, TheCountdownLineNeverWrapsAndCancelStaysInTheMiddle) {
    App(); // the program's application object, as the dialog's loop expects
    for (RunEndAction action : {RunEndAction::Close, RunEndAction::Sleep, RunEndAction::ShutDown})
        for (int seconds : {24, 120}) {
            SCOPED_TRACE(CRunEndDlg::CountdownText(action, seconds));
            g_look = {};
            const UINT_PTR timer = SetTimer(nullptr, 0, 20, &LookAtCountdown);
            CRunEndDlg dlg(action, seconds);
            EXPECT_EQ(dlg.DoModal(), IDCANCEL);
            KillTimer(nullptr, timer);
            ASSERT_TRUE(g_look.seen);
            EXPECT_EQ(g_look.text, CRunEndDlg::CountdownText(action, seconds));
            EXPECT_EQ(g_look.lines, 1);
            EXPECT_LE(g_look.textRc.right, g_look.client.right);
            EXPECT_GE(g_look.cancel.left, 0);
            EXPECT_LE(g_look.cancel.right, g_look.client.right);
            EXPECT_NEAR((g_look.cancel.left + g_look.cancel.right) / 2, g_look.client.right / 2, 2);
        }
}

} // namespace
