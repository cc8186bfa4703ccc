// The main window's ribbon, application menu, status bar and caption as real
// windows on the test display: geometry from the bar's layout, clicks and
// keys sent as the system would send them, commands seen where they reach the
// frame, drawing read back as pixels.
#include "framework/ribbon/ribbon_paint.h"
#include "framework/strings.h"
#include "main_window_fixture.h"
#include "res/resource.h"
#include "settings/number_setting.h"
#include "support/accessible_win.h"
#include "support/capture_win.h"
#include "support/input_win.h"
#include "support/pump_win.h"
#include "support/system_win.h"
#include "ui/speed_limit_dlg.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <oleacc.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using tb::test::App;
using tb::test::PumpUntil;
using tb::test::SendClick;
namespace rp = ribbon_paint;

// A window's client drawing, read back through WM_PRINTCLIENT; pixels
// counted by their luminance.
struct Capture : tb::test::Capture {
    explicit Capture(HWND hwnd) : tb::test::Capture(hwnd, From::PrintClient) {}
    using tb::test::Capture::Count;
    int Count(const RECT& rc, int lo, int hi) const { return CountLuminance(rc, lo, hi); }
};

// What reaches the frame: the commands the ribbon issues and the system
// commands of the caption, kept back from the frame while recording.
struct Recorder {
    std::vector<UINT> commands;
    std::vector<WPARAM> sysCommands;
    bool swallow = true;
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR ref) {
        auto* self = reinterpret_cast<Recorder*>(ref);
        if (msg == WM_COMMAND && lParam == 0 && self->swallow) {
            self->commands.push_back(LOWORD(wParam));
            return 0;
        }
        if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
            self->sysCommands.push_back(wParam & 0xFFF0);
            return 0;
        }
        return DefSubclassProc(hwnd, msg, wParam, lParam);
    }
};

class Ribbon : public tb::test::MainWindowTest {
protected:
    Ribbon() : MainWindowTest(L"tb_ribbon_") {}
    void ConfigureDocument(CPelgraneDoc& made) override {
        made.SetSite(&reader, nullptr, L"http://site.test/");
        made.SetDefaultProjectPath(DefaultProject());
    }
    void SetUp() override {
        // The program's application object answers About and Exit; here they
        // only need to be there, so their ribbon entries are enabled as in
        // the program.
        App().OnCommand(ID_APP_ABOUT, std::function<void()>([] {}));
        App().OnCommand(ID_APP_EXIT, std::function<void()>([] {}));
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ribbon = &frame->m_wndRibbonBar;
        SetClientWidth(1280);
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->OnIdleUpdateCmdUI();
        SetWindowSubclass(frame->m_hWnd, &Recorder::Proc, 1, reinterpret_cast<DWORD_PTR>(&rec));
    }
    void TearDown() override {
        // Commands still queued stay with the recorder: none may reach the
        // program's handlers (a web link would start a browser).
        MSG pending;
        while (PeekMessageW(&pending, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&pending);
        if (frame && IsWindow(frame->m_hWnd))
            RemoveWindowSubclass(frame->m_hWnd, &Recorder::Proc, 1);
        MainWindowTest::TearDown();
    }

    void SetClientWidth(int width) {
        RECT window, client;
        GetWindowRect(frame->m_hWnd, &window);
        GetClientRect(frame->m_hWnd, &client);
        int extra = (window.right - window.left) - client.right;
        SetWindowPos(frame->m_hWnd, nullptr, 0, 0, width + extra, 720,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    static POINT Centre(const RECT& rc) {
        return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    // The command the next pumped WM_COMMAND carries (0 when none came).
    UINT NextCommand() {
        std::size_t before = rec.commands.size();
        PumpUntil([&] { return rec.commands.size() > before; }, 3s, 2ms);
        return rec.commands.size() > before ? rec.commands.back() : 0;
    }
    // The command the last action ran (0 when none came).
    UINT RanCommand() {
        PumpUntil([&] { return !rec.commands.empty(); }, 3s, 2ms);
        return rec.commands.empty() ? 0 : rec.commands.back();
    }
    CRibbonPopup* Popup() { return ribbon->GetPopup(); }
    bool PopupOpen() { return Popup() && Popup()->m_hWnd && IsWindowVisible(Popup()->m_hWnd); }
    void Key(UINT msg, UINT vk) {
        LPARAM lParam = (msg == WM_SYSKEYUP || msg == WM_KEYUP) ? 0xC0000001 : 1;
        if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP)
            lParam |= 1 << 29;
        PostMessageW(frame->m_hWnd, msg, vk, lParam);
        App().PumpWaitingMessages();
    }

    // Movies in the list, titled "T<address>", the first one selected.
    void AddMovies(std::initializer_list<const wchar_t*> urls) {
        for (const wchar_t* url : urls) {
            reader.m_pages[url] = {std::wstring(L"T") + url, L""};
            doc->m_movies.AddMovie(url);
        }
        doc->UpdateAllViews(nullptr);
        LVITEMW item{};
        item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(List(), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
        SetFocus(List());
    }
    HWND List() const { return view->m_listMovies.m_hWnd; }
    int SelectedRow() const {
        return static_cast<int>(SendMessageW(List(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    }
    // A key typed where the keyboard is: posted to the focus and run
    // through the program's message handling.
    void Type(UINT vk) {
        HWND to = GetFocus() ? GetFocus() : frame->m_hWnd;
        PostMessageW(to, WM_KEYDOWN, vk, 1);
        PostMessageW(to, WM_KEYUP, vk, 0xC0000001);
        App().PumpWaitingMessages();
    }
    void AltTap() {
        Key(WM_SYSKEYDOWN, VK_MENU);
        Key(WM_SYSKEYUP, VK_MENU);
    }

    CRibbonBar* ribbon = nullptr;
    Recorder rec;
    tb::test::PageMapReader reader;
};

struct HomeButton {
    const wchar_t* panel;
    UINT id;
    const wchar_t* text;
    int image;
};
const HomeButton kHome[] = {
    {L"Movies", ID_MOVIES_ADD, L"Add", 0},
    {L"Movies", ID_MOVIES_BATCH_ADD, L"Batch Add", 1},
    {L"Movies", ID_MOVIES_DELETE, L"Delete", 4},
    {L"Download", ID_DOWNLOAD_START, L"Download", 8},
    {L"Download", ID_DOWNLOAD_STOP, L"Stop", 9},
    {L"Download", ID_DOWNLOAD_AT_ONCE, L"At once: 1", 14},
    {L"Download", ID_DOWNLOAD_CONNECTIONS, L"Connections: 1", 17},
    {L"Download", ID_DOWNLOAD_SPEED_LIMIT, L"Speed limit: Unlimited", 18},
    {L"Download", ID_DOWNLOAD_WHEN_DONE, L"When done: Do nothing", 23},
    {L"Projects", ID_FILE_NEW, L"&New", 10},
    {L"Projects", ID_FILE_OPEN, L"&Open...", 11},
    {L"Projects", ID_FILE_SAVE, L"&Save", 12},
    {L"Projects", ID_FILE_SAVE_AS, L"Save &As...", 13},
    {L"Options", ID_OPTIONS_OUTPUT_FOLDER, L"Output", 16},
    {L"Options", ID_OPTIONS_OPEN_FOLDER, L"Open", 15},
    {L"Help", ID_APP_ABOUT, L"About", 19},
    {L"Links", ID_LINK_HOME, L"Home", 20},
    {L"Links", ID_LINK_PRODUCT, L"Product", 21},
    {L"Links", ID_LINK_CONTACT, L"Contact", 22},
    {L"Exit", ID_FILE_CLOSE, L"Exit", 7},
};

TEST_F(Ribbon, HomeCategoryHoldsItsPanelsAndButtonsAndTheFrameNoMenuBar) {
    EXPECT_EQ(GetMenu(frame->m_hWnd), nullptr);
    ASSERT_EQ(ribbon->GetCategoryCount(), 1);
    const CRibbonCategory* home = ribbon->GetCategory(0);
    EXPECT_EQ(home->GetName(), L"Home");
    std::vector<HomeButton> seen;
    const std::vector<int> icons = {26, 26, 7, 7, 7, 7, 26};
    ASSERT_EQ(home->GetPanelCount(), 7);
    for (int p = 0; p < home->GetPanelCount(); ++p) {
        const CRibbonPanel* panel = home->GetPanel(p);
        for (int b = 0; b < panel->GetCount(); ++b) {
            const CRibbonButton* button = panel->GetElement(b);
            EXPECT_EQ(button->GetSmallImage(), button->GetLargeImage());
            seen.push_back({nullptr, button->GetID(), nullptr, button->GetLargeImage()});
            seen.back().panel = panel->GetName().c_str();
            seen.back().text = button->GetText().c_str();
        }
        EXPECT_EQ(panel->GetIconIndex(), icons[static_cast<std::size_t>(p)]) << p;
    }
    ASSERT_EQ(seen.size(), std::size(kHome));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_STREQ(seen[i].panel, kHome[i].panel) << i;
        EXPECT_EQ(seen[i].id, kHome[i].id) << i;
        EXPECT_STREQ(seen[i].text, kHome[i].text) << i;
        EXPECT_EQ(seen[i].image, kHome[i].image) << i;
    }

    const CRibbonMainCategory* menu = ribbon->GetMainCategory();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetName(), L"File");
    std::vector<std::pair<UINT, std::wstring>> items;
    for (const auto& b : menu->GetItems())
        items.emplace_back(b->GetID(), b->GetText());
    EXPECT_EQ(items, (std::vector<std::pair<UINT, std::wstring>>{
                         {ID_MOVIES_ADD, L"Add"},
                         {ID_MOVIES_BATCH_ADD, L"Batch Add"},
                         {ID_EDIT_PASTE, L"Paste"},
                         {ID_EDIT_UNDO, L"Undo"},
                         {ID_MOVIES_OPEN_VIDEO, L"Open Video"},
                         {ID_MOVIES_SHOW_IN_FOLDER, L"Show in Folder"},
                         {ID_MOVIES_CHECK_FAILED, L"Check Failed"},
                         {ID_MOVIES_REMOVE_COMPLETED, L"Remove Completed"},
                         {ID_DOWNLOAD_START, L"Download"},
                         {ID_DOWNLOAD_STOP, L"Stop"},
                         {ID_FILE_CLOSE, L"Exit"}}));
    ASSERT_EQ(menu->GetBottom().size(), 1u);
    EXPECT_EQ(menu->GetBottom()[0]->GetID(), static_cast<UINT>(ID_APP_EXIT));
    EXPECT_EQ(menu->GetBottom()[0]->GetText(), L"Exit");
    EXPECT_EQ(frame->m_MainButton.GetKeyTip(), L"F");
    EXPECT_EQ(frame->m_MainButton.GetToolTipText(), L"File");
}

TEST_F(Ribbon, EveryHomeButtonIsWhereTheLayoutPutsItDrawsItsLabelAndRunsItsCommand) {
    frame->OnIdleUpdateCmdUI();
    Capture shot(ribbon->m_hWnd);
    const CRibbonMetrics& m = ribbon->GetLayout().metrics;
    for (const HomeButton& b : kHome) {
        SCOPED_TRACE(b.text);
        RECT rc = ribbon->GetButtonRect(b.id);
        ASSERT_GT(rc.right, rc.left);
        CRibbonHit hit = ribbon->HitTest(Centre(rc));
        ASSERT_EQ(hit.kind, CRibbonHit::button);
        EXPECT_EQ(hit.pButton->GetID(), b.id);
        // The label sits under the picture: dark text when enabled, grey text
        // and nothing dark when disabled.
        RECT label{rc.left, rc.top + m.Scale(2) + m.largeImage + m.Scale(2), rc.right, rc.bottom};
        if (hit.pButton->IsEnabled()) {
            EXPECT_GT(shot.Count(label, 0, 90), 10);
        } else {
            EXPECT_EQ(shot.Count(label, 0, 90), 0);
            EXPECT_GT(shot.Count(label, 100, 175), 10);
        }
        if (!hit.pButton->IsEnabled())
            continue;
        SendClick(ribbon->m_hWnd, Centre(rc));
        if (dynamic_cast<CRibbonChoiceButton*>(hit.pButton)) {
            // Its choices drop down; choosing runs the command.
            EXPECT_TRUE(PopupOpen());
            ribbon->ClosePopup();
            continue;
        }
        EXPECT_EQ(NextCommand(), b.id);
    }
}

TEST_F(Ribbon, ApplicationMenuEntriesRunTheirCommandsAndAClickElsewhereClosesIt) {
    const CRibbonLayout& l = ribbon->GetLayout();
    RECT app{l.appButton.left, l.appButton.top, l.appButton.right, l.appButton.bottom};
    for (UINT id : {ID_MOVIES_ADD, ID_MOVIES_BATCH_ADD, ID_EDIT_PASTE, ID_DOWNLOAD_START,
                    ID_FILE_CLOSE, ID_APP_EXIT}) {
        SCOPED_TRACE(id);
        SendClick(ribbon->m_hWnd, Centre(app));
        ASSERT_TRUE(PopupOpen());
        EXPECT_EQ(Popup()->GetKind(), CRibbonPopup::Kind::menu);
        RECT item = Popup()->GetItemRect(id);
        ASSERT_GT(item.right, item.left);
        SendClick(Popup()->m_hWnd, Centre(item));
        EXPECT_FALSE(PopupOpen());
        EXPECT_EQ(NextCommand(), id);
    }
    // Stop is disabled without a run: its entry does nothing and the menu stays.
    SendClick(ribbon->m_hWnd, Centre(app));
    ASSERT_TRUE(PopupOpen());
    SendClick(Popup()->m_hWnd, Centre(Popup()->GetItemRect(ID_DOWNLOAD_STOP)));
    EXPECT_TRUE(PopupOpen());
    // A click outside the menu closes it and runs nothing.
    SendMessageW(Popup()->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-40, -40));
    EXPECT_FALSE(PopupOpen());
    EXPECT_EQ(NextCommand(), 0u);
}

TEST_F(Ribbon, StopIsDrawnDisabledWithoutARunAndEnabledDuringOne) {
    const CRibbonMetrics& m = ribbon->GetLayout().metrics;
    auto picture = [&](UINT id) {
        RECT rc = ribbon->GetButtonRect(id);
        int x = (rc.left + rc.right - m.largeImage) / 2;
        return RECT{x, rc.top + m.Scale(2), x + m.largeImage, rc.top + m.Scale(2) + m.largeImage};
    };
    frame->OnIdleUpdateCmdUI();
    {
        Capture shot(ribbon->m_hWnd);
        EXPECT_FALSE(ribbon->FindByID(ID_DOWNLOAD_STOP)->IsEnabled());
        EXPECT_LT(shot.MaxSaturation(picture(ID_DOWNLOAD_STOP)), 24);   // grey
        EXPECT_GT(shot.MaxSaturation(picture(ID_DOWNLOAD_START)), 100); // green arrow
    }
    view->m_bRunning = 1; // the view's own record of a run, as its refresh sets it
    frame->OnIdleUpdateCmdUI();
    {
        Capture shot(ribbon->m_hWnd);
        EXPECT_TRUE(ribbon->FindByID(ID_DOWNLOAD_STOP)->IsEnabled());
        EXPECT_GT(shot.MaxSaturation(picture(ID_DOWNLOAD_STOP)), 100); // red sign
        EXPECT_LT(shot.MaxSaturation(picture(ID_DOWNLOAD_START)), 24);
    }
    view->m_bRunning = 0;
}

TEST_F(Ribbon, AltShowsKeyTipsFOpensTheMenuAButtonsTipRunsItAndEscapeBacksOut) {
    Key(WM_SYSKEYDOWN, VK_MENU);
    Key(WM_SYSKEYUP, VK_MENU);
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CRibbonBar::KeyTips::top);
    Key(WM_KEYDOWN, 'F');
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CRibbonBar::KeyTips::menu);
    ASSERT_TRUE(PopupOpen());
    EXPECT_TRUE(Popup()->ShowsKeyTips());
    Key(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(PopupOpen());
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CRibbonBar::KeyTips::top);
    Key(WM_KEYDOWN, 'H'); // the Home tab
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CRibbonBar::KeyTips::category);
    Key(WM_KEYDOWN, VK_ESCAPE);
    Key(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CRibbonBar::KeyTips::none);

    // Alt, H, then a button's tip: the button's command, and the tips go.
    Key(WM_SYSKEYDOWN, VK_MENU);
    Key(WM_SYSKEYUP, VK_MENU);
    Key(WM_KEYDOWN, 'H');
    const std::wstring tip = ribbon->FindByID(ID_APP_ABOUT)->GetKeyTip();
    ASSERT_EQ(tip.size(), 1u);
    rec.commands.clear();
    Key(WM_KEYDOWN, tip[0]);
    PumpUntil([&] { return !rec.commands.empty(); }, 3s, 2ms);
    EXPECT_EQ(rec.commands, std::vector<UINT>{ID_APP_ABOUT});
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CRibbonBar::KeyTips::none);

    // Alt with another key keeps its system meaning (Alt+F4, Alt+Space).
    MSG msg{frame->m_hWnd, WM_SYSKEYDOWN, VK_MENU, 1 << 29, 0, {}};
    EXPECT_FALSE(ribbon->PreTranslateKey(msg));
    msg.wParam = VK_F4;
    EXPECT_FALSE(ribbon->PreTranslateKey(msg));
    msg.message = WM_SYSKEYUP;
    msg.wParam = VK_MENU;
    EXPECT_FALSE(ribbon->PreTranslateKey(msg));
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CRibbonBar::KeyTips::none);
}

// "At once" drops down the numbers 1 to 16 with the current one in bold; a
// click or a key tip chooses one, which the button shows and the document
// stores and takes up; a number the document got elsewhere shows too.
TEST_F(Ribbon, AtOnceChoicesReachTheDocumentTheSettingAndTheButton) {
    const std::wstring key = L"Software\\TorvaneBrenlowTests\\Ribbon";
    doc->SetSettingsKey(key);
    doc->SetSimultaneousDownloads(1);
    frame->OnIdleUpdateCmdUI();
    auto* atOnce = dynamic_cast<CRibbonChoiceButton*>(ribbon->FindByID(ID_DOWNLOAD_AT_ONCE));
    ASSERT_NE(atOnce, nullptr);
    EXPECT_EQ(atOnce->GetText(), L"At once: 1");

    SendClick(ribbon->m_hWnd, Centre(ribbon->GetButtonRect(ID_DOWNLOAD_AT_ONCE)));
    ASSERT_TRUE(PopupOpen());
    ASSERT_EQ(Popup()->GetKind(), CRibbonPopup::Kind::choices);
    const auto& items = Popup()->GetItems();
    ASSERT_EQ(items.size(), 16u);
    EXPECT_EQ(items[3].pButton->GetText(), L"4");
    const RECT four = items[3].rect;
    const POINT face{four.right - 3, (four.top + four.bottom) / 2};
    const COLORREF plainFace = [&] {
        const Capture shot(Popup()->m_hWnd);
        EXPECT_GT(shot.Count(four, 0, 90), 3); // its number is drawn
        return shot.At(face.x, face.y);
    }();
    rec.commands.clear();
    SendClick(Popup()->m_hWnd, Centre(items[3].rect));
    EXPECT_EQ(NextCommand(), static_cast<UINT>(ID_DOWNLOAD_AT_ONCE));
    EXPECT_FALSE(PopupOpen());
    EXPECT_EQ(atOnce->GetText(), L"At once: 4");
    frame->RunCommand(ID_DOWNLOAD_AT_ONCE); // what the recorder kept back
    EXPECT_EQ(doc->GetSimultaneousDownloads(), 4);
    EXPECT_EQ(doc->m_run.m_nMaxWorkers.load(), 4);
    EXPECT_EQ(ReadNumberSetting(kSimultaneousDownloads, key), 4);
    // Dropped down again, the current choice looks pressed in.
    SendClick(ribbon->m_hWnd, Centre(ribbon->GetButtonRect(ID_DOWNLOAD_AT_ONCE)));
    ASSERT_TRUE(PopupOpen());
    EXPECT_NE(Capture(Popup()->m_hWnd).At(face.x, face.y), plainFace);
    ribbon->ClosePopup();

    // By key tips: Alt, H, the button's tip, then the choice's.
    Key(WM_SYSKEYDOWN, VK_MENU);
    Key(WM_SYSKEYUP, VK_MENU);
    Key(WM_KEYDOWN, 'H');
    const std::wstring tip = atOnce->GetKeyTip();
    ASSERT_EQ(tip.size(), 1u);
    Key(WM_KEYDOWN, tip[0]);
    ASSERT_TRUE(PopupOpen());
    EXPECT_TRUE(Popup()->ShowsKeyTips());
    rec.commands.clear();
    Key(WM_KEYDOWN, 'A'); // the tenth choice: 1 to 9, then A
    PumpUntil([&] { return !rec.commands.empty(); }, 3s, 2ms);
    EXPECT_EQ(rec.commands, std::vector<UINT>{ID_DOWNLOAD_AT_ONCE});
    EXPECT_EQ(atOnce->GetText(), L"At once: 10");
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CRibbonBar::KeyTips::none);

    // The document's number, however it came, is what the button shows.
    doc->SetSimultaneousDownloads(16);
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(atOnce->GetText(), L"At once: 16");
    doc->SetSimultaneousDownloads(1);
}

// "Connections" drops down 1 to 8; a choice reaches the document, the
// setting and the run, and the button shows the document's number.
TEST_F(Ribbon, ConnectionsChoicesReachTheDocumentTheSettingAndTheRun) {
    const std::wstring key = L"Software\\TorvaneBrenlowTests\\Ribbon";
    doc->SetSettingsKey(key);
    doc->SetConnectionsPerMovie(1);
    frame->OnIdleUpdateCmdUI();
    auto* connections =
        dynamic_cast<CRibbonChoiceButton*>(ribbon->FindByID(ID_DOWNLOAD_CONNECTIONS));
    ASSERT_NE(connections, nullptr);
    EXPECT_EQ(connections->GetText(), L"Connections: 1");

    SendClick(ribbon->m_hWnd, Centre(ribbon->GetButtonRect(ID_DOWNLOAD_CONNECTIONS)));
    ASSERT_TRUE(PopupOpen());
    const auto& items = Popup()->GetItems();
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[7].pButton->GetText(), L"8");
    rec.commands.clear();
    SendClick(Popup()->m_hWnd, Centre(items[3].rect));
    EXPECT_EQ(NextCommand(), static_cast<UINT>(ID_DOWNLOAD_CONNECTIONS));
    EXPECT_EQ(connections->GetText(), L"Connections: 4");
    frame->RunCommand(ID_DOWNLOAD_CONNECTIONS);
    EXPECT_EQ(doc->GetConnectionsPerMovie(), 4);
    EXPECT_EQ(doc->m_run.ConnectionsPerMovie(), 4);
    EXPECT_EQ(ReadNumberSetting(kConnectionsPerMovie, key), 4);

    // A number stored elsewhere is taken up when a run starts, and shown.
    WriteNumberSetting(kConnectionsPerMovie, 6, key);
    doc->StartDownload();
    doc->StopDownload();
    EXPECT_EQ(doc->m_run.ConnectionsPerMovie(), 6);
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(connections->GetText(), L"Connections: 6");
    doc->SetConnectionsPerMovie(1);
}

// "Speed limit" offers steps and "Other..." for a typed limit; "When done"
// the action at the end of the next run. Each choice reaches the document
// (and the setting), and the buttons show what the document holds.
TEST_F(Ribbon, SpeedLimitAndWhenDoneChoicesReachTheDocumentAndTheButtons) {
    const std::wstring key = L"Software\\TorvaneBrenlowTests\\RibbonSpeed";
    doc->SetSettingsKey(key);
    doc->SetSpeedLimit(0);
    frame->OnIdleUpdateCmdUI();
    auto choose = [&](UINT id, std::size_t item) {
        SendClick(ribbon->m_hWnd, Centre(ribbon->GetButtonRect(id)));
        ASSERT_TRUE(PopupOpen());
        ASSERT_LT(item, Popup()->GetItems().size());
        SendClick(Popup()->m_hWnd, Centre(Popup()->GetItems()[item].rect));
        frame->RunCommand(id); // what the recorder kept back
    };
    auto* speed = dynamic_cast<CRibbonChoiceButton*>(ribbon->FindByID(ID_DOWNLOAD_SPEED_LIMIT));
    ASSERT_NE(speed, nullptr);
    choose(ID_DOWNLOAD_SPEED_LIMIT, 4); // 2 MB/s
    EXPECT_EQ(doc->GetSpeedLimit(), 2u * 1024 * 1024);
    EXPECT_EQ(doc->m_run.SpeedLimit(), 2u * 1024 * 1024);
    EXPECT_EQ(ReadNumberSetting(kSpeedLimit, key), 2 * 1024 * 1024);
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(speed->GetText(), L"Speed limit: 2 MB/s");

    // Other...: the limit typed in, in KB/s.
    std::thread typist([] {
        HWND dlg = tb::test::WaitDialog(L"Speed limit");
        if (!dlg)
            return;
        SetDlgItemTextW(dlg, IDC_SPEED_LIMIT, L"300");
        PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    choose(ID_DOWNLOAD_SPEED_LIMIT, 7);
    typist.join();
    EXPECT_EQ(doc->GetSpeedLimit(), 300u * 1024);
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(speed->GetText(), L"Speed limit: 300 KB/s");
    const struct {
        const wchar_t* typed;
        std::optional<std::uint32_t> limit;
    } typed[] = {{L"300", 300u * 1024},
                 {L" 0 ", 0u},
                 {L"", std::nullopt},
                 {L"1.5", std::nullopt},
                 {L"-1", std::nullopt},
                 {L"2097152", std::nullopt},
                 {L"99999999999999999999", std::nullopt}};
    for (const auto& t : typed)
        EXPECT_EQ(CSpeedLimitDlg::ParseKiBPerSecond(t.typed), t.limit) << tb::test::Utf8(t.typed);

    auto* whenDone = dynamic_cast<CRibbonChoiceButton*>(ribbon->FindByID(ID_DOWNLOAD_WHEN_DONE));
    ASSERT_NE(whenDone, nullptr);
    choose(ID_DOWNLOAD_WHEN_DONE, 3);
    EXPECT_EQ(doc->GetRunEndAction(), RunEndAction::ShutDown);
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(whenDone->GetText(), L"When done: Shut down");
    // Offered once, the action goes back to nothing, and so does the button.
    doc->SetRunEndAction(RunEndAction::Nothing);
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(whenDone->GetText(), L"When done: Do nothing");
    doc->SetSpeedLimit(0);
}

// One pixel short of the full width folds one panel (the last that gains by
// folding); narrower still, the folds go to the panel whose folding makes the
// room, and a panel folded before opens again when it fits. A folded panel
// drops its buttons down and runs them.
TEST_F(Ribbon, NarrowingFoldsOnlyWhatDoesNotFitAndAFoldedPanelRunsItsButtons) {
    const CRibbonLayout wide = ribbon->GetLayout();
    for (const CRibbonPanelLayout& p : wide.panels)
        ASSERT_FALSE(p.collapsed);
    const int full = wide.panels.back().rect.right + wide.metrics.panelMargin;
    SetClientWidth(full - 1);
    const CRibbonLayout& l = ribbon->GetLayout();
    int folded = 0;
    for (const CRibbonPanelLayout& p : l.panels)
        folded += p.collapsed;
    EXPECT_EQ(folded, 1);
    EXPECT_TRUE(l.panels[6].collapsed); // Exit
    // Links must fold for the next pixels; Exit then fits open again.
    SetClientWidth(full - (wide.panels[6].rect.Width() - l.panels[6].rect.Width()) - 2);
    EXPECT_TRUE(l.panels[5].collapsed);
    EXPECT_FALSE(l.panels[6].collapsed);
    EXPECT_FALSE(l.panels[4].collapsed);
    // The folded panel draws a picture: colour where it is.
    const CRibbonPanelLayout links = l.panels[5];
    EXPECT_EQ(ribbon->GetButtonRect(ID_LINK_CONTACT).right, 0);
    RECT button{links.collapsedButton.left, links.collapsedButton.top, links.collapsedButton.right,
                links.collapsedButton.bottom};
    EXPECT_GT(Capture(ribbon->m_hWnd).MaxSaturation(button), 60);

    SendClick(ribbon->m_hWnd, Centre(button));
    ASSERT_TRUE(PopupOpen());
    EXPECT_EQ(Popup()->GetKind(), CRibbonPopup::Kind::panel);
    ASSERT_EQ(Popup()->GetItems().size(), 3u);
    RECT contact = Popup()->GetItemRect(ID_LINK_CONTACT);
    ASSERT_GT(contact.right, contact.left);
    // The popup shows the buttons with their labels.
    EXPECT_GT(Capture(Popup()->m_hWnd).Count(contact, 0, 90), 10);
    SendClick(Popup()->m_hWnd, Centre(contact));
    EXPECT_FALSE(PopupOpen());
    EXPECT_EQ(NextCommand(), static_cast<UINT>(ID_LINK_CONTACT));
}

// Layouts of the real bar from 500 to 1,920 pixels at 96 and 144 DPI: what
// shows fits, and no folded panel would fit open. A choice's label changing
// ("When done: Close the program", a speed typed in) never moves the bar.
TEST_F(Ribbon, NothingFoldsThatFitsFrom500To1920PixelsAndChoicesNeverMoveTheBar) {
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        for (int width = 500; width <= 1920; ++width) {
            const CRibbonLayout l = ribbon->ComputeLayout(width, dpi);
            if (!l.overflowButton.Empty())
                continue;
            const int used = l.panels.back().rect.right + l.metrics.panelMargin;
            ASSERT_LE(used, width) << width;
            for (std::size_t p = 0; p < l.panels.size(); ++p)
                if (l.panels[p].collapsed) {
                    ASSERT_GT(used - l.panels[p].rect.Width() + l.panels[p].fullWidth, width)
                        << width << ": panel " << p << " would fit open";
                }
        }
    }
    // Full HD at 96 DPI holds every panel open.
    for (const CRibbonPanelLayout& p : ribbon->ComputeLayout(1920, 96).panels)
        EXPECT_FALSE(p.collapsed);

    auto rects = [&](int width) {
        std::vector<CRibbonRect> all;
        for (const CRibbonPanelLayout& p : ribbon->ComputeLayout(width, 96).panels) {
            all.push_back(p.rect);
            all.insert(all.end(), p.buttons.begin(), p.buttons.end());
        }
        return all;
    };
    const std::wstring key = L"Software\\TorvaneBrenlowTests\\RibbonFolds";
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    doc->SetSettingsKey(key); // the choices below stay with this test
    const std::vector<int> widths{952, 1280, 1920};
    std::vector<std::vector<CRibbonRect>> before;
    for (int width : widths)
        before.push_back(rects(width));
    for (RunEndAction action :
         {RunEndAction::Close, RunEndAction::ShutDown, RunEndAction::Nothing}) {
        doc->SetRunEndAction(action);
        doc->SetSimultaneousDownloads(kSimultaneousDownloads.max);
        doc->SetSpeedLimit(123456789);
        frame->OnIdleUpdateCmdUI();
        for (std::size_t i = 0; i < widths.size(); ++i)
            EXPECT_EQ(rects(widths[i]), before[i]) << widths[i] << " " << static_cast<int>(action);
    }
    EXPECT_EQ(frame->m_pWhenDone->GetText(), L"When done: Do nothing");
    doc->SetSimultaneousDownloads(kSimultaneousDownloads.min);
    doc->SetSpeedLimit(0);
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

// Alt, H shows each button's key tip below its label, as the system's
// ribbon does: the label's pixels are the same with the tips as without,
// and the tip is drawn under them.
TEST_F(Ribbon, KeyTipsSitBelowTheLabelsNotOnThem) {
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        RECT rc;
        GetWindowRect(frame->m_hWnd, &rc);
        SendMessageW(frame->m_hWnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&rc));
        SetClientWidth(dpi == 96 ? 1600 : 1920);
        const CRibbonMetrics& m = ribbon->GetLayout().metrics;
        TEXTMETRICW tm{};
        {
            HDC dc = GetDC(ribbon->m_hWnd);
            HGDIOBJ old = SelectObject(dc, ribbon->GetFont());
            GetTextMetricsW(dc, &tm);
            SelectObject(dc, old);
            ReleaseDC(ribbon->m_hWnd, dc);
        }
        const Capture plain(ribbon->m_hWnd);
        AltTap();
        Key(WM_KEYDOWN, 'H');
        ASSERT_EQ(ribbon->GetKeyTipLevel(), CRibbonBar::KeyTips::category);
        const Capture tipped(ribbon->m_hWnd);
        int shown = 0;
        for (const HomeButton& b : kHome) {
            SCOPED_TRACE(b.text);
            const RECT button = ribbon->GetButtonRect(b.id);
            if (IsRectEmpty(&button))
                continue; // folded at this width
            ++shown;
            const CRibbonButton* element = ribbon->FindByID(b.id);
            const int lines = element->GetSecondLine().empty() ? 1 : 2;
            const int labelTop = button.top + m.Scale(2) + m.largeImage + m.Scale(2);
            const int labelBottom = labelTop + lines * tm.tmHeight;
            auto changed = [&](int top, int bottom) {
                int n = 0;
                for (int y = top; y < bottom; ++y)
                    for (int x = button.left; x < button.right; ++x)
                        n += plain.At(x, y) != tipped.At(x, y);
                return n;
            };
            EXPECT_EQ(changed(labelTop, labelBottom), 0);
            EXPECT_GT(changed(labelBottom, button.bottom + m.keyTipHeight), 20);
        }
        EXPECT_GE(shown, dpi == 96 ? 15 : 5);
        Key(WM_KEYDOWN, VK_ESCAPE);
        Key(WM_KEYDOWN, VK_ESCAPE);
    }
}

// A command's key tips are the same whether its panel shows, is folded or
// waits behind the overflow button: Alt, H and the button's letter run it
// (a choice button drops its choices down), and a screen reader hears that
// path whatever the width.
TEST_F(Ribbon, AButtonsKeyTipPathIsTheSameFoldedOrNot) {
    struct Case {
        UINT id;
        int panel;
    };
    for (Case c : {Case{ID_MOVIES_BATCH_ADD, 0}, Case{ID_FILE_SAVE_AS, 2}, Case{ID_LINK_HOME, 5},
                   Case{ID_DOWNLOAD_WHEN_DONE, 1}}) {
        SCOPED_TRACE(c.id);
        const CRibbonButton* button = ribbon->FindByID(c.id);
        const std::wstring tip = button->GetKeyTip();
        ASSERT_EQ(tip.size(), 1u);
        // A width at which its panel is folded, and one at which it is open.
        int foldedAt = 0;
        for (int width = 1920; width >= 300 && !foldedAt; width -= 4) {
            const CRibbonLayout l = ribbon->ComputeLayout(width, ribbon->GetDpi());
            if (l.panels[static_cast<std::size_t>(c.panel)].collapsed)
                foldedAt = width;
        }
        ASSERT_GT(foldedAt, 0);
        for (int width : {1920, foldedAt}) {
            SCOPED_TRACE(width);
            SetClientWidth(width);
            EXPECT_EQ(ribbon->GetLayout().panels[static_cast<std::size_t>(c.panel)].collapsed,
                      width == foldedAt);
            EXPECT_EQ(button->GetKeyTip(), tip);
            rec.commands.clear();
            AltTap();
            Key(WM_KEYDOWN, 'H');
            Key(WM_KEYDOWN, tip[0]);
            if (dynamic_cast<const CRibbonChoiceButton*>(button)) {
                ASSERT_TRUE(PopupOpen());
                EXPECT_EQ(Popup()->GetKind(), CRibbonPopup::Kind::choices);
                Key(WM_KEYDOWN, VK_ESCAPE);
                Key(WM_KEYDOWN, VK_ESCAPE);
                Key(WM_KEYDOWN, VK_ESCAPE);
                ribbon->CancelModes();
            } else {
                EXPECT_EQ(RanCommand(), c.id);
                EXPECT_FALSE(PopupOpen());
            }
            EXPECT_EQ(ribbon->KeyPath(button->GetKeyTip(), false), L"Alt, H, " + tip);
        }
    }
}

// Each command of the Home tab has a picture of its own (Download, At once,
// Connections, Speed limit and When done no longer share one), and folded
// panels each show their own.
TEST_F(Ribbon, EveryCommandHasItsOwnPictureAndFoldedPanelsTheirOwn) {
    const CRibbonCategory* home = ribbon->GetCategory(0);
    const CImageStrip& large = home->GetLargeImages();
    std::map<UINT, int> imageOf;
    for (const HomeButton& b : kHome)
        imageOf[b.id] = b.image;
    for (auto i = imageOf.begin(); i != imageOf.end(); ++i)
        for (auto j = std::next(i); j != imageOf.end(); ++j) {
            SCOPED_TRACE(std::to_string(i->first) + " " + std::to_string(j->first));
            ASSERT_TRUE(large.IsValid(i->second) && large.IsValid(j->second));
            EXPECT_NE(large.Cell(i->second).data, large.Cell(j->second).data);
        }

    SetClientWidth(520);
    const CRibbonLayout& l = ribbon->GetLayout();
    const Capture shot(ribbon->m_hWnd);
    std::vector<std::vector<COLORREF>> pictures;
    for (const CRibbonPanelLayout& p : l.panels) {
        if (!p.collapsed || p.hidden)
            continue;
        const int box = l.metrics.smallImage + l.metrics.Scale(12);
        const int left = (p.rect.left + p.rect.right - box) / 2 + l.metrics.Scale(6);
        const int top = p.rect.top + l.metrics.Scale(6) + l.metrics.Scale(6);
        std::vector<COLORREF> picture;
        for (int y = top; y < top + l.metrics.smallImage; ++y)
            for (int x = left; x < left + l.metrics.smallImage; ++x)
                picture.push_back(shot.At(x, y));
        pictures.push_back(std::move(picture));
    }
    ASSERT_GE(pictures.size(), 3u);
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;
}

TEST_F(Ribbon, ClockPaneAtTheRightEndShowsTheTimeAfterATick) {
    CRibbonStatusBar& bar = frame->m_wndStatusBar;
    RECT clock = bar.GetPaneRect(ID_STATUSBAR_PANE2);
    RECT client;
    GetClientRect(bar.m_hWnd, &client);
    EXPECT_EQ(clock.right, client.right);
    EXPECT_GT(clock.left, client.right / 2);
    EXPECT_EQ(bar.GetPaneText(ID_STATUSBAR_PANE1), L" ");
    // The status bar runs the width of the frame's bottom edge.
    RECT frameClient, barRect;
    GetClientRect(frame->m_hWnd, &frameClient);
    GetWindowRect(bar.m_hWnd, &barRect);
    MapWindowPoints(nullptr, frame->m_hWnd, reinterpret_cast<POINT*>(&barRect), 2);
    EXPECT_EQ(barRect.bottom, frameClient.bottom);
    EXPECT_EQ(barRect.right, frameClient.right);

    auto lightPixels = [&] { return Capture(bar.m_hWnd).Count(clock, 200, 255); };
    const int digits = lightPixels();
    EXPECT_GT(digits, 20);
    frame->UpdateClockPane();
    std::wregex time(LR"(\d\d:\d\d:\d\d [A-Z][a-z]+day, [A-Z][a-z]+ \d\d, \d{4})");
    EXPECT_TRUE(std::regex_match(bar.GetPaneText(ID_STATUSBAR_PANE2), time));
    const int shown = lightPixels();
    EXPECT_GT(shown, 20);
    EXPECT_NE(shown, digits);
}

TEST_F(Ribbon, TooltipsShowTheCommandTitleAndItsPrompt) {
    struct Case {
        UINT id;
        const wchar_t* title;
        const wchar_t* description;
    };
    for (Case c :
         {Case{ID_FILE_SAVE, L"Save", L"Save the active document"},
          Case{ID_MOVIES_ADD, L"Add", L"Add a movie."}, Case{ID_DOWNLOAD_START, L"Download", L""},
          Case{ID_DOWNLOAD_AT_ONCE, L"At once",
               L"Choose how many movies download at the same time."},
          Case{ID_DOWNLOAD_CONNECTIONS, L"Connections",
               L"Choose over how many connections each movie downloads."},
          Case{ID_APP_ABOUT, L"About",
               L"Display program information, version number and copyright"}}) {
        std::wstring title, description;
        CRibbonBar::GetToolTip(*ribbon->FindByID(c.id), title, description);
        EXPECT_EQ(title, c.title) << c.id;
        EXPECT_EQ(description, c.description) << c.id;
    }
    // Hovering a button shows that button's title and prompt after a pause.
    RECT save = ribbon->GetButtonRect(ID_FILE_SAVE);
    POINT pt = Centre(save);
    SendMessageW(ribbon->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    std::wstring title, description;
    PumpUntil([&] {
        ribbon->GetShownToolTip(title, description);
        return !title.empty();
    });
    EXPECT_EQ(title, L"Save");
    EXPECT_EQ(description, L"Save the active document");
}

TEST_F(Ribbon, CaptionRowMovesSizesMaximisesMinimisesAndClosesTheWindow) {
    auto hitAt = [&](POINT ribbonPt) {
        ClientToScreen(ribbon->m_hWnd, &ribbonPt);
        return SendMessageW(frame->m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(ribbonPt.x, ribbonPt.y));
    };
    auto ncClick = [&](WPARAM hit) {
        SendMessageW(frame->m_hWnd, WM_NCLBUTTONDOWN, hit, 0);
        SendMessageW(frame->m_hWnd, WM_NCLBUTTONUP, hit, 0);
    };
    // Both ways the caption can go: the ribbon's top row drags the window.
    for (bool own : {false, true}) {
        SCOPED_TRACE(own);
        frame->SetRibbonCaption(own);
        const CRibbonLayout& l = ribbon->GetLayout();
        EXPECT_EQ(hitAt(POINT{l.caption.right / 2, l.caption.bottom / 2}), HTCAPTION);
        EXPECT_EQ(hitAt(Centre(ribbon->GetButtonRect(ID_FILE_SAVE))), HTCLIENT);
        RECT window;
        GetWindowRect(frame->m_hWnd, &window);
        EXPECT_EQ(SendMessageW(frame->m_hWnd, WM_NCHITTEST, 0,
                               MAKELPARAM(window.right - 2, window.bottom - 2)),
                  HTBOTTOMRIGHT);
        RECT ribbonRect;
        GetWindowRect(ribbon->m_hWnd, &ribbonRect);
        POINT origin{0, 0};
        ClientToScreen(frame->m_hWnd, &origin);
        if (own) {
            // The caption went to the client: the top border is a side border.
            EXPECT_EQ(origin.y - window.top, origin.x - window.left);
        } else {
            EXPECT_GT(origin.y - window.top, origin.x - window.left);
            EXPECT_TRUE(l.closeButton.Empty());
        }
    }

    // With the ribbon's caption, its three buttons answer as the caption's.
    frame->SetRibbonCaption(true);
    const CRibbonLayout& l = ribbon->GetLayout();
    auto centre = [](const CRibbonRect& r) {
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    EXPECT_EQ(hitAt(centre(l.minimizeButton)), HTMINBUTTON);
    EXPECT_EQ(hitAt(centre(l.maximizeButton)), HTMAXBUTTON);
    EXPECT_EQ(hitAt(centre(l.closeButton)), HTCLOSE);
    ncClick(HTMAXBUTTON);
    EXPECT_TRUE(IsZoomed(frame->m_hWnd));
    ncClick(HTMAXBUTTON);
    EXPECT_FALSE(IsZoomed(frame->m_hWnd));
    ncClick(HTMINBUTTON);
    EXPECT_TRUE(IsIconic(frame->m_hWnd));
    ShowWindow(frame->m_hWnd, SW_RESTORE);
    // A press that leaves the button before its release does nothing.
    SendMessageW(frame->m_hWnd, WM_NCLBUTTONDOWN, HTCLOSE, 0);
    SendMessageW(frame->m_hWnd, WM_NCLBUTTONUP, HTCAPTION, 0);
    EXPECT_TRUE(rec.sysCommands.empty());
    ncClick(HTCLOSE);
    EXPECT_EQ(rec.sysCommands, std::vector<WPARAM>{SC_CLOSE});
}

TEST_F(Ribbon, HigherDpiScalesTheBarsAndKeepsTheViewBetweenThem) {
    for (int dpi : {144, 192, 96}) {
        SCOPED_TRACE(dpi);
        RECT rc;
        GetWindowRect(frame->m_hWnd, &rc);
        SendMessageW(frame->m_hWnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&rc));
        const CRibbonMetrics m = CRibbonMetrics::ForDpi(dpi);
        RECT ribbonRect, statusRect, viewRect;
        GetClientRect(ribbon->m_hWnd, &ribbonRect);
        GetWindowRect(frame->m_wndStatusBar.m_hWnd, &statusRect);
        GetWindowRect(view->m_hWnd, &viewRect);
        EXPECT_EQ(ribbonRect.bottom, m.RibbonHeight());
        EXPECT_EQ(statusRect.bottom - statusRect.top, m.statusHeight);
        MapWindowPoints(nullptr, frame->m_hWnd, reinterpret_cast<POINT*>(&viewRect), 2);
        EXPECT_EQ(viewRect.top, m.RibbonHeight());
        // The large pictures are drawn at the DPI's size: Add's plus sign
        // reaches close to the edge of a 48 or 64 pixel square.
        RECT add = ribbon->GetButtonRect(ID_MOVIES_ADD);
        int x = (add.left + add.right - m.largeImage) / 2, y = add.top + m.Scale(2);
        Capture shot(ribbon->m_hWnd);
        RECT lowerQuarter{x, y + m.largeImage * 3 / 4, x + m.largeImage, y + m.largeImage};
        RECT upperQuarter{x, y, x + m.largeImage, y + m.largeImage / 4};
        EXPECT_GT(shot.MaxSaturation(lowerQuarter), 60);
        EXPECT_GT(shot.MaxSaturation(upperQuarter), 60);
    }
}

TEST_F(Ribbon, OpenApplicationMenuTakesTheKeysAndNothingReachesTheListBehindIt) {
    AddMovies({L"u1", L"u2", L"u3"});
    ASSERT_EQ(SelectedRow(), 0);
    const CRibbonLayout& l = ribbon->GetLayout();
    SendClick(ribbon->m_hWnd, Centre(rp::ToRect(l.appButton)));
    ASSERT_TRUE(PopupOpen());
    // Down walks the menu, not the list; Del deletes nothing.
    Type(VK_DOWN);
    Type(VK_DOWN);
    Type(VK_DELETE);
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_EQ(doc->m_movies.GetCount(), 3);
    EXPECT_TRUE(PopupOpen());
    EXPECT_EQ(Popup()->GetHot(), 1);
    // Up wraps round to the bottom button; Enter runs the entry it is on.
    Type(VK_UP);
    Type(VK_UP);
    ASSERT_EQ(Popup()->GetHot(), static_cast<int>(Popup()->GetItems().size()) - 1);
    rec.commands.clear();
    Type(VK_UP);
    Type(VK_RETURN);
    EXPECT_FALSE(PopupOpen());
    EXPECT_EQ(RanCommand(), static_cast<UINT>(ID_FILE_CLOSE));
    // Esc closes it and the list has its keys again.
    SendClick(ribbon->m_hWnd, Centre(rp::ToRect(l.appButton)));
    ASSERT_TRUE(PopupOpen());
    Type(VK_ESCAPE);
    EXPECT_FALSE(PopupOpen());
    Type(VK_DOWN);
    EXPECT_EQ(SelectedRow(), 1);
}

TEST_F(Ribbon, ArrowKeysAfterAltWalkTheBarAndEnterPresses) {
    AltTap();
    ASSERT_EQ(ribbon->GetKeyTipLevel(), CRibbonBar::KeyTips::top);
    Type(VK_RIGHT); // the letters give way to the arrows, on the application button
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CRibbonBar::KeyTips::none);
    EXPECT_EQ(ribbon->GetKeyFocus().kind, CRibbonHit::appButton);
    Type(VK_RIGHT);
    EXPECT_EQ(ribbon->GetKeyFocus().kind, CRibbonHit::tab);
    Type(VK_DOWN); // into the Home tab's buttons: Add first
    ASSERT_EQ(ribbon->GetKeyFocus().kind, CRibbonHit::button);
    EXPECT_EQ(ribbon->GetKeyFocus().pButton->GetID(), static_cast<UINT>(ID_MOVIES_ADD));
    Type(VK_RIGHT);
    Type(VK_RIGHT);
    EXPECT_EQ(ribbon->GetKeyFocus().pButton->GetID(), static_cast<UINT>(ID_MOVIES_DELETE));
    // A screen reader is told where the keys are.
    CAccProps focused;
    ASSERT_TRUE(ribbon->AccProps(ribbon->AccFocus(), focused));
    EXPECT_EQ(focused.name, L"Delete");
    EXPECT_TRUE(focused.state & STATE_SYSTEM_FOCUSED);
    Type(VK_LEFT);
    rec.commands.clear();
    Type(VK_RETURN);
    EXPECT_EQ(RanCommand(), static_cast<UINT>(ID_MOVIES_BATCH_ADD));
    EXPECT_EQ(ribbon->GetKeyFocus().kind, CRibbonHit::nothing);

    // F10 too; Down on the application button opens its menu on its first entry.
    Key(WM_SYSKEYDOWN, VK_F10);
    Key(WM_SYSKEYUP, VK_F10);
    Type(VK_LEFT);
    ASSERT_EQ(ribbon->GetKeyFocus().kind, CRibbonHit::appButton);
    Type(VK_DOWN);
    ASSERT_TRUE(PopupOpen());
    EXPECT_EQ(Popup()->GetHot(), 0);
    Type(VK_ESCAPE); // back on the button, then out of the bar
    EXPECT_FALSE(PopupOpen());
    EXPECT_EQ(ribbon->GetKeyFocus().kind, CRibbonHit::appButton);
    Type(VK_ESCAPE);
    EXPECT_EQ(ribbon->GetKeyFocus().kind, CRibbonHit::nothing);
    EXPECT_TRUE(rec.commands.size() == 1);
}

TEST_F(Ribbon, InANarrowWindowEveryPanelIsReachableThroughTheOverflowButtonAndItsKeyTip) {
    SetClientWidth(260);
    const CRibbonLayout& l = ribbon->GetLayout();
    ASSERT_FALSE(l.overflowButton.Empty());
    EXPECT_LE(l.overflowButton.right, 260);
    std::vector<int> hidden;
    for (std::size_t p = 0; p < l.panels.size(); ++p)
        if (l.panels[p].hidden)
            hidden.push_back(static_cast<int>(p));
        else
            EXPECT_LE(l.panels[p].rect.right, 260) << p;
    ASSERT_FALSE(hidden.empty());
    EXPECT_EQ(hidden.back(), 6); // Exit, the last panel
    // Alt, H, the overflow's tip: the hidden panels drop down; Exit's tip runs it.
    const std::wstring tip = ribbon->GetOverflowKeyTip();
    ASSERT_EQ(tip.size(), 1u);
    AltTap();
    Key(WM_KEYDOWN, 'H');
    Key(WM_KEYDOWN, tip[0]);
    ASSERT_TRUE(PopupOpen());
    EXPECT_EQ(Popup()->GetKind(), CRibbonPopup::Kind::overflow);
    EXPECT_EQ(Popup()->GetPanels(), hidden);
    RECT exit = Popup()->GetItemRect(ID_FILE_CLOSE);
    ASSERT_GT(exit.right, exit.left);
    EXPECT_GT(Capture(Popup()->m_hWnd).Count(exit, 0, 90), 10); // its label is drawn
    const std::wstring exitTip = ribbon->FindByID(ID_FILE_CLOSE)->GetKeyTip();
    rec.commands.clear();
    Key(WM_KEYDOWN, exitTip[0]);
    EXPECT_FALSE(PopupOpen());
    EXPECT_EQ(RanCommand(), static_cast<UINT>(ID_FILE_CLOSE));
    // And by the mouse.
    SendClick(ribbon->m_hWnd, Centre(rp::ToRect(l.overflowButton)));
    ASSERT_TRUE(PopupOpen());
    EXPECT_EQ(Popup()->GetKind(), CRibbonPopup::Kind::overflow);
}

// At 500 pixels the run's summary takes the room it needs and the clock the
// rest, cut at the right end; a short summary leaves the clock its width; a
// summary wider than the bar is cut at the bar's end, the clock gone.
TEST_F(Ribbon, RunSummaryWinsTheRoomBeforeTheClockInANarrowWindow) {
    SetClientWidth(500);
    CRibbonStatusBar& bar = frame->m_wndStatusBar;
    frame->UpdateClockPane();
    RECT client;
    GetClientRect(bar.m_hWnd, &client);
    ASSERT_EQ(client.right, 500);
    const RECT clockAlone = bar.GetPaneRect(ID_STATUSBAR_PANE2);
    EXPECT_EQ(clockAlone.right, 500);
    // The clock is as wide as its time needs, far from the placeholder's
    // forty digits.
    EXPECT_LT(clockAlone.right - clockAlone.left, 300);
    const Capture before(bar.m_hWnd);
    auto showSummary = [&](const wchar_t* text) {
        bar.SetPaneText(ID_STATUSBAR_PANE1, text);
        bar.FitPaneToText(ID_STATUSBAR_PANE1);
        bar.Invalidate(true);
        UpdateWindow(bar.m_hWnd);
    };

    struct Case {
        const wchar_t* summary;
        bool clockWhole;
    };
    for (Case c :
         {Case{L"2 completed", true},
          Case{L"3 movies: 1 downloading, 1 waiting, 1 completed; 12.5 MB of 40.0 MB", false},
          Case{L"40 movies: 12 downloading, 20 waiting, 5 completed, 3 failed; 1,234.5 MB of "
               L"9,876.5 MB done at 4.2 MB/s, 31 minutes left",
               false}}) {
        SCOPED_TRACE(c.summary);
        showSummary(c.summary);
        const RECT summary = bar.GetPaneRect(ID_STATUSBAR_PANE1);
        const RECT clock = bar.GetPaneRect(ID_STATUSBAR_PANE2);
        EXPECT_EQ(summary.left, 0);
        EXPECT_GE(clock.left, summary.right);
        if (!c.clockWhole) {
            EXPECT_EQ(clock.left, summary.right); // the clock gives way
        }
        EXPECT_EQ(clock.right, std::max(summary.right, 500L));
        EXPECT_EQ(clock.left == clockAlone.left, c.clockWhole);
        // The summary's room is what its text needs (or the whole bar):
        // its last letters are drawn, where the clock alone drew none.
        const Capture after(bar.m_hWnd);
        const int lastLetters = std::max<int>(0, summary.right - 40);
        EXPECT_GT(after.Differences(before, lastLetters, summary.right), 5);
        if (c.clockWhole) {
            EXPECT_EQ(after.Differences(before, clock.left, clock.right), 0);
        }
    }
    showSummary(L" ");
    EXPECT_EQ(bar.GetPaneRect(ID_STATUSBAR_PANE2).left, clockAlone.left);
}

TEST_F(Ribbon, ApplicationButtonsTooltipGoesWhenItsMenuOpens) {
    const CRibbonLayout& l = ribbon->GetLayout();
    const POINT app = Centre(rp::ToRect(l.appButton));
    tb::test::MoveMouseWithInput(ribbon->m_hWnd, app);
    std::wstring title, description;
    ASSERT_TRUE(PumpUntil([&] {
        ribbon->GetShownToolTip(title, description);
        return !title.empty();
    }));
    EXPECT_EQ(title, L"File");
    tb::test::ClickWithInput(ribbon->m_hWnd, app);
    ASSERT_TRUE(PopupOpen());
    EXPECT_FALSE(IsWindowVisible(ribbon->GetToolTipWindow()));
    // Resting on the button with the menu open shows no tooltip over it.
    PumpUntil([] { return false; }, 1500ms);
    EXPECT_FALSE(IsWindowVisible(ribbon->GetToolTipWindow()));
    ribbon->CancelModes();
}

// The tooltip a real hover gives at 96 DPI: its lines lie inside it, the title
// at the top; a command without a prompt shows its title with no band above.
TEST_F(Ribbon, TooltipLinesLieInsideTheTipAtTheTopWhateverTheContent) {
    ASSERT_EQ(ribbon->GetDpi(), 96);
    struct Case {
        UINT id;
        int lines; // text rows of the tip
    };
    for (Case c :
         {Case{ID_MOVIES_ADD, 2}, Case{ID_MOVIES_BATCH_ADD, 2}, Case{ID_DOWNLOAD_START, 1}}) {
        SCOPED_TRACE(c.id);
        tb::test::MoveMouseWithInput(ribbon->m_hWnd, POINT{2, 100}); // away first
        PumpUntil([&] { return !IsWindowVisible(ribbon->GetToolTipWindow()); }, 3s);
        tb::test::MoveMouseWithInput(ribbon->m_hWnd, Centre(ribbon->GetButtonRect(c.id)));
        ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(ribbon->GetToolTipWindow()); }, 5s));
        HWND tip = ribbon->GetToolTipWindow();
        Capture shot(tip);
        const int w = shot.Width(), h = shot.Height();
        // Rows holding text (dark pixels inside the 1-pixel frame).
        std::vector<int> rows;
        for (int y = 1; y < h - 1; ++y)
            if (shot.Count(RECT{1, y, w - 1, y + 1}, 0, 100) > 0)
                rows.push_back(y);
        ASSERT_FALSE(rows.empty());
        EXPECT_LE(rows.front(), 10);        // the first line starts at the top
        EXPECT_LT(rows.back(), h - 1 - 3);  // the last line ends inside, with a margin
        EXPECT_LE(h - 1 - rows.back(), 12); // and no empty band below it
        int bands = 1;                      // runs of text rows: one per line
        for (std::size_t i = 1; i < rows.size(); ++i)
            bands += rows[i] > rows[i - 1] + 1;
        EXPECT_EQ(bands, c.lines);
        EXPECT_LE(h, c.lines == 1 ? 30 : 50);
    }
}

// High contrast: the bar and the status bar are drawn in the system's colours,
// a hot button framed in the highlight colour.
TEST_F(Ribbon, HighContrastDrawsTheBarsInTheSystemColours) {
    struct Restore {
        ~Restore() { rp::UseSystemColors(std::nullopt); }
    } restore;
    CRibbonStatusBar& bar = frame->m_wndStatusBar;
    const RECT clock = bar.GetPaneRect(ID_STATUSBAR_PANE2);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const RECT statusEdge{1, 2, 4, 6};
    const CRibbonLayout& l = ribbon->GetLayout();
    // Below the panels, above the area's bottom edge.
    const RECT areaGap{l.panels[0].rect.left, l.panelArea.bottom - l.metrics.panelMargin + 1,
                       l.panels[0].rect.right, l.panelArea.bottom};
    ASSERT_GT(areaGap.bottom, areaGap.top);
    EXPECT_EQ(Capture(bar.m_hWnd).Count(statusEdge, face), 0); // the fixed dark scheme

    rp::UseSystemColors(true);
    SendMessageW(frame->m_hWnd, WM_SYSCOLORCHANGE, 0, 0);
    const RECT add = ribbon->GetButtonRect(ID_MOVIES_ADD);
    SendMessageW(ribbon->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(Centre(add).x, Centre(add).y));
    Capture status(bar.m_hWnd), shot(ribbon->m_hWnd);
    EXPECT_EQ(status.Count(statusEdge, face), 12);
    // The clock in the text colour (dark on the light face here).
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    const int ink = (299 * GetRValue(text) + 587 * GetGValue(text) + 114 * GetBValue(text)) / 1000;
    EXPECT_GT(status.Count(clock, std::max(0, ink - 40), std::min(255, ink + 40)), 20);
    EXPECT_EQ(shot.Count(areaGap, face),
              (areaGap.right - areaGap.left) * (areaGap.bottom - areaGap.top));
    EXPECT_GT(shot.Count(add, GetSysColor(COLOR_HIGHLIGHT)), 20);
}

// ---------------------------------------------------------------- screen readers

// What a screen reader's probe reads through oleacc (support/accessible_win.h).
using tb::test::AccPtr;
using tb::test::TakeAccObject;
using Part = tb::test::AccPart;

std::wstring ReadText(IAccessible* acc, tb::test::AccTextGetter get) {
    return tb::test::ReadAccText(acc, get);
}

class RibbonProbe : public Ribbon {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        Ribbon::SetUp();
    }
    void TearDown() override {
        Ribbon::TearDown();
        CoUninitialize();
    }
    // The window's parts as a screen reader gets them from WM_GETOBJECT.
    std::vector<Part> Parts(HWND hwnd, AccPtr* root = nullptr) {
        IAccessible* acc = nullptr;
        EXPECT_EQ(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT),
                                             IID_IAccessible, reinterpret_cast<void**>(&acc)),
                  S_OK);
        std::vector<Part> parts;
        if (!acc)
            return parts;
        AccPtr owner(acc);
        EXPECT_TRUE(tb::test::WalkAccessible(acc, parts));
        if (root)
            *root = std::move(owner);
        return parts;
    }
    static const Part* Find(const std::vector<Part>& parts, const std::wstring& name, long role,
                            bool visible = true) {
        for (const Part& p : parts)
            if (p.name == name && p.role == role &&
                ((p.state & STATE_SYSTEM_INVISIBLE) == 0) == visible)
                return &p;
        return nullptr;
    }
};

TEST_F(RibbonProbe, FindsEveryCommandByNameWithItsStateKeysAndPromptAndRunsDownload) {
    frame->OnIdleUpdateCmdUI();
    AccPtr root;
    const std::vector<Part> parts = Parts(ribbon->m_hWnd, &root);
    ASSERT_TRUE(root);
    // The bar's own parent is the window around it, from the system.
    IDispatch* parent = nullptr;
    EXPECT_EQ(root->get_accParent(&parent), S_OK);
    ASSERT_NE(parent, nullptr);
    parent->Release();

    // The Home tab's buttons in reading order, each under its panel.
    std::vector<std::wstring> buttons, expected;
    for (const Part& p : parts)
        if (p.role == ROLE_SYSTEM_PUSHBUTTON && !(p.state & STATE_SYSTEM_INVISIBLE))
            buttons.push_back(p.name);
    for (const HomeButton& b : kHome)
        if (b.id != ID_DOWNLOAD_AT_ONCE && b.id != ID_DOWNLOAD_CONNECTIONS &&
            b.id != ID_DOWNLOAD_SPEED_LIMIT && b.id != ID_DOWNLOAD_WHEN_DONE)
            expected.push_back(StripMnemonic(b.text));
    EXPECT_EQ(buttons, expected);
    // A drop-down of choices is a menu button named by its label, its value
    // the current choice.
    const Part* atOnce = Find(parts, L"At once", ROLE_SYSTEM_BUTTONMENU);
    ASSERT_NE(atOnce, nullptr);
    EXPECT_EQ(atOnce->value, L"1");
    const Part* connections = Find(parts, L"Connections", ROLE_SYSTEM_BUTTONMENU);
    ASSERT_NE(connections, nullptr);
    EXPECT_EQ(connections->value, L"1");
    for (const wchar_t* panel :
         {L"Movies", L"Download", L"Projects", L"Options", L"Help", L"Links", L"Exit"})
        EXPECT_NE(Find(parts, panel, ROLE_SYSTEM_GROUPING), nullptr) << panel;
    const Part* home = Find(parts, L"Home", ROLE_SYSTEM_PAGETAB);
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->state & STATE_SYSTEM_SELECTED);
    const Part* app = Find(parts, L"File", ROLE_SYSTEM_BUTTONMENU);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->shortcut, L"Alt, F");
    // The application menu's entries are there while it is closed, not shown.
    std::vector<std::wstring> menu;
    for (const Part& p : parts)
        if (p.role == ROLE_SYSTEM_PUSHBUTTON && (p.state & STATE_SYSTEM_INVISIBLE))
            menu.push_back(p.name);
    EXPECT_EQ(menu,
              (std::vector<std::wstring>{L"Add", L"Batch Add", L"Paste", L"Undo", L"Open Video",
                                         L"Show in Folder", L"Check Failed", L"Remove Completed",
                                         L"Download", L"Stop", L"Exit", L"Exit"}));

    // The commands on many movies and on what was fetched, in the
    // application menu: each named by its label, described by its prompt,
    // reached by its own key tip.
    for (const UINT id :
         {UINT{ID_EDIT_UNDO}, UINT{ID_MOVIES_OPEN_VIDEO}, UINT{ID_MOVIES_SHOW_IN_FOLDER},
          UINT{ID_MOVIES_CHECK_FAILED}, UINT{ID_MOVIES_REMOVE_COMPLETED}}) {
        const CRibbonButton* button = ribbon->FindByID(id);
        ASSERT_NE(button, nullptr) << id;
        const Part* part = Find(parts, button->GetText(), ROLE_SYSTEM_PUSHBUTTON, false);
        ASSERT_NE(part, nullptr) << id;
        const std::wstring prompt = LoadResString(id);
        ASSERT_NE(prompt.find(L'\n'), std::wstring::npos) << id;
        EXPECT_EQ(part->description, prompt.substr(0, prompt.find(L'\n'))) << id;
        EXPECT_FALSE(button->GetKeyTip().empty()) << id;
        EXPECT_EQ(part->shortcut, L"Alt, F, " + button->GetKeyTip()) << id;
    }
    const Part* add = Find(parts, L"Add", ROLE_SYSTEM_PUSHBUTTON);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->description, L"Add a movie.");
    EXPECT_EQ(add->shortcut, L"Alt, H, " + ribbon->FindByID(ID_MOVIES_ADD)->GetKeyTip());
    EXPECT_EQ(add->action, L"Press");
    const Part* stop = Find(parts, L"Stop", ROLE_SYSTEM_PUSHBUTTON);
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->state & STATE_SYSTEM_UNAVAILABLE);
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    EXPECT_NE(stop->acc->accDoDefaultAction(self), S_OK);
    const Part* download = Find(parts, L"Download", ROLE_SYSTEM_PUSHBUTTON);
    ASSERT_NE(download, nullptr);
    EXPECT_FALSE(download->state & STATE_SYSTEM_UNAVAILABLE);
    EXPECT_EQ(download->description, L"");
    rec.commands.clear();
    EXPECT_EQ(download->acc->accDoDefaultAction(self), S_OK);
    EXPECT_EQ(RanCommand(), static_cast<UINT>(ID_DOWNLOAD_START));

    // What lies under a point: Delete's button at its centre.
    POINT centre = Centre(ribbon->GetButtonRect(ID_MOVIES_DELETE));
    ClientToScreen(ribbon->m_hWnd, &centre);
    VARIANT hit{};
    ASSERT_EQ(root->accHitTest(centre.x, centre.y, &hit), S_OK);
    ASSERT_EQ(hit.vt, VT_DISPATCH);
    AccPtr under = TakeAccObject(hit);
    ASSERT_TRUE(under);
    EXPECT_EQ(ReadText(under.get(), &IAccessible::get_accName), L"Delete");
}

TEST_F(RibbonProbe, ApplicationMenuAndStatusBarAnswerWithTheirEntriesAndPanes) {
    SendClick(ribbon->m_hWnd, Centre(rp::ToRect(ribbon->GetLayout().appButton)));
    ASSERT_TRUE(PopupOpen());
    std::vector<Part> parts = Parts(Popup()->m_hWnd);
    std::vector<std::wstring> names;
    for (const Part& p : parts)
        names.push_back(p.name);
    EXPECT_EQ(names,
              (std::vector<std::wstring>{L"Add", L"Batch Add", L"Paste", L"Undo", L"Open Video",
                                         L"Show in Folder", L"Check Failed", L"Remove Completed",
                                         L"Download", L"Stop", L"Exit", L"Exit"}));
    // Through the bar too, now shown; the bottom Exit exits the program.
    EXPECT_NE(Find(Parts(ribbon->m_hWnd), L"Batch Add", ROLE_SYSTEM_PUSHBUTTON), nullptr);
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    rec.commands.clear();
    ASSERT_EQ(parts.back().acc->accDoDefaultAction(self), S_OK);
    EXPECT_EQ(RanCommand(), static_cast<UINT>(ID_APP_EXIT));
    EXPECT_FALSE(PopupOpen());
    // An object a reader kept answers that its window is gone.
    EXPECT_NE(parts.front().acc->accDoDefaultAction(self), S_OK);

    // The status bar: its two panes as texts, the clock's time once it ticked.
    frame->UpdateClockPane();
    parts = Parts(frame->m_wndStatusBar.m_hWnd);
    ASSERT_EQ(parts.size(), 2u);
    for (const Part& p : parts)
        EXPECT_EQ(p.role, ROLE_SYSTEM_STATICTEXT);
    EXPECT_EQ(parts[0].name, L""); // the blank summary says nothing
    std::wregex time(LR"(\d\d:\d\d:\d\d [A-Z][a-z]+day, [A-Z][a-z]+ \d\d, \d{4})");
    EXPECT_TRUE(std::regex_match(parts[1].name, time)) << parts[1].name;
}

} // namespace
