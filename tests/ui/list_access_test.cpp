// The movie list for people who use no mouse: what a screen reader reads of
// it through oleacc, the program driven with keys alone (keys given as real
// input and run through the program's own loop, accelerators included), the
// list's widths at higher DPI and across runs.
#include "framework/frame.h"
#include "main_window_fixture.h"
#include "platform/user_settings.h"
#include "res/resource.h"
#include "standin/server.h"
#include "support/accessible_win.h"
#include "support/input_win.h"
#include "support/poll.h"
#include "support/text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace tb::test;

// Keys pressed in order and released in reverse, as real input, handled by
// the program's loop before this returns.
void Keys(std::initializer_list<WORD> keys) {
    SendKeys(keys);
    PumpUntil([] { return GetQueueStatus(QS_INPUT) == 0; });
    App().PumpWaitingMessages();
}

// Mouse input the list receives while a test runs (there must be none).
struct MouseWatch {
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR data) {
        if (msg >= WM_LBUTTONDOWN && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL)
            ++reinterpret_cast<MouseWatch*>(data)->clicks;
        return DefSubclassProc(hwnd, msg, wParam, lParam);
    }
    int clicks = 0;
};

// Events a reader hears, taken on this thread from its own message loop:
// one kind of event at a time, with the window and child each names.
std::vector<std::pair<HWND, LONG>>* g_events = nullptr;
void CALLBACK OnEvent(HWINEVENTHOOK, DWORD, HWND hwnd, LONG idObject, LONG idChild, DWORD, DWORD) {
    if (g_events && idObject == OBJID_CLIENT)
        g_events->emplace_back(hwnd, idChild);
}

class EventWatch {
public:
    // Events from `event` to `last` (the one when not given).
    explicit EventWatch(DWORD event, DWORD last = 0) {
        g_events = &events;
        m_hook = SetWinEventHook(event, std::max(event, last), nullptr, OnEvent,
                                 GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    }
    ~EventWatch() {
        if (m_hook)
            UnhookWinEvent(m_hook);
        g_events = nullptr;
    }
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;
    bool Hooked() const { return m_hook != nullptr; }
    // Whether `child` of `hwnd` was named, once the events so far have come.
    bool Told(HWND hwnd, LONG child) {
        PumpUntil([&] { return !events.empty(); }, 2s);
        for (const auto& [from, id] : events)
            if (from == hwnd && id == child)
                return true;
        return false;
    }
    std::vector<std::pair<HWND, LONG>> events;

private:
    HWINEVENTHOOK m_hook = nullptr;
};

class ListAccess : public MainWindowTest {
protected:
    ListAccess() : MainWindowTest(L"tb_lista_") {}
    void ConfigureDocument(CPelgraneDoc& made) override {
        made.SetSite(&reader, nullptr, site.WideRoot());
        made.SetDefaultProjectPath(DefaultProject());
        UseScratchOutput(made);
    }
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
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
        CoUninitialize();
    }

    std::vector<MoviePtr>
    AddMovies(const std::vector<std::pair<std::wstring, std::wstring>>& pages) {
        std::vector<MoviePtr> added;
        for (const auto& [url, title] : pages) {
            reader.m_pages[url] = {title, L""};
            added.push_back(doc->m_movies.AddMovie(url));
        }
        doc->UpdateAllViews(nullptr);
        return added;
    }
    int RowOf(const MoviePtr& movie) const {
        for (int row = 0; row < list->GetItemCount(); ++row)
            if (view->GetRowMovie(row) == movie.get())
                return row;
        return -1;
    }
    // The list's parts as a reader gets them: node objects by child id.
    AccPtr Node(IAccessible* root, int node) const {
        return AccChildObject(root, CAccessibleHost::kNodeIdBase + node);
    }

    standin::Server site;
    PageMapReader reader;
    CXListCtrl* list = nullptr;
    std::thread helper;
};

TEST_F(ListAccess, AReaderHearsEachMovieItsCheckMarkItsProgressAndTheCheckAllBox) {
    auto movies = AddMovies({{L"http://a/1", L"First"},
                             {L"http://a/2", L"Second"},
                             {L"http://a/3", L""},
                             {L"http://a/4", L"Fourth"}});
    movies[1]->m_bChecked = 1;
    movies[3]->m_nStatus = Downloading;
    movies[3]->m_dwSize = 1000000;
    movies[3]->m_nProgress = 42;
    doc->UpdateAllViews(nullptr);
    view->RefreshRunRows();

    AccPtr root = AccessibleOf(list->m_hWnd);
    ASSERT_TRUE(root);
    AccPart self = ReadAccPart(root.get());
    EXPECT_EQ(self.role, ROLE_SYSTEM_LIST);
    EXPECT_EQ(self.name, L"Movies");
    std::vector<AccPart> parts;
    ASSERT_TRUE(WalkAccessible(root.get(), parts));
    auto find = [&](const std::wstring& name, long role) -> const AccPart* {
        for (const AccPart& p : parts)
            if (p.name == name && p.role == role)
                return &p;
        return nullptr;
    };

    // Rows: named by the title, or by the address when the page gave none;
    // the ticked one checked; the others' cells in the description.
    std::vector<std::wstring> rows;
    for (const AccPart& p : parts)
        if (p.role == ROLE_SYSTEM_LISTITEM)
            rows.push_back(p.name);
    std::vector<std::wstring> expected(movies.size());
    for (std::size_t i = 0; i < movies.size(); ++i)
        expected[static_cast<std::size_t>(RowOf(movies[i]))] =
            movies[i]->m_strTitle.empty() ? movies[i]->m_strUrl : movies[i]->m_strTitle;
    EXPECT_EQ(rows, expected);
    const AccPart* second = find(L"Second", ROLE_SYSTEM_LISTITEM);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->state & STATE_SYSTEM_CHECKED);
    EXPECT_EQ(second->action, L"Uncheck");
    EXPECT_EQ(second->description, L"URL: http://a/2, Status: Ready");
    const AccPart* first = find(L"First", ROLE_SYSTEM_LISTITEM);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->state & STATE_SYSTEM_CHECKED);
    EXPECT_TRUE(first->state & STATE_SYSTEM_SELECTABLE);

    // The downloading movie's Status cell says its status and percent.
    const AccPart* fourth = find(L"Fourth", ROLE_SYSTEM_LISTITEM);
    ASSERT_NE(fourth, nullptr);
    EXPECT_NE(fourth->description.find(L"Status: Downloading 42 %"), std::wstring::npos)
        << fourth->description;
    const int row = RowOf(movies[3]);
    AccPtr status = Node(root.get(), CXListCtrl::AccCellNode(row, CPelgraneView::colStatus));
    ASSERT_TRUE(status);
    const AccPart cell = ReadAccPart(status.get());
    EXPECT_EQ(cell.role, ROLE_SYSTEM_CELL);
    EXPECT_EQ(cell.name, L"Status");
    EXPECT_EQ(cell.value, L"Downloading 42 %");
    {
        // The next tick's percent is heard as a change of the cell's value.
        EventWatch values(EVENT_OBJECT_VALUECHANGE);
        ASSERT_TRUE(values.Hooked());
        movies[3]->m_nProgress = 43;
        view->RefreshRunRows();
        EXPECT_TRUE(
            values.Told(list->m_hWnd, CAccessibleHost::kNodeIdBase +
                                          CXListCtrl::AccCellNode(row, CPelgraneView::colStatus)));
        EXPECT_EQ(ReadAccPart(status.get()).value, L"Downloading 43 %");
    }
    AccPtr box = Node(root.get(), CXListCtrl::AccCellNode(RowOf(movies[1]), 0));
    ASSERT_TRUE(box);
    EXPECT_EQ(ReadAccPart(box.get()).role, ROLE_SYSTEM_CHECKBUTTON);
    EXPECT_EQ(ReadAccPart(box.get()).name, L"Second");

    // The header: the check-all box a check box, checked once all are.
    const AccPart* all = find(L"Check all", ROLE_SYSTEM_CHECKBUTTON);
    ASSERT_NE(all, nullptr);
    EXPECT_FALSE(all->state & STATE_SYSTEM_CHECKED);
    EXPECT_NE(find(L"Title", ROLE_SYSTEM_COLUMNHEADER), nullptr);
    VARIANT me{};
    me.vt = VT_I4;
    me.lVal = CHILDID_SELF;
    ASSERT_EQ(all->acc->accDoDefaultAction(me), S_OK);
    for (const MoviePtr& m : movies)
        EXPECT_EQ(m->m_bChecked.load(), 1);
    EXPECT_TRUE(ReadAccNumber(all->acc.get(), &IAccessible::get_accState) & STATE_SYSTEM_CHECKED);
    // A row's own action is its check box, reaching the record as a click.
    ASSERT_EQ(first->acc->accDoDefaultAction(me), S_OK);
    EXPECT_EQ(movies[0]->m_bChecked.load(), 0);
    EXPECT_FALSE(ReadAccNumber(all->acc.get(), &IAccessible::get_accState) & STATE_SYSTEM_CHECKED);
}

TEST_F(ListAccess, TheFocusedRowIsToldAsTheKeysMoveItAndAskedForItIsThere) {
    AddMovies({{L"http://b/1", L"One"}, {L"http://b/2", L"Two"}, {L"http://b/3", L"Three"}});
    SetFocus(list->m_hWnd);
    Keys({VK_HOME});
    {
        EventWatch focus(EVENT_OBJECT_FOCUS);
        ASSERT_TRUE(focus.Hooked());
        Keys({VK_DOWN});
        EXPECT_TRUE(
            focus.Told(list->m_hWnd, CAccessibleHost::kNodeIdBase + CXListCtrl::AccRowNode(1)))
            << focus.events.size() << " focus events";
    }

    // What the event names is the focused row, as the list says when asked.
    AccPtr root = AccessibleOf(list->m_hWnd);
    ASSERT_TRUE(root);
    VARIANT focus{};
    ASSERT_EQ(root->get_accFocus(&focus), S_OK);
    ASSERT_EQ(focus.vt, VT_DISPATCH);
    AccPtr row = TakeAccObject(focus);
    ASSERT_TRUE(row);
    const AccPart part = ReadAccPart(row.get());
    EXPECT_EQ(part.name, view->GetRowMovie(1)->m_strTitle);
    EXPECT_TRUE(part.state & STATE_SYSTEM_FOCUSED);
    EXPECT_TRUE(part.state & STATE_SYSTEM_SELECTED);
}

// Each change of the selection is told, and the selection asked for is the
// rows the list shows selected; child i + 1 of the list is row i, as the
// list view's own events name it.
TEST_F(ListAccess, TheSelectionIsToldAsItChangesAndAskedForItIsThere) {
    AddMovies({{L"http://s/1", L"One"},
               {L"http://s/2", L"Two"},
               {L"http://s/3", L"Three"},
               {L"http://s/4", L"Four"}});
    SetFocus(list->m_hWnd);
    Keys({VK_HOME});
    const auto id = [](int row) {
        return CAccessibleHost::kNodeIdBase + CXListCtrl::AccRowNode(row);
    };
    {
        EventWatch told(EVENT_OBJECT_SELECTION); // the one row selected
        ASSERT_TRUE(told.Hooked());
        Keys({VK_DOWN});
        EXPECT_TRUE(told.Told(list->m_hWnd, id(1))) << told.events.size() << " events";
    }
    // A row added to or taken from the selection is told by its row, or a
    // range of rows changing at once by the list as a whole.
    for (const WORD key : {VK_DOWN, VK_UP, VK_DOWN}) {
        EventWatch told(EVENT_OBJECT_SELECTIONADD, EVENT_OBJECT_SELECTIONWITHIN);
        ASSERT_TRUE(told.Hooked());
        Keys({VK_SHIFT, key});
        EXPECT_TRUE(told.Told(list->m_hWnd, id(2)) || told.Told(list->m_hWnd, CHILDID_SELF))
            << told.events.size() << " events";
    }

    AccPtr root = AccessibleOf(list->m_hWnd);
    ASSERT_TRUE(root);
    // Names of what get_accSelection answers, one object or several.
    const auto selection = [&] {
        std::vector<std::wstring> names;
        VARIANT chosen{};
        if (root->get_accSelection(&chosen) != S_OK)
            return names;
        const auto name = [&](VARIANT& answer) {
            if (AccPtr acc = TakeAccObject(answer))
                names.push_back(ReadAccPart(acc.get()).name);
        };
        IEnumVARIANT* each = nullptr;
        if (chosen.vt == VT_UNKNOWN)
            chosen.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&each));
        VARIANT item{};
        ULONG got = 0;
        while (each && each->Next(1, &item, &got) == S_OK && got == 1)
            name(item);
        if (each)
            each->Release();
        name(chosen); // one object; clears an enumerator's answer too
        return names;
    };
    const auto rowName = [&](int row) { return view->GetRowMovie(row)->m_strTitle; };
    EXPECT_EQ(selection(), (std::vector<std::wstring>{rowName(1), rowName(2)}));
    Keys({VK_UP});
    EXPECT_EQ(selection(), (std::vector<std::wstring>{rowName(1)}));
    {
        EventWatch told(EVENT_OBJECT_SELECTIONWITHIN);
        Keys({VK_CONTROL, 'A'});
        EXPECT_TRUE(told.Told(list->m_hWnd, CHILDID_SELF)) << told.events.size() << " events";
    }
    EXPECT_EQ(selection().size(), 4u);

    AccPtr first = AccChildObject(root.get(), 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(ReadAccPart(first.get()).name, rowName(0));
    AccPtr header = AccChildObject(root.get(), 5);
    ASSERT_TRUE(header);
    EXPECT_EQ(ReadAccPart(header.get()).name, L"Header");
}

// A movie served slowly enough that a run is still going when Stop comes.
standin::Movie SlowMovie(standin::Server& site) {
    standin::Movie movie{"keyslow0001", "Tk1Tk2Tk3Tk4Tk5Tk6Tk7Tk8Tk9Tk0Tk1Tk2Tk3Tk4Tk", "Slow keys",
                         8 * 1048576};
    site.AddMovie(movie);
    standin::FaultSpec rate;
    rate.kind = standin::Fault::Trickle;
    rate.pieceBytes = 4096;
    rate.delay = 50ms;
    site.SetFault("/" + standin::VideoTarget(movie), rate);
    return movie;
}

// On another thread, while this one runs a menu or a dialog: the window of
// `className` (and `title`) once shown, then `act` with it.
template <class Act> void WhenShown(const wchar_t* className, const wchar_t* title, Act act) {
    HWND found = nullptr;
    WaitUntil([&] {
        found = FindWindowW(className, title);
        return found && IsWindowVisible(found);
    });
    if (found)
        act(found);
}

void TypeWithInput(WORD vk) {
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof in[0]);
}

TEST_F(ListAccess, AddTickDownloadStopAndDeleteWithTheKeysAlone) {
    MouseWatch mouse;
    SetWindowSubclass(list->m_hWnd, MouseWatch::Proc, 7, reinterpret_cast<DWORD_PTR>(&mouse));
    const standin::Movie served = SlowMovie(site);
    const std::wstring url = site.WideRoot() + L"watch?v=" + Widen(served.id);
    reader.m_pages[url] = {Widen(served.title),
                           site.WideRoot() + Widen(standin::VideoTarget(served))};
    SetFocus(list->m_hWnd);

    // Ins: the address dialog; the address typed in, Enter.
    helper = std::thread([&] {
        WhenShown(L"#32770", L"Dialog", [&](HWND dlg) {
            SendMessageW(GetDlgItem(dlg, IDC_ADDRESS), WM_SETTEXT, 0,
                         reinterpret_cast<LPARAM>(url.c_str()));
            TypeWithInput(VK_RETURN);
        });
    });
    Keys({VK_INSERT});
    helper.join();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }, 10s));
    CYoutubeFile* movie = view->GetRowMovie(0); // alive while its row is
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->m_strUrl, url);

    // Back in the list: the row, ticked with Space.
    SetFocus(list->m_hWnd);
    Keys({VK_HOME});
    ASSERT_EQ(list->GetFocusedRow(), 0);
    Keys({VK_SPACE});
    EXPECT_EQ(movie->m_bChecked.load(), 1);

    // Download and Stop from the context menu, opened with Shift+F10 and the
    // menu key, each item by its underlined letter.
    auto fromMenu = [&](std::initializer_list<WORD> opener, WORD letter, POINT* at) {
        helper = std::thread([&, letter] {
            WhenShown(L"#32768", nullptr, [&](HWND menu) {
                RECT rc{};
                GetWindowRect(menu, &rc);
                if (at)
                    *at = {rc.left, rc.top};
                TypeWithInput(letter);
            });
        });
        Keys(opener);
        helper.join();
        App().PumpWaitingMessages();
    };
    POINT menuAt{};
    fromMenu({VK_SHIFT, VK_F10}, 'D', &menuAt);
    ASSERT_TRUE(PumpUntil([&] { return list->IsCellProgressShown(0, 4) == 1; }, 20s));
    // The menu opened at the focused row, not at the mouse.
    RECT cell{};
    list->GetCellRect(0, CPelgraneView::colUrl, cell);
    POINT below{cell.left, cell.bottom};
    ClientToScreen(list->m_hWnd, &below);
    EXPECT_EQ(menuAt.x, below.x);
    EXPECT_EQ(menuAt.y, below.y);
    // Shift+F10 is not F10: the ribbon shows no key tips after it.
    EXPECT_EQ(frame->m_wndRibbonBar.GetKeyTipLevel(), CRibbonBar::KeyTips::none);

    fromMenu({VK_APPS}, 'T', nullptr);
    EXPECT_EQ(view->m_bRunning, 0);
    EXPECT_EQ(list->GetCellText(0, 4), L"Cancelled");

    // Del, through the program's accelerators.
    Keys({VK_DELETE});
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(doc->m_movies.GetCount(), 0u);
    EXPECT_EQ(mouse.clicks, 0);
    RemoveWindowSubclass(list->m_hWnd, MouseWatch::Proc, 7);
}

TEST_F(ListAccess, ShiftDownThreeTimesSelectsFourRowsAndSpaceTicksThemAll) {
    auto movies = AddMovies({{L"http://c/1", L"1"},
                             {L"http://c/2", L"2"},
                             {L"http://c/3", L"3"},
                             {L"http://c/4", L"4"},
                             {L"http://c/5", L"5"}});
    SetFocus(list->m_hWnd);
    Keys({VK_HOME});
    for (int i = 0; i < 3; ++i)
        Keys({VK_SHIFT, VK_DOWN});
    EXPECT_EQ(list->GetSelectedRows(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(list->GetFocusedRow(), 3);
    Keys({VK_SPACE});
    int ticked = 0;
    for (const MoviePtr& m : movies)
        ticked += m->m_bChecked.load();
    EXPECT_EQ(ticked, 4);
    EXPECT_EQ(view->GetRowMovie(4)->m_bChecked.load(), 0);
    // Ctrl+A, then Ctrl+Space: the check-all box, every record.
    Keys({VK_CONTROL, 'A'});
    EXPECT_EQ(list->GetSelectedRows().size(), 5u);
    Keys({VK_CONTROL, VK_SPACE});
    for (const MoviePtr& m : movies)
        EXPECT_EQ(m->m_bChecked.load(), 1);
    EXPECT_EQ(list->GetHeaderCheck(0), 2);

    // Many rows at once reach their records as well (the list tells the view
    // of them in one message).
    std::vector<std::pair<std::wstring, std::wstring>> more;
    for (int i = 0; i < 95; ++i)
        more.push_back({L"http://d/" + std::to_wstring(i), L"More " + std::to_wstring(i)});
    auto added = AddMovies(more);
    Keys({VK_CONTROL, 'A'});
    Keys({VK_SPACE}); // the focused row is one of the first five: all cleared
    for (const MoviePtr& m : movies)
        EXPECT_EQ(m->m_bChecked.load(), 0);
    for (const MoviePtr& m : added)
        EXPECT_EQ(m->m_bChecked.load(), 0);
    Keys({VK_SPACE}); // now every one of the hundred boxes changes
    int tickedAll = 0;
    for (const auto* group : {&movies, &added})
        for (const MoviePtr& m : *group)
            tickedAll += m->m_bChecked.load();
    EXPECT_EQ(tickedAll, 100);
}

TEST_F(ListAccess, ColumnsAndTheCheckAllBoxScaleWithTheDpiAndWidthsAreKept) {
    HWND header = list->GetHeaderCtrl().m_hWnd;
    // Widths the user gave (fitted ones are fitted again at each DPI).
    const std::vector<int> base{25, 160, 90, 80, 80};
    for (int c = 0; c < 5; ++c)
        ListView_SetColumnWidth(list->m_hWnd, c, base[static_cast<std::size_t>(c)]);
    ASSERT_EQ(view->GetColumnWidths96(), base);
    for (int dpi : {144, 192, 96}) {
        SCOPED_TRACE(dpi);
        view->OnDpiChanged(dpi);
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(ListView_GetColumnWidth(list->m_hWnd, c), MulDiv(base[c], dpi, 96)) << c;
        int cx = 0, cy = 0;
        ASSERT_TRUE(ImageList_GetIconSize(Header_GetImageList(header), &cx, &cy));
        EXPECT_EQ(cx, MulDiv(13, dpi, 96));
        EXPECT_EQ(cy, cx);
        EXPECT_EQ(list->GetHeaderCtrl().GetImageSize().cx, cx);
    }
    // At 192 DPI the box drawn is twice the size, whole inside the header
    // (its text grows with the DPI too): its frame spans 26 pixels each way.
    view->OnDpiChanged(192);
    RedrawWindow(header, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT item{};
    Header_GetItemRect(header, 0, &item);
    HDC dc = GetDC(header);
    RECT frame{item.right, item.bottom, item.left - 1, item.top - 1};
    for (int y = item.top; y < item.bottom; ++y)
        for (int x = item.left; x < item.right; ++x)
            if (GetPixel(dc, x, y) == RGB(51, 102, 153)) {
                frame.left = std::min<LONG>(frame.left, x);
                frame.top = std::min<LONG>(frame.top, y);
                frame.right = std::max<LONG>(frame.right, x + 1);
                frame.bottom = std::max<LONG>(frame.bottom, y + 1);
            }
    ReleaseDC(header, dc);
    EXPECT_EQ(frame.right - frame.left, 26);
    EXPECT_EQ(frame.bottom - frame.top, 26);
    EXPECT_GT(frame.top, item.top);
    EXPECT_LT(frame.bottom, item.bottom);
    view->OnDpiChanged(96);

    // Widths the user gave are stored at close and taken at the next start.
    const std::wstring key = L"Software\\TorvaneBrenlowTests\\ListAccess";
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    view->SetColumnStore(key, L"Widths");
    EXPECT_FALSE(view->LoadColumnWidths());
    ListView_SetColumnWidth(list->m_hWnd, 1, 300);
    ASSERT_TRUE(view->SaveColumnWidths());
    ListView_SetColumnWidth(list->m_hWnd, 1, 150);
    EXPECT_TRUE(view->LoadColumnWidths());
    EXPECT_EQ(ListView_GetColumnWidth(list->m_hWnd, 1), 300);
    // A stored value of another shape is not taken.
    ASSERT_TRUE(WriteUserBinary(key, L"Widths", {1, 2, 3}));
    EXPECT_FALSE(view->LoadColumnWidths());
    std::vector<unsigned char> huge(20, 0xFF);
    ASSERT_TRUE(WriteUserBinary(key, L"Widths", huge));
    EXPECT_FALSE(view->LoadColumnWidths());
    EXPECT_EQ(ListView_GetColumnWidth(list->m_hWnd, 1), 300);
    view->SetColumnStore(L"", L""); // the view's close stores nothing more
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

} // namespace
